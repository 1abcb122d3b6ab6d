#include "app/ProgressBar.h"

namespace app {

ProgressBar::ProgressBar(QWidget* parent) : QProgressBar(parent) {
    setOrientation(Qt::Horizontal);
    setTextVisible(false);
    setRange(0, 100);
    QProgressBar::setValue(0);
    setStyleSheet(QStringLiteral("QProgressBar { background: #C0C0C0; border: 1px solid #A9A9A9; }"
                                 "QProgressBar::chunk { background: #008000; }"));
}

} // namespace app
