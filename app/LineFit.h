#pragma once

class QLabel;

namespace app {

/// Lays two labels out as one line, such as a caption and the address it introduces: second
/// where the layout puts it (secondLeft), or right behind first's text when that is wider, and
/// both in a font a pixel smaller at a time (down to kSmallestPixels) until second's text ends
/// at right. A font wider than the one the layout was drawn for, such as the fallback for
/// Arial where its metric twin is missing, so still shows both texts whole, none over the other.
void fitOnOneLine(QLabel& first, QLabel& second, int secondLeft, int right);

inline constexpr int kSmallestPixels = 7;

} // namespace app
