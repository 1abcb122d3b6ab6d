// What the window offers on a desktop besides its commands: files dropped on it, the
// accessibility tree a screen reader walks, keyboard mnemonics and links, its languages, and the
// program's answers before it has a display.
#include "ChildProcess.h"
#include "ExitedWith.h"
#include "WindowFixture.h"
#include "app/Accessibility.h"
#include "app/Language.h"
#include "app/LinkLabel.h"
#include "app/MakerInfo.h"
#include "app/PortBox.h"
#include "app/ProgressBar.h"
#include "app/StatusMemo.h"
#include "app/UploadStatus.h"
#include "firmware/StageTexts.h"
#include "hints/Hints.h"
#include "serial/ComError.h"
#include "waits/Waits.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QFile>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Drives the program's main window inside the test process by sending it Qt events, then compares
// its widgets and the recorded `errors` and `openedUrls` with what is expected. Window tests get a
// form from `open()` and put their files under `home()`. The language is process-wide state and is
// chosen before `open()`, because captions are taken from the form as it was built; the fixture
// returns to English afterwards. The command-line tests at the end run the built program as a
// child process instead and judge its exit code, its output or its open descriptors.
class Desktop : public ::testing::Test, public WindowFixture {
protected:
    // Runs even when an ASSERT leaves a test early, so a test that fails halfway through its
    // languages cannot pass its choice on to the next test in this process.
    void TearDown() override { app::useLanguage(QStringLiteral("en")); }

    // Makes a file of exactly `bytes` identical bytes; the tests look only at its size and its
    // name. The stream is a temporary, so it is flushed and closed at the end of its statement,
    // before a caller hands the returned path to the window.
    std::string writeImage(const std::string& name, std::size_t bytes) const {
        const std::string path = home() + "/" + name;
        std::ofstream(path, std::ios::binary) << std::string(bytes, '\xA5');
        return path;
    }

    /// Drags `urls` onto the window and drops them, as a file manager does. Returns whether
    /// the window took the drag and the drop.
    static std::pair<bool, bool> drop(TForm1& form, const QList<QUrl>& urls) {
        // Both events only point to this object. That works because sendEvent delivers
        // synchronously: the window has finished with the data before it goes out of scope.
        QMimeData data;
        data.setUrls(urls);
        const QPoint centre = form.rect().center();
        QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&form, &enter);
        // Sent even when the drag was refused, so the two answers in the result are independent of
        // each other, and a refused case still runs through the window's drop handling.
        QDropEvent dropped(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&form, &dropped);
        return {enter.isAccepted(), dropped.isAccepted()};
    }

    // The path passes through a QString read as UTF-8, so this serves only names that are valid
    // UTF-8. The test with a Latin-1 name builds its address from raw bytes instead.
    static QUrl fileUrl(const std::string& path) {
        return QUrl::fromLocalFile(QString::fromStdString(path));
    }
};

// Qt keeps and owns the interface it returns, so callers must not delete it. The result is null
// for an object without one, which the table test checks before it reads anything.
QAccessibleInterface* accessible(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

// Dereferences the interface at once, so `object` must be one that has an accessible interface.
QString nameOf(QObject* object) {
    return accessible(object)->text(QAccessible::Name);
}

/// Every control of the window that shows a caption with a mnemonic.
std::vector<std::pair<QString, QWidget*>> captions(TForm1& form) {
    // Tabs are not widgets of their own, so both captions are listed with the tab bar they share.
    // The width check recognises that pointer and measures the tabs separately.
    std::vector<std::pair<QString, QWidget*>> result = {
        {form.TabControl1->tabText(0), form.TabControl1->tabBar()},
        {form.TabControl1->tabText(1), form.TabControl1->tabBar()},
    };
    for (QPushButton* button :
         {form.CornerButton1, form.CornerButton2, form.CornerButton4, form.CornerButton3,
          form.Button1, form.Button2, form.Button3, form.Button4}) {
        result.emplace_back(button->text(), button);
    }
    result.emplace_back(form.CheckBox1->text(), form.CheckBox1);
    result.emplace_back(form.fastTransferBox->text(), form.fastTransferBox);
    // A label's mnemonic moves the focus to its buddy, here the port box, so it competes for keys
    // with the buttons and has to be in the list.
    result.emplace_back(form.Label1->text(), form.Label1);
    return result;
}

// Gives the text as it is drawn: "&Close" becomes "Close". The parameter is a copy, so the
// caller's caption keeps its mnemonic.
QString withoutAmpersand(QString caption) {
    return caption.remove(u'&');
}

} // namespace

// ---- Drop to load ----------------------------------------------------------------------

TEST_F(Desktop, ADroppedFileLoadsAsOpenFileLoadsIt) {
    // The reference is a load through the file dialog, whose answer comes from `chosenFiles`. Its
    // memo lines are copied before the second window opens, so the comparison holds whatever
    // becomes of the first one.
    const std::string image = writeImage("dropped.bin", 300);
    TForm1& form = open();
    chosenFiles = {QString::fromStdString(image)};
    form.CornerButton1->click();
    const QStringList opened = form.Memo1->lines();

    TForm1& second = open();
    const auto [dragTaken, dropTaken] = drop(second, {fileUrl(image)});

    EXPECT_TRUE(dragTaken && dropTaken);
    EXPECT_EQ(second.Memo1->lines(), opened);
    // 300 is the byte count written above, so the whole file was taken, not a part of it.
    EXPECT_EQ(second.FileSize, 300);
    EXPECT_EQ(second.AFileName, image);
    EXPECT_TRUE(second.CornerButton2->isEnabled());
    EXPECT_TRUE(errors.isEmpty());
}

// A valid image of 200 bytes is loaded first, so that "changes nothing" can be seen: after each
// refused drop the size, the file name and the memo must still be those of `loaded.bin`.
TEST_F(Desktop, ADropThatIsNotOneFileIsRefusedWithItsReasonAndChangesNothing) {
    const std::string loaded = writeImage("loaded.bin", 200);
    const std::string other = writeImage("other.bin", 100);
    fs::create_directory(home() + "/folder");
    struct Row {
        const char* name;
        QList<QUrl> urls;
        QString reasonNames; // what the message must name
    };
    // Each row breaks a different condition: one item, a regular file, a local address, an
    // existing file. In the first row both files are loadable, and the second has 100 bytes, so
    // taking it by mistake would show in FileSize.
    const Row rows[] = {
        {"two files", {fileUrl(loaded), fileUrl(other)}, "2"},
        {"a folder", {fileUrl(home() + "/folder")}, QString::fromStdString(home() + "/folder")},
        {"a web address", {QUrl("https://zelmaris.example/doser.bin")}, "https://"},
        {"a missing file", {fileUrl(home() + "/gone.bin")}, "gone.bin"},
    };
    TForm1& form = open();
    drop(form, {fileUrl(loaded)});
    const QStringList memo = form.Memo1->lines();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Cleared for each row, so that the count of one below means exactly one message for this
        // drop and not a sum over the rows.
        errors.clear();
        drop(form, row.urls);
        // Has to be an ASSERT: the next line calls front(), which is undefined on an empty list.
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors.front().contains(row.reasonNames)) << errors.front().toStdString();
        EXPECT_EQ(form.FileSize, 200);
        EXPECT_EQ(form.AFileName, loaded);
        EXPECT_EQ(form.Memo1->lines(), memo);
    }
}

// A file's name is bytes: one that is not UTF-8 (here Latin-1, as an old archive unpacks it)
// reaches the window percent-encoded in the drop's address and must name the same file.
TEST_F(Desktop, ADroppedFileWhoseNameIsNotUtf8Loads) {
    // The byte E9 followed by a hyphen is an incomplete UTF-8 sequence, and FF never occurs in
    // UTF-8. The hyphen also ends the first hex escape, which would otherwise take in any hex
    // digits that followed it.
    const std::string image = writeImage("caf\xE9-\xFF.bin", 300);
    // Encodes the raw bytes, giving an address that ends in "caf%E9-%FF.bin"; going through a
    // QString would replace the invalid bytes and name another file. The slash is exempt from
    // encoding so that the path keeps its separators.
    const QUrl url =
        QUrl::fromEncoded("file://" + QByteArray::fromStdString(image).toPercentEncoding("/"));
    ASSERT_TRUE(url.isValid());
    TForm1& form = open();
    drop(form, {url});
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    EXPECT_EQ(form.FileSize, 300);
    // Compared as bytes, so a name that was decoded and encoded again with replacement characters
    // would fail here.
    EXPECT_EQ(form.AFileName, image);
    EXPECT_TRUE(form.CornerButton2->isEnabled());
}

// The counterpart of the refusals above, starting from an empty window: size 0 and a disabled
// Update button must survive. Neither file exists, yet a single message is expected for the pair.
TEST_F(Desktop, AWindowWithoutImageStaysWithoutWhenADropIsRefused) {
    TForm1& form = open();
    drop(form, {fileUrl(home() + "/a.bin"), fileUrl(home() + "/b.bin")});
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(form.FileSize, 0);
    EXPECT_FALSE(form.CornerButton2->isEnabled());
}

// ---- Accessibility ---------------------------------------------------------------------

TEST_F(Desktop, EveryControlHasANameARoleAndTheCalibrationButtonsSayWhatTheyCalibrate) {
    TForm1& form = open();
    form.show();
    struct Row {
        QObject* control;
        QAccessible::Role role;
        QString name;
    };
    // The port box is not in this table because its name does not follow the same rule; a test of
    // its own covers it. The two links are named by the address they show.
    const Row rows[] = {
        {form.CornerButton1, QAccessible::Button, "Open file..."},
        {form.Memo1, QAccessible::EditableText, "Status"},
        {form.CornerButton2, QAccessible::Button, "Update"},
        {form.CheckBox1, QAccessible::CheckBox, "Rescue mode"},
        {form.TMSFMXTrackBar1, QAccessible::ProgressBar, "Upload progress"},
        {form.CornerButton4, QAccessible::Button, "Close"},
        {form.Label2, QAccessible::Link, app::maker::kWebAddress},
        {form.Label4, QAccessible::Link, app::maker::kSupportMail},
        {form.CornerButton3, QAccessible::Button, "Apply"},
        {form.Button1, QAccessible::Button, "Calibrate channel 1 at pH 7"},
        {form.Button2, QAccessible::Button, "Calibrate channel 1 at pH 9"},
        {form.Button3, QAccessible::Button, "Calibrate channel 2 at pH 7"},
        {form.Button4, QAccessible::Button, "Calibrate channel 2 at pH 9"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name.toStdString());
        QAccessibleInterface* control = accessible(row.control);
        // Stops the test on a null interface, since the following checks dereference it.
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->role(), row.role);
        EXPECT_EQ(control->text(QAccessible::Name), row.name);
        // Demands a description for every row but the progress bar: the condition is true, and so
        // fails, only when the text is empty and the role is another one.
        EXPECT_FALSE(control->text(QAccessible::Description).isEmpty() &&
                     row.role != QAccessible::ProgressBar);
    }
    // The captions the four buttons show repeat; their descriptions do not.
    std::set<QString> descriptions;
    // A set drops duplicates, so four entries at the end prove that the four descriptions differ.
    // If two buttons shared one, the size would be 3.
    for (QObject* button : {form.Button1, form.Button2, form.Button3, form.Button4}) {
        descriptions.insert(accessible(button)->text(QAccessible::Description));
    }
    EXPECT_EQ(descriptions.size(), 4u);
}

// Reads the states through the accessibility interface rather than from the widgets. The check box
// is read before and after it is ticked, which shows that the state follows the control and is not
// a fixed answer.
TEST_F(Desktop, StatesFollowTheControls) {
    TForm1& form = open();
    form.show();
    EXPECT_TRUE(accessible(form.CornerButton2)->state().disabled); // no image yet
    EXPECT_FALSE(accessible(form.CornerButton1)->state().disabled);
    EXPECT_TRUE(accessible(form.Memo1)->state().readOnly);
    EXPECT_FALSE(accessible(form.CheckBox1)->state().checked);
    form.CheckBox1->setChecked(true);
    EXPECT_TRUE(accessible(form.CheckBox1)->state().checked);
    EXPECT_TRUE(accessible(form.Label2)->state().focusable);
    EXPECT_TRUE(accessible(form.Label2)->state().linked);
}

// On Linux a combo box's accessible name is its text; its label comes as a relation.
TEST_F(Desktop, ThePortLabelNamesThePortBox) {
    TForm1& form = open();
    EXPECT_EQ(form.Label1->buddy(), form.ComboEdit1);
    EXPECT_EQ(accessible(form.ComboEdit1)->role(), QAccessible::ComboBox);
    EXPECT_FALSE(accessible(form.ComboEdit1)->text(QAccessible::Description).isEmpty());
    // Asks for the objects that label the box; each entry pairs an interface with its relation.
    // Exactly one is expected, and the ASSERT below keeps front() off an empty list.
    const auto labels = accessible(form.ComboEdit1)->relations(QAccessible::Label);
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.front().first->object(), form.Label1);
}

TEST_F(Desktop, TheMemoReportsEachStageAsStatusButNotTheCounts) {
    TForm1& form = open();
    form.show();
    const app::StatusNews& news = form.Memo1->news();
    QStringList heard;
    QObject::connect(&news, &app::StatusNews::announced,
                     [&heard](const QString& line) { heard << line; });
    // Clearing must not be announced: `heard` is already connected here, and the expected list
    // begins with the line added next.
    form.Memo1->clear();
    form.Memo1->addLine("Device resetted");
    form.Memo1->addLine("Please wait...");
    // Replaces the whole text, repeating "Please wait..." above a count. Neither the repeated
    // stage nor the count may be heard, or a screen reader would speak at every block of an
    // upload.
    form.Memo1->setText("Please wait...\r\rWrite: 128 bytes");
    form.Memo1->setText("Please wait...\r\rWrite: 256 bytes");
    form.Memo1->append(".");
    form.Memo1->addLine("");
    // The leading carriage return makes a blank line in the memo and must be missing from the
    // announcement. Of the seven calls since the memo was cleared, three are heard: the two stages
    // and this one.
    form.Memo1->addLine("\rThe advice after a failure");

    EXPECT_EQ(heard,
              QStringList({"Device resetted", "Please wait...", "The advice after a failure"}));
    // The query takes a non-const object, while the memo hands out its news as const; nothing is
    // changed through the cast. The name read below is the last line announced, so an assistive
    // tool that asks late still gets the current status.
    QAccessibleInterface* status = accessible(const_cast<app::StatusNews*>(&news));
    EXPECT_EQ(status->role(), QAccessible::StatusBar);
    EXPECT_EQ(status->text(QAccessible::Name), "The advice after a failure");
    // It stands beside the memo among the page's children, where a screen reader walks.
    EXPECT_EQ(status->parent()->object(), form.TabItem1);
}

// ---- Keyboard --------------------------------------------------------------------------

TEST_F(Desktop, TheTabKeyFollowsTheLayoutOfEachPage) {
    TForm1& form = open();
    drop(form, {fileUrl(writeImage("image.bin", 100))}); // Update takes the focus only when enabled
    form.show();
    // Qt reports a focus widget only within the active window. Without this, setFocus would merely
    // be remembered and focusWidget() could return null.
    QApplication::setActiveWindow(&form);
    const std::vector<std::pair<QWidget*, std::vector<QWidget*>>> pages = {
        {form.TabItem1,
         {form.CornerButton1, form.Memo1, form.CornerButton2, form.CheckBox1, form.CornerButton4,
          form.Label2, form.Label4}},
        {form.TabItem2,
         {form.ComboEdit1, form.CornerButton3, form.fastTransferBox, form.Button1, form.Button2,
          form.Button3, form.Button4}},
    };
    for (const auto& [page, order] : pages) {
        // The page comes to the front first, because a widget on a hidden page cannot take the
        // focus.
        form.TabControl1->setCurrentWidget(page);
        order.front()->setFocus(Qt::TabFocusReason);
        // Starts at 1 because the first control was focused directly. Each Tab goes to whatever
        // has the focus at that moment, so one control out of place usually shifts the later steps
        // too; the first failure reported is the one to read.
        for (std::size_t i = 1; i < order.size(); ++i) {
            QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
            QApplication::sendEvent(QApplication::focusWidget(), &tab);
            QWidget* focused = QApplication::focusWidget();
            ASSERT_NE(focused, nullptr);
            // The port box's typing field has the focus on its behalf.
            EXPECT_TRUE(focused == order[i] || order[i]->isAncestorOf(focused))
                << i << ": " << focused->metaObject()->className();
        }
    }
    // This is the plain caption in front of the mail address, so Tab must pass over it.
    EXPECT_EQ(form.Label3->focusPolicy(), Qt::NoFocus);
}

TEST_F(Desktop, MnemonicsDoNotCollideAndCaptionsFitTheirControlsInEveryLanguage) {
    for (const QString& language : app::languages()) {
        SCOPED_TRACE(language.toStdString());
        ASSERT_TRUE(app::useLanguage(language));
        TForm1& form = open();
        // One map serves both pages and the tabs. emplace does not overwrite: if "&Close" has
        // taken Alt+C, another caption with the same key gives `added` false, and `taken` still
        // points to "&Close" for the message.
        std::map<QKeySequence, QString> keys;
        for (const auto& [caption, control] : captions(form)) {
            const QKeySequence key = QKeySequence::mnemonic(caption);
            EXPECT_FALSE(key.isEmpty()) << caption.toStdString();
            const auto [taken, added] = keys.emplace(key, caption);
            EXPECT_TRUE(added) << caption.toStdString() << " and " << taken->second.toStdString();
        }
        // The window's size is fixed: every caption must fit its control with room to spare.
        for (const auto& [caption, control] : captions(form)) {
            if (control == form.TabControl1->tabBar()) {
                continue; // 140 units: checked below
            }
            // Measured without the ampersand, which marks the key and takes no width of its own on
            // screen.
            const int textWidth =
                control->fontMetrics().horizontalAdvance(withoutAmpersand(caption));
            // Check boxes give up more width because their box stands beside the text. For a
            // control 100 wide, a check box caption may take 76 and a button caption 94.
            const int room =
                control == form.CheckBox1 || control == form.fastTransferBox ? control->width() - 24
                                                                             : control->width() - 6;
            EXPECT_LE(textWidth, room) << caption.toStdString();
        }
        for (int tab = 0; tab < 2; ++tab) {
            EXPECT_LE(form.TabControl1->fontMetrics().horizontalAdvance(
                          withoutAmpersand(form.TabControl1->tabText(tab))),
                      130);
        }
        // The element type is spelled out because Label2 and Label4 are LinkLabel pointers and the
        // others are not; a bare list of mixed pointer types would not compile.
        for (QLabel* label : std::initializer_list<QLabel*>{form.Label2, form.Label3, form.Label4,
                                                            form.Label5, form.Label6}) {
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width())
                << label->text().toStdString();
        }
        // The mail line's caption ends before its address begins, and the address on the page.
        EXPECT_LE(form.Label3->x() +
                      form.Label3->fontMetrics().horizontalAdvance(form.Label3->text()),
                  form.Label4->x());
        // The address must also end within the page, so a longer translation of the caption cannot
        // be made to fit by moving the address to the right.
        EXPECT_LE(form.Label4->x() +
                      form.Label4->fontMetrics().horizontalAdvance(form.Label4->text()),
                  form.TabItem1->width());
    }
}

// The status lines have the room of four lines: every ending, with its longest figures, must fit
// there whole in every language.
TEST_F(Desktop, EveryEndingFitsItsStatusLineInEveryLanguage) {
    using firmware::UploadEnd;
    // Uses a long by-id device path, so that messages which quote the port are measured near their
    // greatest length.
    const auto portError = [](int number, serial::PortOperation operation) {
        return serial::EComError::fromErrno(
            number, "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A901S44C-if00-port0", operation);
    };
    const serial::EComError causes[] = {
        portError(EACCES, serial::PortOperation::Open),
        portError(ENOENT, serial::PortOperation::Open),
        portError(EBUSY, serial::PortOperation::Open),
        portError(EWOULDBLOCK, serial::PortOperation::Lock),
        portError(EIO, serial::PortOperation::Write),
    };
    for (const QString& language : app::languages()) {
        SCOPED_TRACE(language.toStdString());
        ASSERT_TRUE(app::useLanguage(language));
        TForm1& form = open();
        QStringList texts;
        // Without a transfer all five causes run, with one only EIO, which makes six rounds. Each
        // adds one port failure and five endings, so 36 texts are collected, and the unanswered
        // reset makes 37 for each language.
        for (const bool transferStarted : {false, true}) {
            for (const serial::EComError& cause : causes) {
                // Only a device that goes away can fail once the blocks go out.
                if (transferStarted && cause.ErrorCode != EIO) {
                    continue;
                }
                // A new status object for each round, so that progress reported in one round
                // cannot colour the texts of the next.
                waits::EventLoopWaits waits;
                app::StatusNews news;
                app::UploadStatus status(*form.uploadStatusLine, news, waits, false);
                if (transferStarted) {
                    // The start comes before the first byte, as in an upload, and the large
                    // figures make the numbers in the texts wide.
                    status.onEvent(firmware::events::TransferStarted{255999, 2000});
                    status.onEvent(firmware::events::DataByteSent{255998, 2000});
                }
                texts << status.portFailed(cause);
                firmware::UploadResult result;
                // Only the first pair names its type; the compiler deduces the list's type from it
                // and converts the others. Stopped appears with three different remainders on the
                // device, so that a text depending on what was left is measured in each case.
                for (const auto& [end, left] :
                     {std::pair{UploadEnd::Failure, firmware::DeviceLeft::PartOfImage},
                      {UploadEnd::NoGo, firmware::DeviceLeft::NoBlockSent},
                      {UploadEnd::Stopped, firmware::DeviceLeft::PartOfImage},
                      {UploadEnd::Stopped, firmware::DeviceLeft::WholeImage},
                      {UploadEnd::Stopped, firmware::DeviceLeft::NoBlockSent}}) {
                    // `result` is reused, but all three fields are set again on each pass, so
                    // nothing is carried over from the previous ending.
                    result.end = end;
                    result.left = left;
                    result.refused = firmware::events::BlockRefused{2000, 208, 21};
                    texts << status.ended(result);
                }
            }
        }
        texts << QString::fromStdString(firmware::resetUnansweredText());
        for (const QString& text : texts) {
            form.uploadStatusLine->setText(text);
            // heightForWidth gives the height the text needs once it is wrapped at the label's
            // real width. Anything above the label's own height would be cut off.
            EXPECT_LE(form.uploadStatusLine->heightForWidth(form.uploadStatusLine->width()),
                      form.uploadStatusLine->height())
                << text.toStdString();
        }
        // Failed settings appear in a line of their own on the other page, so its size is checked
        // separately. tr() runs after the language was chosen and therefore measures the
        // translated sentence around the cause.
        for (const serial::EComError& cause : causes) {
            const QString text = TForm1::tr("Apply failed: %1.")
                                     .arg(QString::fromStdString(hints::causeSummary(cause)));
            form.settingsStatusLine->setText(text);
            EXPECT_LE(form.settingsStatusLine->heightForWidth(form.settingsStatusLine->width()),
                      form.settingsStatusLine->height())
                << text.toStdString();
        }
    }
    app::useLanguage(QStringLiteral("en"));
}

// ---- Links -----------------------------------------------------------------------------

TEST_F(Desktop, TheWebAndMailAddressesOpenByClickKeyOrAssistiveTechnology) {
    TForm1& form = open();
    const QPointF inside(5, 5);
    QMouseEvent press(QEvent::MouseButtonPress, inside, form.Label2->mapToGlobal(inside),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // The second button argument is the state after the event: the left button is named as the one
    // that changed, and none is still held. A click needs this release after the press, both
    // inside the label.
    QMouseEvent release(QEvent::MouseButtonRelease, inside, form.Label2->mapToGlobal(inside),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(form.Label2, &press);
    QApplication::sendEvent(form.Label2, &release);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(form.Label4, &enter);
    // The route of a screen reader: it invokes the press action through the interface, with no
    // mouse or key event involved.
    accessible(form.Label4)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());

    // Three actions, three addresses, in the order they were made: the click on the web link, then
    // Return and the press action on the mail link. The ASSERT guards the indexing below.
    ASSERT_EQ(openedUrls.size(), 3u);
    EXPECT_EQ(openedUrls[0].scheme(), "https");
    // The constant holds a bare host name, so the https scheme checked above must have been added
    // by the link.
    EXPECT_EQ(openedUrls[0].host(), app::maker::kWebAddress);
    EXPECT_EQ(openedUrls[1], QUrl(QStringLiteral("mailto:") + app::maker::kSupportMail));
    EXPECT_EQ(openedUrls[2], openedUrls[1]);
    for (app::LinkLabel* link : {form.Label2, form.Label4}) {
        EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
        EXPECT_EQ(link->focusPolicy(), Qt::StrongFocus);
    }
    EXPECT_TRUE(errors.isEmpty());
}

// ---- Languages -------------------------------------------------------------------------

TEST_F(Desktop, TheChosenLanguageTranslatesTheWindowAndTheSharedTexts) {
    ASSERT_TRUE(app::useLanguage("de"));
    TForm1& form = open(); // no device present: the memo advises plugging one in
    EXPECT_EQ(withoutAmpersand(form.CheckBox1->text()), "Rettungsmodus");
    // Five lines must be there before back() is read, and the last one is where the advice would
    // mention the Settings tab in English.
    ASSERT_EQ(form.Memo1->lines().size(), 5);
    EXPECT_FALSE(form.Memo1->lines().back().contains("Settings tab"));
    // Here and for the error below, the test asks only that the text is not the English one. A
    // text that fell back to English fails, while a reworded translation passes.
    EXPECT_NE(form.ComboEdit1->lineEdit()->placeholderText(), "Choose the Doser's adapter");
    form.Button1->click(); // the port is closed: the serial part's message, in German
    ASSERT_EQ(errors.size(), 1);
    EXPECT_NE(errors.front(), "Can't perform this operation on a closed port.");
    EXPECT_EQ(nameOf(form.Button3), "Kanal 2 bei pH 7 kalibrieren");

    // A second window is opened after switching back, so the check is on a newly built form and
    // says nothing about captions changing in an open one.
    ASSERT_TRUE(app::useLanguage("en"));
    TForm1& english = open();
    EXPECT_EQ(withoutAmpersand(english.CheckBox1->text()), "Rescue mode");
    // A language that is not offered is reported by the return value, which the loops over the
    // languages rely on in their ASSERTs.
    EXPECT_FALSE(app::useLanguage("fr"));
}

TEST(Languages, TheSystemLocalePicksASpokenLanguageOrEnglish) {
    // The territory does not matter: de_AT gives "de" just as de_DE does. A language without a
    // translation, and the neutral "C" locale, give "en".
    const std::pair<const char*, const char*> rows[] = {
        {"de_DE", "de"}, {"de_AT", "de"}, {"es_MX", "es"},
        {"en_GB", "en"}, {"fr_FR", "en"}, {"C", "en"},
    };
    for (const auto& [locale, language] : rows) {
        EXPECT_EQ(app::languageFor(QLocale(QString::fromLatin1(locale))), language) << locale;
    }
}

// Every text of each shipped translation is translated, keeps the placeholders of its English
// text and, where the English caption has a mnemonic, has one too.
TEST(Languages, EveryTranslationIsCompleteAndKeepsItsPlaceholders) {
    for (const char* language : {"de", "es"}) {
        SCOPED_TRACE(language);
        QFile file(QStringLiteral(ZELMFLASH_SOURCE_DIR "/app/translations/zelmflash_%1.ts")
                       .arg(QLatin1String(language)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QXmlStreamReader ts(&file);
        int messages = 0;
        QString source;
        // atEnd() also becomes true after a parse error, so a damaged file ends the loop early;
        // hasError() below tells that from a normal end.
        while (!ts.atEnd()) {
            if (ts.readNext() != QXmlStreamReader::StartElement) {
                continue;
            }
            if (ts.name() == u"source") {
                // Kept for the translation that follows it in the same message.
                // IncludeChildElements accepts nested elements, such as the plural forms inside a
                // translation, where the default would raise an error.
                source = ts.readElementText(QXmlStreamReader::IncludeChildElements);
            } else if (ts.name() == u"translation") {
                ++messages;
                // Qt's translation files mark entries that are unfinished or no longer in use with
                // this attribute, so a finished one has none.
                EXPECT_TRUE(ts.attributes().value("type").isEmpty()) << source.toStdString();
                const QString translation =
                    ts.readElementText(QXmlStreamReader::IncludeChildElements);
                EXPECT_FALSE(translation.isEmpty()) << source.toStdString();
                // Compares presence, not number or order: "%1 of %2" may become "%2: %1", but
                // losing %2, or adding %3, fails.
                for (const char* placeholder : {"%1", "%2", "%3", "%n"}) {
                    EXPECT_EQ(source.contains(QLatin1String(placeholder)),
                              translation.contains(QLatin1String(placeholder)))
                        << source.toStdString();
                }
                // Both have a mnemonic or both have none. Whether the keys collide is settled by
                // the window test, which sees the captions together.
                EXPECT_EQ(QKeySequence::mnemonic(source).isEmpty(),
                          QKeySequence::mnemonic(translation).isEmpty())
                    << source.toStdString();
            }
        }
        EXPECT_FALSE(ts.hasError()) << ts.errorString().toStdString();
        // Guards against passing without having compared anything, for instance if the element
        // names no longer matched.
        EXPECT_GT(messages, 80);
    }
}

// ---- Before the window -----------------------------------------------------------------

const std::string kWindow = ZELMFLASH_WINDOW;

// No display at all: nothing tells the program where one would be.
const std::vector<std::pair<std::string, std::string>> kNoDisplay = {
    {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}};

// With all three display variables blanked, an exit code of 0 shows that these options are
// answered before Qt looks for a display. The version must be the whole output, so a script can
// read it directly.
TEST(CommandLine, HelpAndVersionAreAnsweredWithoutADisplay) {
    const ChildProcess::Result version = runProcess({kWindow, "--version"}, kNoDisplay);
    EXPECT_TRUE(exitedWith(version, 0));
    EXPECT_EQ(version.out, ZELMFLASH_VERSION "\n");
    const ChildProcess::Result help = runProcess({kWindow, "--help"}, kNoDisplay);
    EXPECT_TRUE(exitedWith(help, 0));
    EXPECT_NE(help.out.find("--lang"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("zelmflash-cli"), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");
}

TEST(CommandLine, WithoutADisplayOneLineSaysSoAndHowToFixIt) {
    // Two ways to have no display: none named at all, and one named as ":97" that the xcb platform
    // is told to use.
    for (const auto& environment :
         {kNoDisplay, std::vector<std::pair<std::string, std::string>>{
                          {"DISPLAY", ":97"}, {"QT_QPA_PLATFORM", "xcb"}}}) {
        const ChildProcess::Result result = runProcess({kWindow}, environment);
        EXPECT_TRUE(exitedWith(result, 1));
        // Counting line ends holds the message to exactly one line, so extra output on standard
        // error from Qt would fail too.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_NE(result.err.find("no usable display"), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("DISPLAY"), std::string::npos) << result.err;
        // The first entry of each environment is DISPLAY, so in the second case the message has to
        // name ":97", the display that could not be used.
        EXPECT_NE(result.err.find(environment.front().second), std::string::npos) << result.err;
    }
}

// Started with standard streams closed (a desktop's launcher, a service), the window keeps
// their numbers on the null device, so that none of the files and sockets it opens becomes one
// and takes Qt's messages meant for standard error.
TEST(CommandLine, ClosedStandardStreamsStayOnTheNullDeviceWhileTheWindowRuns) {
    const QTemporaryDir home;
    for (const ClosedStreams& row : kClosedStreams) {
        SCOPED_TRACE(row.redirections);
        // The offscreen platform lets the window run without a display, and the temporary HOME
        // keeps it away from the user's own settings.
        ChildProcess window(withStreamsClosed(row, {kWindow}),
                            {{"QT_QPA_PLATFORM", "offscreen"},
                             {"HOME", home.path().toStdString()}});
        // Until the program runs, the shell's closed streams are closed still.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // True while one of the row's descriptors still has no target. A list that does not have
        // three entries counts as not closed, which ends the wait and leaves the verdict to the
        // comparison below.
        const auto someClosed = [&window, &row] {
            const std::vector<std::string> targets = window.standardDescriptorTargets();
            return std::any_of(row.closed.begin(), row.closed.end(), [&targets](int fd) {
                return targets.size() == 3 && targets[static_cast<std::size_t>(fd)].empty();
            });
        };
        // Polls instead of sleeping for a fixed time, because the shell needs an unknown time to
        // start the program. The deadline keeps a window that never fills its streams from hanging
        // the test.
        while (someClosed() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1000)); // its start-up opens files
        // Read while the window is still running, since a process's descriptors are gone once it
        // has ended.
        const std::vector<std::string> targets = window.standardDescriptorTargets();
        window.signal(SIGTERM);
        window.wait();
        // Expects one "/dev/null" for each stream the row closed: a row that closes two streams
        // must yield two. A socket or file that had taken one of the numbers would show its own
        // target instead.
        EXPECT_EQ(closedStreamTargets(row, targets),
                  std::vector<std::string>(row.closed.size(), "/dev/null"));
    }
}

// A mistyped option must not be passed over (the window would open in another language than
// asked), and it is answered before a display is needed; Qt's own options still go to Qt. One
// file may follow, the one to load at start; the value of a Qt option is no file.
TEST(CommandLine, AnUnknownOptionOrASecondFileIsAUsageErrorNamedInOneLine) {
    const struct {
        std::vector<std::string> args;
        std::string named; // empty: no usage error
    } rows[] = {
        {{"--lnag", "de"}, "--lnag"},
        {{"--bogus"}, "--bogus"},
        {{"--lang", "de", "--bogus=1"}, "--bogus"},
        {{"-x"}, "-x"},
        {{"-platformtheme", "gtk3", "--nograb", "-style=fusion", "-reverse"}, ""},
        {{"-platform", "xcb", "--lang", "de"}, ""},
        {{"image.bin"}, ""},
        {{"image.bin", "other.bin"}, "FILE"},
        {{"--lang", "de", "image.bin"}, ""},
        {{"image.bin", "-platform", "xcb", "-style", "fusion"}, ""},
        {{"-platform", "xcb", "image.bin", "other.bin"}, "FILE"},
        {{"image.bin", "--bogus"}, "--bogus"},
    };
    // No display is given in any row, so the exit code shows how far the program got: 64 means the
    // arguments were refused, 1 that they were accepted and the start failed at the display.
    for (const auto& row : rows) {
        std::vector<std::string> command = {kWindow};
        command.insert(command.end(), row.args.begin(), row.args.end());
        const ChildProcess::Result result = runProcess(command, kNoDisplay);
        SCOPED_TRACE(command.back());
        // Accepted arguments are proved by the later failure: reaching the display message means
        // that neither an option nor a file was objected to. The remaining checks are for
        // refusals, hence the continue.
        if (row.named.empty()) {
            EXPECT_TRUE(exitedWith(result, 1)) << "on to the display: " << result.err;
            EXPECT_NE(result.err.find("no usable display"), std::string::npos) << result.err;
            continue;
        }
        EXPECT_TRUE(exitedWith(result, 64));
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        // The option is named without its value: "--bogus=1" is looked for as "--bogus". For a
        // second file the message names the FILE argument, not the file given.
        EXPECT_NE(result.err.find(row.named), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("--help"), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
    }
}

// The exit code is 64 and not the 1 of a missing display, so the language is checked before a
// display is needed, and the message repeats the value that was refused.
TEST(CommandLine, AnUnknownLanguageIsAUsageError) {
    const ChildProcess::Result result = runProcess({kWindow, "--lang", "fr"}, kNoDisplay);
    EXPECT_TRUE(exitedWith(result, 64));
    EXPECT_NE(result.err.find("fr"), std::string::npos) << result.err;
}
