#include "app/PortBox.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>

namespace app {

namespace {

constexpr int kListItemHeight = 19;
constexpr int kDescriptionRole = Qt::UserRole + 1;
constexpr double kDescriptionScale = 0.85;
constexpr int kEntryMargins = 32; // the text's margins, the frame and a scroll bar

QFont descriptionFont(const QFont& entryFont) {
    QFont smaller = entryFont;
    smaller.setPointSizeF(smaller.pointSizeF() * kDescriptionScale);
    return smaller;
}

/// Draws an entry as its path and, when the device is known, its description in a second,
/// smaller and paler line below it.
class PortEntryDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QString description = index.data(kDescriptionRole).toString();
        if (description.isEmpty()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem pathOption = option;
        pathOption.displayAlignment = Qt::AlignLeft | Qt::AlignTop;
        QStyledItemDelegate::paint(painter, pathOption, index); // the row and its path

        const QFont smaller = descriptionFont(option.font);
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        painter->save();
        painter->setFont(smaller);
        painter->setPen(
            option.palette.color(selected ? QPalette::HighlightedText : QPalette::PlaceholderText));
        const QRect lower = option.rect.adjusted(4, kListItemHeight, -4, 0);
        painter->drawText(
            lower, Qt::AlignLeft | Qt::AlignTop,
            QFontMetrics(smaller).elidedText(description, Qt::ElideRight, lower.width()));
        painter->restore();
    }
};

} // namespace

PortBox::PortBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert); // typed paths are used, never added to the list
    setCompleter(nullptr);                // and never completed behind the user's back
    setItemDelegate(new PortEntryDelegate(this));
    connect(lineEdit(), &QLineEdit::editingFinished, this, &PortBox::selectMatchingEntry);
    view()->window()->installEventFilter(this); // the drop-down's own window: when it closes
}

// The drop-down is made as wide as its widest path or description, so neither is cut short;
// the box itself keeps its size.
void PortBox::setPorts(const std::vector<ports::PortInfo>& ports) {
    clear();
    const QFontMetrics pathMetrics(view()->font());
    const QFontMetrics descriptionMetrics(descriptionFont(view()->font()));
    int widest = 0;
    for (const ports::PortInfo& port : ports) {
        const QString path = QString::fromStdString(port.path);
        const QString description = QString::fromStdString(ports::describe(port));
        widest = std::max({widest, pathMetrics.horizontalAdvance(path),
                           descriptionMetrics.horizontalAdvance(description)});
        const int row = count();
        addItem(path);
        const int height = description.isEmpty() ? kListItemHeight : 2 * kListItemHeight;
        setItemData(row, QSize(0, height), Qt::SizeHintRole);
        if (!description.isEmpty()) {
            setItemData(row, description, kDescriptionRole);
            setItemData(row, description, Qt::ToolTipRole);
        }
    }
    view()->setMinimumWidth(widest + kEntryMargins);
}

// A click in the open drop-down picks the row under the pointer: rows that moved under it (an
// adapter plugged in that sorts first) would pick another device than the one the user saw.
void PortBox::updatePorts(const std::vector<ports::PortInfo>& ports) {
    if (view()->isVisible()) {
        waitingPorts_ = ports;
        return;
    }
    waitingPorts_.reset();
    replacePortsKeepingText(ports);
}

// The drop-down closes before the combo box takes the clicked row, so the waiting list is put
// in place only after that, from the event loop.
bool PortBox::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Hide && watched == view()->window() && waitingPorts_) {
        QMetaObject::invokeMethod(this, &PortBox::applyWaitingPorts, Qt::QueuedConnection);
    }
    return QComboBox::eventFilter(watched, event);
}

void PortBox::applyWaitingPorts() {
    if (waitingPorts_ && !view()->isVisible()) {
        const std::vector<ports::PortInfo> ports = std::move(*waitingPorts_);
        waitingPorts_.reset();
        replacePortsKeepingText(ports);
    }
}

void PortBox::replacePortsKeepingText(const std::vector<ports::PortInfo>& ports) {
    const QString text = currentText();
    const int cursor = lineEdit()->cursorPosition();
    const bool wasModified = lineEdit()->isModified();
    setPorts(ports);
    setText(text);
    lineEdit()->setCursorPosition(cursor);
    lineEdit()->setModified(wasModified);
}

void PortBox::setText(const QString& text) {
    setCurrentIndex(findText(text, Qt::MatchFixedString)); // MatchFixedString ignores case
    setEditText(text);
}

void PortBox::selectIndex(int index) {
    if (index >= 0 && index < count()) {
        setCurrentIndex(index);
        setEditText(itemText(index));
    }
}

QString PortBox::descriptionOf(int index) const {
    return itemData(index, kDescriptionRole).toString();
}

void PortBox::selectMatchingEntry() {
    setText(currentText());
}

} // namespace app
