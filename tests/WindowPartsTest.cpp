// The parts of the window that are made or brought up to date only when needed: what the user
// sees of them is the same as if they were made at start and redrawn on every change.
#include "WindowFixture.h"
#include "app/LineFit.h"
#include "app/PortBox.h"
#include "app/StatusMemo.h"
#include "app/SvgIcon.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QSvgRenderer>
#include <QTextCursor>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Tests that need a whole form; the fixture provides the home and device folders and the errors
// list they check.
class WindowParts : public ::testing::Test, public WindowFixture {};

// The name goes into the failure message, so a failed check tells after which change the memo was
// wrong.
struct MemoStep {
    const char* name;
    std::function<void(app::StatusMemo&)> change;
};

// The steps run in this order on one memo, each starting from the text the step before it left. So
// "set the next count" meets a text that differs only in its last line (Write: 128 against Write:
// 256), and "append to nothing" meets the memo just cleared. Moving or removing a step changes
// what the later ones test.
const std::vector<MemoStep> kMemoSteps = {
    {"add a line", [](app::StatusMemo& m) { m.addLine("first"); }},
    {"add two lines at once", [](app::StatusMemo& m) { m.addLine("second\r\nthird"); }},
    {"append", [](app::StatusMemo& m) { m.append("..."); }},
    {"append a new line", [](app::StatusMemo& m) { m.append("\rfourth"); }},
    {"set a text that keeps the top", [](app::StatusMemo& m) { m.setText("first\r\rWrite: 128"); }},
    {"set the next count", [](app::StatusMemo& m) { m.setText("first\r\rWrite: 256"); }},
    {"set the same text", [](app::StatusMemo& m) { m.setText("first\r\rWrite: 256"); }},
    {"set fewer lines", [](app::StatusMemo& m) { m.setText("first"); }},
    {"add an empty line", [](app::StatusMemo& m) { m.addLine(""); }},
    {"set a text that shares nothing", [](app::StatusMemo& m) { m.setText("other\nlines"); }},
    {"clear", [](app::StatusMemo& m) { m.clear(); }},
    {"append to nothing", [](app::StatusMemo& m) { m.append("x"); }},
    {"set nothing", [](app::StatusMemo& m) { m.setText(""); }},
    {"add more lines than fit",
     [](app::StatusMemo& m) {
         // Thirty long lines are far more than the memo's 113 pixels of height can show, so the
         // scroll bar gets a real range. Without one, the check that its value equals its maximum
         // would hold at 0 whatever the memo did.
         for (int i = 0; i < 30; ++i) {
             m.addLine("line " + std::to_string(i) + " long enough to be wrapped by the memo");
         }
     }},
    {"scroll up and set the same text",
     [](app::StatusMemo& m) {
         // Brings the top into view first. The text set next is the same as before, yet the newest
         // line has to come back into view.
         m.verticalScrollBar()->setValue(0);
         m.setText(m.text());
     }},
    {"select and append",
     [](app::StatusMemo& m) {
         // Selects the whole text, with the anchor at 0 and the position at the end. The check
         // after the append wants position 0 and no selection, so the memo has to drop this one.
         QTextCursor selection(m.document());
         selection.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
         m.setTextCursor(selection);
         m.append("!");
     }},
};

/// What a user sees of the memo once it is painted: its whole text, the newest line in view, no
/// selection.
void expectShowsItsLines(app::StatusMemo& memo, const char* step) {
    QCoreApplication::sendPostedEvents(&memo); // the pass of the event loop that paints it
    EXPECT_EQ(memo.toPlainText(), memo.lines().join(u'\n')) << step;
    EXPECT_EQ(memo.verticalScrollBar()->value(), memo.verticalScrollBar()->maximum()) << step;
    EXPECT_EQ(memo.textCursor().position(), 0) << step;
    EXPECT_FALSE(memo.textCursor().hasSelection()) << step;
}

} // namespace

TEST(StatusMemo, ShowsItsLinesWhetherChangedWhileShownOrHidden) {
    enum class Mode { Shown, HiddenEachStep, HiddenThroughout };
    // A new page and memo for each mode, so all three go through the same texts from empty. Shown
    // checks after each step; HiddenEachStep makes the change while hidden and shows the page just
    // for the check; HiddenThroughout lets the changes pile up and checks once at the end.
    for (const Mode mode : {Mode::Shown, Mode::HiddenEachStep, Mode::HiddenThroughout}) {
        SCOPED_TRACE(static_cast<int>(mode));
        QWidget page;
        auto* memo = new app::StatusMemo(&page);
        memo->setGeometry(24, 56, 233, 113);
        page.setVisible(mode == Mode::Shown);
        for (const auto& [name, change] : kMemoSteps) {
            change(*memo);
            if (mode == Mode::HiddenEachStep) {
                page.show();
            }
            if (mode != Mode::HiddenThroughout) {
                expectShowsItsLines(*memo, name);
            }
            if (mode == Mode::HiddenEachStep) {
                page.hide();
            }
        }
        page.show();
        expectShowsItsLines(*memo, "at the end");
    }
}

TEST_F(WindowParts, TheOpenDialogKeepsItsFilterSuffixAndFolderFromOneUseToTheNext) {
    struct Seen {
        QFileDialog* dialog;
        QStringList filters;
        QString selectedFilter, suffix, folder;
    };
    std::vector<Seen> seen;
    TForm1::Environment environment;
    environment.showError = [this](QWidget*, const QString& message) { errors << message; };
    environment.chooseFile = [&](QFileDialog& dialog) {
        seen.push_back({&dialog, dialog.nameFilters(), dialog.selectedNameFilter(),
                        dialog.defaultSuffix(), dialog.directory().absolutePath()});
        dialog.setDirectory(QString::fromStdString(home())); // where the user went
        return QString();                                    // and cancelled
    };
    environment.home = home();
    environment.deviceFolder = devices();
    TForm1 form(std::move(environment));

    form.CornerButton1->click();
    form.CornerButton1->click();

    ASSERT_EQ(seen.size(), 2u);
    for (const Seen& use : seen) {
        const QString images =
            "Firmware images (*.bin *.hex *.ihex *.srec *.s19 *.s28 *.s37 *.mot)";
        EXPECT_EQ(use.filters, QStringList({images, "All files (*.*)"}));
        EXPECT_EQ(use.selectedFilter, images);
        EXPECT_EQ(use.suffix, "bin");
    }
    EXPECT_EQ(seen[1].dialog, seen[0].dialog);
    EXPECT_EQ(seen[1].folder, QDir(QString::fromStdString(home())).absolutePath());
    EXPECT_EQ(seen[0].dialog->parentWidget(), &form);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(WindowParts, TheToolBarShowsTheLogoFittedIntoItAndDrawnForTheScreensScale) {
    TForm1& form = open();
    QSvgRenderer logo(QStringLiteral(ZELMFLASH_SOURCE_DIR "/app/logo.svg"));
    ASSERT_TRUE(logo.isValid());
    const QSize fitted = logo.defaultSize().scaled(form.Image1->size(), Qt::KeepAspectRatio);
    const qreal scale = form.devicePixelRatioF();
    // The fitted size times the screen's scale gives the device pixels: 144 by 48 at a scale of
    // 1.5 becomes 216 by 72.
    QImage expected(fitted * scale, QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    QPainter painter(&expected);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    logo.render(&painter, QRectF(QPointF(0, 0), QSizeF(fitted)));
    painter.end();

    const QPixmap shown = form.Image1->pixmap();
    EXPECT_EQ(shown.devicePixelRatio(), scale);
    // Both sides are brought to one format first, since QImage counts images of different formats
    // as different.
    EXPECT_EQ(shown.toImage().convertToFormat(QImage::Format_ARGB32),
              expected.convertToFormat(QImage::Format_ARGB32));
}

// The pictures the build drew ahead of time for the usual scales and icon sizes are those Qt SVG
// draws from the same files, pixel for pixel: the window looks the same with them.
TEST(SvgPictures, DrawnAheadOfTimeAreThoseQtSvgDraws) {
    // Draws the file with Qt SVG alone, as the reference to compare with. The picture carries its
    // device pixel ratio, so the painter works in unscaled units and the target is fitted, not
    // fitted * scale.
    const auto drawnBySvg = [](const QString& file, QSize area, qreal scale) {
        QSvgRenderer renderer(file);
        const QSize fitted = renderer.defaultSize().scaled(area, Qt::KeepAspectRatio);
        QImage picture(fitted * scale, QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(scale);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(fitted)));
        painter.end();
        return picture.convertToFormat(QImage::Format_ARGB32);
    };
    for (const qreal scale : {1.0, 1.5, 2.0}) {
        EXPECT_EQ(app::svgPicture(QStringLiteral(":/logo.svg"), {281, 48}, scale)
                      .toImage()
                      .convertToFormat(QImage::Format_ARGB32),
                  drawnBySvg(QStringLiteral(":/logo.svg"), {281, 48}, scale))
            << scale;
    }
    const QIcon icon = app::svgIcon(QStringLiteral(":/zelmflash.svg"));
    for (const int side : {16, 24, 32, 48, 64, 96, 128}) {
        EXPECT_EQ(icon.pixmap(QSize(side, side)).toImage().convertToFormat(QImage::Format_ARGB32),
                  drawnBySvg(QStringLiteral(":/zelmflash.svg"), {side, side}, 1.0))
            << side;
    }
}

TEST(SvgPictures, AreDrawnWithTheDevicePixelsOfEachScale) {
    for (const qreal scale : {1.0, 1.25, 1.5, 2.0}) {
        const QPixmap logo = app::svgPicture(QStringLiteral(":/logo.svg"), {281, 48}, scale);
        EXPECT_EQ(logo.devicePixelRatio(), scale);
        // The height is the limit in an area of 281 by 48, so the logo comes out 144 wide. Its
        // device pixels follow the scale: 1.25 gives 180 by 60.
        EXPECT_EQ(logo.deviceIndependentSize().toSize(), QSize(144, 48)) << scale;
        EXPECT_EQ(logo.size(), (QSizeF(144, 48) * scale).toSize()) << scale;
    }
    // In an area of another shape, the picture drawn for the tool bar does not fit.
    const QPixmap square = app::svgPicture(QStringLiteral(":/logo.svg"), {100, 100}, 1.0);
    // Here the width is the limit: at three to one, 100 pixels of width leave 33 of height.
    EXPECT_EQ(square.size(), QSize(100, 33));
    const QIcon icon = app::svgIcon(QStringLiteral(":/zelmflash.svg"));
    for (const int side : {16, 64, 256}) {
        // Side 16 at a ratio of 2 has to give 32 by 32 device pixels, which makes (side, side) the
        // middle of the picture.
        const QPixmap drawn = icon.pixmap(QSize(side, side), 2.0);
        EXPECT_EQ(drawn.size(), QSize(2 * side, 2 * side));
        EXPECT_NE(drawn.toImage().pixel(side, side), 0u); // the icon's middle is not empty
    }
}

// ---- The port box ------------------------------------------------------------------------

namespace {

QStringList entriesOf(const app::PortBox& box) {
    QStringList entries;
    for (int i = 0; i < box.count(); ++i) {
        entries << box.itemText(i);
    }
    return entries;
}

/// Presses and releases the left button over the drop-down's row, as a user's click does.
void clickRow(app::PortBox& box, int row) {
    QAbstractItemView* list = box.view();
    // visualRect answers in the viewport's coordinates, so the events below go to the viewport and
    // not to the view.
    const QPoint centre = list->visualRect(list->model()->index(row, 0)).center();
    // In Qt a release names the button that went up but no longer counts it among those held down,
    // hence NoButton for the second event.
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent click(type, centre, list->viewport()->mapToGlobal(centre), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &click);
    }
}

} // namespace

// An adapter plugged in while the drop-down is open sorts before the row the user is about to
// click: the rows must not move under the pointer, so the new list waits until it closes.
TEST(PortBox, KeepsTheOpenDropDownAsShownAndTakesTheNewListWhenItCloses) {
    const ports::PortInfo builtIn{"/dev/ttyS0", "/dev/ttyS0", "", "", "", {}, {}};
    const ports::PortInfo adapter{
        "/dev/ttyUSB5", "/dev/ttyUSB5", "FT232R USB UART", "FTDI", "A901S44C", 0x0403, 0x6001};
    QWidget page;
    page.resize(281, 358);
    auto* box = new app::PortBox(&page);
    box->setGeometry(16, 51, 200, 22);
    box->setPorts({builtIn});
    box->setText("");
    page.show();
    box->showPopup();
    ASSERT_TRUE(box->view()->isVisible());

    box->updatePorts({adapter, builtIn});
    EXPECT_EQ(entriesOf(*box), QStringList({"/dev/ttyS0"})) << "the open list stays as shown";
    clickRow(*box, 0);

    EXPECT_FALSE(box->view()->isVisible());
    EXPECT_EQ(box->text(), "/dev/ttyS0");
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(entriesOf(*box), QStringList({"/dev/ttyUSB5", "/dev/ttyS0"}));
    EXPECT_EQ(box->text(), "/dev/ttyS0");
    EXPECT_EQ(box->selectedIndex(), 1);

    box->updatePorts({builtIn}); // with the drop-down closed, at once
    EXPECT_EQ(entriesOf(*box), QStringList({"/dev/ttyS0"}));
    EXPECT_EQ(box->selectedIndex(), 0);
}

// The mail line is drawn for Arial's metrics: where its twin Liberation Sans is missing, the
// fallback's wider letters shrink the line rather than lay one text over the other or cut it.
TEST(LineFit, ACaptionAndItsAddressShareOneLineWholeInAnyFont) {
    const struct {
        const char* family;
        const char* caption;
        bool asDrawn; // the line keeps its place and size
    } rows[] = {
        {"Liberation Sans", "Any questions? Mail to:", true},
        {"Liberation Sans", "¿Preguntas? Escriba a:", false},
        {"DejaVu Sans", "Any questions? Mail to:", false},
        {"DejaVu Sans", "Fragen? Mail an:", false},
        {"DejaVu Sans", "¿Preguntas? Escriba a:", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.family) + ": " + row.caption);
        QWidget page;
        page.resize(281, 358);
        QFont font(QString::fromLatin1(row.family));
        font.setPixelSize(11);
        QLabel caption(QString::fromUtf8(row.caption), &page);
        caption.setGeometry(24, 336, 137, 17);
        caption.setFont(font);
        QLabel address(QStringLiteral("help@zelmaris.example"), &page);
        address.setGeometry(144, 336, 121, 17);
        address.setFont(font);

        app::fitOnOneLine(caption, address, 144, 277);

        const auto textEnd = [](const QLabel& label) {
            return label.x() + label.fontMetrics().horizontalAdvance(label.text());
        };
        EXPECT_LE(textEnd(caption), caption.x() + caption.width());
        EXPECT_LE(caption.x() + caption.width(), address.x());
        EXPECT_LE(textEnd(address), 277);
        EXPECT_GE(address.font().pixelSize(), app::kSmallestPixels);
        if (row.asDrawn) {
            EXPECT_EQ(address.x(), 144);
            EXPECT_EQ(address.font().pixelSize(), 11);
        }
    }
}
