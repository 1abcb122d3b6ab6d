#include "app/PortBox.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>

namespace app {

namespace {

constexpr int kListItemHeight = 19;
constexpr int kDescriptionRole = Qt::UserRole + 1;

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

        QFont smaller = option.font;
        smaller.setPointSizeF(smaller.pointSizeF() * 0.85);
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        painter->save();
        painter->setFont(smaller);
        painter->setPen(option.palette.color(selected ? QPalette::HighlightedText
                                                      : QPalette::PlaceholderText));
        const QRect lower = option.rect.adjusted(4, kListItemHeight, -4, 0);
        painter->drawText(lower, Qt::AlignLeft | Qt::AlignTop,
                          QFontMetrics(smaller).elidedText(description, Qt::ElideRight,
                                                           lower.width()));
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
}

void PortBox::setPorts(const std::vector<settings::PortInfo>& ports) {
    clear();
    for (const settings::PortInfo& port : ports) {
        const QString description = QString::fromStdString(settings::describe(port));
        const int row = count();
        addItem(QString::fromStdString(port.path));
        const int height = description.isEmpty() ? kListItemHeight : 2 * kListItemHeight;
        setItemData(row, QSize(0, height), Qt::SizeHintRole);
        if (!description.isEmpty()) {
            setItemData(row, description, kDescriptionRole);
            setItemData(row, description, Qt::ToolTipRole);
        }
    }
}

void PortBox::updatePorts(const std::vector<settings::PortInfo>& ports) {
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
