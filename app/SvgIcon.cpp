#include "app/SvgIcon.h"

#include <QIconEngine>
#include <QPainter>
#include <QSvgRenderer>
#include <memory>

namespace app {

namespace {

QPixmap draw(QSvgRenderer& renderer, QSize area, qreal devicePixelRatio) {
    const QSize fitted = renderer.defaultSize().scaled(area, Qt::KeepAspectRatio);
    QPixmap picture(fitted * devicePixelRatio);
    picture.setDevicePixelRatio(devicePixelRatio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(fitted)));
    return picture;
}

// The desktop asks for several sizes when the window is shown: the file is read once, when
// the first is drawn.
class SvgIconEngine : public QIconEngine {
public:
    explicit SvgIconEngine(QString file) : file_(std::move(file)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode /*mode*/,
               QIcon::State /*state*/) override {
        renderer().render(painter, rect);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode /*mode*/, QIcon::State /*state*/) override {
        return draw(renderer(), size, 1.0);
    }

    // `size` counts device pixels already.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode /*mode*/, QIcon::State /*state*/,
                         qreal scale) override {
        QPixmap picture = draw(renderer(), size, 1.0);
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
    QSvgRenderer& renderer() {
        if (!renderer_) {
            renderer_ = std::make_unique<QSvgRenderer>(file_);
        }
        return *renderer_;
    }

    QString file_;
    std::unique_ptr<QSvgRenderer> renderer_;
};

} // namespace

QIcon svgIcon(const QString& file) {
    return QIcon(new SvgIconEngine(file));
}

QPixmap svgPicture(const QString& file, QSize area, qreal devicePixelRatio) {
    QSvgRenderer renderer(file);
    return draw(renderer, area, devicePixelRatio);
}

} // namespace app
