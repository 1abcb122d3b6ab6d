#include "app/SvgIcon.h"

#include <QFileInfo>
#include <QIconEngine>
#include <QImageReader>
#include <QPaintDevice>
#include <QPainter>

namespace app {

namespace {

// Where the build puts the pictures it drew ahead of time (app/CMakeLists.txt): reading and
// drawing an SVG at start-up took a tenth of the window's building, and loads Qt SVG besides.
QString drawnFolder() {
    return QStringLiteral(":/drawn/");
}

QString baseName(const QString& file) {
    return QFileInfo(file).completeBaseName();
}

/// The largest picture the build drew of file (an icon's or the logo's), or a null one.
QImage largestDrawnPicture(const QString& file) {
    for (const QString& suffix : {QStringLiteral("-128.png"), QStringLiteral("@2x.png")}) {
        QImage picture(drawnFolder() + baseName(file) + suffix);
        if (!picture.isNull()) {
            return picture;
        }
    }
    return {};
}

/// The file drawn into device pixels by Qt SVG's image plug-in, which Qt loads on first use.
/// Where no such plug-in ships (the Windows build), the largest drawn picture is scaled instead.
QImage readSvg(const QString& file, QSize area, qreal devicePixelRatio) {
    QImageReader reader(file);
    QImage picture;
    if (reader.canRead()) {
        reader.setScaledSize(reader.size().scaled(area, Qt::KeepAspectRatio) * devicePixelRatio);
        picture = reader.read();
    } else {
        picture = largestDrawnPicture(file).scaled(area * devicePixelRatio, Qt::KeepAspectRatio,
                                                   Qt::SmoothTransformation);
    }
    picture.setDevicePixelRatio(devicePixelRatio);
    return picture;
}

/// The picture the build drew of file for an icon of side × side device pixels, or a null one.
QPixmap drawnIcon(const QString& file, QSize size) {
    if (size.width() != size.height()) {
        return {};
    }
    return QPixmap(drawnFolder() + baseName(file) + u'-' + QString::number(size.width()) +
                   QStringLiteral(".png"));
}

// The desktop asks for several sizes when the window is shown: the sizes it asks first were
// drawn at build time; any other is drawn from the SVG when it is asked for.
class SvgIconEngine : public QIconEngine {
public:
    explicit SvgIconEngine(QString file) : file_(std::move(file)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        const qreal scale = painter->device()->devicePixelRatioF();
        painter->drawPixmap(rect, scaledPixmap(rect.size() * scale, mode, state, scale));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // `size` counts device pixels already.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode /*mode*/, QIcon::State /*state*/,
                         qreal scale) override {
        QPixmap picture = drawnIcon(file_, size);
        if (picture.isNull()) {
            picture = QPixmap::fromImage(readSvg(file_, size, 1.0));
        }
        picture.setDevicePixelRatio(scale);
        return picture;
    }

    // A window's icon is drawn in each size offered, when the window is first shown; the
    // desktop takes larger ones from the installed icon theme.
    QList<QSize> availableSizes(QIcon::Mode /*mode*/, QIcon::State /*state*/) override {
        return {{16, 16}, {32, 32}, {48, 48}, {64, 64}};
    }

    QIconEngine* clone() const override { return new SvgIconEngine(file_); }
    QString key() const override { return QStringLiteral("app::SvgIconEngine"); }

private:
    QString file_;
};

} // namespace

QIcon svgIcon(const QString& file) {
    return QIcon(new SvgIconEngine(file));
}

// A drawn picture is used only when it is the one that fits this area: one drawn for another
// area would be too small or too large.
QPixmap svgPicture(const QString& file, QSize area, qreal devicePixelRatio) {
    QPixmap drawn(drawnFolder() + baseName(file) + u'@' + QString::number(devicePixelRatio) +
                  QStringLiteral("x.png"));
    if (!drawn.isNull()) {
        drawn.setDevicePixelRatio(devicePixelRatio);
        const QSize fitted = drawn.deviceIndependentSize().toSize();
        if (fitted.scaled(area, Qt::KeepAspectRatio) == fitted) {
            return drawn;
        }
    }
    return QPixmap::fromImage(readSvg(file, area, devicePixelRatio));
}

} // namespace app
