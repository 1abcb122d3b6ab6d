#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

namespace app {

/// The languages the window speaks, as their codes: "en" (the texts in the source), "de", "es".
QStringList languages();

/// The language of `locale` if the window speaks it, else English ("en").
QString languageFor(const QLocale& locale);

/// Puts the window's translation into `language` (a code of languages()) in place of the one
/// used before, with Qt's own texts (the file dialog's, the error box's buttons) where the system
/// has them; English uses none. Windows made afterwards speak it. Returns false, changing
/// nothing, when `language` is not one of languages().
bool useLanguage(const QString& language);

} // namespace app
