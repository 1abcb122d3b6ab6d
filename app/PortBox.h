#pragma once

#include <QComboBox>
#include <string>
#include <vector>

namespace app {

/// The port box: an editable drop-down list of serial devices. Its selected entry follows its
/// text: whenever the program sets the text or the user commits typed text, the first entry
/// equal to it (ignoring case) is selected, or none.
class PortBox : public QComboBox {
    Q_OBJECT
public:
    explicit PortBox(QWidget* parent = nullptr);

    void setPorts(const std::vector<std::string>& ports);
    void setText(const QString& text);
    QString text() const { return currentText(); }
    /// -1 when no entry is selected.
    int selectedIndex() const { return currentIndex(); }
    /// Puts the entry's text into the box; an index outside the list changes nothing.
    void selectIndex(int index);

private:
    void selectMatchingEntry();
};

} // namespace app
