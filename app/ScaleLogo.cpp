// Build tool: scales the maker's logo to the tool bar once, so that the window loads the picture
// it shows instead of decoding the full-size one and scaling it at every start.
//
//   zelmflash_scale_logo <picture> <scaled picture> <width> <height>
//
// The result holds the pixels the window drew from the full-size picture: a pixmap keeps an
// opaque picture without alpha and any other with premultiplied alpha, and the window scales
// it smoothly into the bar with its proportions kept.
#include <QImage>
#include <QSize>
#include <cstdio>
#include <cstdlib>

namespace {

bool hasTransparentPixels(const QImage& image) {
    if (!image.hasAlphaChannel()) {
        return false;
    }
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 255) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s <picture> <scaled picture> <width> <height>\n", argv[0]);
        return 2;
    }
    QImage picture(QString::fromLocal8Bit(argv[1]));
    if (picture.isNull()) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return 1;
    }
    picture.convertTo(hasTransparentPixels(picture) ? QImage::Format_ARGB32_Premultiplied
                                                    : QImage::Format_RGB32);
    const QSize bar(std::atoi(argv[3]), std::atoi(argv[4]));
    const QImage scaled = picture.scaled(bar, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (!scaled.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
        return 1;
    }
    return 0;
}
