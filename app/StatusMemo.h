#pragma once

#include "firmware/Displays.h"

#include <QPlainTextEdit>
#include <QStringList>

namespace app {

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

protected:
    void showEvent(QShowEvent* event) override;

private:
    void display(QStringList lines);
    void catchUp();
    void updateDocument();

    QStringList lines_;
    QString documentText_;        // what the widget's document holds
    bool documentBehind_ = false; // lines_ changed since the document last followed
};

} // namespace app
