#include "app/PortBox.h"

#include <QLineEdit>

namespace app {

namespace {
constexpr int kListItemHeight = 19;
}

PortBox::PortBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert); // typed paths are used, never added to the list
    setCompleter(nullptr);                // and never completed behind the user's back
    connect(lineEdit(), &QLineEdit::editingFinished, this, &PortBox::selectMatchingEntry);
}

void PortBox::setPorts(const std::vector<std::string>& ports) {
    clear();
    for (const auto& port : ports) {
        addItem(QString::fromStdString(port));
        setItemData(count() - 1, QSize(0, kListItemHeight), Qt::SizeHintRole);
    }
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

void PortBox::selectMatchingEntry() {
    setText(currentText());
}

} // namespace app
