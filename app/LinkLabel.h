#pragma once

#include <QLabel>
#include <QUrl>

namespace app {

/// A web or mail address that opens when clicked, or when Enter or Space is pressed while it
/// has the keyboard focus. It keeps a plain label's look; the pointing hand shows it can be
/// clicked, and a focus frame where the keyboard is.
class LinkLabel : public QLabel {
    Q_OBJECT
public:
    LinkLabel(const QString& text, QUrl target, QWidget* parent = nullptr);

    const QUrl& target() const { return target_; }
    /// What a click does; assistive technology calls it as the link's press action.
    void activate();

signals:
    void activated(const QUrl& target);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QUrl target_;
};

} // namespace app
