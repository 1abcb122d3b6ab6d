/*
 * Turns upload events into operations on a status memo and a progress bar. The visitor in onEvent
 * picks a handler by event type, and types without one of their own fall to the generic lambda and
 * change nothing. Handlers share state: PortCycled settles the line warning that Announced shows
 * again after clearing the memo, and Announced captures the text under which BlockSent writes its
 * count. The result therefore depends on the events arriving in the order the upload runs.
 */
#include "firmware/MemoNarration.h"

#include "firmware/StageTexts.h"
#include "serial/LineSettings.h"
#include "text/Translate.h"

#include <QtGlobal>

namespace firmware {

namespace {

/// The advice below a refused block; its leading CR leaves an empty line above it.
const char* const kFailureAdvice = QT_TRANSLATE_NOOP(
    "FirmwareUpload",
    "\rThere is problem with Device firmware upload. Please use \"Rescue mode\" check option, "
    "than push Update button and push Reset switch on device to optional rescue upload process.");

} // namespace

MemoNarration::MemoNarration(StatusDisplay& memo, ProgressDisplay& progress)
    : memo_(memo), progress_(progress),
      writtenCount_(text::translate("FirmwareUpload", "Write: %1 bytes")) {}

void MemoNarration::addLineWarning() {
    if (!lineWarning_.empty()) {
        memo_.addLine(lineWarning_);
    }
}

void MemoNarration::onEvent(const UploadEvent& event) {
    std::visit(Overloaded{
                   [this](const events::PortCycled& e) {
                       memo_.clear();
                       // Assigned on every PortCycled, so a warning from an earlier opening does
                       // not outlive a port whose line was set.
                       lineWarning_ = e.lineSet ? std::string() : serial::lineNotSetText();
                       addLineWarning();
                   },
                   [this](const events::ResetRequested& e) {
                       // Later attempts add no line of their own; they show only as the dots
                       // ResetChecked appends.
                       if (e.attempt == 1) {
                           memo_.addLine(resetRequestText(e.device));
                       }
                   },
                   [this](const events::ResetChecked&) { memo_.append("."); },
                   [this](const events::Announced& e) {
                       memo_.clear();
                       addLineWarning();
                       for (const std::string& line : announcementLines(e.fileName)) {
                           memo_.addLine(line);
                       }
                       // Taken after the warning and the announcement, so both stay above the
                       // counts, but before the dots and "OK" of the waits, which the first
                       // BlockSent therefore wipes.
                       baseText_ = memo_.text();
                   },
                   [this](const events::WakeByteSent&) { memo_.append("."); },
                   [this](const events::NakPolled&) { memo_.append("."); },
                   [this](const events::NakWaitEnded&) { memo_.append(nakWaitEndText()); },
                   [this](const events::TransferStarted& e) {
                       progress_.setMinimum(0);
                       progress_.setMaximum(e.fileSize);
                   },
                   [this](const events::DataByteSent& e) { progress_.setValue(e.position); },
                   [this](const events::BlockSent& e) {
                       // Rebuilt from baseText_, so a new count replaces the last one instead of
                       // piling up below it.
                       memo_.setText(baseText_ + "\r\r" +
                                     text::fill(writtenCount_, {std::to_string(e.bytesSent)}));
                   },
                   [this](const events::BlockRefused& e) {
                       memo_.clear();
                       memo_.addLine(refusedBlockText(e.blockNumber, e.blockIndex, e.reply));
                       // QT_TRANSLATE_NOOP only marks the text for extraction, so the lookup has
                       // to happen here.
                       memo_.addLine(text::translate("FirmwareUpload", kFailureAdvice));
                   },
                   [this](const events::EotSent&) {
                       memo_.clear();
                       memo_.addLine(savingText());
                   },
                   [this](const events::Finished&) {
                       memo_.addLine("");
                       memo_.addLine("");
                       memo_.addLine(updatedText());
                       progress_.setValue(0);
                   },
                   [](const auto&) {}, // the memo does not tell the rest
               },
               event);
}

} // namespace firmware
