#pragma once

#include "firmware/Displays.h"

#include <QPlainTextEdit>
#include <QStringList>

namespace app {

class StatusNews;

/// The read-only, word-wrapping status memo. It keeps its lines itself, so that appending to
/// the last line and reading the whole text back behave the same whatever the widget wraps.
class StatusMemo : public QPlainTextEdit, public firmware::StatusDisplay {
    Q_OBJECT
public:
    explicit StatusMemo(QWidget* parent = nullptr);

    void clear() override;
    void addLine(const std::string& line) override;
    void append(const std::string& text) override;
    void setText(const std::string& text) override;
    std::string text() const override;

    const QStringList& lines() const { return lines_; }
    /// Where assistive technology hears each new stage: the last non-empty line of every
    /// addLine. Counts and dots, which change the last line, are not announced.
    const StatusNews& news() const { return *news_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void display(QStringList lines);
    void catchUp();
    void updateDocument();

    StatusNews* news_;
    QStringList lines_;
    QString documentText_;        // what the widget's document holds
    bool documentBehind_ = false; // lines_ changed since the document last followed
};

} // namespace app
