#include "app/Language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>
#include <vector>

namespace app {

namespace {

const char kSourceLanguage[] = "en";
const char kTranslations[] = ":/i18n"; // where the build puts zelmflash_<code>.qm

/// The translations in use, replaced by the next choice of language.
std::vector<std::unique_ptr<QTranslator>>& installed() {
    static std::vector<std::unique_ptr<QTranslator>> translators;
    return translators;
}

/// False when the file is not there.
bool install(const QString& name, const QString& folder) {
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(name, folder)) {
        return false;
    }
    QCoreApplication::installTranslator(translator.get());
    installed().push_back(std::move(translator));
    return true;
}

void removeAll() {
    for (const auto& translator : installed()) {
        QCoreApplication::removeTranslator(translator.get());
    }
    installed().clear();
}

} // namespace

QStringList languages() {
    return {QString::fromLatin1(kSourceLanguage), QStringLiteral("de"), QStringLiteral("es")};
}

QString languageFor(const QLocale& locale) {
    for (const QString& language : locale.uiLanguages()) {
        const QString code = language.section(u'-', 0, 0).toLower();
        if (languages().contains(code)) {
            return code;
        }
    }
    return QString::fromLatin1(kSourceLanguage);
}

bool useLanguage(const QString& language) {
    if (!languages().contains(language)) {
        return false;
    }
    removeAll();
    if (language == QLatin1String(kSourceLanguage)) {
        return true;
    }
    // Qt's own texts are optional: without them the dialogs' buttons stay English.
    install(QStringLiteral("qtbase_") + language,
            QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    return install(QStringLiteral("zelmflash_") + language, QString::fromLatin1(kTranslations));
}

} // namespace app
