#pragma once

#include "ports/PortInfo.h"

#include <QComboBox>
#include <optional>
#include <vector>

namespace app {

/// The port box: an editable drop-down list of serial devices. Each entry's text is the
/// device's path; the drop-down shows below it what the system knows of the device (its name,
/// maker, serial number and USB identity). Its selected entry follows its text: whenever the
/// program sets the text or the user commits typed text, the first entry equal to it (ignoring
/// case) is selected, or none.
class PortBox : public QComboBox {
    Q_OBJECT
public:
    explicit PortBox(QWidget* parent = nullptr);

    /// Replaces the entries; the box's text follows the selection as a combo box's does.
    void setPorts(const std::vector<ports::PortInfo>& ports);
    /// Replaces the entries and leaves the text as it was, with the entry equal to it selected
    /// and the cursor where it stood: for a list that changes while the user works in the box.
    /// While the drop-down is open, the rows it shows stay as they are and the new entries
    /// take their place once it has closed.
    void updatePorts(const std::vector<ports::PortInfo>& ports);
    void setText(const QString& text);
    QString text() const { return currentText(); }
    /// -1 when no entry is selected.
    int selectedIndex() const { return currentIndex(); }
    /// Puts the entry's text into the box; an index outside the list changes nothing.
    void selectIndex(int index);
    /// What the drop-down shows below the entry's path; empty when nothing is known.
    QString descriptionOf(int index) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void selectMatchingEntry();
    void replacePortsKeepingText(const std::vector<ports::PortInfo>& ports);
    void applyWaitingPorts();

    /// The list that came while the drop-down was open, for when it has closed.
    std::optional<std::vector<ports::PortInfo>> waitingPorts_;
};

} // namespace app
