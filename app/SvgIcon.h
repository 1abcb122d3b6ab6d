#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace app {

/// An icon drawn from an SVG file at whatever size and scale it is asked for. The sizes the
/// build drew ahead of time come from their PNGs; only other sizes read the SVG.
QIcon svgIcon(const QString& file);

/// The SVG file drawn as large as fits into `area` with its proportions kept, sharp on a screen
/// with `devicePixelRatio` device pixels to a window unit. The usual scales (1, 1.5, 2) of the
/// pictures the build drew ahead of time come from their PNGs; only other scales read the SVG.
QPixmap svgPicture(const QString& file, QSize area, qreal devicePixelRatio);

} // namespace app
