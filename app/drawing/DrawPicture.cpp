// Draws an SVG file into a PNG at build time, exactly as the window would draw it at run time
// with Qt SVG: the window then shows the PNG at the usual scales and loads no SVG to start.
//
//   zelmflash_draw_picture SVG PNG AREA_WIDTH AREA_HEIGHT SCALE
//
// The picture is as large as fits into the area (window units) with its proportions kept, with
// SCALE device pixels to a window unit.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s SVG PNG AREA_WIDTH AREA_HEIGHT SCALE\n", argv[0]);
        return 64;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen"); // no display at build time
    QGuiApplication application(argc, argv);
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return 1;
    }
    const QSize area(std::atoi(argv[3]), std::atoi(argv[4]));
    const qreal scale = std::atof(argv[5]);
    const QSize fitted = renderer.defaultSize().scaled(area, Qt::KeepAspectRatio);
    QImage picture(fitted * scale, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(scale);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(fitted)));
    painter.end();
    if (!picture.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
        return 1;
    }
    return 0;
}
