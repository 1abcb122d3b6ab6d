/*
 * Shrinks two labels' fonts in step, measuring both texts again each time, and only then sets the
 * labels' geometry from the final widths.
 */
#include "app/LineFit.h"

#include <QFontMetrics>
#include <QLabel>
#include <algorithm>

namespace app {

namespace {

// Between the end of the first text and the second one.
constexpr int kGap = 4;

int textWidth(const QLabel& label) {
    return label.fontMetrics().horizontalAdvance(label.text()) + 1;
}

void setPixelSize(QLabel& label, int pixels) {
    QFont font = label.font();
    font.setPixelSize(pixels);
    label.setFont(font);
}

// With first at x 24 and its text 130 wide, second starts at 158 even when secondLeft is 144.
int secondLeftFor(const QLabel& first, int secondLeft) {
    return std::max(secondLeft, first.x() + textWidth(first) + kGap);
}

} // namespace

void fitOnOneLine(QLabel& first, QLabel& second, int secondLeft, int right) {
    while (secondLeftFor(first, secondLeft) + textWidth(second) > right &&
           std::max(first.font().pixelSize(), second.font().pixelSize()) > kSmallestPixels) {
        setPixelSize(first, std::max(first.font().pixelSize() - 1, kSmallestPixels));
        setPixelSize(second, std::max(second.font().pixelSize() - 1, kSmallestPixels));
    }
    const int left = secondLeftFor(first, secondLeft);
    first.resize(left - kGap - first.x(), first.height());
    // If the text still passes right at the smallest size, the label extends beyond right instead
    // of cutting it.
    second.setGeometry(left, second.y(), std::max(right - left, textWidth(second)),
                       second.height());
}

} // namespace app
