/*
 * Fills the global language settings from language.ini, then uses the identifiers found there as
 * keys into syslang.ini to get the installed releases. That order matters: a release read before
 * subDirLanguage and strReserveLanguage are set would be looked up under the old language. The
 * compatibility check later compares those release texts, as numbers, with the one a vehicle
 * system needs, and leaves its verdict in blUseReserveLanguage. The results live in globals rather
 * than in an object, so each call overwrites what the previous one left.
 */
#include "shell/languagestate.h"
#include "shell/shelllog.h"

#include "core/tinifiles.h"
#include "core/ttranslator.h"
#include "shell/commonarea.h"
#include "widgets/tfontcollector.h"
#include "widgets/tmessagebox.h"

#include <QPointer>
#include <QStringList>
#include <QTextCodec>
#include <QWidget>

namespace TLanguageState {

namespace {

// A release text as a number: a text that is no number reads as 0.
double releaseValue(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? value : 0.0;
}

// "moto_files" for motorbikes, "truck_files" for the truck kinds, empty for
// cars and for every product with the USA suffix.
QString productSuffix(const QString& product)
{
    // The match is on the whole text, so "moto_usa" falls through to the empty suffix.
    if (product == QLatin1String("moto"))
        return QStringLiteral("moto_files");
    if (product == QLatin1String("camion") || product == QLatin1String("bus")
        || product == QLatin1String("trailer") || product == QLatin1String("comm"))
        return QStringLiteral("truck_files");
    return QString();
}

// Shows one of the two boxes of the compatibility check and waits for it.
void showNotice(QWidget* parent, const QString& text, int autoCloseMs)
{
    TTranslator* tr = TTranslator::getInstance();
    // The box could be destroyed with its parent while exec runs its own event loop; the QPointer
    // then turns null and the delete below does nothing.
    QPointer<TMessageBox> box =
        new TMessageBox(parent, strImagesPath, 750, 550, scalefactory, 0, autoCloseMs, true);
    box->setCaption(tr->getTranslation(QStringLiteral("Attenzione")));
    box->setText(text, false);
    box->init(true, false, true, true);
    box->exec();
    delete box.data();
}

} // namespace

QString languageSection(int number)
{
    return QStringLiteral("lingua") + QString::number(number);
}

bool readReserveLanguage(const TIniFiles& languageIni)
{
    // The loaded sections are kept in name order (lingua10 before lingua2).
    for (unsigned i = 0; i < languageIni.sections(); ++i) {
        const QString section = languageIni.sectionName(i);
        if (languageIni.GetIntegerValue(section, QStringLiteral("reserve"), 0, 0) != 1)
            continue;
        // Reached for the first marked section only; any later section with reserve=1 is ignored
        // because of the return below.
        strReserveLanguage = languageIni.GetStringValue(section, QStringLiteral("idlingua"), QString());
        strDateFormatReserve =
            languageIni.GetStringValue(section, QStringLiteral("date_format"), defaultDateFormat());
        strCodecNameReserve = languageIni.GetStringValue(section, QStringLiteral("unicodeCodecName"), QString());
        // The codec returned is not kept; the call leaves a warning in the log when the name is
        // unknown.
        codecForName(strCodecNameReserve);
        return true;
    }
    return false;
}

void applyLanguage(const TIniFiles& languageIni, int number)
{
    const QString section = languageSection(number);
    TTranslator::getInstance()->installTranslator(
        languageIni.GetStringValue(section, QStringLiteral("file"), QStringLiteral("italiano.qm")));
    // Set before the wrap rule and the font collector below, which both depend on it, and before
    // readReleases, which uses it as a key.
    subDirLanguage = languageIni.GetStringValue(section, QStringLiteral("idlingua"), QStringLiteral("ita"));
    readReserveLanguage(languageIni);
    strDateFormat = languageIni.GetStringValue(section, QStringLiteral("date_format"), defaultDateFormat());
    strCodecName = languageIni.GetStringValue(section, QStringLiteral("unicodeCodecName"), QString());
    codecForName(strCodecName);
    bUnconditionalWrapString =
        subDirLanguage == QLatin1String("jap") || subDirLanguage == QLatin1String("cin");
    // main sets fc back to null on its way out, hence the test.
    if (fc)
        fc->setLangId(subDirLanguage);
}

void readReleases(const TIniFiles& syslangIni)
{
    const QString zero = QStringLiteral("0");
    // A section of syslang.ini holds one release per language, with the language identifier as
    // key.
    const auto value = [&](const char* section, const QString& key) {
        return syslangIni.GetStringValue(QLatin1String(section), key, zero);
    };
    strReleaseDbAd = value("ad", subDirLanguage);
    strReleaseDbAdMoto = value("admoto_files", subDirLanguage);
    strReleaseDbAdTruck = value("adtruck_files", subDirLanguage);
    strReleaseDbAdReserve = value("ad", strReserveLanguage);
    strReleaseZorAd = value("zor", subDirLanguage);
    strReleaseTpmAd = value("zor", subDirLanguage);
    strReleaseZorAdReserve = value("zor", strReserveLanguage);
}

void loadLanguageAtStartup(int number)
{
    {
        // The inner scope destroys this reader before syslang.ini is opened.
        const TIniFiles languageIni(strSubDirFiles + QStringLiteral("language.ini"), false);
        applyLanguage(languageIni, number);
    }
    const TIniFiles syslangIni(strSubDirFiles + QStringLiteral("syslang.ini"), false);
    readReleases(syslangIni);
}

void changeSubDirectory(const QString& subDir, const QString& product, const QString& dbProduct,
                        const QString& configurationDirectory)
{
    // Must come first: both ini paths below are built from the new value.
    strSubDirFiles = subDir;
    strSubDirFilesProduct = product;
    // With a USA database "moto" becomes "moto_usa", and that longer name also goes into the
    // shared record as the vehicle kind.
    if (globalConfig.type_database == QLatin1String("USA"))
        strSubDirFilesProduct += QStringLiteral("_usa");
    strDirDbProduct = dbProduct;
    if (CommonArea)
        CommonArea->carDatabase.strCategoria = strSubDirFilesProduct;
    strConfigurationDirectory = configurationDirectory;

    {
        const TIniFiles languageIni(strSubDirFiles + QStringLiteral("language.ini"), false);
        // The current language stays as it is. If no section is marked, the former reserve
        // identifier remains the key for the reserve releases below.
        readReserveLanguage(languageIni);
    }

    const TIniFiles syslangIni(strSubDirFiles + QStringLiteral("syslang.ini"), false);
    const QString zero = QStringLiteral("0");
    const QString suffix = productSuffix(strSubDirFilesProduct);
    strReleaseDbAd = syslangIni.GetStringValue(QStringLiteral("ad"), subDirLanguage, zero);
    strReleaseDbAdMoto = syslangIni.GetStringValue(QStringLiteral("admoto_files"), subDirLanguage, zero);
    strReleaseDbAdTruck = syslangIni.GetStringValue(QStringLiteral("adtruck_files"), subDirLanguage, zero);
    // For "moto" this reads section "admoto_files" and the zor releases come from "zormoto_files";
    // for "moto_usa" the suffix is empty, so plain "ad" and "zor" are read.
    strReleaseDbAdReserve = syslangIni.GetStringValue(QStringLiteral("ad") + suffix, strReserveLanguage, zero);
    strReleaseZorAd = syslangIni.GetStringValue(QStringLiteral("zor") + suffix, subDirLanguage, zero);
    strReleaseZorAdReserve = syslangIni.GetStringValue(QStringLiteral("zor") + suffix, strReserveLanguage, zero);
}

QString currentReleaseForCategory(const QString& category)
{
    // A kind with the USA suffix is the same kind of vehicle: its data
    // release is that of its base kind.
    QString kind = category;
    if (kind.endsWith(QLatin1String("_usa")))
        kind.chop(4);
    if (kind == QLatin1String("auto"))
        return strReleaseDbAd;
    if (kind == QLatin1String("moto"))
        return strReleaseDbAdMoto;
    // An empty kind, as passed when there is no shared record, ends here too.
    return strReleaseDbAdTruck;
}

bool checkLanguageSysCompatibility(QWidget* parent, const TCarDatabase& car)
{
    // This return and the next one leave blUseReserveLanguage as it was.
    if (car.strNumeroSistema == QLatin1String("0"))
        return true;
    if (car.iSystemSelected == 0 && car.strNumeroSistema != QLatin1String("100"))
        return true;

    const QString category = CommonArea ? CommonArea->carDatabase.strCategoria : QString();
    const double needed = releaseValue(car.strDbRelease);
    // Equal releases are enough. With 12.5 needed, an installed 12.5 passes, whereas 12.0 goes on
    // to the reserve language; a needed text that is no number counts as 0, which a missing
    // release ("0") also meets.
    if (!(releaseValue(currentReleaseForCategory(category)) < needed)) {
        blUseReserveLanguage = false;
        return true;
    }

    TTranslator* tr = TTranslator::getInstance();
    // If 12.5 is needed and the reserve has 12.0, neither language will do and the system is
    // refused; a reserve at 13.0 leads to the notice below.
    if (releaseValue(strReleaseDbAdReserve) < needed) {
        blUseReserveLanguage = false;
        showNotice(parent,
                   tr->getTranslation(QStringLiteral("Il sistema selezionato non è\ndisponibile nella lingua selezionata")),
                   0);
        return false;
    }

    // The text shows whole seconds, 5000 / 1000 = 5, from the same constant that closes the box,
    // so the two agree. The call blocks, so the flag is set only once the box has gone.
    showNotice(parent,
               tr->getTranslation(QStringLiteral(
                                      "Il sistema selezionato sarà visualizzato nella lingua di default in quanto "
                                      "non è disponibile nella lingua selezionata. Premere Ok oppure attendere "
                                      "%1 secondi."))
                   .arg(reserveNoticeMs / 1000),
               reserveNoticeMs);
    blUseReserveLanguage = true;
    return true;
}

void mainFormLanguageChange(QWidget* mainForm)
{
    // frmMainForm::languageChange runs its base class first, so this null caption is applied last.
    if (mainForm)
        mainForm->setWindowTitle(QString());
}

QTextCodec* codecForName(const QString& name)
{
    if (name.isEmpty())
        return nullptr;
    // Qt owns the codec it returns, so callers must not delete it.
    QTextCodec* codec = QTextCodec::codecForName(name.toLatin1());
    if (!codec)
        qCWarning(lcShell, "language: no text codec named %s; its texts are read without conversion", qPrintable(name));
    return codec;
}

} // namespace TLanguageState
