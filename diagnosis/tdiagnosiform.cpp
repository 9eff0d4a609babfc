#include "diagnosis/tdiagnosiform.h"

#include "core/globals.h"
#include "core/tparsestrings.h"
#include "core/ttranslator.h"
#include "dialogs/tactivationform.h"
#include "dialogs/tfreezeform.h"
#include "dialogs/tsnapform.h"
#include "dialogs/tmoduleresult.h"
#include "link/leggikvom1.h"
#include "shell/commonarea.h"

#include <QTimer>

TDiagnosiForm::TDiagnosiForm(QWidget* parent, const QByteArray& pluginDirectory)
    : TDescribedForm(parent, "DiagnosiForm", pluginDirectory, QStringLiteral("/diagnosi_configuration.xml"))
    , m_poll(new QTimer(this))
{
    connect(m_poll, &QTimer::timeout, this, &TDiagnosiForm::poll);
}

TDiagnosiForm::~TDiagnosiForm() = default;

QString TDiagnosiForm::moduleStateText()
{
    TTranslator* tr = TTranslator::getInstance();
    kvomThread* thread = CommonArea ? CommonArea->pKvomThread : nullptr;
    if (!thread)
        return tr->getTranslation(QStringLiteral("Modulo autodiagnosi non attivo"));
    const int error = thread->iErrorCode.load();
    if (error < 0)
        return tr->getTranslation(QStringLiteral("Errore del modulo autodiagnosi")) + QStringLiteral(" (%1)").arg(error);
    const QString system = QString::number(thread->iSystem.load());
    if (thread->blSystemLoaded.load())
        return tr->getTranslation(QStringLiteral("Sistema %1 caricato")).arg(system);
    return tr->getTranslation(QStringLiteral("Caricamento del sistema %1...")).arg(system);
}

void TDiagnosiForm::runPlugin(int)
{
    // The EOBD request hands over a module thread without a system: the
    // form loads the system of the selected vehicle itself.
    kvomThread* thread = CommonArea ? CommonArea->pKvomThread : nullptr;
    if (thread && CommonArea->carDatabase.iSystemSelected == 0 && !thread->blSystemLoaded.load()
        && thread->getThreadRunningState() == TKvomTypes::RUN_IDLE) {
        const TCarDatabase& car = CommonArea->carDatabase;
        bool ok = false;
        const int system = car.strNumeroSistema.toInt(&ok, 10);
        const char variant = car.strVariante.isEmpty() ? '-' : car.strVariante.at(0).toLatin1();
        thread->caricaSistema(ok ? system : 100, variant, car.strSettaggioMultiplexer);
        thread->startStopThread(TKvomTypes::RUN_INIT_AND_LOAD);
    }
    poll();
    m_poll->start(kPollMs);
}

void TDiagnosiForm::stopPlugin(int)
{
    m_poll->stop();
}

bool TDiagnosiForm::queryClose()
{
    m_poll->stop();
    return true;
}

void TDiagnosiForm::poll()
{
    const QString text = moduleStateText();
    if (text == m_stateText)
        return;
    m_stateText = text;
    setLabelText(QStringLiteral("lblStato"), text);
}

// --- Activations -------------------------------------------------------------

namespace {

// The activation code of the verbs' first field: a decimal number, not
// negative, blanks around it allowed.
bool activationCode(const QString& arguments, int* code)
{
    bool ok = false;
    *code = verbargs::field(arguments, 0).trimmed().toInt(&ok, 10);
    return ok && *code >= 0;
}

} // namespace

const TVerbTable<TDiagnosiForm>& TDiagnosiForm::formVerbs()
{
    static const TVerbTable<TDiagnosiForm> table = {
        {"attivazione", &TDiagnosiForm::verbActivation},
        {"sceltagruppo", &TDiagnosiForm::verbGroupChoice},
        {"freezeframe", &TDiagnosiForm::verbFreezeFrame},
    };
    return table;
}

bool TDiagnosiForm::executeAction(QString line)
{
    if (TDescribedForm::executeAction(line))
        return true;
    QString verb;
    QString arguments;
    splitInstruction(line, &verb, &arguments);
    return formVerbs().run(*this, verb, arguments).value_or(false);
}

bool TDiagnosiForm::verbActivation(const QString& arguments)
{
    int code = 0;
    if (activationCode(arguments, &code))
        runActivation(code);
    return true;
}

bool TDiagnosiForm::verbGroupChoice(const QString& arguments)
{
    int code = 0;
    if (activationCode(arguments, &code))
        runGroupChoice(code);
    return true;
}

bool TDiagnosiForm::verbFreezeFrame(const QString& arguments)
{
    int code = 0;
    if (activationCode(arguments, &code))
        runFreezeFrame(code);
    return true;
}

int TDiagnosiForm::runActivation(int code)
{
    kvomThread* thread = CommonArea ? CommonArea->pKvomThread : nullptr;
    if (!thread || !thread->blSystemLoaded.load())
        return -1;
    // Activations run while the module talks to the control unit.
    if (thread->getThreadRunningState() == TKvomTypes::RUN_IDLE)
        thread->startStopThread(TKvomTypes::RUN_COMMUNICATE);

    const QString dir = strSubDirFiles + QStringLiteral("plugins/diagnosi/text/") + getLanguageIdAd();
    TActivationForm::unpackTwin(dir + QStringLiteral("/attiva.txt"), dir + QStringLiteral("/attiva.zip"));
    const QString title =
        TParseParStates(dir + QStringLiteral("/attiva.txt"), false).getShortDescription(code).trimmed();
    TActivationForm dialog(this, dir, strImagesPath, scalefactory, title);
    dialog.init();
    dialog.application = a;
    dialog.moveCenterParentWidget(false);
    dialog.setCommKvom(thread);
    dialog.setActivationCode(code);
    m_poll->stop();
    const int result = dialog.exec();
    const int error = thread->iErrorCode.load();
    if (result == -1 && error < 0)
        TModuleResult::showMessage(this, strImagesPath, scalefactory, error);
    m_poll->start(kPollMs);
    return result;
}

// --- Group choice and freeze frame --------------------------------------------

namespace {

// The module thread of a loaded system, talking to the control unit.
kvomThread* communicatingThread()
{
    kvomThread* thread = CommonArea ? CommonArea->pKvomThread : nullptr;
    if (!thread || !thread->blSystemLoaded.load())
        return nullptr;
    if (thread->getThreadRunningState() == TKvomTypes::RUN_IDLE)
        thread->startStopThread(TKvomTypes::RUN_COMMUNICATE);
    return thread;
}

} // namespace

int TDiagnosiForm::runGroupChoice(int code)
{
    kvomThread* thread = communicatingThread();
    if (!thread)
        return -1;
    const QString dir = strSubDirFiles + QStringLiteral("plugins/diagnosi/text/") + getLanguageIdAd();
    for (const char* name : {"/param", "/stati", "/attiva"})
        TActivationForm::unpackTwin(dir + QLatin1String(name) + QStringLiteral(".txt"),
                                    dir + QLatin1String(name) + QStringLiteral(".zip"));
    TParseParStates parameters(dir + QStringLiteral("/param.txt"), false);
    TParseParStates states(dir + QStringLiteral("/stati.txt"), false);
    TParseParStates activations(dir + QStringLiteral("/attiva.txt"), false);
    TSnapForm dialog(this, a, dir, strImagesPath, scalefactory,
                     TTranslator::getInstance()->getTranslation(QStringLiteral("Selezione snap")));
    dialog.setParsers(&parameters, &states, &activations);
    dialog.setLastSnapSelected(m_lastGroup);
    dialog.setKvomComm(thread);
    dialog.setSnapCode(code);
    dialog.moveCenterParentWidget(false);
    m_poll->stop();
    const int result = dialog.exec(0);
    m_poll->start(kPollMs);
    if (result > 0)
        m_lastGroup = result;
    return result;
}

int TDiagnosiForm::runFreezeFrame(int code)
{
    kvomThread* thread = communicatingThread();
    if (!thread)
        return -1;
    const QString dir = strSubDirFiles + QStringLiteral("plugins/diagnosi/text/") + getLanguageIdAd();
    for (const char* name : {"/param", "/stati", "/posst"})
        TActivationForm::unpackTwin(dir + QLatin1String(name) + QStringLiteral(".txt"),
                                    dir + QLatin1String(name) + QStringLiteral(".zip"));
    TParseParStates parameters(dir + QStringLiteral("/param.txt"), false);
    TParseParStates states(dir + QStringLiteral("/stati.txt"), false);
    TParseStrings stateValues(dir + QStringLiteral("/posst.txt"), true, 10, false);
    TFreezeForm dialog(this, dir, strImagesPath, scalefactory, QStringLiteral("Freeze Frame"));
    dialog.application = a;
    dialog.setFileParametri(&parameters);
    dialog.setFileStati(&states);
    dialog.setFilePossibiliStati(&stateValues);
    dialog.setFileErroriSae(nullptr);
    dialog.setFileErroriMake(nullptr);
    dialog.moveCenterParentWidget(false);
    dialog.setCommKvom(thread);
    dialog.setFreezeCode(code);
    m_poll->stop();
    const int result = dialog.exec();
    m_poll->start(kPollMs);
    QString value;
    dialog.getFreezeError(m_lastFreezeCode, value);
    return result;
}
