#include "system/Files.h"

#include "system/SystemText.h"

// Marks a text for the window's translations: lupdate reads the sources as text and finds it
// by this name; the front ends translate it in kFilesContext.
#define QT_TRANSLATE_NOOP(context, text) text

namespace sys {

namespace {

/// "It is a folder (a FIFO, a socket, a device node), not a regular file", in English.
const char* notRegularFileSentence(NodeKind kind) {
    switch (kind) {
    case NodeKind::Folder:
        return QT_TRANSLATE_NOOP("Files", "It is a folder, not a regular file");
    case NodeKind::Fifo:
        return QT_TRANSLATE_NOOP("Files", "It is a FIFO, not a regular file");
    case NodeKind::Socket:
        return QT_TRANSLATE_NOOP("Files", "It is a socket, not a regular file");
    case NodeKind::Device:
        break;
    }
    return QT_TRANSLATE_NOOP("Files", "It is a device node, not a regular file");
}

} // namespace

FileFailed::FileFailed(int errorNumber)
    : std::runtime_error(systemErrorText(errorNumber)), errorNumber_(errorNumber) {}

FileFailed::FileFailed(NodeKind notRegular, int errorNumber)
    : std::runtime_error(notRegularFileSentence(notRegular)), errorNumber_(errorNumber),
      notRegular_(notRegular) {}

} // namespace sys
