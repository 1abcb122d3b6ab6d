#include "app/StatusMemo.h"

#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>

namespace app {

namespace {

QStringList splitLines(const std::string& text) {
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    return QString::fromUtf8(text).split(lineBreak);
}

/// How many lines from the top two texts share.
qsizetype commonLines(const QStringList& a, const QStringList& b) {
    const qsizetype limit = std::min(a.size(), b.size());
    qsizetype same = 0;
    while (same < limit && a[same] == b[same]) {
        ++same;
    }
    return same;
}

} // namespace

StatusMemo::StatusMemo(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    document()->setUndoRedoEnabled(false); // nobody can undo in a read-only memo
}

void StatusMemo::clear() {
    display({});
}

void StatusMemo::addLine(const std::string& line) {
    display(lines_ + splitLines(line));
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

// Laying out text costs processor time the exchange has no use for, so the widget's document
// follows the lines only where it shows: a hidden memo (before the window is first shown, or
// behind the Settings tab) catches up once when it is shown.
void StatusMemo::display(QStringList lines) {
    lines_ = std::move(lines);
    documentBehind_ = true;
    if (isVisible()) {
        updateDocument();
    }
}

void StatusMemo::showEvent(QShowEvent* event) {
    QPlainTextEdit::showEvent(event);
    if (documentBehind_) {
        updateDocument();
    }
}

// Rewrites only the lines that changed, so the lines above keep their layout: during an upload
// just the count line changes once a block.
void StatusMemo::updateDocument() {
    // No lines and one empty line are the same document: one empty block.
    const QStringList target = lines_.isEmpty() ? QStringList{QString()} : lines_;
    const qsizetype same = commonLines(documentLines_, target);
    if (same < documentLines_.size() || same < target.size()) {
        QTextCursor edit(document());
        if (same == 0) {
            edit.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
            edit.insertText(target.join(u'\n'));
        } else {
            // From the end of the last unchanged line, its line break included, to the end.
            const QTextBlock lastSame = document()->findBlockByNumber(int(same - 1));
            edit.setPosition(lastSame.position() + lastSame.length() - 1);
            edit.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
            if (same < target.size()) {
                edit.insertText(u'\n' + target.mid(same).join(u'\n'));
            } else {
                edit.removeSelectedText();
            }
        }
        documentLines_ = target;
    }
    documentBehind_ = false;
    // As a new text would: no selection, the cursor at the start, the newest line in view.
    if (textCursor().position() != 0 || textCursor().hasSelection()) {
        setTextCursor(QTextCursor(document()));
    }
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

} // namespace app
