#include "app/StatusMemo.h"

#include <QRegularExpression>
#include <QScrollBar>

namespace app {

namespace {

QStringList splitLines(const std::string& text) {
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    return QString::fromUtf8(text).split(lineBreak);
}

} // namespace

StatusMemo::StatusMemo(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
}

void StatusMemo::clear() {
    lines_.clear();
    show();
}

void StatusMemo::addLine(const std::string& line) {
    lines_ += splitLines(line);
    show();
}

void StatusMemo::append(const std::string& text) {
    setText(this->text() + text);
}

void StatusMemo::setText(const std::string& text) {
    lines_ = text.empty() ? QStringList() : splitLines(text);
    show();
}

std::string StatusMemo::text() const {
    return lines_.join(u'\n').toStdString();
}

void StatusMemo::show() {
    setPlainText(lines_.join(u'\n'));
    verticalScrollBar()->setValue(verticalScrollBar()->maximum()); // the newest line in view
}

} // namespace app
