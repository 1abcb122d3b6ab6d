#pragma once

#include "app/MainWindow.h"

#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <deque>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

/// Failure reports show texts as texts, not as their UTF-16 code units.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

/// Builds the real window under the offscreen platform, with its settings file in a temporary
/// home folder, its port list searched in a fixture folder, and the modal dialogs replaced:
/// error messages and the addresses it would open are recorded, and the open dialog answers
/// with queued paths.
class WindowFixture {
public:
    WindowFixture() { std::filesystem::create_directory(devices()); }

    std::string home() const { return homeDir.path().toStdString(); }
    std::string settingsPath() const { return home() + "/zelmdev.conf"; }
    std::string devices() const { return home() + "/dev/"; }

    void writeSettings(const std::string& bytes) const;
    std::string readSettings() const;

    /// Creates the window; runs its start-up.
    TForm1& open();

    void answerTextQuestion(const QString& answer);

    QTemporaryDir homeDir;
    QStringList errors;
    std::deque<QString> chosenFiles; // empty: the user cancels the dialog
    std::vector<QUrl> openedUrls;    // what the window asked the desktop to open
    /// What the system says of its serial ports, as the window asks at each listing.
    std::vector<ports::PortInfo> systemPorts;
    /// Added to the clock the window's waits count on.
    std::uint32_t clockShiftMs = 0;
    /// The question Close asks during an upload, as the window shows it, while it is open; and
    /// how often it was asked.
    QPointer<QWidget> stopQuestion;
    int stopQuestionsAsked = 0;
    /// The question a file that looks like text asks, shown as the window shows it: the button
    /// each one is answered with ("Load anyway", "Cancel"; none queued: Escape), and the texts
    /// of the questions asked.
    std::deque<QString> textAnswers;
    QStringList textQuestions, textDefaultButtons;
    std::unique_ptr<TForm1> window;
};
