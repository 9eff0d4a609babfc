/*
 * Gives forms a common base and one set of text tables, held in static pointers. The first
 * constructor makes the tables, languageChange() loads each from the file for the language in
 * force, and the static lookups read them by code. Since all forms share them, a reload through
 * one form changes the texts for all, and destroyCommonParsers() takes them from all at once. The
 * methods that start, stop and end a screen do nothing here and are there to be overridden.
 */
#include "shell/genericpluginform.h"

#include "core/globals.h"
#include "core/tparsestrings.h"
#include "core/util.h"
#include "shell/languagestate.h"

#include <QCloseEvent>
#include <QFile>
#include <QMetaObject>

TParseStrings* QGenericForm::parseDescrizioneCarburante = nullptr;
TParseStrings* QGenericForm::parseDescrizioneImpianto = nullptr;
TParseStrings* QGenericForm::parseDescrizioneImpiantoDefault = nullptr;
TParseStrings* QGenericForm::parseDescrizioneComponente = nullptr;
TParseStrings* QGenericForm::parseDescrizioneMisura = nullptr;
TParseStrings* QGenericForm::parseNomePlant = nullptr;
TParseBollettini* QGenericForm::parseBollettini = nullptr;

namespace {

// Addresses of the pointers, not their values, so that the loops can create, delete and reset the
// tables themselves. parseBollettini has another type and is handled beside each loop.
TParseStrings** const commonTables[] = {
    &QGenericForm::parseDescrizioneCarburante, &QGenericForm::parseDescrizioneImpianto,
    &QGenericForm::parseDescrizioneImpiantoDefault, &QGenericForm::parseDescrizioneComponente,
    &QGenericForm::parseDescrizioneMisura, &QGenericForm::parseNomePlant,
};

// Loads the table only when its path changed: a new form or a language
// change that leaves the path as it was reads nothing.
// A file that cannot be read leaves the table empty, not holding the texts
// of the language before.
void loadIfChanged(TParseStrings* table, const QString& path)
{
    if (table && table->fileName() != path && !table->loadFromFile(path))
        table->freeMemory();
}

QString shortText(TParseStrings* table, int code)
{
    return table ? table->getShortDescription(code).trimmed() : QString();
}

QString releaseText(const QString& release)
{
    bool ok = false;
    double value = release.trimmed().toDouble(&ok);
    if (!ok)
        value = 0.0;
    // Zero-padded to ten characters so that comparing the strings orders them as numbers: 9 gives
    // 0000009.00, which sorts below 0000012.50. Text that is no number counts as zero.
    return QString::asprintf("%010.2f", value);
}

} // namespace

QGenericForm::QGenericForm(QWidget* parent, const char* name, const QString& pluginPath)
    : TBaseWidget(parent, name, Qt::CustomizeWindowHint | Qt::FramelessWindowHint, pluginPath)
{
    for (TParseStrings** table : commonTables) {
        if (!*table)
            *table = new TParseStrings(false);
    }
    if (!parseBollettini)
        parseBollettini = new TParseBollettini(false);
    for (TParseStrings** table : commonTables) {
        (*table)->iBase = 10;
        (*table)->blLineNumberMode = false;
    }
    parseBollettini->iBase = 10;
    parseBollettini->blLineNumberMode = false;

    // Inside a constructor the virtual call stops at this class: an override in a derived form
    // does not run here.
    languageChange();
}

QGenericForm::~QGenericForm() = default;

bool QGenericForm::endScreen(TEndReason)
{
    return true;
}

QString QGenericForm::pageOnScreen() const
{
    return QString();
}

void QGenericForm::runPlugin(int)
{
}

void QGenericForm::stopPlugin(int)
{
}

void QGenericForm::languageChange()
{
    TBaseWidget::languageChange();

    const QString text = strSubDirFiles + QStringLiteral("plugins/text/");
    // The file carb.txt alone decides: if it exists but impianti.txt is missing, the plant table
    // is left empty and descrizioneImpianto() falls back to the reserve one.
    QString language = subDirLanguage;
    // Without the fuel table in the current language every table of the
    // form comes from the reserve language.
    if (!QFile::exists(text + language + QStringLiteral("/carb.txt")))
        language = strReserveLanguage;

    loadIfChanged(parseDescrizioneCarburante, text + language + QStringLiteral("/carb.txt"));
    loadIfChanged(parseDescrizioneImpianto, text + language + QStringLiteral("/impianti.txt"));
    loadIfChanged(parseDescrizioneImpiantoDefault, text + strReserveLanguage + QStringLiteral("/impianti.txt"));
    loadIfChanged(parseDescrizioneComponente, text + language + QStringLiteral("/misure/componenti.txt"));
    loadIfChanged(parseDescrizioneMisura, text + language + QStringLiteral("/misure/modalita.txt"));
    loadIfChanged(parseNomePlant, text + language + QStringLiteral("/db.txt"));
    // Follows the reserve flag, not the carb.txt test above, so the bulletins may be in another
    // language than the other tables.
    loadIfChanged(parseBollettini, strSubDirFiles + QStringLiteral("plugins/diagnosi/infoservice/")
                                       + getLanguageIdAd() + QStringLiteral(".txt"));
}

void QGenericForm::closeEvent(QCloseEvent* event)
{
    // Whoever listens decides what happens; ignoring the event keeps Qt from hiding the form by
    // itself.
    emit ClosePlugin();
    event->ignore();
}

QString QGenericForm::getLanguageIdAd()
{
    return blUseReserveLanguage ? strReserveLanguage : subDirLanguage;
}

QString QGenericForm::getLanguageIdZor(const QString& version, bool reserve)
{
    if (reserve)
        return strReserveLanguage;
    // For version 2.5 with a current release of 2.4 and a reserve of 3, 0000002.40 falls short and
    // 0000003.00 is enough, so the reserve language is returned. An empty version counts as zero.
    const QString wanted = releaseText(version);
    if (releaseText(strReleaseZorAd) >= wanted)
        return subDirLanguage;
    if (releaseText(strReleaseZorAdReserve) >= wanted)
        return strReserveLanguage;
    return QStringLiteral("none");
}

QString QGenericForm::descrizioneCarburante(int code)
{
    return shortText(parseDescrizioneCarburante, code);
}

QString QGenericForm::descrizioneComponente(int code)
{
    return shortText(parseDescrizioneComponente, code);
}

QString QGenericForm::descrizioneMisura(int code)
{
    return shortText(parseDescrizioneMisura, code);
}

QString QGenericForm::nomePlant(int code)
{
    return shortText(parseNomePlant, code);
}

QString QGenericForm::descrizioneBollettini(int code)
{
    return shortText(parseBollettini, code);
}

QString QGenericForm::descrizioneImpianto(int code)
{
    if (!parseDescrizioneImpianto || !parseDescrizioneImpiantoDefault)
        return QString();
    const QString text = shortText(parseDescrizioneImpianto, code);
    return text.isEmpty() ? shortText(parseDescrizioneImpiantoDefault, code) : text;
}

void QGenericForm::destroyCommonParsers()
{
    for (TParseStrings** table : commonTables) {
        // The reset to null matters: the constructor makes a table only where the pointer is null,
        // and the lookups answer a null one with an empty string.
        delete *table;
        *table = nullptr;
    }
    delete parseBollettini;
    parseBollettini = nullptr;
}

QString QGenericForm::getAsciiUnicodedString(const QString& text)
{
    return TInternationalizator::getAsciiUnicodedString(text);
}

QString QGenericForm::getUnicodedStringFromAscii(const QString& text)
{
    return TInternationalizator::getUnicodedStringFromAscii(text);
}

QString QGenericForm::getUtf8UnicodedString(const QString& text)
{
    return TInternationalizator::getUtf8UnicodedString(text);
}
