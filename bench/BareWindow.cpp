/*
 * Builds a fixed-size window from widgets placed at hard-coded coordinates, with no signal
 * connected, so pressing a button starts nothing. The constructor renders the logo into a pixmap
 * for the bottom tool bar, then has two helpers each build a tab page. Qt's parent chain owns the
 * widgets, so nothing here is deleted by hand.
 */
#include "BareWindow.h"

#include "app/MakerInfo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSvgRenderer>
#include <QTabWidget>
#include <QToolBar>

namespace bench {

namespace {

// Coordinates are relative to the control's parent. No layout manages the pages, so a control
// keeps this rectangle even if its text needs more room.
void place(QWidget* control, int left, int top, int width, int height) {
    control->setGeometry(left, top, width, height);
}

// The page is returned without a parent; the caller must hand it to an owner, as addTab does, or
// it leaks with its controls.
QWidget* firmwarePage() {
    auto* page = new QWidget;
    place(new QPushButton(QStringLiteral("Open file..."), page), 24, 8, 80, 33);
    auto* memo = new QPlainTextEdit(page);
    memo->setReadOnly(true);
    // ZELMFLASH_VERSION must be a string literal, because the compiler joins it to its neighbours.
    memo->setPlainText(
        QStringLiteral("Firmware Uploader ver." ZELMFLASH_VERSION "\n") + app::maker::kCopyrightLine +
        QStringLiteral("\n\nPlease choose Open file to load firmware and upload device."));
    place(memo, 24, 56, 233, 113);
    place(new QPushButton(QStringLiteral("Update"), page), 24, 184, 80, 33);
    place(new QCheckBox(QStringLiteral("Rescue mode"), page), 128, 192, 137, 19);
    place(new QProgressBar(page), 24, 224, 233, 25);
    place(new QPushButton(QStringLiteral("Close"), page), 24, 256, 80, 33);
    place(new QLabel(QString::fromUtf8(app::maker::kWebAddress), page), 24, 306, 137, 17);
    place(new QLabel(QStringLiteral("Any questions? Mail to:"), page), 24, 322, 137, 17);
    place(new QLabel(QString::fromUtf8(app::maker::kSupportMail), page), 144, 322, 121, 17);
    return page;
}

QWidget* settingsPage() {
    auto* page = new QWidget;
    auto* box = new QComboBox(page);
    box->setEditable(true);
    place(box, 16, 51, 200, 22);
    place(new QPushButton(QStringLiteral("Apply"), page), 16, 96, 80, 33);
    place(new QLabel(QStringLiteral("Connection port"), page), 18, 24, 120, 17);
    // Two columns 128 apart (40 and 168), with rows 32 apart (175 and 207).
    place(new QPushButton(QStringLiteral("Cal pH7"), page), 40, 175, 80, 22);
    place(new QPushButton(QStringLiteral("Cal pH9"), page), 40, 207, 80, 22);
    place(new QPushButton(QStringLiteral("Cal pH7"), page), 168, 175, 80, 22);
    place(new QPushButton(QStringLiteral("Cal pH9"), page), 168, 207, 80, 22);
    place(new QLabel(QStringLiteral("Cahnnel #1"), page), 40, 159, 97, 17);
    place(new QLabel(QStringLiteral("Cahnnel #2"), page), 168, 159, 97, 17);
    return page;
}

} // namespace

BareWindow::BareWindow() {
    setWindowTitle(QStringLiteral("Firmware Uploader, ver." ZELMFLASH_VERSION));
    setWindowIcon(QIcon(QStringLiteral(":/bare/zelmflash.svg"))); // Qt's SVG icon plug-in
    auto* toolBar = new QToolBar(this);
    auto* image = new QLabel(toolBar);
    image->setFixedSize(281, 48);
    QSvgRenderer logo(QStringLiteral(":/bare/logo.svg"));
    const qreal scale = devicePixelRatioF();
    // The tighter side decides: a 400 by 100 drawing becomes 192 by 48, and at scale 2 its pixmap
    // has 384 by 96 pixels.
    const QSize fitted = logo.defaultSize().scaled(image->size(), Qt::KeepAspectRatio);
    QPixmap picture(fitted * scale);
    // Set before painting, so the painter works in window units and the target below is fitted,
    // not fitted * scale.
    picture.setDevicePixelRatio(scale);
    // A new pixmap's contents are undefined until filled.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    logo.render(&painter, QRectF(QPointF(0, 0), QSizeF(fitted)));
    painter.end();
    image->setPixmap(picture);
    toolBar->addWidget(image);
    addToolBar(Qt::BottomToolBarArea, toolBar);

    auto* tabs = new QTabWidget(this);
    tabs->addTab(firmwarePage(), QStringLiteral("Firmware"));
    tabs->addTab(settingsPage(), QStringLiteral("Settings"));
    setCentralWidget(tabs);
    setFixedSize(281, 455);
}

} // namespace bench
