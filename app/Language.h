#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

class QTranslator;

namespace app {

/// The languages the window speaks, as their codes: "en" (the texts in the source), "de", "es".
QStringList languages();

/// The language of `locale` if the window speaks it, else English ("en").
QString languageFor(const QLocale& locale);

/// Installs the window's translation into `language` (a code of languages()), and Qt's own
/// texts (the file dialog's, the error box's buttons) where the system has them. English
/// installs nothing. Returns false when `language` is not one of languages().
bool useLanguage(const QString& language);

} // namespace app
