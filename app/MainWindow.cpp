#include "app/MainWindow.h"

#include "app/ErrorGuard.h"
#include "app/MakerInfo.h"
#include "app/PortBox.h"
#include "app/ProgressBar.h"
#include "app/StatusMemo.h"
#include "calibration/Calibration.h"
#include "firmware/FirmwareUpload.h"
#include "settings/PortChoice.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSocketNotifier>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <cstdlib>
#include <vector>

serial::ReceiveText RxText;
std::unique_ptr<settings::IniFile> IniFile;
TForm1* Form1 = nullptr;

namespace {

constexpr int kClientWidth = 281;
constexpr int kClientHeight = 455;
constexpr int kToolBarHeight = 48;
constexpr int kTabHeight = 49;

const char kDesignTitle[] = "Flash uploader";
const char kTitle[] = "Firmware Uploader, ver.2.0";
const char kStartupTitleLine[] = "Firmware Uploader ver.2.0";
const char kStartupAdvice[] = "Please choose Open file to load firmware and upload device.";
const char kRescueSteps[] =
    "check \"Rescue mode\", press \"Update\", then press the reset switch on the device";

// udev tells of one plug in several notices, and an adapter's by-id links come a moment after
// its node: the list is made again once they have settled, well within a second.
constexpr int kRelistDelayMs = 250;

QFont arial(int pixelSize) {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixelSize);
    return font;
}

QPushButton* cornerButton(QWidget* page, const char* caption, QRect geometry) {
    auto* button = new QPushButton(QString::fromUtf8(caption), page);
    button->setGeometry(geometry);
    button->setStyleSheet(QStringLiteral(
        "QPushButton { border: 1px solid #8a8a8a; border-radius: 3px;"
        " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fdfdfd, stop:1 #e2e2e2); }"
        "QPushButton:pressed { background: #d0d0d0; }"
        "QPushButton:disabled { color: #9a9a9a; background: #ececec; border-color: #b5b5b5; }"));
    return button;
}

QLabel* label(QWidget* page, const QString& text, QRect geometry, const QFont& font,
              const char* colour = nullptr) {
    auto* widget = new QLabel(text, page);
    widget->setGeometry(geometry);
    widget->setFont(font);
    if (colour != nullptr) {
        widget->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(colour)));
    }
    return widget;
}

QPushButton* button(QWidget* page, const char* caption, QRect geometry) {
    auto* widget = new QPushButton(QString::fromUtf8(caption), page);
    widget->setGeometry(geometry);
    return widget;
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

} // namespace

TForm1::Environment TForm1::Environment::system() {
    Environment environment;
    environment.showError = [](QWidget* parent, const QString& message) {
        QMessageBox::critical(parent, QStringLiteral("Error"), message, QMessageBox::Ok);
    };
    environment.chooseFile = [](QFileDialog& dialog) {
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };
    const char* home = std::getenv("HOME");
    environment.home = home != nullptr ? home : "";
    environment.systemPorts = settings::systemSerialPorts;
    return environment;
}

TForm1::TForm1(Environment environment) : environment_(std::move(environment)) {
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
    setWindowTitle(QString::fromUtf8(kDesignTitle));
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
    // The build has scaled the logo to this size already; scaling again only guards a change of
    // the bar's size and costs nothing otherwise.
    Image1->setPixmap(QPixmap(QStringLiteral(":/logo-toolbar.png"))
                          .scaled(Image1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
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

    setFixedSize(kClientWidth, kClientHeight);
    if (const QScreen* screen = this->screen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
}

void TForm1::buildFirmwareTab() {
    TabItem1 = new QWidget;
    TabItem1->setObjectName(QStringLiteral("TabItem1"));
    TabControl1->addTab(TabItem1, QStringLiteral("Firmware"));

    CornerButton1 = cornerButton(TabItem1, "Open file...", {24, 8, 80, 33});
    Memo1 = new app::StatusMemo(TabItem1);
    Memo1->setGeometry(24, 56, 233, 113);
    Memo1->setFont(arial(11));
    CornerButton2 = cornerButton(TabItem1, "Update", {24, 184, 80, 33});
    CornerButton2->setEnabled(false); // until an image is loaded
    CheckBox1 = new QCheckBox(QStringLiteral("Rescue mode"), TabItem1);
    CheckBox1->setGeometry(128, 192, 137, 19);
    CornerButton4 = cornerButton(TabItem1, "Close", {24, 256, 80, 33});
    Label2 = label(TabItem1, QString::fromUtf8(app::maker::kWebAddress), {24, 306, 137, 17},
                   arial(14), "#0000FF");
    Label3 =
        label(TabItem1, QStringLiteral("Any questions? Mail to:"), {24, 322, 137, 17}, arial(11));
    Label4 = label(TabItem1, QString::fromUtf8(app::maker::kSupportMail), {144, 322, 121, 17},
                   arial(11), "#0000FF");
    TMSFMXTrackBar1 = new app::ProgressBar(TabItem1);
    TMSFMXTrackBar1->setGeometry(24, 224, 233, 25);

    for (QWidget* control :
         {static_cast<QWidget*>(Label2), static_cast<QWidget*>(Label3),
          static_cast<QWidget*>(Label4), static_cast<QWidget*>(TMSFMXTrackBar1)}) {
        control->setFocusPolicy(Qt::NoFocus);
    }
    QWidget::setTabOrder(CornerButton1, Memo1);
    QWidget::setTabOrder(Memo1, CornerButton2);
    QWidget::setTabOrder(CornerButton2, CheckBox1);
    QWidget::setTabOrder(CheckBox1, CornerButton4);
}

void TForm1::buildSettingsTab() {
    TabItem2 = new QWidget;
    TabItem2->setObjectName(QStringLiteral("TabItem2"));
    TabControl1->addTab(TabItem2, QStringLiteral("Settings"));

    ComboEdit1 = new app::PortBox(TabItem2);
    ComboEdit1->setGeometry(16, 51, 200, 22);
    CornerButton3 = cornerButton(TabItem2, "Apply", {16, 96, 80, 33});
    Label1 = label(TabItem2, QStringLiteral("Connection port"), {18, 24, 120, 17}, font());
    Button1 = button(TabItem2, "Cal pH7", {40, 175, 80, 22});
    Button2 = button(TabItem2, "Cal pH9", {40, 207, 80, 22});
    Button3 = button(TabItem2, "Cal pH7", {168, 175, 80, 22});
    Button4 = button(TabItem2, "Cal pH9", {168, 207, 80, 22});
    Label5 = label(TabItem2, QStringLiteral("Cahnnel #1"), {40, 159, 97, 17}, font());
    Label6 = label(TabItem2, QStringLiteral("Cahnnel #2"), {168, 159, 97, 17}, font());

    QWidget::setTabOrder(ComboEdit1, CornerButton3);
    QWidget::setTabOrder(CornerButton3, Button1);
    QWidget::setTabOrder(Button1, Button2);
    QWidget::setTabOrder(Button2, Button3);
    QWidget::setTabOrder(Button3, Button4);
}

// Building the dialog took more than a third of the window's start-up, and many runs never open
// a file: it is made when "Open file..." is first pressed and then kept, so it keeps its filter,
// its default suffix and the folder it was left in from one use to the next.
QFileDialog& TForm1::openDialog() {
    if (!OpenDialog1) {
        OpenDialog1 = std::make_unique<QFileDialog>(this);
        OpenDialog1->setFileMode(QFileDialog::ExistingFile);
        OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
        OpenDialog1->setNameFilters(
            {QStringLiteral("Binary files *.bin (*.bin)"), QStringLiteral("All files (*.*)")});
        OpenDialog1->selectNameFilter(QStringLiteral("Binary files *.bin (*.bin)"));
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
}

void TForm1::closeEvent(QCloseEvent* event) {
    // A command waiting in Delay ends at its next event pass and touches the port no more.
    waits_.cancel();
    event->accept();
}

// ---- Shared routines -------------------------------------------------------------------

void TForm1::vaComm1RxChar(QObject* /*sender*/) {
    serial::receiveInto(vaComm1, RxText);
}

void TForm1::OpenIniFile(QObject* /*sender*/) {
    IniFile =
        std::make_unique<settings::IniFile>(settings::settingsFilePath(environment_.home.c_str()));
}

void TForm1::guarded(hints::Activity activity, const std::function<void()>& handler) {
    app::runGuarded(handler, activity, hintsFrontEnd(),
                    [this](const QString& message) { reportError(message); });
}

void TForm1::reportError(const QString& message) {
    environment_.showError(this, message);
}

hints::FrontEnd TForm1::hintsFrontEnd() const {
    return {kRescueSteps, environment_.deviceFolder};
}

// ---- Start-up and Close ----------------------------------------------------------------

// The device used is the one the port box shows, from the start: the stored one, or with none
// stored the one default both are given.
void TForm1::FormCreate(QObject* /*sender*/) {
    setWindowTitle(QString::fromUtf8(kTitle));
    openSettingsOrDefaults();
    chosenPort_ =
        IniFile->ReadString(settings::kSection, settings::kPortKey, settings::kPortDefault);
    vaComm1.SetDeviceName(chosenPort_);
    serial::useDoserLineSettings(vaComm1);
    TabControl1->setCurrentWidget(TabItem1);
    // The paths alone at first: asking the system what each device is takes longer than
    // building the window, so the names follow once it is painted (event).
    ComboEdit1->setPorts(settings::listSerialPorts(environment_.deviceFolder, {}));
    ComboEdit1->setText(QString::fromStdString(chosenPort_));
    settings::release(IniFile); // only read, so nothing is written
    RxText.clear();
    Memo1->addLine(kStartupTitleLine);
    Memo1->addLine(app::maker::kCopyrightLine);
    Memo1->addLine("");
    Memo1->addLine(kStartupAdvice);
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
    guarded(hints::Activity::ImageFile, [this] {
        const QString chosen = environment_.chooseFile(openDialog());
        if (chosen.isEmpty()) {
            return;
        }
        const std::string path = chosen.toStdString();
        firmware::ImageLoad load{};
        try {
            load = firmware::loadImage(path, FileBuffer, FileSize);
        } catch (const firmware::ImageLoadError& error) {
            if (error.imageLost()) {
                forgetLostImage();
            }
            throw;
        }
        if (load.outcome == firmware::LoadOutcome::TooLarge) {
            Memo1->addLine(firmware::tooLargeReport(load.fileBytes));
            return;
        }
        AFileName = path;
        Memo1->clear();
        Memo1->setText(firmware::loadedReport(FileSize));
        CornerButton2->setEnabled(true);
    });
}

// A read that failed part-way has overwritten the earlier image: say so, and keep Update
// disabled until a load succeeds.
void TForm1::forgetLostImage() {
    Memo1->clear();
    Memo1->addLine(firmware::failedLoadReport());
    CornerButton2->setEnabled(false);
}

void TForm1::CornerButton2Click(QObject* /*sender*/) {
    guarded(hints::Activity::Upload, [this] {
        const ControlsLocked locked{CornerButton1, CornerButton2, CheckBox1, CornerButton3,
                                    Button1,       Button2,       Button3,   Button4};
        pointPortAtChosenDevice();
        firmware::UploadContext context{
            vaComm1, RxText,           waits_,
            *Memo1,  *TMSFMXTrackBar1, [this] { return CheckBox1->isChecked(); }};
        firmware::runUpload(context, FileBuffer, FileSize, AFileName);
    });
}

// ---- Settings --------------------------------------------------------------------------

// What the box shows is what is stored and opened: a typed path, or a device that is not
// present now, is used as it is (opening a missing one says so, and which devices are there).
// Only an empty box takes the first device listed.
void TForm1::CornerButton3Click(QObject* sender) {
    guarded(hints::Activity::OpeningPort, [this, sender] {
        if (ComboEdit1->text().isEmpty()) {
            ComboEdit1->selectIndex(0);
        }
        chosenPort_ = ComboEdit1->text().toStdString();
        vaComm1.SetActive(false);
        vaComm1.SetDeviceName(chosenPort_);
        OpenIniFile(sender);
        IniFile->WriteString(settings::kSection, settings::kPortKey, chosenPort_);
        settings::release(IniFile);
        Delay(1000); // gives the device time to settle before the port opens again
        pointPortAtChosenDevice();
        vaComm1.SetActive(true);
    });
}

/// A port named by what it is (usb:..., auto) is looked for among the devices present each
/// time the port is opened, so an adapter plugged in again under another name is still found.
void TForm1::pointPortAtChosenDevice() {
    const std::string device =
        settings::devicePathFor(chosenPort_, [this] { return presentPorts(); });
    if (device != vaComm1.DeviceName()) {
        vaComm1.SetActive(false);
        vaComm1.SetDeviceName(device);
    }
}

std::vector<settings::PortInfo> TForm1::presentPorts() const {
    return settings::listSerialPorts(environment_.deviceFolder, environment_.systemPorts());
}

// ---- The port list follows the plug ------------------------------------------------------

// The watch's descriptor wakes the event loop only when a device comes or goes; while nothing
// changes, it costs nothing.
void TForm1::watchPorts() {
    relistTimer_ = new QTimer(this);
    relistTimer_->setSingleShot(true);
    relistTimer_->setInterval(kRelistDelayMs);
    connect(relistTimer_, &QTimer::timeout, this, &TForm1::relistPorts);
    portWatch_ = settings::watchSerialDevices(environment_.deviceFolder);
    if (portWatch_) {
        portNotifier_ = new QSocketNotifier(portWatch_->fd(), QSocketNotifier::Read, this);
        connect(portNotifier_, &QSocketNotifier::activated, this, &TForm1::portsMayHaveChanged);
    }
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

void TForm1::portsMayHaveChanged() {
    if (portWatch_->drain()) {
        relistTimer_->start();
    }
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

void TForm1::calibrate(calibration::Channel channel, calibration::ReferencePoint point) {
    guarded(hints::Activity::Calibration,
            [=, this] { calibration::sendCalibration(vaComm1, channel, point); });
}
