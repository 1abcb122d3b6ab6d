#pragma once

#include <QWidget>

namespace app {

/// The newest stage of the status memo, for assistive technology: a status object whose name is
/// that stage, announced as a name change each time a stage begins (not for each byte counted).
class StatusNews : public QWidget {
    Q_OBJECT
public:
    explicit StatusNews(QWidget* parent = nullptr);

    const QString& news() const { return news_; }
    void announce(const QString& news);

signals:
    /// Each news, as assistive technology is told it.
    void announced(const QString& news);

private:
    QString news_;
};

/// Gives the window's links and its status news the roles and actions assistive technology
/// expects of them (Qt offers none for these widgets). Safe to call more than once.
void installAccessibleInterfaces();

} // namespace app
