// The main window's function menu (key F11) with its help, date, about and
// language entries, and the copy of reports to a USB key.

#include "shell/mainform.h"

#include "core/globals.h"
#include "core/tinifiles.h"
#include "core/ttranslator.h"
#include "link/leggikvom1.h"
#include "core/boardcommand.h"
#include "shell/commonarea.h"
#include "shell/shelllog.h"
#include "shell/usbcopy.h"
#include "widgets/messageboxes.h"
#include "widgets/tdatetimesetup.h"
#include "widgets/tfontcollector.h"
#include "widgets/thelpbox.h"
#include "widgets/tlinguabox.h"
#include "widgets/tmessagebox.h"
#include "widgets/tselectbox.h"

#include <QApplication>
#include <QDir>
#include <QPointer>

#include <memory>

namespace {

// The menu's entries, in the order shown.
enum MenuEntry {
    EntryHome,
    EntryUsbCopy,
    EntryHelp,
    EntryLanguage,
    EntryDate,
    EntryInfo,
    EntryDavade,
    EntrySettings,
    EntryPowerOff
};

const QString kMenuPublic = QStringLiteral("public");

} // namespace

// What is in front decides, not what exists: a page left by Escape, or a
// form left hidden behind another screen, is no page shown.
frmMainForm::FrontPage frmMainForm::pageInFront(QString* file) const
{
    QGenericForm* front = keyForm();
    FrontPage kind = FrontPage::None;
    if (front && front == infotecnForm)
        kind = FrontPage::TechnicalPage;
    else if (front && front == functionForm)
        kind = FrontPage::ManualProcedure;
    const QString page = kind == FrontPage::None ? QString() : front->pageOnScreen();
    if (page.isEmpty())
        return FrontPage::None;
    if (file) {
        // The copy names the page under the data folder.
        const QString data = QDir::current().absoluteFilePath(strSubDirFiles);
        const QString absolute = QDir::current().absoluteFilePath(page);
        *file = QDir(data).relativeFilePath(absolute);
    }
    return kind;
}

// ---------------------------------------------------------------------------
// Function menu

void frmMainForm::showFunctionMenu()
{
    const bool pageShown = pageInFront(nullptr) != FrontPage::None;

    QPointer<TSystemSelectBox> menu = new TSystemSelectBox(this, strImagesPath, scalefactory, translated("Funzionalità"));
    menu->resize(kFunctionMenuWidth, kFunctionMenuHeight);
    menu->setMinimumSize(kFunctionMenuWidth, kFunctionMenuHeight);
    menu->setMaximumSize(kFunctionMenuWidth, kFunctionMenuHeight);
    menu->move(x(), y() + kFunctionMenuTop);

    menu->InserItem(translated("Home"));
    menu->InserItem(pageShown ? translated("Copia su USB-KEY") : translated("Copia report su USB-KEY"));
    menu->InserItem(translated("Help on line"));
    menu->InserItem(translated("Selezione lingua"));
    menu->InserItem(translated("Data"));
    menu->InserItem(translated("Info"));
    menu->InserItem(QStringLiteral("Davade"));
    menu->InserItem(translated("Impostazioni"));
    menu->InserItem(translated("Spegnimento strumento"));
    menu->setSelected(0);

    const int choice = menu->exec();
    delete menu.data();

    switch (choice) {
    case EntryHome:
        // Every live screen ends as Inizio ends it, each asking once about
        // the work it has not filed; one the mechanic keeps keeps the
        // screens as they are.
        if (endLiveForms(TEndReason::Home)) {
            closeFunctionScreens();
            executeActionForEvent(QStringLiteral("onSelFendraForm_requestToClose"));
        }
        break;
    case EntryUsbCopy:
        saveToUsbKey(pageShown ? TUsbKeyCopy::ShownPage : TUsbKeyCopy::AllReports);
        break;
    case EntryHelp:
        showHelpPage();
        break;
    case EntryLanguage:
        executeAction(QStringLiteral("changeSoftwareLanguage()"));
        break;
    case EntryDate:
        setSystemDate();
        break;
    case EntryInfo:
        executeActionForEvent(QStringLiteral("onQueryShowAbout"));
        break;
    case EntryDavade: {
        QPointer<TMessageBox> wait = messagebox::showWait(this, 450, -1).release();
        // The wait box stands until the program ends; the screen is not held
        // meanwhile (a program that never ends leaves the box up, as before).
        TBoardCommand::start(QStringLiteral("./launch_davade"), QStringList(), QString(), wait,
                             [wait](int status) {
                                 if (status != 0)
                                     qCWarning(lcShell, "./launch_davade answered %d", status);
                                 if (wait)
                                     wait->deleteLater();
                             });
        break;
    }
    case EntrySettings:
        executeActionForEvent(QStringLiteral("onLaunchConfig"));
        break;
    case EntryPowerOff:
        executeAction(QStringLiteral("closeApplication()"));
        break;
    default:
        break;   // left without a choice
    }
}

const QList<QGenericForm* frmMainForm::*>& frmMainForm::functionFormSlots()
{
    static const QList<QGenericForm* frmMainForm::*> functionSlots = {
        &frmMainForm::diagnosiForm, &frmMainForm::eobdForm,     &frmMainForm::roadTestForm,
        &frmMainForm::functionForm, &frmMainForm::infotecnForm, &frmMainForm::configForm,
        &frmMainForm::reportViewForm,
    };
    return functionSlots;
}

// The start form's event knows the selection's screens only, and the end
// of the day none. The function screens, in front or left behind, have
// ended their screens already (their work filed while the mechanic was
// there to answer); here they go, with
// their module thread, so that nothing of them stays alive behind the start
// form to take a key or open a box later (a procedure of one system shown
// for the next diagnosis, a page copied as the page shown). The report
// history goes too, shown or under a replay opened from it.
void frmMainForm::closeFunctionScreens(bool later)
{
    bool linked = false;   // a screen that worked on the module went
    bool manual = false;   // a manual procedure went
    bool closed = false;
    for (QGenericForm* frmMainForm::*slot : functionFormSlots()) {
        QGenericForm* form = this->*slot;
        // One whose end is still under way (the program's end asked from
        // inside it) goes with the way out that is ending it.
        if (!form || formEnding(form))
            continue;
        closed = true;
        if (slot == &frmMainForm::functionForm)
            manual = true;
        else if (slot != &frmMainForm::infotecnForm && slot != &frmMainForm::configForm
                 && slot != &frmMainForm::reportViewForm)
            linked = true;
        // A form already on its way out (a diagnosis left by Escape hides
        // and asks for its close a moment later) goes now: its own request,
        // raised later, would show the selection over the start form.
        dropTimedRequestsOf(form);
        this->*slot = nullptr;
        if (later)
            retireLater(form);
        else
            disposeForm(form);
    }
    // A TPMS import's vehicle and codes end with the function they were
    // for: the next diagnosis is an ordinary one.
    if ((linked || manual) && CommonArea)
        CommonArea->clearTpmsImport();
    // A service run waiting on the procedure has been told; its module
    // thread stays with the run.
    if (linked || (manual && !(CommonArea && CommonArea->pFunctionThread)))
        destroyDiagnosisThread();
    if (closed)
        returnKeypadToFront();
}

QString frmMainForm::helpPageForIndex(int index)
{
    switch (index) {
    case 1:
    case 2:
        return QStringLiteral("/diagn.htm");
    case 3:
    case 4:
        return QStringLiteral("/veicoli.htm");
    case 5:
        return QStringLiteral("/man_proc.htm");
    case 6:
        return QStringLiteral("/initfendra.htm");
    case 7:
        return QStringLiteral("/selprod.htm");
    default:
        return QStringLiteral("/index.htm");
    }
}

void frmMainForm::showHelpPage()
{
    QPointer<THelpBox> help = new THelpBox(this, strImagesPath, scalefactory, QString());
    const QString folder = strSubDirFiles + QStringLiteral("plugins/help/") + subDirLanguage;
    // A missing page leaves the viewer empty.
    help->setHelpFile(folder + helpPageForIndex(iHelpIndex), folder);
    help->moveCenterParentWidget(false);
    help->exec();
    delete help.data();
}

void frmMainForm::setSystemDate()
{
    QPointer<TSystemSettingsSetup> dialog = new TSystemSettingsSetup(this, strImagesPath, scalefactory);
    dialog->moveCenterParentWidget(false);
    const int result = dialog->exec();
    const QString dateTime = dialog ? dialog->getDateTime() : QString();
    delete dialog.data();
    if (result != 1 || dateTime.isEmpty())
        return;
    // Three arguments: the text never meets a shell. Nothing waits for the
    // answer, which is only logged.
    commandStarter(QStringLiteral("date"), {QStringLiteral("-s"), dateTime, QStringLiteral("+%Y%m%d%H%M")}, this,
                   [dateTime](int status, const QByteArray&) {
                       if (status != 0)
                           qCWarning(lcShell, "date -s %s answered %d", qPrintable(dateTime), status);
                   });
}

// ---------------------------------------------------------------------------
// About box

QString frmMainForm::moduleAboutLines(bool infoRead, float release, const QByteArray& serialText,
                                      const QString& hardwareName)
{
    // A serial number whose first character is zero was never received.
    const QString serial = serialText.isEmpty() || serialText.at(0) == '\0'
        ? QString()
        : kvomThread::serialNumberForDisplay(serialText);
    if (infoRead && release != 0.0f) {
        return QStringLiteral("\nHW: ") + QStringLiteral("1.00") + QStringLiteral(" - FW: ") + QStringLiteral("7.00")
            + QStringLiteral("\nS/N ") + serial + QLatin1Char('\n') + translated("Versione") + QLatin1Char(' ')
            + QString::number(double(release), 'f', 2);
    }
    if (!serial.isEmpty())
        return QLatin1Char('\n') + hardwareName + QStringLiteral("\nS/N ") + serial;
    return QString();
}

QString frmMainForm::memoryText(const QByteArray& freeOutput)
{
    QString text;
    const QStringList lines = QString::fromLocal8Bit(freeOutput).split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const QString line = raw.simplified();
        const QStringList fields = line.split(QLatin1Char(' '));
        if (line.contains(QLatin1String("Mem:")))
            text = QStringLiteral("Mem Free: ") + fields.value(3) + QStringLiteral(" B");
        else if (line.contains(QLatin1String("Swap:")))
            text += QStringLiteral(" Swap: ") + fields.value(2) + QStringLiteral(" B");
    }
    return text;
}

bool frmMainForm::aboutShowsMemory()
{
    const TIniFiles mainIni(QStringLiteral("main.ini"), false);
    return mainIni.GetBooleanValue(kMenuPublic, QStringLiteral("on_memfree"), false);
}

QString frmMainForm::aboutText(const QString& sections)
{
    const TIniFiles mainIni(QStringLiteral("main.ini"), false);
    const bool memFree = aboutShowsMemory();
    kvomThread* module = CommonArea ? CommonArea->pKvomThread : nullptr;

    QString text = strApplicationTitle + getApplicationVersion();
    for (const QString& part : sections.split(QLatin1Char(','))) {
        const QString section = part.toLower();
        if (section.isEmpty())
            break;
        if (section == QLatin1String("kvom_version_infos")) {
            if (!module)
                continue;
            unsigned int identity[3] = {0, 0, 0};
            module->getModuleIdentity(identity);
            const bool infoRead = identity[0] || identity[1] || identity[2];
            text += moduleAboutLines(infoRead, module->fRelease.load(), module->getSerialText(),
                                     mainIni.GetStringValue(QStringLiteral("Personalizzazione"),
                                                            QStringLiteral("HardwareName"), QString()));
        } else if (section == QLatin1String("ad_version_info")) {
            if (!memFree || !module)
                text += QLatin1Char('\n') + translated("Versione Autodiagnosi:");
            const struct {
                const char* label;
                const QString& release;
            } releases[] = {{"Auto", strReleaseDbAd}, {"Moto", strReleaseDbAdMoto}, {"Camion", strReleaseDbAdTruck}};
            for (const auto& r : releases) {
                if (r.release != QLatin1String("0"))
                    text += QLatin1Char('\n') + translated(r.label) + QStringLiteral(": ") + r.release;
            }
        } else if (section == QLatin1String("zor_version_info")) {
            text += QLatin1Char('\n') + translated("Versione Zor:") + QLatin1Char(' ') + strReleaseZorAd;
        } else if (section == QLatin1String("tpm_version_info")) {
            text += QLatin1Char('\n') + translated("Versione Tpm:") + QLatin1Char(' ') + strReleaseTpmAd;
        }
    }

    return text;
}

void frmMainForm::displayAbout(QString sections)
{
    const QString text = aboutText(sections);
    QPointer<TMessageBox> box = new TMessageBox(this, strImagesPath, 770, 600, scalefactory, 0, 0, true);
    box->setCaption(translated("Versione software"));
    box->setText(text, true);
    if (aboutShowsMemory()) {
        // The box is up at once; the memory line is added when `free`
        // answers (its output is read directly: no file is left behind).
        commandStarter(QStringLiteral("free"), {}, box, [box, text](int status, const QByteArray& output) {
            if (box)
                box->setText(text + QLatin1Char('\n') + (status == 0 ? memoryText(output) : QString()), true);
        });
    }
    box->init(true, false, true, true);
    box->moveCenterParentWidget(false);
    box->exec();
    delete box.data();
}

// ---------------------------------------------------------------------------
// Language switch

void frmMainForm::changeSoftwareLanguage()
{
    auto mainIni = std::make_unique<TIniFiles>(QStringLiteral("main.ini"), false);
    auto languageIni = std::make_unique<TIniFiles>(strSubDirFiles + QStringLiteral("language.ini"), false);

    QPointer<TLinguaBox> box =
        new TLinguaBox(this, a, QDir::currentPath() + QLatin1Char('/') + strImagesPath, scalefactory,
                       TTranslator::getInstance()->getTranslation(QStringLiteral("Selezione lingua")), 1);
    box->languageIni = languageIni.get();
    box->languageInForce = iLanguageIndex;
    box->moveCenterParentWidget(false);
    const int answer = box->exec();
    std::unique_ptr<TIniFiles> syslangIni;

    // Esc answers -1; a box closed without a row chosen answers 0, which
    // names no language either.
    if (answer >= 1) {
        const int savedIndex = iLanguageIndex;
        const QString savedAd = strReleaseDbAd;
        const QString savedMoto = strReleaseDbAdMoto;
        const QString savedTruck = strReleaseDbAdTruck;
        const QString savedZor = strReleaseZorAd;
        const QString savedTpm = strReleaseTpmAd;
        const QString savedLanguage = subDirLanguage;

        const QString lingua = QStringLiteral("lingua") + QString::number(answer);
        iLanguageIndex = answer;
        subDirLanguage = languageIni->GetStringValue(lingua, QStringLiteral("idlingua"), QStringLiteral("ita"));

        syslangIni = std::make_unique<TIniFiles>(strSubDirFiles + QStringLiteral("syslang.ini"), false);
        const QString zero = QStringLiteral("0");
        strReleaseDbAd = syslangIni->GetStringValue(QStringLiteral("ad"), subDirLanguage, zero);
        strReleaseDbAdMoto = syslangIni->GetStringValue(QStringLiteral("admoto_files"), subDirLanguage, zero);
        strReleaseDbAdTruck = syslangIni->GetStringValue(QStringLiteral("adtruck_files"), subDirLanguage, zero);
        strReleaseZorAd = syslangIni->GetStringValue(QStringLiteral("zor"), subDirLanguage, zero);
        strReleaseTpmAd = syslangIni->GetStringValue(QStringLiteral("zor"), subDirLanguage, zero);

        const TCarDatabase car = CommonArea ? CommonArea->carDatabase : TCarDatabase();
        if (!checkLanguageSysCompatibility(this, car)) {
            iLanguageIndex = savedIndex;
            strReleaseDbAd = savedAd;
            strReleaseDbAdMoto = savedMoto;
            strReleaseDbAdTruck = savedTruck;
            strReleaseZorAd = savedZor;
            strReleaseTpmAd = savedTpm;
            subDirLanguage = savedLanguage;
        } else {
            bUnconditionalWrapString =
                subDirLanguage == QLatin1String("jap") || subDirLanguage == QLatin1String("cin");
            if (fc)
                fc->setLangId(subDirLanguage);
            strDateFormat = languageIni->GetStringValue(lingua, QStringLiteral("date_format"),
                                                        QStringLiteral("gg/MM/yyyy"));
            strCodecName = languageIni->GetStringValue(lingua, QStringLiteral("unicodeCodecName"), QString());
            mainIni->WriteIntegerValue(QStringLiteral("Public"), QStringLiteral("language"), answer);
            languageIni->WriteIntegerValue(QStringLiteral("selected"), QStringLiteral("currentLanguage"), answer);
            // The library tells every window of the change; the screens
            // translate their texts again when the event loop next runs.
            TTranslator::getInstance()->installTranslator(
                languageIni->GetStringValue(lingua, QStringLiteral("file"), QStringLiteral("italiano.qm")));
        }
    }

    // Released in this order; the two ini files that were written are
    // saved as their objects go.
    syslangIni.reset();
    delete box.data();
    languageIni.reset();
    mainIni.reset();
}

// ---------------------------------------------------------------------------
// USB-key copy

void frmMainForm::saveToUsbKey(int kind, std::function<void(bool)> done)
{
    const auto answer = [done](bool ok) {
        if (done)
            done(ok);
    };
    // The page shown is the one in front now, before the prompt.
    QString page;
    const FrontPage front = kind == TUsbKeyCopy::ShownPage ? pageInFront(&page) : FrontPage::None;
    {
        const std::optional<int> result =
            messagebox::warn(this, 550, translated("Inserire l'USB-KEY nel connettore USB poi confermare"), 1);
        if (result != 1) {
            answer(false);
            return;
        }
    }

    TUsbKeyCopy usb;
    usb.starter = commandStarter;
    usb.loadSettings();
    if (!usbDiskDevice.isEmpty())
        usb.diskDevice = usbDiskDevice;
    usb.clock = clock;
    if (!usb.keyPresent()) {
        executeAction(QStringLiteral("displayMessage(Attenzione,USB-KEY non trovato. Verificare che sia "
                                     "correttamente inserito e ritentare l'operazione,0);"));
        answer(false);
        return;
    }

    executeAction(QStringLiteral("displayNonBlockingMessage(MSG1,Attenzione,Attendere prego...,-1);"));
    // The window and its wait box painted before the key is mounted and copied.
    repaint();

    TUsbCopyJob::Request request;
    request.kind = kind;
    request.infotecnForm = front == FrontPage::TechnicalPage;
    request.manualProcForm = front == FrontPage::ManualProcedure;
    request.subDir = strSubDirFiles;
    request.fileActive = page;
    // The wait box stays up and the screen live while the key is copied;
    // Escape breaks the copy off.
    auto* job = new TUsbCopyJob(usb, request, this);
    job->start([this, answer](TUsbCopyJob::Outcome outcome) {
        const bool ok = outcome == TUsbCopyJob::Copied;
        if (ok)
            executeAction(QStringLiteral("displayMessage(Attenzione,Copia dei file completata con successo\\C è ora "
                                         "possibile visualizzare e stampare i report su PC,0);"));
        else
            executeAction(QStringLiteral("displayMessage(Attenzione,Copia non avvenuta\\C verificare che USB-KEY sia "
                                         "correttamente inserito.,0);"));
        executeAction(QStringLiteral("hideNonBlockingMessage(MSG1);"));
        answer(ok);
    });
}
