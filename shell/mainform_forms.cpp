// The main window keeps at most one form of each kind, builds a form when a
// script asks for it by name, places it, connects it once, and finds, hides
// and deletes forms by name. A diagnosis, EOBD, function or road-test
// request first replaces the module thread and runs the pre-diagnosis check.
// It also answers the requests the forms send.

#include "shell/mainform.h"

#include "core/globals.h"
#include "core/tclock.h"
#include "core/tinifiles.h"
#include "core/ttranslator.h"
#include "core/util.h"
#include "link/leggikvom1.h"
#include "shell/commonarea.h"
#include "shell/genericpluginform.h"
#include "shell/startup.h"
#include "shell/verbtable.h"
#include "widgets/appmainwidget.h"
#include "widgets/messageboxes.h"
#include "widgets/sharedpixmap.h"
#include "widgets/tkeyrouter.h"
#include "widgets/tmessagebox.h"

#include <QApplication>
#include <QChildEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

using verbargs::number;

namespace {

// The wait box of a form being built; it stays up until the form exists.
std::unique_ptr<TMessageBox> showWaitBox(QWidget* parent, int height)
{
    return messagebox::showWait(parent, height);
}

} // namespace

bool frmMainForm::isManualProcedureSystem(const QString& systemNumber)
{
    if (systemNumber == QLatin1String("27"))
        return true;
    const int n = number(systemNumber);
    return n == 1 || n == 3 || n == 9 || n == 10 || n == 26 || (n >= 501 && n <= 550) || (n >= 900 && n <= 1200)
        || (n >= 6500 && n <= 9000);
}

bool frmMainForm::hasNoRoadTest(const QString& systemNumber)
{
    return systemNumber == QLatin1String("1") || systemNumber == QLatin1String("3")
        || systemNumber == QLatin1String("9") || systemNumber == QLatin1String("10");
}

namespace {

// The window's background without the main screen's bars and buttons.
class TFormBackdrop : public QWidget
{
public:
    explicit TFormBackdrop(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("formBackdrop"));
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().window());
        const QPixmap picture = sharedPixmap(strImagesPath + QStringLiteral("/sfondo_finestre.png"));
        if (!picture.isNull())
            painter.drawPixmap(0, 0, picture);
    }
};

// A box of the window: a window of its own (not a menu or a tip) opened
// over it by the window or one of its forms; one opened without a parent
// stands over the application's main window, the one on the screen.
bool formsIsBoxOf(const QWidget* w, const QWidget* window)
{
    if (w == window || !w->isWindow() || w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip)
        return false;
    // The cover of the dark screen is no box: the forms stay as they are
    // under it, and the screen wakes as it went dark.
    if (w->objectName() == QLatin1String(startup::kScreenSaverCoverName))
        return false;
    if (!w->parentWidget())
        return window == appMainWidget();
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        if (p == window)
            return true;
    }
    return false;
}

// Tells the window when a box of it comes on screen or goes; a watcher of
// the key router, which sees every window shown or hidden.
class TFormsBoxWatcher : public QObject
{
public:
    TFormsBoxWatcher(QWidget* window, std::function<void()> changed)
        : QObject(window)
        , m_window(window)
        , m_changed(std::move(changed))
    {
        if (TKeyRouter* router = TKeyRouter::instance())
            router->watch(this, [this](QObject* watched, QEvent* event) { seen(watched, event); });
    }
    ~TFormsBoxWatcher() override
    {
        if (TKeyRouter* router = TKeyRouter::instance())
            router->remove(this);
    }

private:
    void seen(QObject* watched, QEvent* event)
    {
        const QEvent::Type type = event->type();
        if ((type == QEvent::Show || type == QEvent::Hide) && watched->isWidgetType()
            && formsIsBoxOf(static_cast<QWidget*>(watched), m_window)) {
            // A box deleted while on screen sends no hide.
            if (type == QEvent::Show)
                connect(watched, &QObject::destroyed, this, &TFormsBoxWatcher::boxGone, Qt::UniqueConnection);
            m_changed();
        }
    }

    void boxGone() { QTimer::singleShot(0, this, m_changed); }

    QWidget* m_window;
    std::function<void()> m_changed;
};

} // namespace

void frmMainForm::watchBoxes()
{
    if (!m_boxWatcher)
        m_boxWatcher = new TFormsBoxWatcher(this, [this] { coverScreenBehindForms(); });
}

bool frmMainForm::boxOnScreen() const
{
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(),
                       [this](const QWidget* w) { return w->isVisible() && formsIsBoxOf(w, this); });
}

void frmMainForm::coverScreenBehindForms()
{
    if (boxOnScreen()) {
        if (!m_formBackdrop)
            m_formBackdrop = new TFormBackdrop(this);
        m_formBackdrop->setGeometry(rect());
        m_formBackdrop->raise();
        m_formBackdrop->show();
        return;
    }
    // Children are stacked in their order: the first form shown is the
    // lowest, and the backdrop goes just under it.
    QWidget* lowest = nullptr;
    for (QObject* child : children()) {
        auto* form = qobject_cast<QGenericForm*>(child);
        if (form && !form->isWindow() && !form->isHidden()) {
            lowest = form;
            break;
        }
    }
    if (!lowest) {
        if (m_formBackdrop)
            m_formBackdrop->hide();
        return;
    }
    if (!m_formBackdrop)
        m_formBackdrop = new TFormBackdrop(this);
    m_formBackdrop->setGeometry(rect());
    m_formBackdrop->stackUnder(lowest);
    m_formBackdrop->show();
}

void frmMainForm::childEvent(QChildEvent* event)
{
    TBaseWidget::childEvent(event);
    // A form that goes while on screen sends no hide.
    if (event->removed() && event->child() != m_formBackdrop.data())
        coverScreenBehindForms();
}

void frmMainForm::connectForm(QGenericForm* form)
{
    // Made once, when the form is built: a form asked for again keeps them,
    // so each of its requests reaches the main window once.
    connect(form, &TBaseWidget::requestActionToMainForm, this, &frmMainForm::form_requestActionToMainForm,
            Qt::UniqueConnection);
    connect(form, &TBaseWidget::requestActionEventToMainForm, this, &frmMainForm::form_requestActionEventToMainForm,
            Qt::UniqueConnection);
    connect(form, &TBaseWidget::requestActionEventToMainFormTimed, this,
            &frmMainForm::form_requestActionEventToMainFormTimed, Qt::UniqueConnection);
    // The keys that reach the form end with it (eventFilter).
    form->removeEventFilter(this);
    form->installEventFilter(this);
}

QGenericForm* frmMainForm::buildForm(TFormRegistry::Kind kind, const char* directory, bool waitBox, bool roadTestBox)
{
    std::unique_ptr<TMessageBox> box;
    // A form asked for while the main screen itself is being built comes up
    // with it: the box would be gone again before the window ever painted
    // it, and its text alone would load the font database first.
    if (waitBox && isMainScreenBuilt())
        box = showWaitBox(this, roadTestBox ? 550 : 450);
    // Painted once before the form's long construction.
    if (box)
        box->repaint();
    QGenericForm* form = TFormRegistry::build(kind, this, QByteArray(directory));
    if (form)
        connectForm(form);
    return form;
}

// A module thread for a form that talks to the vehicle, and the
// pre-diagnosis check on it; a failed check takes the thread away again.
// `resetModule` has the module reset before its first connection.
bool frmMainForm::startCheckedDiagnosisThread(TCommonAreaA* area, bool resetModule)
{
    createDiagnosisThread(0);
    if (resetModule && area->pKvomThread)
        area->pKvomThread->setResetSystemStatus(true);
    if (checkForScanEcu(this, area, true))
        return true;
    destroyDiagnosisThread();
    return false;
}

const TNameTable<frmMainForm::FormBuilder>& frmMainForm::formBuilders()
{
    using M = frmMainForm;
    static const TNameTable<FormBuilder> table = {
        {"eobdform", &M::formEobd},
        {"diagnosiform", &M::formDiagnosis},
        {"manualprocform", &M::formDiagnosis},
        {"functionform", &M::formFunction},
        {"roadtestform", &M::formRoadTest},
        {"infotecnform", &M::formInfotecn},
        {"configform", &M::formConfig},
        {"selfendraform", &M::formSelFendra},
        {"initfendraform", &M::formInitFendra},
        {"initstartform", &M::formInitStart},
        {"selprodform", &M::formSelProd},
        {"reportviewform", &M::formReportView},
    };
    return table;
}

QGenericForm* frmMainForm::instanceFormByName(QString request)
{
    const QString name = request.section(QLatin1Char(','), 0, 0).toLower();
    const QString rect = request.section(QLatin1Char(','), 1, 1);
    const bool waitBox = stringToBool(request.section(QLatin1Char(','), 2, 2), true);
    if (!CommonArea)
        return nullptr;
    const auto* row = formBuilders().find(name);
    QGenericForm* form = row ? (this->*(row->handler))(waitBox) : nullptr;
    if (!form)
        return nullptr;

    QRect r = defaultFormGeometry;
    if (!rect.isEmpty())
        r = QRect(number(rect.section(QLatin1Char(':'), 0, 0)), number(rect.section(QLatin1Char(':'), 1, 1)),
                  number(rect.section(QLatin1Char(':'), 2, 2)), number(rect.section(QLatin1Char(':'), 3, 3)));
    form->setGeometry(CalculateScale(r.x(), scalefactory), CalculateScale(r.y(), scalefactory),
                      CalculateScale(r.width(), scalefactory), CalculateScale(r.height(), scalefactory));
    return form;
}

// ---- One builder per form name: the form that exists or a new one ----------

QGenericForm* frmMainForm::formEobd(bool waitBox)
{
    if (eobdForm) {
        iHelpIndex = 2;
        return eobdForm;
    }
    TCommonAreaA* area = CommonArea;
    TCarDatabase& car = area->carDatabase;
    area->carDatabase = TCarDatabase::null;
    TIniFiles ini(strSubDirFiles + QStringLiteral("eobdconfig.ini"), false);
    const QString s = QStringLiteral("eobd");
    car.strNumeroSistema = ini.GetStringValue(s, QStringLiteral("numero_sistema"), QStringLiteral("100"));
    car.strVariante = ini.GetStringValue(s, QStringLiteral("variante"), QStringLiteral("-"));
    car.strSettaggioMultiplexer =
        ini.GetStringValue(s, QStringLiteral("settaggio_multiplexer"), QStringLiteral("000F00100000"));
    car.strErrlist = ini.GetStringValue(s, QStringLiteral("errlist"), QStringLiteral("0"));
    car.iPlantCode = ini.GetIntegerValue(s, QStringLiteral("plant_description"), 10, 0);
    area->scanCarDatabase = car.strVariante.startsWith(QLatin1Char('@')) ? car : TCarDatabase::null;
    area->iEcuScanIndex = -1;
    area->ecuScanList.clear();
    car.iCarSelected = 0;
    destroyDiagnosisThread();
    if (!startCheckedDiagnosisThread(area, false))
        return nullptr;
    eobdForm = buildForm(TFormRegistry::DiagnosiForm, "plugins/diagnosi", waitBox, false);
    iHelpIndex = 2;
    return eobdForm;
}

// "diagnosiform" and "manualprocform": the manual procedures of their
// systems, or the diagnosis.
QGenericForm* frmMainForm::formDiagnosis(bool waitBox)
{
    TCommonAreaA* area = CommonArea;
    const bool manual = isManualProcedureSystem(area->carDatabase.strNumeroSistema);
    iHelpIndex = manual ? 5 : 1;
    if (QGenericForm* existing = getFormByName(QStringLiteral("diagnosiForm")))
        return existing;
    if (manual) {
        // The window (and a wait box over it) painted before the module thread starts.
        repaint();
        // A service run's manual step works on the run's own module thread:
        // replaced, it would leave the run on a thread on its way out and
        // the procedure on a port that thread still holds.
        if (!(area->pFunctionThread && area->pKvomThread))
            createDiagnosisThread(2);
        functionForm = buildForm(TFormRegistry::ManualProcForm, "plugins/man_proc", waitBox, false);
        return functionForm;
    }
    destroyDiagnosisThread();
    // The window painted before the pre-diagnosis check's long step.
    repaint();
    if (!startCheckedDiagnosisThread(area, true)) {
        executeActionForEvent(QStringLiteral("onDiagnosiForm_requestToClose"), false);
        return nullptr;
    }
    diagnosiForm = buildForm(TFormRegistry::DiagnosiForm, "plugins/diagnosi", waitBox, false);
    // By name: the diagnosis form's class lives above the shell. Queued: the
    // form is still inside its leaving when it signals.
    if (diagnosiForm && diagnosiForm->metaObject()->indexOfSignal("tpmsDiagnosisLeft()") >= 0)
        connect(diagnosiForm, SIGNAL(tpmsDiagnosisLeft()), this, SLOT(DiagnosiForm_tpmsLeft()),
                Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    return diagnosiForm;
}

QGenericForm* frmMainForm::formFunction(bool waitBox)
{
    // Without a chosen function there is no such form.
    if (iFunctionSel == 0)
        return nullptr;
    TCommonAreaA* area = CommonArea;
    const bool manual = isManualProcedureSystem(area->carDatabase.strNumeroSistema);
    iHelpIndex = manual ? 5 : 1;
    if (functionForm)
        return functionForm;
    destroyDiagnosisThread();
    // The window painted before the module thread's long start.
    repaint();
    if (manual) {
        createDiagnosisThread(2);
        functionForm = buildForm(TFormRegistry::ManualProcForm, "plugins/man_proc", waitBox, false);
        return functionForm;
    }
    if (!startCheckedDiagnosisThread(area, iStepFunction == 1)) {
        executeActionForEvent(QStringLiteral("onDiagnosiForm_requestToClose"), false);
        return nullptr;
    }
    // The service function runs on the new module thread; no form is built
    // for it.
    std::unique_ptr<TMessageBox> box;
    if (waitBox)
        box = showWaitBox(this, 450);
    // Painted once; it goes with this function.
    if (box)
        box->repaint();
    return nullptr;
}

QGenericForm* frmMainForm::formRoadTest(bool waitBox)
{
    TCommonAreaA* area = CommonArea;
    if (hasNoRoadTest(area->carDatabase.strNumeroSistema))
        return nullptr;
    if (roadTestForm) {
        iHelpIndex = 1;
        return roadTestForm;
    }
    destroyDiagnosisThread();
    if (!startCheckedDiagnosisThread(area, false))
        return nullptr;
    roadTestForm = buildForm(TFormRegistry::RoadTestForm, "plugins/roadtest", waitBox, true);
    iHelpIndex = 1;
    return roadTestForm;
}

QGenericForm* frmMainForm::formInfotecn(bool)
{
    if (!infotecnForm)
        infotecnForm = buildForm(TFormRegistry::InfotecnForm, "plugins/infotecn", false, false);
    iHelpIndex = 0;
    return infotecnForm;
}

QGenericForm* frmMainForm::formConfig(bool waitBox)
{
    if (!configForm) {
        TCarDatabase& car = CommonArea->carDatabase;
        car.iSystemSelected = 0;
        car.iCarSelected = 0;
        // The settings of config.ini reach the form through its constructor
        // (installScreens), which reads them first.
        configForm = buildForm(TFormRegistry::ConfigForm, "plugins/config", waitBox, false);
    }
    iHelpIndex = 0;
    return configForm;
}

QGenericForm* frmMainForm::formSelFendra(bool waitBox)
{
    if (selFendraForm)
        return selFendraForm;
    selFendraForm = buildForm(TFormRegistry::SelFendraForm, "plugins/selplant", waitBox, false);
    if (selFendraForm) {
        // By name: the selection form's class lives above the shell.
        connect(selFendraForm, SIGNAL(launchRoadTest()), this, SLOT(SelfendraForm_launchRoadTest()),
                Qt::UniqueConnection);
        connect(selFendraForm, SIGNAL(launchDiagnosis()), this, SLOT(SelfendraForm_launchDiagnosis()),
                Qt::UniqueConnection);
        connect(selFendraForm, SIGNAL(LaunchPrintReport(int)), this, SLOT(SelfendraForm_LaunchPrintReport(int)),
                Qt::UniqueConnection);
    }
    return selFendraForm;
}

QGenericForm* frmMainForm::formInitFendra(bool waitBox)
{
    if (!initFendraForm)
        initFendraForm = buildForm(TFormRegistry::InitFendraForm, "plugins/initfendra", waitBox, false);
    return initFendraForm;
}

QGenericForm* frmMainForm::formInitStart(bool waitBox)
{
    if (!initStartForm)
        initStartForm = buildForm(TFormRegistry::InitStartForm, "plugins/initfendra", waitBox, false);
    return initStartForm;
}

QGenericForm* frmMainForm::formSelProd(bool waitBox)
{
    if (!selProdForm)
        selProdForm = buildForm(TFormRegistry::SelProdForm, "plugins/selprod", waitBox, false);
    return selProdForm;
}

QGenericForm* frmMainForm::formReportView(bool waitBox)
{
    if (reportViewForm)
        return reportViewForm;
    reportViewForm = buildForm(TFormRegistry::ReportViewForm, "plugins/reportview", waitBox, false);
    if (reportViewForm)
        connect(reportViewForm, SIGNAL(launchRoadTest(QString)), this, SLOT(ClientiForm_launchRoadTest(QString)),
                Qt::UniqueConnection);
    return reportViewForm;
}

// The member that holds the form of a name (lower case); null for no such
// form. "diagnosiform" is the diagnosis form while there is one, else, for a
// manual-procedure system, the function form that stands in for it (the one
// formDiagnosis builds for such a system). A manual procedure of another
// system is never taken for the diagnosis of a system asked for now.
QGenericForm** frmMainForm::formSlot(const QString& name)
{
    using Slot = QGenericForm* frmMainForm::*;
    static const TNameTable<Slot> formSlots = {
        {"configform", &frmMainForm::configForm},
        {"diagnosiform", &frmMainForm::diagnosiForm},
        {"functionform", &frmMainForm::functionForm},
        {"manualprocform", &frmMainForm::functionForm},
        {"eobdform", &frmMainForm::eobdForm},
        {"infotecnform", &frmMainForm::infotecnForm},
        {"roadtestform", &frmMainForm::roadTestForm},
        {"selfendraform", &frmMainForm::selFendraForm},
        {"initfendraform", &frmMainForm::initFendraForm},
        {"initstartform", &frmMainForm::initStartForm},
        {"selprodform", &frmMainForm::selProdForm},
        {"reportviewform", &frmMainForm::reportViewForm},
    };
    const auto* row = formSlots.find(name);
    if (!row)
        return nullptr;
    if (row->handler == &frmMainForm::diagnosiForm && !diagnosiForm && CommonArea
        && isManualProcedureSystem(CommonArea->carDatabase.strNumeroSistema))
        return &functionForm;
    return &(this->*(row->handler));
}

QGenericForm* frmMainForm::getFormByName(QString name)
{
    QGenericForm** slot = formSlot(name.toLower());
    return slot ? *slot : nullptr;
}

void frmMainForm::setNullForm(QString name)
{
    if (QGenericForm** slot = formSlot(name.toLower()))
        *slot = nullptr;
}

int frmMainForm::getHelpIndexByFormName(QString name)
{
    name = name.toLower();
    static const struct
    {
        const char* name;
        int index;
    } table[] = {
        {"configform", 0},     {"diagnosiform", 2},  {"eobdform", 2},      {"infotecnform", 0},
        {"functionform", 2},   {"manualprocform", 5}, {"roadtestform", 0}, {"selfendraform", 4},
        {"initfendraform", 6}, {"initstartform", 8}, {"selprodform", 7},   {"reportviewform", 0},
    };
    for (const auto& row : table) {
        if (name == QLatin1String(row.name))
            return row.index;
    }
    return -1;
}

QList<QPointer<QGenericForm>> frmMainForm::liveForms() const
{
    // The forms in front first: the one with the keypad holds what the
    // mechanic was doing. Guarded: ending one may let another go.
    QList<QPointer<QGenericForm>> forms;
    for (auto it = m_keyForms.crbegin(); it != m_keyForms.crend(); ++it)
        if (*it && !forms.contains(*it))
            forms.append(*it);
    for (QGenericForm* form : {diagnosiForm, functionForm, eobdForm, roadTestForm, selFendraForm, infotecnForm,
                               initFendraForm, initStartForm, selProdForm, reportViewForm, configForm})
        if (form && !forms.contains(QPointer<QGenericForm>(form)))
            forms.append(form);
    return forms;
}

bool frmMainForm::formEnding(const QGenericForm* form) const
{
    return form && m_formsEnding.contains(QPointer<QGenericForm>(const_cast<QGenericForm*>(form)));
}

bool frmMainForm::endFormScreen(QGenericForm* form, TEndReason reason)
{
    if (!form)
        return true;
    const QPointer<QGenericForm> alive(form);
    m_formsEnded.removeAll(QPointer<QGenericForm>());
    if (m_formsEnded.contains(alive))
        return true;
    if (formEnding(form))
        return false;
    // What the screen asks as it ends is asked in front: a form shown over
    // it (the settings editor over a road test that records) goes behind
    // it, and its boxes wait for no screen that nothing would bring back.
    // Kept, the screens stand as they stood.
    const auto toFront = [this](const QPointer<QGenericForm>& shown) {
        shown->raise();
        m_keyForms.removeAll(shown);
        m_keyForms.append(shown);
        returnKeypadToFront();
    };
    QPointer<QGenericForm> coveredBy;
    if (form->isVisible() && m_keyForms.contains(alive) && keyForm() && keyForm() != form) {
        coveredBy = keyForm();
        toFront(alive);
    }
    m_formsEnding.append(alive);
    const bool ended = form->endScreen(reason);
    m_formsEnding.removeAll(alive);
    m_formsEnding.removeAll(QPointer<QGenericForm>());
    if (ended && alive)
        m_formsEnded.append(alive);
    if (!ended && coveredBy && coveredBy->isVisible())
        toFront(coveredBy);
    return ended;
}

bool frmMainForm::endLiveForms(TEndReason reason)
{
    // A way out given while another is ending a screen (its question
    // waiting, its report filing) asks that screen nothing again and takes
    // nothing away from under it: Inizio leaves it to the way out under
    // way. The program's end (the editor's restart as it ends, the
    // switch-off) ends the other screens and leaves that one to its own end.
    m_formsEnding.removeAll(QPointer<QGenericForm>());
    const bool programEnds = reason == TEndReason::SwitchOff || reason == TEndReason::ProgramEnd;
    if (!m_formsEnding.isEmpty() && !programEnds)
        return false;
    // Kept by one, the way out does not happen: the screens it ended before
    // stand as they stood, live, and the next way out ends them anew.
    QList<QPointer<QGenericForm>> endedHere;
    for (const QPointer<QGenericForm>& form : liveForms()) {
        if (!form || formEnding(form))
            continue;
        const bool endedBefore = m_formsEnded.contains(form);
        if (!endFormScreen(form, reason)) {
            for (const QPointer<QGenericForm>& ended : std::as_const(endedHere))
                m_formsEnded.removeAll(ended);
            return false;
        }
        if (!endedBefore)
            endedHere.append(form);
    }
    return true;
}

bool frmMainForm::fileWorkInHand(TEndReason reason)
{
    if (!endLiveForms(reason))
        return false;
    // Switched off, nothing of the work is left to run on while the board
    // goes down: no module thread still talking, no form's timer or box.
    closeFunctionScreens(true);
    return true;
}

bool frmMainForm::checkFormInExecution(QString name)
{
    return endFormScreen(getFormByName(name), TEndReason::Script);
}

void frmMainForm::hideAll(TFormList keep)
{
    // The function form is never hidden here.
    for (QGenericForm* form : {configForm, diagnosiForm, eobdForm, infotecnForm, roadTestForm, selFendraForm,
                               initFendraForm, initStartForm, selProdForm, reportViewForm}) {
        if (form && !keep.contains(form))
            form->hide();
    }
}

void frmMainForm::disposeForm(QGenericForm* form)
{
    // A form whose own button asked for its end is still inside that click,
    // and one whose own request closes it is still inside the code that
    // asked: it goes once that is over.
    if (form->isClickRunning() || m_formsAsking.contains(QPointer<QGenericForm>(form)))
        retireLater(form);
    else
        delete form;
}

void frmMainForm::retireLater(QGenericForm* form)
{
    form->hide();
    // Its clock timers too: on a test's virtual clock no QTimer runs them.
    for (TClockTimer* timer : form->findChildren<TClockTimer*>())
        timer->stop();
    for (QTimer* timer : form->findChildren<QTimer*>())
        timer->stop();
    form->deleteLater();
}

void frmMainForm::destroyAll(TFormList keep)
{
    // Each form ends its screen first (the editor writes its settings
    // there). An end may end the program and close the function screens
    // itself (the editor's restart): a slot emptied meanwhile holds nothing
    // more to destroy. A form whose end is under way, or that the mechanic
    // keeps, stays.
    for (QGenericForm** slot : {&configForm, &diagnosiForm, &functionForm, &eobdForm, &infotecnForm, &roadTestForm,
                                &selFendraForm, &initFendraForm, &initStartForm, &selProdForm, &reportViewForm}) {
        QGenericForm* form = *slot;
        if (!form || keep.contains(form) || !endFormScreen(form, TEndReason::Script) || *slot != form)
            continue;
        *slot = nullptr;
        disposeForm(form);
    }
}

// ---- Requests of the forms ----------------------------------------------

void frmMainForm::PluginSelezioneImpianto_ShowFunctions()
{
    executeActionForEvent(QStringLiteral("onPluginSelezioneImpianto_ShowFunctions"), false);
}

void frmMainForm::PluginSelezioneImpianto_HideFunctions()
{
    executeActionForEvent(QStringLiteral("onPluginSelezioneImpianto_HideFunctions"), false);
}

void frmMainForm::DiagnosiForm_Close()
{
    blUseReserveLanguage = false;
}

void frmMainForm::DiagnosiForm_tpmsLeft()
{
    // The TPMS road's close event shows the start form and knows nothing of
    // the diagnosis: the form, closed by itself with its report filed, and
    // its module thread go here, as the diagnosis's own close event has them
    // go, so the next diagnosis is built afresh for its own vehicle. Later,
    // not now: a box of the form may still be on its way out.
    QGenericForm* form = qobject_cast<QGenericForm*>(sender());
    if (!form || form != diagnosiForm)
        return;
    diagnosiForm = nullptr;
    destroyDiagnosisThread();
    // The close event it asked for has raised the start form over it
    // already: nothing of it shows or takes a key any more.
    retireLater(form);
    returnKeypadToFront();
}

void frmMainForm::ClientiForm_launchRoadTest(QString file)
{
    strRoadTestFile = file;
    executeActionForEvent(QStringLiteral("onSelfendrForm_launchRoadTest_1"), false);
}

// The selection waits for the diagnosis or road test it asked for: it keeps
// no keys until the event is raised (a key in that moment would take its
// menus back a level under the screen that comes).
void frmMainForm::SelfendraForm_launchDiagnosis()
{
    executeActionForEventTimed(QStringLiteral("onSelfendrForm_launchDiagnosis"), false,
                               qobject_cast<QGenericForm*>(sender()));
}

void frmMainForm::SelfendraForm_launchRoadTest()
{
    executeActionForEventTimed(QStringLiteral("onSelfendrForm_launchRoadTest"), false,
                               qobject_cast<QGenericForm*>(sender()));
}

void frmMainForm::SelfendraForm_LaunchPrintReport(int kind)
{
    saveToUsbKey(kind);
}

void frmMainForm::form_requestActionToMainForm(QString action)
{
    const AskingForm asking(this, qobject_cast<QGenericForm*>(sender()));
    executeAction(action);
}

namespace {

// "event,oneShot" as a form asks for it.
std::pair<QString, bool> eventOfText(const QString& text)
{
    return {text.section(QLatin1Char(','), 0, 0), stringToBool(text.section(QLatin1Char(','), 1, 1), false)};
}

} // namespace

void frmMainForm::form_requestActionEventToMainForm(QString text)
{
    const auto [event, oneShot] = eventOfText(text);
    auto* asker = qobject_cast<QGenericForm*>(sender());
    const AskingForm asking(this, asker);
    raiseEventOf(asker, event, oneShot);
}

void frmMainForm::raiseEventOf(QGenericForm* asker, const QString& event, bool oneShot)
{
    // Covered: the form in front was shown after the one asking (the editor
    // opened by F11 over a diagnosis that gives up on a module come back).
    QGenericForm* front = keyForm();
    const qsizetype askerAt = m_keyForms.indexOf(QPointer<QGenericForm>(asker));
    const bool covered = asker && front && front != asker && askerAt >= 0
        && askerAt < m_keyForms.indexOf(QPointer<QGenericForm>(front));
    if (!covered) {
        executeActionForEvent(event, oneShot);
        return;
    }
    const QPointer<QGenericForm> before = std::exchange(m_frontKept, QPointer<QGenericForm>(front));
    executeActionForEvent(event, oneShot);
    m_frontKept = before;
    // A screen the event ran may have taken the keyboard behind the front.
    returnKeypadToFront();
}

void frmMainForm::form_requestActionEventToMainFormTimed(QString text)
{
    // The form that asked keeps no keys until its request is raised.
    const auto [event, oneShot] = eventOfText(text);
    queueTimedEvent(event, oneShot, qobject_cast<QGenericForm*>(sender()));
}

void frmMainForm::executeActionForEventTimed(QString event, bool oneShot, QGenericForm* asker)
{
    queueTimedEvent(event, oneShot, asker);
}

void frmMainForm::queueTimedEvent(const QString& event, bool oneShot, QGenericForm* form)
{
    // Each request keeps its own timer: two close together are both raised,
    // each once, in the order asked, and one dropped takes its timer along.
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, [this, timer] { raiseTimedEvent(timer); });
    m_timedEvents.push_back(TimedEvent{event, oneShot, QPointer<QGenericForm>(form), timer});
    timer->start(kTimedEventMs);
}

void frmMainForm::raiseTimedEvent(const QTimer* timer)
{
    const auto isThis = [timer](const TimedEvent& e) { return e.timer == timer; };
    // Taken one at a time: raising one may drop the others.
    while (std::any_of(m_timedEvents.cbegin(), m_timedEvents.cend(), isThis)) {
        const TimedEvent next = m_timedEvents.front();
        m_timedEvents.erase(m_timedEvents.begin());
        next.timer->stop();
        next.timer->deleteLater();
        raiseEventOf(next.form, next.event, next.oneShot);
        if (next.timer == timer)
            break;
    }
}

void frmMainForm::dropTimedRequestsOf(const QGenericForm* form)
{
    if (!form)
        return;
    const auto dropped = std::stable_partition(m_timedEvents.begin(), m_timedEvents.end(),
                                               [form](const TimedEvent& e) { return e.form != form; });
    for (auto it = dropped; it != m_timedEvents.end(); ++it) {
        // Later: dropping may come from within the raising of an event.
        it->timer->stop();
        it->timer->deleteLater();
    }
    m_timedEvents.erase(dropped, m_timedEvents.end());
}

void frmMainForm::form_requestToClose(QGenericForm* form)
{
    if (form)
        executeActionForEvent(QStringLiteral("on%1_requestToClose").arg(form->objectName()), false);
}

void frmMainForm::destroyFormsTimed()
{
    destroyAll(formList);
    returnKeypadToFront();
}
