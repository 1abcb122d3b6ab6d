#include "app/ErrorGuard.h"

#include "waits/Waits.h"

#include <QFontMetrics>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>
#include <algorithm>

namespace app {

namespace {

// Qt's message box grows to fit its widest word, but no wider than this on the screen (its own
// limit); a word wider still can be neither wrapped at a space nor seen whole.
int widestBoxWidth(const QRect& screen) {
    return screen.width() <= 1024 ? screen.width() : std::min(screen.width() - 480, 1000);
}

// The icon, the margins and the spacing beside the text, with room to spare.
constexpr int kBoxBesidesTextPx = 150;

} // namespace

QString errorBoxSummary(const QString& report, const QFontMetrics& font, int widestWordPx) {
    static const QRegularExpression word(QStringLiteral("\\S+"));
    QString summary;
    qsizetype copied = 0;
    for (const QRegularExpressionMatch& match : word.globalMatch(report)) {
        if (font.horizontalAdvance(match.captured()) <= widestWordPx) {
            continue;
        }
        summary += QStringView(report).sliced(copied, match.capturedStart() - copied);
        summary += font.elidedText(match.captured(), Qt::ElideMiddle, widestWordPx);
        copied = match.capturedEnd();
    }
    summary += QStringView(report).sliced(copied);
    return summary;
}

void showErrorBox(QWidget* parent, const QString& title, const QString& report) {
    QMessageBox box(QMessageBox::Critical, title, QString(), QMessageBox::Ok, parent);
    const QScreen* screen = parent != nullptr ? parent->screen() : box.screen();
    const int widestWordPx =
        std::max(1, widestBoxWidth(screen->availableGeometry()) - kBoxBesidesTextPx);
    box.setTextFormat(Qt::PlainText);
    box.setText(errorBoxSummary(report, QFontMetrics(box.font()), widestWordPx));
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    if (box.text() != report) {
        box.setDetailedText(report);
    }
    box.exec();
}

QString errorBoxText(const QString& message) {
    if (!message.isEmpty() && message.back().unicode() > u'.') {
        return message + u'.';
    }
    return message;
}

QString errorReport(const std::exception& error, hints::Activity activity,
                    const hints::FrontEnd& frontEnd) {
    QString text = errorBoxText(QString::fromUtf8(error.what()));
    for (const std::string& line : hints::hintsFor(error, activity, frontEnd)) {
        text += u'\n' + QString::fromStdString(line);
    }
    return text;
}

void runGuarded(const std::function<void()>& handler, hints::Activity activity,
                const hints::FrontEnd& frontEnd,
                const std::function<void(const QString&)>& showError,
                const std::function<void(const std::exception&)>& failed) {
    try {
        handler();
    } catch (const waits::WaitCancelled&) {
        // The window is closing: the command just stops; there is nobody left to tell.
    } catch (const std::exception& error) {
        if (failed) {
            failed(error);
        }
        showError(errorReport(error, activity, frontEnd));
    }
}

} // namespace app
