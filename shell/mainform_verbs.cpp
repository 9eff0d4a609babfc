// The main window's own verbs: what the scripts of the main UI description
// (and the forms, through requestActionToMainForm) use to request, run, stop,
// hide and delete forms and to prepare the module thread. The generic verbs
// of every screen are tried first.

#include "shell/mainform.h"

#include "core/globals.h"
#include "core/tinifiles.h"
#include "core/ttranslator.h"
#include "core/util.h"
#include "shell/commonarea.h"
#include "shell/verbtable.h"
#include "widgets/tkeyrouter.h"
#include "widgets/tmessagebox.h"

#include <QFile>
#include <QMetaObject>
#include <QRegularExpression>
#include <QTimer>

using verbargs::field;
using verbargs::fieldsUpToEmpty;
using verbargs::number;

const TVerbTable<frmMainForm>& frmMainForm::shellVerbs()
{
    using M = frmMainForm;
    static const TVerbTable<frmMainForm> table = {
        {"changesoftwarelanguage", &M::verbChangeSoftwareLanguage},
        {"showabout", &M::verbShowAbout},
        {"checkforupdateerror", &M::verbCheckForUpdateError},
        {"checkforossystemupdate", &M::verbAcceptAndIgnore},
        {"checkforminstanced", &M::verbCheckFormInstanced},
        {"checkforformsinexecutionandcloseit", &M::verbCheckForFormsInExecutionAndCloseIt},
        {"hideforms", &M::verbHideForms},
        {"hideallbut", &M::verbHideAllBut},
        {"destroyallbut", &M::verbDestroyAllBut},
        {"destroyallbuttimed", &M::verbDestroyAllButTimed},
        {"showform", &M::verbShowForm},
        {"runform", &M::verbRunForm},
        {"runforms", &M::verbRunForms},
        {"stopforms", &M::verbStopForms},
        {"stopform", &M::verbStopForm},
        {"destroyforms", &M::verbDestroyForms},
        {"loadeobdconfig", &M::verbLoadEobdConfig},
        {"checklanguagesyscompatibility", &M::verbCheckLanguageSysCompatibility},
        {"instanceform", &M::verbInstanceForm},
        {"destroydiagnosisthread", &M::verbDestroyDiagnosisThread},
        {"destroygasthreads", &M::verbAcceptAndIgnore},
        {"resetplantselection", &M::verbResetPlantSelection},
        {"resetvehicleselection", &M::verbResetVehicleSelection},
        {"creatediagnosisthread", &M::verbCreateDiagnosisThread},
    };
    return table;
}

bool frmMainForm::executeAction(QString line)
{
    if (TBaseWidget::executeAction(line))
        return true;
    return executeShellVerb(line);
}

bool frmMainForm::executeShellVerb(const QString& line)
{
    // The verb runs up to the first "(", its argument up to the next "(" or
    // ")": a shell verb's argument holds no parentheses. A line without "("
    // is a verb of its whole text.
    QString verb;
    QString arguments;
    const int open = line.indexOf(QLatin1Char('('));
    if (open < 0) {
        verb = line.toLower();
    } else {
        verb = line.left(open).toLower();
        arguments = line.mid(open + 1);
        static const QRegularExpression parenthesis(QStringLiteral("[()]"));
        const int end = arguments.indexOf(parenthesis);
        if (end >= 0)
            arguments.truncate(end);
    }
    return shellVerbs().run(*this, verb, arguments).value_or(false);
}

// ---- Forms ---------------------------------------------------------------------

// The forms named in a list argument that exist.
TFormList frmMainForm::namedForms(const QString& arguments)
{
    TFormList forms;
    for (const QString& name : fieldsUpToEmpty(arguments)) {
        if (QGenericForm* form = getFormByName(name))
            forms.append(form);
    }
    return forms;
}

bool frmMainForm::verbCheckFormInstanced(const QString& arguments)
{
    return getFormByName(arguments) != nullptr;
}

bool frmMainForm::verbCheckForFormsInExecutionAndCloseIt(const QString& arguments)
{
    // Up to the first form that refuses to close.
    for (const QString& name : fieldsUpToEmpty(arguments)) {
        if (!checkFormInExecution(name))
            return false;
    }
    return true;
}

bool frmMainForm::verbHideForms(const QString& arguments)
{
    for (QGenericForm* form : namedForms(arguments))
        form->hide();
    returnKeypadToFront();
    return true;
}

bool frmMainForm::verbHideAllBut(const QString& arguments)
{
    hideAll(namedForms(arguments));
    returnKeypadToFront();
    return true;
}

bool frmMainForm::verbDestroyAllBut(const QString& arguments)
{
    destroyAll(namedForms(arguments));
    returnKeypadToFront();
    return true;
}

bool frmMainForm::verbDestroyAllButTimed(const QString& arguments)
{
    formList = namedForms(arguments);
    QTimer::singleShot(kDestroyFormsMs, this, &frmMainForm::destroyFormsTimed);
    return true;
}

bool frmMainForm::verbShowForm(const QString& arguments)
{
    QGenericForm* form = getFormByName(arguments);
    if (!form)
        return true;
    // Shown again, its screen is live again: a later way out ends it anew.
    m_formsEnded.removeAll(QPointer<QGenericForm>(form));
    if (m_frontKept && m_frontKept != form && m_frontKept->isVisible()) {
        // Shown by the close event of a form left behind the one in front:
        // under that one, next to have the keypad once it goes.
        form->show();
        form->stackUnder(m_frontKept);
        m_keyForms.removeAll(QPointer<QGenericForm>(form));
        m_keyForms.removeAll(QPointer<QGenericForm>());
        m_keyForms.insert(m_keyForms.indexOf(m_frontKept), form);
        return true;
    }
    form->show();
    // In front of the forms shown before it, as it has the keypad.
    form->raise();
    // The keypad goes back where the form left it (its list), else to the
    // form itself.
    QWidget* inner = form->focusWidget();
    if (inner && inner != form && form->isAncestorOf(inner))
        inner->setFocus();
    else
        form->setFocus();
    m_keyForms.removeAll(QPointer<QGenericForm>(form));
    m_keyForms.removeAll(QPointer<QGenericForm>());
    m_keyForms.append(form);
    // A key the window system queued before now was aimed at the screen
    // before this form (keyOfAnotherForm).
    if (TKeyRouter* router = TKeyRouter::instance())
        m_formShownAt.insert(form, router->now());
    m_formShownByKeyAt.insert(form, m_keyInHandAt);
    return true;
}

bool frmMainForm::verbRunForm(const QString& arguments)
{
    const QString name = field(arguments, 0).toLower();
    QGenericForm* form = getFormByName(name);
    if (!form)
        return true;
    iHelpIndex = getHelpIndexByFormName(name);
    const int mode = number(field(arguments, 1));
    if (name == QLatin1String("roadtestform") && mode == 1)
        QMetaObject::invokeMethod(form, "setNomeFile", Qt::DirectConnection, Q_ARG(QString, strRoadTestFile));
    form->runPlugin(mode);
    return true;
}

// runforms and stopforms: "name,mode,name,mode..." read one item at a time,
// so the modes are tried as names too.
void frmMainForm::forEachFormAndMode(const QString& arguments, void (QGenericForm::*call)(int))
{
    const QStringList items = fieldsUpToEmpty(arguments);
    for (int i = 0; i < items.size(); ++i) {
        if (QGenericForm* form = getFormByName(items.at(i)))
            (form->*call)(i + 1 < items.size() ? number(items.at(i + 1)) : 0);
    }
}

bool frmMainForm::verbRunForms(const QString& arguments)
{
    forEachFormAndMode(arguments, &QGenericForm::runPlugin);
    return true;
}

bool frmMainForm::verbStopForms(const QString& arguments)
{
    forEachFormAndMode(arguments, &QGenericForm::stopPlugin);
    return true;
}

bool frmMainForm::verbStopForm(const QString& arguments)
{
    if (QGenericForm* form = getFormByName(field(arguments, 0)))
        form->stopPlugin(number(field(arguments, 1)));
    return true;
}

bool frmMainForm::verbDestroyForms(const QString& arguments)
{
    // Each form ends its screen before it goes (what it holds not filed is
    // filed; one ended already asks nothing). One kept, or whose end is
    // under way, stays, and the rest of the script does not run: it would
    // take the module thread or the screen from under it.
    bool all = true;
    for (const QString& name : fieldsUpToEmpty(arguments)) {
        QGenericForm* form = getFormByName(name);
        if (!form)
            continue;
        if (!endFormScreen(form, TEndReason::Script)) {
            all = false;
            break;
        }
        // Its end may have closed it already (the editor's restart).
        if (getFormByName(name) != form)
            continue;
        setNullForm(name);
        disposeForm(form);
    }
    // The form that was covered has the keypad again, where it left it.
    returnKeypadToFront();
    return all;
}

bool frmMainForm::verbInstanceForm(const QString& arguments)
{
    return instanceFormByName(arguments) != nullptr;
}

// ---- Language, about box, update marker ----------------------------------------

bool frmMainForm::verbChangeSoftwareLanguage(const QString&)
{
    changeSoftwareLanguage();
    return true;
}

bool frmMainForm::verbShowAbout(const QString& arguments)
{
    displayAbout(arguments);
    return true;
}

bool frmMainForm::verbCheckForUpdateError(const QString&)
{
    const QString marker = QStringLiteral("../update_error");
    if (!QFile::exists(marker))
        return true;
    TTranslator* tr = TTranslator::getInstance();
    TMessageBox box(this, strImagesPath, 750, 550, scalefactory, 0, 0, true);
    box.moveCenterParentWidget(false);
    box.setCaption(tr->getTranslation(QStringLiteral("Attenzione")));
    box.setText(tr->getTranslation(QStringLiteral(
                    "ATTENZIONE : l'ultimo aggiornamento eseguito non è stato completato correttamente, "
                    "per cui potrebbero verificarsi dei malfunzionamenti. E' consigliato ripetere "
                    "l'ultimo aggiornamento. Premere OK per continuare.")),
                false);
    box.init();
    box.exec();
    QFile::remove(marker);
    addUpdateErrorToLog(QStringLiteral("./update_log"));
    return true;
}

// Verbs of the board's older systems that scripts still call.
bool frmMainForm::verbAcceptAndIgnore(const QString&)
{
    return true;
}

// ---- Vehicle record and module thread ------------------------------------------

bool frmMainForm::verbLoadEobdConfig(const QString& arguments)
{
    TCommonAreaA* area = CommonArea;
    if (!area)
        return false;
    TCarDatabase record = TCarDatabase::null;
    TIniFiles ini(arguments, false);
    const QString s = QStringLiteral("eobd");
    record.strNumeroSistema = ini.GetStringValue(s, QStringLiteral("numero_sistema"), QStringLiteral("100"));
    record.strVariante = ini.GetStringValue(s, QStringLiteral("variante"), QStringLiteral("-"));
    record.strSettaggioMultiplexer =
        ini.GetStringValue(s, QStringLiteral("settaggio_multiplexer"), QStringLiteral("000F00100000"));
    record.strErrlist = ini.GetStringValue(s, QStringLiteral("errlist"), QStringLiteral("0"));
    record.iPlantCode = ini.GetIntegerValue(s, QStringLiteral("plant_description"), 10, 0);
    if (!checkLanguageSysCompatibility(this, record))
        return false;
    // The EOBD record itself is what a scan must look for: the vehicle
    // selected before has nothing to do with it.
    area->scanCarDatabase = record.strVariante.startsWith(QLatin1Char('@')) ? record : TCarDatabase::null;
    area->carDatabase = record;
    return true;
}

bool frmMainForm::verbCheckLanguageSysCompatibility(const QString&)
{
    const TCarDatabase car = CommonArea ? CommonArea->carDatabase : TCarDatabase::null;
    return checkLanguageSysCompatibility(this, car);
}

bool frmMainForm::verbDestroyDiagnosisThread(const QString&)
{
    // The service-function thread works on the module thread.
    if (!CommonArea || !CommonArea->pFunctionThread)
        destroyDiagnosisThread();
    return true;
}

bool frmMainForm::verbResetPlantSelection(const QString&)
{
    if (CommonArea)
        CommonArea->carDatabase.iSystemSelected = 0;
    return true;
}

bool frmMainForm::verbResetVehicleSelection(const QString&)
{
    if (CommonArea) {
        CommonArea->carDatabase.iSystemSelected = 0;
        CommonArea->carDatabase.iCarSelected = 0;
    }
    return true;
}

bool frmMainForm::verbCreateDiagnosisThread(const QString& arguments)
{
    createDiagnosisThread(static_cast<unsigned char>(number(arguments) & 0xFF));
    return true;
}

bool frmMainForm::executeLocalControl(QString query)
{
    if (TBaseWidget::executeLocalControl(query))
        return true;
    if (query.toLower() == QLatin1String("firstlanguageselected"))
        return !blLanguageNotChosen;
    return false;
}
