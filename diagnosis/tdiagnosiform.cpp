#include "diagnosis/tdiagnosiform.h"

#include "core/ttranslator.h"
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
