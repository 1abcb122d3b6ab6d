#pragma once

#include "firmware/Displays.h"
#include "firmware/UploadEvents.h"

#include <string>

namespace firmware {

/// Tells an upload's events in the status memo and on the progress bar, as the window has
/// always shown them: the same operations, with the same texts, at the same steps.
class MemoNarration : public UploadObserver {
public:
    MemoNarration(StatusDisplay& memo, ProgressDisplay& progress);

    void onEvent(const UploadEvent& event) override;

private:
    /// The serial server's refusal to set the line, kept at the top of the memo.
    void addLineWarning();

    StatusDisplay& memo_;
    ProgressDisplay& progress_;
    /// The memo's text after the announcement; each block's count is shown below it.
    std::string baseText_;
    std::string lineWarning_;
    // Shown once a block: looked up once per upload.
    const std::string writtenCount_;
};

} // namespace firmware
