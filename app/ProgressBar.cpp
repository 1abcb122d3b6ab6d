/*
 * Sets up a horizontal bar without text, running from 0 to 100, and recolours it by replacing its
 * whole style sheet; range and value stay as they are.
 */
#include "app/ProgressBar.h"

namespace app {

ProgressBar::ProgressBar(QWidget* parent) : QProgressBar(parent) {
    setOrientation(Qt::Horizontal);
    setTextVisible(false);
    setRange(0, 100);
    QProgressBar::setValue(0);
    // The green colours also come from a style sheet, so the flag's default alone would not show
    // them.
    showFailed(false);
}

void ProgressBar::showFailed(bool failed) {
    failed_ = failed;
    setStyleSheet(
        failed ? QStringLiteral("QProgressBar { background: #F2C4C4; border: 1px solid #8B0000; }"
                                "QProgressBar::chunk { background: #C00000; }")
               : QStringLiteral("QProgressBar { background: #C0C0C0; border: 1px solid #A9A9A9; }"
                                "QProgressBar::chunk { background: #008000; }"));
}

} // namespace app
