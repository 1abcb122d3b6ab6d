#pragma once

#include "calibration/Calibration.h"
#include "firmware/FirmwareImage.h"
#include "hints/Hints.h"
#include "ports/DeviceWatch.h"
#include "ports/PortFactory.h"
#include "ports/PortInfo.h"
#include "serial/ReceiveText.h"
#include "settings/IniFile.h"
#include "waits/Waits.h"

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QCheckBox;
class QDragEnterEvent;
class QDropEvent;
class QFileDialog;
class QLabel;
class QPushButton;
class QTabWidget;
class QTimer;
class QToolBar;
class QUrl;

namespace firmware {
struct UploadResult;
enum class DeviceLeft;
} // namespace firmware

namespace app {
class LinkLabel;
class PortBox;
class ProgressBar;
class StatusMemo;
class StatusNews;
class UploadStatus;
} // namespace app

/// What the device has sent, collected by vaComm1RxChar and inspected by the upload.
extern serial::ReceiveText RxText;
/// The settings object that OpenIniFile created last; its user releases it.
extern std::unique_ptr<settings::IniFile> IniFile;

/// The one window of the program. It owns the serial port, the firmware image and the
/// controls; each handler only wires a control to the subsystem that does the work.
///
/// The form keeps the names the original program's designer gave it, so that the two read side
/// by side: TForm1, its controls (Memo1, TMSFMXTrackBar1, ComboEdit1, CheckBox1, CornerButton1
/// to CornerButton4, Button1 to Button4, TabControl1, TabItem1, TabItem2, Image1, Label1 to
/// Label6, HeaderToolBar, OpenDialog1), its handlers (FormCreate, CornerButton1Click ...
/// Button4Click, vaComm1RxChar), its fields (vaComm1, FileBuffer, FileSize, AFileName, and the
/// globals RxText and IniFile) and OpenIniFile, Delay and uDelay. Everything this program added
/// is written in camelCase.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    /// What the window takes from its surroundings; tests replace the modal dialogs.
    struct Environment {
        std::function<void(QWidget* parent, const QString& message)> showError;
        /// Returns the chosen file's full path, or an empty text when the user cancelled.
        std::function<QString(QFileDialog& dialog)> chooseFile;
        /// Opens a web or mail address in the system's browser or mail program.
        std::function<void(const QUrl& target)> openUrl;
        std::string home;                   // the folder of the settings file
        std::string deviceFolder = "/dev/"; // where the port list is searched
        /// What the system knows of its serial ports (names, makers, USB identities); nothing
        /// unless told.
        std::function<std::vector<ports::PortInfo>()> systemPorts = [] {
            return std::vector<ports::PortInfo>();
        };
        /// Asks question, whether to stop the running upload, without waiting for the answer:
        /// the upload goes on meanwhile. answered(true) stops it. Returns the question's
        /// window, which the window closes when the upload ends first; while a QMessageBox, its
        /// text follows what stopping would leave the device with.
        std::function<QWidget*(QWidget* parent, const QString& question,
                               std::function<void(bool stop)> answered)>
            askToStop = askToStopUpload;
        /// Asks whether to load a file that looks like text all the same; true: load it.
        std::function<bool(QWidget* parent)> askToLoadText = askToLoadTextFile;
        /// The clock the waits count on; tests hand in a shifted one.
        waits::TickSource tick = waits::tickCount;
        static Environment system();
        /// The question as a box that does not hold the upload up: "Stop" or "Keep uploading"
        /// (also Escape).
        static QWidget* askToStopUpload(QWidget* parent, const QString& question,
                                        std::function<void(bool stop)> answered);
        /// The question as a modal box: "Load anyway" or "Cancel" (the default, also Escape).
        static bool askToLoadTextFile(QWidget* parent);
    };

    explicit TForm1(Environment environment = Environment::system());
    ~TForm1() override;

    // The firmware image: FileSize bytes from index 0 of FileBuffer, read from AFileName.
    firmware::FileBufferArray FileBuffer{};
    std::int32_t FileSize = 0;
    std::string AFileName;

    ports::DevicePort vaComm1;

    void vaComm1RxChar(QObject* sender);
    void Delay(std::uint32_t ms) { waits_.Delay(ms); }
    void uDelay(std::uint32_t n) { waits_.uDelay(n); }
    void OpenIniFile(QObject* sender);

    void FormCreate(QObject* sender);
    void CornerButton1Click(QObject* sender); // "Open file..."
    void CornerButton2Click(QObject* sender); // "Update"
    void CornerButton3Click(QObject* sender); // "Apply"
    void CornerButton4Click(QObject* sender); // "Close"
    /// Loads the file named on the command line as "Open file..." loads a chosen one; a relative
    /// path is taken from the current folder. Call it once the window is shown, so that an error
    /// box has the window behind it.
    void openFileGivenAtStart(const std::string& path);
    void Button1Click(QObject* sender); // channel 1, pH 7
    void Button2Click(QObject* sender); // channel 1, pH 9
    void Button3Click(QObject* sender); // channel 2, pH 7
    void Button4Click(QObject* sender); // channel 2, pH 9

    QToolBar* HeaderToolBar = nullptr;
    QLabel* Image1 = nullptr;
    QTabWidget* TabControl1 = nullptr;
    QWidget* TabItem1 = nullptr;
    QWidget* TabItem2 = nullptr;
    QPushButton* CornerButton1 = nullptr;
    app::StatusMemo* Memo1 = nullptr;
    QPushButton* CornerButton2 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QPushButton* CornerButton4 = nullptr;
    app::LinkLabel* Label2 = nullptr; // the maker's web address
    QLabel* Label3 = nullptr;
    app::LinkLabel* Label4 = nullptr; // the maker's support e-mail address
    app::ProgressBar* TMSFMXTrackBar1 = nullptr;
    /// Below the progress bar: how far an upload is, and how the last one ended.
    QLabel* uploadStatusLine = nullptr;
    app::PortBox* ComboEdit1 = nullptr;
    /// Below the Settings tab's buttons: what Apply and the calibration buttons did, or why not.
    QLabel* settingsStatusLine = nullptr;
    QPushButton* CornerButton3 = nullptr;
    /// The fast transfer, stored by Apply beside the port; read by each Update.
    QCheckBox* fastTransferBox = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    std::unique_ptr<QFileDialog> OpenDialog1; // made on first use: openDialog()

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    void buildWindow();
    void buildFirmwareTab();
    void buildSettingsTab();
    void describeControls();
    QFileDialog& openDialog();
    void connectHandlers();
    void guarded(hints::Activity activity, const std::function<void()>& handler,
                 const std::function<void(const std::exception&)>& failed = {});
    /// Runs a command of the Settings tab, guarded: its status line is cleared first, and a
    /// failure is said there as refusal with the error box's cause in its %1.
    void settingsCommand(hints::Activity activity, const QString& refusal,
                         const std::function<void()>& handler);
    /// Says text on the Settings tab's status line, heard by assistive technology too.
    void tellSettings(const QString& text);
    void reportError(const QString& message);
    hints::FrontEnd hintsFrontEnd() const;
    /// path: the file as the system names it (its bytes).
    void loadImageFile(const std::string& path);
    bool loadReadableImage(const std::string& path);
    std::optional<firmware::ImageLoad> readImageFile(const std::string& path);
    QString imageLoaded(const firmware::ImageLoad& load) const;
    QString imageUpdateWrites() const;
    void openSettingsOrDefaults();
    /// Writes the fast transfer into the settings object only when it is on, or was stored on:
    /// a file that never had it keeps its old contents.
    void storeFastTransfer(settings::IniFile& file) const;
    void calibrate(calibration::Channel channel, calibration::ReferencePoint point);
    std::vector<ports::PortInfo> presentPorts() const;
    void watchPorts();
    void relistPorts();
    void pointPortAtChosenDevice();
    void upload();
    /// The bar and the memo after an upload that returned result; told is what the status
    /// line said of it.
    void showUploadEnd(const firmware::UploadResult& result, const QString& told, bool rescue);
    /// Forgets the last upload's ending: the next action has begun.
    void clearUploadOutcome();
    void askToStopUpload();
    /// Ends the running upload at its next wait; the window stays, with the ending in view.
    void stopUpload();
    /// The Close question's text follows what stopping would leave the device with.
    void updateStopQuestion(firmware::DeviceLeft left);

    Environment environment_;
    waits::EventLoopWaits waits_;
    bool uploading_ = false;
    app::UploadStatus* uploadStatus_ = nullptr; // while an upload runs
    app::StatusNews* uploadNews_ = nullptr;
    app::StatusNews* settingsNews_ = nullptr;
    QPointer<QWidget> stopQuestion_;
    bool closeAfterUpload_ = false; // the user chose to stop the upload and close the window
    /// What the user chose in the port box and Apply stored: a path, or a text that names the
    /// device by what it is (usb:..., auto), which each opening resolves anew.
    std::string chosenPort_;
    QTimer* relistTimer_ = nullptr; // the first paint's
    bool portsNamed_ = false;       // the list has had the system's names since the first paint
    /// Last, so that it ends first: its thread calls the window.
    std::unique_ptr<ports::DeviceFollower> portFollower_;
};

/// The program's one window.
extern TForm1* Form1;
