#pragma once

#include "firmware/Displays.h"

#include <QProgressBar>

namespace app {

/// The upload's progress bar: silver, with a dark-grey outline and a green fill, no text.
/// Values outside its range are ignored, so it stands full once the filler is being sent.
/// After a failed upload it turns red, empty or not, until the next upload.
class ProgressBar : public QProgressBar, public firmware::ProgressDisplay {
    Q_OBJECT
public:
    explicit ProgressBar(QWidget* parent = nullptr);

    void setMinimum(int value) override { QProgressBar::setMinimum(value); }
    void setMaximum(int value) override { QProgressBar::setMaximum(value); }
    void setValue(int value) override { QProgressBar::setValue(value); }

    /// Red while failed; the green of a running upload otherwise.
    void showFailed(bool failed);
    bool failed() const { return failed_; }

private:
    bool failed_ = false;
};

} // namespace app
