#include "app/MainWindow.h"

#include "app/Accessibility.h"
#include "app/ErrorGuard.h"
#include "app/LineFit.h"
#include "app/LinkLabel.h"
#include "app/MakerInfo.h"
#include "app/PortBox.h"
#include "app/ProgressBar.h"
#include "app/StatusMemo.h"
#include "app/SvgIcon.h"
#include "app/UploadStatus.h"
#include "calibration/Calibration.h"
#include "firmware/FirmwareUpload.h"
#include "firmware/ImageIdentity.h"
#include "firmware/MemoNarration.h"
#include "ports/DefaultPort.h"
#include "ports/PortChoice.h"
#include "system/Files.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <filesystem>
#include <stdexcept>
#include <vector>

serial::ReceiveText RxText;
std::unique_ptr<settings::IniFile> IniFile;
TForm1* Form1 = nullptr;

namespace {

constexpr int kClientWidth = 281;
constexpr int kClientHeight = 455;
constexpr int kToolBarHeight = 48;
constexpr int kTabHeight = 49;

const char kLogo[] = ":/logo.svg";
const char kWindowIcon[] = ":/zelmflash.svg";

QFont arial(int pixelSize) {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixelSize);
    return font;
}

QPushButton* cornerButton(QWidget* page, const QString& caption, QRect geometry) {
    auto* button = new QPushButton(caption, page);
    button->setGeometry(geometry);
    button->setStyleSheet(QStringLiteral(
        "QPushButton { border: 1px solid #8a8a8a; border-radius: 3px;"
        " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fdfdfd, stop:1 #e2e2e2); }"
        "QPushButton:pressed { background: #d0d0d0; }"
        "QPushButton:disabled { color: #9a9a9a; background: #ececec; border-color: #b5b5b5; }"));
    return button;
}

QLabel* label(QWidget* page, const QString& text, QRect geometry, const QFont& font) {
    auto* widget = new QLabel(text, page);
    widget->setGeometry(geometry);
    widget->setFont(font);
    return widget;
}

app::LinkLabel* link(QWidget* page, const char* address, const QUrl& target, QRect geometry,
                     const QFont& font) {
    auto* widget = new app::LinkLabel(QString::fromUtf8(address), target, page);
    widget->setGeometry(geometry);
    widget->setFont(font);
    widget->setStyleSheet(QStringLiteral("color: #0000FF;"));
    return widget;
}

QPushButton* button(QWidget* page, const QString& caption, QRect geometry) {
    auto* widget = new QPushButton(caption, page);
    widget->setGeometry(geometry);
    return widget;
}

void describe(QWidget* control, const QString& name, const QString& description) {
    if (!name.isEmpty()) {
        control->setAccessibleName(name);
    }
    control->setAccessibleDescription(description);
}

// While an upload runs, nothing else may send to the device or change the image under it;
// every locked control gets its earlier state back however the upload ends.
class ControlsLocked {
public:
    explicit ControlsLocked(std::initializer_list<QWidget*> controls) {
        for (QWidget* control : controls) {
            saved_.push_back({control, control->isEnabled()});
            control->setEnabled(false);
        }
    }
    ~ControlsLocked() {
        for (const auto& [control, enabled] : saved_) {
            control->setEnabled(enabled);
        }
    }
    ControlsLocked(const ControlsLocked&) = delete;
    ControlsLocked& operator=(const ControlsLocked&) = delete;

private:
    std::vector<std::pair<QWidget*, bool>> saved_;
};

/// True while it lives: the window refuses a dropped file meanwhile, and Update stops the
/// upload instead of starting another. status is the running upload's status line meanwhile.
class UploadRunning {
public:
    UploadRunning(bool& flag, app::UploadStatus*& current, app::UploadStatus& status)
        : flag_(flag), current_(current) {
        flag_ = true;
        current_ = &status;
    }
    ~UploadRunning() {
        flag_ = false;
        current_ = nullptr;
    }
    UploadRunning(const UploadRunning&) = delete;
    UploadRunning& operator=(const UploadRunning&) = delete;

private:
    bool& flag_;
    app::UploadStatus*& current_;
};

/// While an upload runs, Update is its Stop: the same button and the same key (its mnemonic
/// stays, whatever the language's caption); Escape is the window's (keyPressEvent).
class UpdateBecomesStop {
public:
    explicit UpdateBecomesStop(QPushButton& button)
        : button_(button), caption_(button.text()), description_(button.accessibleDescription()) {
        const QKeySequence key = button.shortcut();
        button.setText(TForm1::tr("Stop"));
        button.setShortcut(key); // setText has taken it away with the mnemonic
        button.setAccessibleDescription(TForm1::tr("Stop the upload; the window stays open"));
    }
    ~UpdateBecomesStop() {
        button_.setText(caption_); // and with it the mnemonic
        button_.setAccessibleDescription(description_);
    }
    UpdateBecomesStop(const UpdateBecomesStop&) = delete;
    UpdateBecomesStop& operator=(const UpdateBecomesStop&) = delete;

private:
    QPushButton& button_;
    const QString caption_;
    const QString description_;
};

/// The file's path as the system names it. A file's name is bytes, and the address carries
/// them percent-encoded; QUrl::toLocalFile() would decode them as UTF-8 and put replacement
/// characters in place of bytes that are not, naming a file that is not there.
std::string localPathOf(const QUrl& url) {
    const QByteArray path =
        QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    const QString host = url.host(QUrl::FullyEncoded);
    return host.isEmpty() ? path.toStdString() : "//" + host.toStdString() + path.toStdString();
}

/// A dropped firmware file's path. Anything but one file on this computer is refused with the
/// reason, as an error that the guard shows.
std::string droppedFile(const QList<QUrl>& urls) {
    if (urls.size() != 1) {
        throw std::runtime_error(
            TForm1::tr("Drop one firmware file at a time: %n files were dropped.", nullptr,
                       int(urls.size()))
                .toStdString());
    }
    const QUrl& url = urls.front();
    if (!url.isLocalFile()) {
        throw std::runtime_error(
            TForm1::tr("\"%1\" is not a file on this computer. Drop one firmware file.")
                .arg(url.toDisplayString())
                .toStdString());
    }
    const std::string path = localPathOf(url);
    std::error_code unknown;
    if (std::filesystem::is_directory(path, unknown)) {
        throw std::runtime_error(TForm1::tr("\"%1\" is a folder. Drop one firmware file.")
                                     .arg(url.toLocalFile())
                                     .toStdString());
    }
    return path;
}

/// What to do while no device is chosen; a person reads it in the memo and in the error box.
QString noDeviceAdvice() {
    return TForm1::tr("Plug in the Doser's adapter, choose it on the Settings tab and press "
                      "\"Apply\".");
}

/// port, when it names a device: an empty name would only fail with the system's words about
/// a file "", which say neither what is wrong nor what to do.
const std::string& chosenOrRefused(const std::string& port) {
    if (port.empty()) {
        throw std::runtime_error(
            (TForm1::tr("No device is chosen.") + u'\n' + noDeviceAdvice()).toStdString());
    }
    return port;
}

} // namespace

TForm1::Environment TForm1::Environment::system() {
    Environment environment;
    environment.showError = [](QWidget* parent, const QString& message) {
        app::showErrorBox(parent, TForm1::tr("Error"), message);
    };
    environment.chooseFile = [](QFileDialog& dialog) {
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };
    environment.openUrl = [](const QUrl& target) { QDesktopServices::openUrl(target); };
    environment.home = sys::homeFolderFromEnvironment();
    environment.systemPorts = ports::systemSerialPorts;
    return environment;
}

TForm1::TForm1(Environment environment)
    : environment_(std::move(environment)), waits_(environment_.tick) {
    app::installAccessibleInterfaces();
    buildWindow();
    connectHandlers();
    FormCreate(this);
    watchPorts();
}

TForm1::~TForm1() {
    if (Form1 == this) {
        Form1 = nullptr;
    }
    // vaComm1 closes the port on its own destruction and ignores a failing close.
}

// ---- The window ------------------------------------------------------------------------

void TForm1::buildWindow() {
    setWindowTitle(tr("Flash uploader"));
    setWindowIcon(app::svgIcon(QString::fromLatin1(kWindowIcon)));
    setAcceptDrops(true); // a firmware file dropped anywhere on the window is loaded
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint); // closable, but neither minimised nor zoomed
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(0x70, 0x80, 0x90));
    setPalette(background);
    setAutoFillBackground(true);

    HeaderToolBar = new QToolBar(this);
    HeaderToolBar->setObjectName(QStringLiteral("HeaderToolBar"));
    HeaderToolBar->setMovable(false);
    HeaderToolBar->setFloatable(false);
    HeaderToolBar->setFixedHeight(kToolBarHeight);
    HeaderToolBar->setContentsMargins(0, 0, 0, 0);
    HeaderToolBar->setStyleSheet(QStringLiteral("QToolBar { border: 0; padding: 0; spacing: 0; }"));
    HeaderToolBar->toggleViewAction()->setEnabled(false);
    Image1 = new QLabel(HeaderToolBar);
    Image1->setFixedSize(kClientWidth, kToolBarHeight);
    Image1->setAlignment(Qt::AlignCenter);
    // Drawn for the screen's scale, so it stays sharp at 150 % and 200 %.
    Image1->setPixmap(
        app::svgPicture(QString::fromLatin1(kLogo), Image1->size(), devicePixelRatioF()));
    HeaderToolBar->addWidget(Image1);
    addToolBar(Qt::BottomToolBarArea, HeaderToolBar);

    TabControl1 = new QTabWidget(this);
    TabControl1->setStyleSheet(QStringLiteral("QTabWidget::pane { border: 0; }"
                                              "QTabBar::tab { height: %1px; width: 140px; }"
                                              "QTabBar::tab:last { width: 141px; }")
                                   .arg(kTabHeight - 1));
    setCentralWidget(TabControl1);
    buildFirmwareTab();
    buildSettingsTab();
    describeControls();

    setFixedSize(kClientWidth, kClientHeight);
    if (const QScreen* screen = this->screen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
}

void TForm1::buildFirmwareTab() {
    TabItem1 = new QWidget;
    TabItem1->setObjectName(QStringLiteral("TabItem1"));
    TabControl1->addTab(TabItem1, tr("&Firmware"));

    // The controls stand closer than the page has room for, and the web address beside Close,
    // so that the status line below the progress bar has five lines: an upload's ending and
    // what to do next fit there in every language.
    CornerButton1 = cornerButton(TabItem1, tr("&Open file..."), {24, 8, 80, 33});
    Memo1 = new app::StatusMemo(TabItem1);
    Memo1->setGeometry(24, 48, 233, 113);
    Memo1->setFont(arial(11));
    CornerButton2 = cornerButton(TabItem1, tr("&Update"), {24, 166, 80, 33});
    CornerButton2->setEnabled(false); // until an image is loaded
    CheckBox1 = new QCheckBox(tr("&Rescue mode"), TabItem1);
    CheckBox1->setGeometry(128, 173, 137, 19);
    CornerButton4 = cornerButton(TabItem1, tr("&Close"), {24, 296, 80, 33});
    Label2 = link(TabItem1, app::maker::kWebAddress, QUrl(QString::fromUtf8(app::maker::kWebUrl)),
                  {120, 304, 145, 17}, arial(14));
    Label3 = label(TabItem1, tr("Any questions? Mail to:"), {24, 336, 137, 17}, arial(11));
    Label4 = link(TabItem1, app::maker::kSupportMail,
                  QUrl(QStringLiteral("mailto:") + QString::fromUtf8(app::maker::kSupportMail)),
                  {144, 336, 121, 17}, arial(11));
    // Drawn for Arial's metrics; a wider font in its place shrinks the line rather than cut it.
    app::fitOnOneLine(*Label3, *Label4, Label4->x(), kClientWidth - 4);
    TMSFMXTrackBar1 = new app::ProgressBar(TabItem1);
    TMSFMXTrackBar1->setGeometry(24, 204, 233, 20);
    uploadStatusLine = label(TabItem1, {}, {24, 227, 233, 66}, arial(11));
    uploadStatusLine->setObjectName(QStringLiteral("uploadStatusLine"));
    uploadStatusLine->setWordWrap(true);
    uploadStatusLine->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    uploadStatusLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    uploadNews_ = new app::StatusNews(TabItem1);

    for (QWidget* control : {static_cast<QWidget*>(Label3), static_cast<QWidget*>(TMSFMXTrackBar1),
                             static_cast<QWidget*>(uploadStatusLine)}) {
        control->setFocusPolicy(Qt::NoFocus);
    }
    QWidget::setTabOrder(CornerButton1, Memo1);
    QWidget::setTabOrder(Memo1, CornerButton2);
    QWidget::setTabOrder(CornerButton2, CheckBox1);
    QWidget::setTabOrder(CheckBox1, CornerButton4);
    QWidget::setTabOrder(CornerButton4, Label2);
    QWidget::setTabOrder(Label2, Label4);
}

void TForm1::buildSettingsTab() {
    TabItem2 = new QWidget;
    TabItem2->setObjectName(QStringLiteral("TabItem2"));
    TabControl1->addTab(TabItem2, tr("&Settings"));

    ComboEdit1 = new app::PortBox(TabItem2);
    ComboEdit1->setGeometry(16, 51, 200, 22);
    CornerButton3 = cornerButton(TabItem2, tr("&Apply"), {16, 96, 80, 33});
    fastTransferBox = new QCheckBox(tr("Fast &transfer"), TabItem2);
    fastTransferBox->setObjectName(QStringLiteral("fastTransferBox"));
    fastTransferBox->setGeometry(112, 103, 160, 19);
    Label1 = label(TabItem2, tr("Connection &port"), {18, 24, 120, 17}, font());
    Label1->setBuddy(ComboEdit1);
    // Each button's mnemonic differs from its twin's on the other channel.
    Button1 = button(TabItem2, tr("Cal pH&7"), {40, 175, 80, 22});
    Button2 = button(TabItem2, tr("Cal pH&9"), {40, 207, 80, 22});
    Button3 = button(TabItem2, tr("Ca&l pH7"), {168, 175, 80, 22});
    Button4 = button(TabItem2, tr("Cal p&H9"), {168, 207, 80, 22});
    Label5 = label(TabItem2, tr("Cahnnel #1"), {40, 159, 97, 17}, font());
    Label6 = label(TabItem2, tr("Cahnnel #2"), {168, 159, 97, 17}, font());
    // At the foot of the page, clear of the controls above it.
    settingsStatusLine = label(TabItem2, {}, {16, 288, 249, 64}, arial(11));
    settingsStatusLine->setObjectName(QStringLiteral("settingsStatusLine"));
    settingsStatusLine->setWordWrap(true);
    settingsStatusLine->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    settingsStatusLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    settingsStatusLine->setFocusPolicy(Qt::NoFocus);
    settingsNews_ = new app::StatusNews(TabItem2);

    QWidget::setTabOrder(ComboEdit1, CornerButton3);
    QWidget::setTabOrder(CornerButton3, fastTransferBox);
    QWidget::setTabOrder(fastTransferBox, Button1);
    QWidget::setTabOrder(Button1, Button2);
    QWidget::setTabOrder(Button2, Button3);
    QWidget::setTabOrder(Button3, Button4);
}

// What assistive technology says of each control: the captions name most of them; the four
// calibration buttons, whose captions repeat, also say their channel.
void TForm1::describeControls() {
    setAccessibleName(tr("Firmware Uploader"));
    describe(Image1, tr("Zelmaris logo"), {});
    describe(CornerButton1, {}, tr("Choose a firmware image file and load it"));
    describe(Memo1, tr("Status"), tr("What the program is doing and how it ended"));
    describe(CornerButton2, {}, tr("Write the loaded firmware into the Zelmaris Doser"));
    describe(CheckBox1, {},
             tr("Send the firmware without asking the device to reset; press Update, then the "
                "reset switch on the device"));
    describe(TMSFMXTrackBar1, tr("Upload progress"), {});
    describe(uploadStatusLine, tr("Upload status"),
             tr("How far the upload is, how long it has left, and how it ended"));
    describe(CornerButton4, {}, tr("Close the program"));
    describe(Label2, {}, tr("Open the maker's web site in the browser"));
    describe(Label4, {}, tr("Write an e-mail to the maker's support"));
    describe(ComboEdit1, tr("Connection port"),
             tr("The serial device the Doser is connected to; choose one or type its path"));
    describe(CornerButton3, {}, tr("Store the connection port and open it"));
    describe(settingsStatusLine, tr("Settings status"),
             tr("What Apply and the calibration buttons did, or why they could not"));
    describe(fastTransferBox, {},
             tr("Send each block as soon as the Doser has acknowledged the one before, instead of "
                "after the full wait; Apply stores it"));
    const struct {
        QPushButton* button;
        int channel;
        int pH;
    } calibrations[] = {{Button1, 1, 7}, {Button2, 1, 9}, {Button3, 2, 7}, {Button4, 2, 9}};
    for (const auto& [control, channel, pH] : calibrations) {
        describe(control, tr("Calibrate channel %1 at pH %2").arg(channel).arg(pH),
                 tr("Send the pH %2 calibration command of probe channel %1 to the device")
                     .arg(channel)
                     .arg(pH));
    }
}

// Building the dialog took more than a third of the window's start-up, and many runs never open
// a file: it is made when "Open file..." is first pressed and then kept, so it keeps its filter,
// its default suffix and the folder it was left in from one use to the next.
QFileDialog& TForm1::openDialog() {
    if (!OpenDialog1) {
        OpenDialog1 = std::make_unique<QFileDialog>(this);
        OpenDialog1->setFileMode(QFileDialog::ExistingFile);
        OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
        const QString images =
            tr("Firmware images") +
            QStringLiteral(" (*.bin *.hex *.ihex *.srec *.s19 *.s28 *.s37 *.mot)");
        OpenDialog1->setNameFilters({images, tr("All files") + QStringLiteral(" (*.*)")});
        OpenDialog1->selectNameFilter(images);
        OpenDialog1->setDefaultSuffix(QStringLiteral("bin"));
    }
    return *OpenDialog1;
}

void TForm1::connectHandlers() {
    const auto bind = [this](QPushButton* control, void (TForm1::*handler)(QObject*)) {
        connect(control, &QPushButton::clicked, this,
                [this, control, handler] { (this->*handler)(control); });
    };
    bind(CornerButton1, &TForm1::CornerButton1Click);
    bind(CornerButton2, &TForm1::CornerButton2Click);
    bind(CornerButton3, &TForm1::CornerButton3Click);
    bind(CornerButton4, &TForm1::CornerButton4Click);
    bind(Button1, &TForm1::Button1Click);
    bind(Button2, &TForm1::Button2Click);
    bind(Button3, &TForm1::Button3Click);
    bind(Button4, &TForm1::Button4Click);
    for (app::LinkLabel* address : {Label2, Label4}) {
        connect(address, &app::LinkLabel::activated, this,
                [this](const QUrl& target) { environment_.openUrl(target); });
    }
}

// Closing in the middle of an upload would leave the device with part of the image, so the user
// is asked first; the upload goes on while the question is shown.
void TForm1::closeEvent(QCloseEvent* event) {
    if (uploading_ && !closeAfterUpload_) {
        event->ignore();
        askToStopUpload();
        return;
    }
    // A command waiting in Delay ends at its next event pass and touches the port no more.
    waits_.cancel();
    event->accept();
}

// Escape stops a running upload wherever the focus is, as long as no control takes it itself.
void TForm1::keyPressEvent(QKeyEvent* event) {
    if (uploading_ && event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        stopUpload();
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void TForm1::askToStopUpload() {
    if (stopQuestion_) {
        stopQuestion_->raise();
        stopQuestion_->activateWindow();
        return;
    }
    const QString question = app::UploadStatus::stopQuestion(
        uploadStatus_ != nullptr ? uploadStatus_->leftSoFar() : firmware::DeviceLeft::Untouched);
    stopQuestion_ = environment_.askToStop(this, question, [this](bool stop) {
        if (stop && uploading_) {
            closeAfterUpload_ = true;
            stopUpload();
        }
    });
}

// The question says what stopping leaves the Doser with at the moment it is answered, so the
// window can close at once after "Stop": the user has read the ending before choosing it.
void TForm1::updateStopQuestion(firmware::DeviceLeft left) {
    if (auto* box = qobject_cast<QMessageBox*>(stopQuestion_.data())) {
        box->setText(app::UploadStatus::stopQuestion(left));
    }
}

// The upload ends at its next wait; its handler then tells what the device was left with.
void TForm1::stopUpload() {
    waits_.interrupt();
}

QWidget* TForm1::Environment::askToStopUpload(QWidget* parent, const QString& question,
                                              std::function<void(bool stop)> answered) {
    auto* box = new QMessageBox(QMessageBox::Question, TForm1::tr("Close"), question,
                                QMessageBox::NoButton, parent);
    QPushButton* stop = box->addButton(TForm1::tr("Stop"), QMessageBox::DestructiveRole);
    QPushButton* keep = box->addButton(TForm1::tr("Keep uploading"), QMessageBox::RejectRole);
    box->setDefaultButton(keep);
    box->setEscapeButton(keep);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, box, [box, stop, answered = std::move(answered)] {
        answered(box->clickedButton() == stop);
    });
    box->open(); // window-modal, without an event loop of its own: the upload's waits go on
    return box;
}

// ---- Shared routines -------------------------------------------------------------------

void TForm1::vaComm1RxChar(QObject* /*sender*/) {
    serial::receiveInto(vaComm1, RxText);
}

void TForm1::OpenIniFile(QObject* /*sender*/) {
    IniFile =
        std::make_unique<settings::IniFile>(settings::settingsFilePath(environment_.home.c_str()));
}

void TForm1::guarded(hints::Activity activity, const std::function<void()>& handler,
                     const std::function<void(const std::exception&)>& failed) {
    app::runGuarded(
        handler, activity, hintsFrontEnd(),
        [this](const QString& message) { reportError(message); }, failed);
}

void TForm1::settingsCommand(hints::Activity activity, const QString& refusal,
                             const std::function<void()>& handler) {
    tellSettings({});
    guarded(activity, handler, [this, &refusal](const std::exception& error) {
        tellSettings(refusal.arg(QString::fromStdString(hints::causeSummary(error))));
    });
}

void TForm1::tellSettings(const QString& text) {
    settingsStatusLine->setText(text);
    if (!text.isEmpty()) {
        settingsNews_->announce(text);
    }
}

void TForm1::reportError(const QString& message) {
    environment_.showError(this, message);
}

hints::FrontEnd TForm1::hintsFrontEnd() const {
    return {tr("check \"Rescue mode\", press \"Update\", then press the reset switch on the "
               "device")
                .toStdString(),
            [this] { return presentPorts(); },
            tr("press \"Apply\" on the Settings tab").toStdString()};
}

// ---- Start-up and Close ----------------------------------------------------------------

// The device used is the one the port box shows, from the start: the stored one, or with none
// stored the one default both are given.
void TForm1::FormCreate(QObject* /*sender*/) {
    setWindowTitle(tr("Firmware Uploader, ver.%1").arg(QStringLiteral(ZELMFLASH_VERSION)));
    openSettingsOrDefaults();
    // The paths alone at first: asking the system what each device is takes longer than
    // building the window, so the names follow once it is painted (event).
    const std::vector<ports::PortInfo> listed =
        ports::listSerialPorts(environment_.deviceFolder, {});
    chosenPort_ =
        IniFile->ReadString(settings::kSection, settings::kPortKey, ports::defaultPort(listed));
    vaComm1.SetDeviceName(chosenPort_);
    fastTransferBox->setChecked(IniFile->ReadString(settings::kSection, settings::kFastKey, {}) ==
                                "1");
    TabControl1->setCurrentWidget(TabItem1);
    ComboEdit1->setPorts(listed);
    ComboEdit1->setText(QString::fromStdString(chosenPort_));
    ComboEdit1->lineEdit()->setPlaceholderText(tr("Choose the Doser's adapter"));
    settings::release(IniFile); // only read, so nothing is written
    RxText.clear();
    Memo1->addLine(
        tr("Firmware Uploader ver.%1").arg(QStringLiteral(ZELMFLASH_VERSION)).toStdString());
    Memo1->addLine(tr(app::maker::kCopyrightLine).toStdString());
    Memo1->addLine("");
    Memo1->addLine(tr("Please choose Open file to load firmware and upload device.").toStdString());
    if (chosenPort_.empty()) {
        Memo1->addLine(noDeviceAdvice().toStdString());
    }
}

// A settings file that exists but cannot be read or decoded is reported, and start-up goes on
// with the defaults rather than leaving the window half-built.
void TForm1::openSettingsOrDefaults() {
    try {
        OpenIniFile(this);
    } catch (const std::exception& error) {
        reportError(app::errorReport(error, hints::Activity::SettingsFile, hintsFrontEnd()));
        IniFile = std::make_unique<settings::IniFile>(std::string());
    }
}

void TForm1::CornerButton4Click(QObject* /*sender*/) {
    close();
}

// ---- Firmware --------------------------------------------------------------------------

// The image and its name change together, only when a load succeeds: a refused file must not
// be named as the one an upload sends.
void TForm1::CornerButton1Click(QObject* /*sender*/) {
    clearUploadOutcome();
    guarded(hints::Activity::ImageFile, [this] {
        const QString chosen = environment_.chooseFile(openDialog());
        if (!chosen.isEmpty()) {
            loadImageFile(chosen.toStdString());
        }
    });
}

void TForm1::openFileGivenAtStart(const std::string& path) {
    clearUploadOutcome();
    guarded(hints::Activity::ImageFile,
            [this, &path] { loadImageFile(std::filesystem::absolute(path).string()); });
}

// Whatever stops a load, the status line then says which image Update would write, so that
// nobody sends the earlier image by mistake.
void TForm1::loadImageFile(const std::string& path) {
    bool loaded = false;
    try {
        loaded = loadReadableImage(path);
    } catch (...) {
        uploadStatusLine->setText(imageUpdateWrites());
        throw;
    }
    if (!loaded) {
        uploadStatusLine->setText(imageUpdateWrites());
    }
}

// Returns false when the user chose not to load the file after all.
bool TForm1::loadReadableImage(const std::string& path) {
    const std::optional<firmware::ImageLoad> load = readImageFile(path);
    if (!load) {
        return false;
    }
    // A refused file is reported as every other one that cannot be loaded, in the error box;
    // the memo keeps its line, which stays in view once the box is closed.
    if (load->outcome == firmware::LoadOutcome::TooLarge) {
        Memo1->addLine(firmware::tooLargeReport(load->fileBytes));
        throw firmware::tooLargeError(path, load->fileBytes);
    }
    AFileName = path;
    Memo1->clear();
    Memo1->setText(firmware::loadedReport(*load, FileSize));
    CornerButton2->setEnabled(true);
    uploadStatusLine->setText(imageLoaded(*load));
    return true;
}

// What Update now writes: the file, the image's size and format, and the start of its hash.
QString TForm1::imageLoaded(const firmware::ImageLoad& load) const {
    const firmware::ImageIdentity image =
        firmware::identifyImage(FileBuffer, FileSize, AFileName, load);
    return tr("%1: %2 bytes, %3, SHA-256 %4")
        .arg(QString::fromStdString(image.name))
        .arg(FileSize)
        .arg(QString::fromStdString(firmware::formatName(image.format)))
        .arg(QString::fromStdString(image.sha256.substr(0, 8)));
}

// A file that looks like text may still be meant as an image: the user is asked, not refused.
// A file refused for what it holds keeps its reason in the memo.
std::optional<firmware::ImageLoad> TForm1::readImageFile(const std::string& path) {
    try {
        return firmware::loadImage(path, FileBuffer, FileSize);
    } catch (const firmware::NotAnImageLoadError& error) {
        if (error.kind() != firmware::NotImageKind::Text) {
            Memo1->addLine(error.what());
            throw;
        }
    } catch (const firmware::ImageContentError& error) {
        Memo1->addLine(error.what());
        throw;
    }
    if (!environment_.askToLoadText(this)) {
        return std::nullopt;
    }
    firmware::ReadOptions raw;
    raw.raw = true;
    return firmware::loadImage(path, FileBuffer, FileSize, raw);
}

QString TForm1::imageUpdateWrites() const {
    if (FileSize == 0) {
        return tr("No image is loaded: Update writes nothing");
    }
    return tr("Update writes %1 (%2 bytes), loaded before")
        .arg(QString::fromStdString(firmware::fileNamePart(AFileName)))
        .arg(FileSize);
}

bool TForm1::Environment::askToLoadTextFile(QWidget* parent) {
    QMessageBox box(QMessageBox::Question, TForm1::tr("Open file..."),
                    TForm1::tr("This file does not look like a firmware image (it looks like "
                               "text). Write it anyway?"),
                    QMessageBox::NoButton, parent);
    QPushButton* load = box.addButton(TForm1::tr("Load anyway"), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(TForm1::tr("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == load;
}

// A file dropped on the window loads as one chosen by "Open file..."; during an upload the
// window takes no drop, as "Open file..." is locked then.
void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    if (!uploading_ && event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void TForm1::dropEvent(QDropEvent* event) {
    if (uploading_ || !event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    clearUploadOutcome();
    const QList<QUrl> urls = event->mimeData()->urls();
    guarded(hints::Activity::ImageFile, [this, &urls] { loadImageFile(droppedFile(urls)); });
}

// While an upload runs, the button reads "Stop" and stops it; the window stays open.
void TForm1::CornerButton2Click(QObject* /*sender*/) {
    if (uploading_) {
        stopUpload();
        return;
    }
    clearUploadOutcome();
    guarded(hints::Activity::Upload, [this] { upload(); });
    waits_.resume(); // a stop ends this upload alone
    if (stopQuestion_) {
        stopQuestion_->close(); // the upload has ended: nothing is left to stop
    }
    if (closeAfterUpload_) {
        close();
    }
}

// Each ending is told on the status line before the error box, if any, so that the window
// behind the box and after it shows what failed and what to do next.
void TForm1::upload() {
    chosenOrRefused(chosenPort_); // no device chosen: nothing was tried, so no port failed
    const ControlsLocked locked{CornerButton1, CheckBox1, CornerButton3, fastTransferBox,
                                Button1,       Button2,   Button3,       Button4};
    const UpdateBecomesStop stopButton(*CornerButton2);
    const bool rescue = CheckBox1->isChecked();
    const bool fast = fastTransferBox->isChecked();
    app::UploadStatus status(*uploadStatusLine, *uploadNews_, waits_, rescue, fast);
    status.onLeftChanged = [this](firmware::DeviceLeft left) { updateStopQuestion(left); };
    const UploadRunning running(uploading_, uploadStatus_, status);
    firmware::UploadResult result;
    try {
        pointPortAtChosenDevice();
        firmware::MemoNarration narration(*Memo1, *TMSFMXTrackBar1);
        firmware::ObserverChain observers{narration, status};
        const firmware::UploadContext context{
            vaComm1, RxText, waits_, observers, [this] { return CheckBox1->isChecked(); }, 0, fast};
        result = firmware::runUpload(context, FileBuffer, FileSize, AFileName);
    } catch (const std::exception& error) {
        TMSFMXTrackBar1->showFailed(true);
        status.portFailed(error);
        throw;
    }
    showUploadEnd(result, status.ended(result), rescue);
    if (result.portError) {
        throw *result.portError; // the error box tells the details
    }
}

void TForm1::showUploadEnd(const firmware::UploadResult& result, const QString& told, bool rescue) {
    switch (result.end) {
    case firmware::UploadEnd::Success:
        TMSFMXTrackBar1->setValue(TMSFMXTrackBar1->maximum());
        // The boot loader answers once; the next ordinary upload must not wait for it.
        if (rescue) {
            CheckBox1->setChecked(false);
        }
        return;
    case firmware::UploadEnd::NothingLoaded:
        return;
    case firmware::UploadEnd::Stopped:
        Memo1->addLine(told.toStdString());
        break;
    default:
        break;
    }
    TMSFMXTrackBar1->showFailed(true);
}

void TForm1::clearUploadOutcome() {
    uploadStatusLine->clear();
    TMSFMXTrackBar1->showFailed(false);
    TMSFMXTrackBar1->setValue(TMSFMXTrackBar1->minimum());
}

// ---- Settings --------------------------------------------------------------------------

// What the box shows is what is stored and opened: a typed path, or a device that is not
// present now, is used as it is (opening a missing one says so, and which devices are there).
// Only an empty box takes the first device listed.
void TForm1::CornerButton3Click(QObject* sender) {
    clearUploadOutcome();
    settingsCommand(hints::Activity::OpeningPort, tr("Apply failed: %1."), [this, sender] {
        if (ComboEdit1->text().isEmpty()) {
            ComboEdit1->selectIndex(0);
        }
        chosenPort_ = chosenOrRefused(ComboEdit1->text().toStdString());
        vaComm1.SetActive(false);
        vaComm1.SetDeviceName(chosenPort_);
        OpenIniFile(sender);
        IniFile->WriteString(settings::kSection, settings::kPortKey, chosenPort_);
        storeFastTransfer(*IniFile);
        settings::release(IniFile);
        Delay(1000); // gives the device time to settle before the port opens again
        pointPortAtChosenDevice();
        vaComm1.SetActive(true);
        // The device actually opened: a name such as usb:... or auto stands for one found now.
        const QString opened = QString::fromStdString(vaComm1.DeviceName());
        Memo1->addLine(tr("Open: %1").arg(opened).toStdString());
        tellSettings(tr("Opened %1 and stored it").arg(opened));
    });
}

void TForm1::storeFastTransfer(settings::IniFile& file) const {
    const bool on = fastTransferBox->isChecked();
    if (on || file.ReadString(settings::kSection, settings::kFastKey, {}) == "1") {
        file.WriteString(settings::kSection, settings::kFastKey, on ? "1" : "0");
    }
}

/// A port named by what it is (usb:..., auto) is looked for among the devices present each
/// time the port is opened, so an adapter plugged in again under another name is still found.
void TForm1::pointPortAtChosenDevice() {
    const ports::Connection connection =
        ports::connectionFor(chosenOrRefused(chosenPort_), [this] { return presentPorts(); });
    const std::string& device = connection.device;
    if (device != vaComm1.DeviceName()) {
        vaComm1.SetActive(false);
        vaComm1.SetDeviceName(device);
    }
}

std::vector<ports::PortInfo> TForm1::presentPorts() const {
    return ports::listSerialPorts(environment_.deviceFolder, environment_.systemPorts());
}

// ---- The port list follows the plug ------------------------------------------------------

// The watch waits on a thread of its own and costs nothing while nothing changes; the list is
// made again on the window's thread, once a plug's notices have settled.
void TForm1::watchPorts() {
    relistTimer_ = new QTimer(this);
    relistTimer_->setSingleShot(true);
    relistTimer_->setInterval(ports::kSettleMs);
    connect(relistTimer_, &QTimer::timeout, this, &TForm1::relistPorts);
    portFollower_ = std::make_unique<ports::DeviceFollower>(
        std::vector<std::string>{environment_.deviceFolder},
        [this] { QMetaObject::invokeMethod(this, &TForm1::relistPorts, Qt::QueuedConnection); });
}

// What the system knows of the devices found at start-up is asked for once the window has
// been painted, so the window does not wait for it.
bool TForm1::event(QEvent* event) {
    if (event->type() == QEvent::Paint && !portsNamed_ && relistTimer_ != nullptr) {
        portsNamed_ = true;
        relistTimer_->start();
    }
    return QMainWindow::event(event);
}

void TForm1::relistPorts() {
    ComboEdit1->updatePorts(presentPorts());
}

// ---- Calibration -----------------------------------------------------------------------

void TForm1::Button1Click(QObject* /*sender*/) {
    calibrate(calibration::Channel::One, calibration::ReferencePoint::pH7);
}

void TForm1::Button2Click(QObject* /*sender*/) {
    calibrate(calibration::Channel::One, calibration::ReferencePoint::pH9);
}

void TForm1::Button3Click(QObject* /*sender*/) {
    calibrate(calibration::Channel::Two, calibration::ReferencePoint::pH7);
}

void TForm1::Button4Click(QObject* /*sender*/) {
    calibrate(calibration::Channel::Two, calibration::ReferencePoint::pH9);
}

// The device never answers a calibration line, so the memo is the only sign that it went out.
void TForm1::calibrate(calibration::Channel channel, calibration::ReferencePoint point) {
    settingsCommand(hints::Activity::Calibration, tr("Not sent: %1."), [=, this] {
        calibration::sendCalibration(vaComm1, waits_, channel, point);
        const int channelNumber = channel == calibration::Channel::One ? 1 : 2;
        const int pH = point == calibration::ReferencePoint::pH7 ? 7 : 9;
        const QString sent = tr("Sent: channel %1, pH %2").arg(channelNumber).arg(pH);
        Memo1->addLine(sent.toStdString());
        tellSettings(sent);
    });
}
