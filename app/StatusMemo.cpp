#include "app/StatusMemo.h"

#include "app/Accessibility.h"

#include <QRegularExpression>
#include <QScrollBar>
#include <QTextCursor>
#include <algorithm>

namespace app {

namespace {

QStringList splitLines(const std::string& text) {
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    return QString::fromUtf8(text).split(lineBreak);
}

/// The length of what two texts share at their start, and then of what they share at their end
/// in what remains.
std::pair<qsizetype, qsizetype> sharedEnds(const QString& a, const QString& b) {
    const qsizetype limit = std::min(a.size(), b.size());
    qsizetype front = 0;
    while (front < limit && a[front] == b[front]) {
        ++front;
    }
    qsizetype back = 0;
    while (back < limit - front && a[a.size() - 1 - back] == b[b.size() - 1 - back]) {
        ++back;
    }
    return {front, back};
}

} // namespace

// The news sits beside the memo, where assistive technology finds it among the page's
// children (a scroll area lists only its viewport and scroll bars).
StatusMemo::StatusMemo(QWidget* parent)
    : QPlainTextEdit(parent), news_(new StatusNews(parent != nullptr ? parent : this)) {
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    document()->setUndoRedoEnabled(false); // nobody can undo in a read-only memo
}

void StatusMemo::clear() {
    display({});
}

void StatusMemo::addLine(const std::string& line) {
    const QStringList added = splitLines(line);
    display(lines_ + added);
    for (auto newest = added.crbegin(); newest != added.crend(); ++newest) {
        if (!newest->isEmpty()) {
            news_->announce(*newest);
            break;
        }
    }
}

void StatusMemo::append(const std::string& text) {
    setText(this->text() + text);
}

void StatusMemo::setText(const std::string& text) {
    display(text.empty() ? QStringList() : splitLines(text));
}

std::string StatusMemo::text() const {
    return lines_.join(u'\n').toStdString();
}

// Laying out text costs processor time, so the widget's document follows the lines only where
// it shows, and only at the next pass of the event loop, which paints it anyway: a hidden memo
// (before the window is first shown, or behind the Settings tab) catches up once when it is
// shown, and during an upload the count line is laid out while the upload waits for the
// device's answer rather than between the block's data and its checksum.
void StatusMemo::display(QStringList lines) {
    lines_ = std::move(lines);
    if (documentBehind_) {
        return; // already due
    }
    documentBehind_ = true;
    if (isVisible()) {
        QMetaObject::invokeMethod(this, &StatusMemo::catchUp, Qt::QueuedConnection);
    }
}

void StatusMemo::catchUp() {
    if (documentBehind_ && isVisible()) {
        updateDocument();
    }
}

void StatusMemo::showEvent(QShowEvent* event) {
    QPlainTextEdit::showEvent(event);
    if (documentBehind_) {
        updateDocument();
    }
}

// Rewrites only the characters that changed. An edit within one line lets the widget lay out
// and paint that line alone: during an upload only the count changes once a block.
void StatusMemo::updateDocument() {
    const QString text = lines_.join(u'\n'); // a position of the document for each character
    const auto [front, back] = sharedEnds(documentText_, text);
    if (front != documentText_.size() || front != text.size()) {
        QTextCursor edit(document());
        edit.beginEditBlock(); // spares the cursor placing itself on the line: nobody sees it
        edit.setPosition(int(front));
        edit.setPosition(int(documentText_.size() - back), QTextCursor::KeepAnchor);
        edit.insertText(text.mid(front, text.size() - back - front));
        edit.endEditBlock();
        documentText_ = text;
    }
    documentBehind_ = false;
    // As a new text would: no selection, the cursor at the start, the newest line in view.
    if (textCursor().position() != 0 || textCursor().hasSelection()) {
        setTextCursor(QTextCursor(document()));
    }
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

} // namespace app
