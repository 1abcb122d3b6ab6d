#include "app/SvgIcon.h"

#include <QIconEngine>
#include <QPainter>
#include <QSvgRenderer>

namespace app {

namespace {

class SvgIconEngine : public QIconEngine {
public:
    explicit SvgIconEngine(QString file) : file_(std::move(file)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode /*mode*/,
               QIcon::State /*state*/) override {
        QSvgRenderer(file_).render(painter, rect);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode /*mode*/, QIcon::State /*state*/) override {
        return svgPicture(file_, size, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode /*mode*/, QIcon::State /*state*/,
                         qreal scale) override {
        return svgPicture(file_, size, scale);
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

QPixmap svgPicture(const QString& file, QSize area, qreal devicePixelRatio) {
    QSvgRenderer renderer(file);
    const QSize fitted = renderer.defaultSize().scaled(area, Qt::KeepAspectRatio);
    QPixmap picture(fitted * devicePixelRatio);
    picture.setDevicePixelRatio(devicePixelRatio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(fitted)));
    return picture;
}

} // namespace app
