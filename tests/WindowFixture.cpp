/*
 * Puts a test in the place of the user and the desktop around the real window. open() fills an
 * Environment whose callbacks capture the fixture and read its members when called, so a test may
 * queue answers after the window exists too. The text question is still shown as a real modal box,
 * answered by a timer from inside that box's event loop.
 */
#include "WindowFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QKeyEvent>
#include <QTimer>
#include <fstream>
#include <iterator>

void WindowFixture::writeSettings(const std::string& bytes) const {
    std::ofstream(settingsPath(), std::ios::binary) << bytes;
}

std::string WindowFixture::readSettings() const {
    std::ifstream in(settingsPath(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Clicks the button named answer in the open question, or presses Escape there.
void WindowFixture::answerTextQuestion(const QString& answer) {
    // Works only while the question is open; with no message box active, nothing is recorded or
    // pressed.
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) {
        return;
    }
    textQuestions << box->text();
    textDefaultButtons << (box->defaultButton() ? box->defaultButton()->text() : QString());
    for (QAbstractButton* button : box->buttons()) {
        // An empty answer is kept from matching a button, so it falls through to Escape.
        if (!answer.isEmpty() && button->text() == answer) {
            button->click();
            return;
        }
    }
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(box, &escape);
}

TForm1& WindowFixture::open() {
    TForm1::Environment environment;
    environment.showError = [this](QWidget*, const QString& message) { errors << message; };
    environment.chooseFile = [this](QFileDialog&) {
        if (chosenFiles.empty()) {
            return QString();
        }
        QString path = chosenFiles.front();
        chosenFiles.pop_front();
        return path;
    };
    environment.openUrl = [this](const QUrl& target) { openedUrls.push_back(target); };
    environment.home = home();
    environment.deviceFolder = devices();
    environment.systemPorts = [this] { return systemPorts; };
    environment.tick = [this] { return waits::tickCount() + clockShiftMs; };
    environment.askToStop = [this](QWidget* parent, const QString& question,
                                   std::function<void(bool)> answered) {
        ++stopQuestionsAsked;
        stopQuestion = TForm1::Environment::askToStopUpload(parent, question, std::move(answered));
        return stopQuestion.data();
    };
    environment.askToLoadText = [this](QWidget* parent) {
        const QString answer = textAnswers.empty() ? QString() : textAnswers.front();
        if (!textAnswers.empty()) {
            textAnswers.pop_front();
        }
        // Must be queued before the call below, which returns only once the box is closed.
        QTimer::singleShot(0, [this, answer] { answerTextQuestion(answer); });
        return TForm1::Environment::askToLoadTextFile(parent);
    };
    // The new window is built before the assignment destroys the earlier one; references from an
    // earlier open() end here.
    window = std::make_unique<TForm1>(std::move(environment));
    return *window;
}
