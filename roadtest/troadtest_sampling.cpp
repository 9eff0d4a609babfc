// The road test's trigger and sampling: the trigger record's reset, the
// channels a recording holds, and the sample the acquisition tick takes while
// the control unit answers, with the rule that keeps the list within the
// free-run length or the trigger's window.

#include "roadtest/troadtestform.h"

#include "core/globals.h"
#include "core/tclock.h"
#include "core/tparsestrings.h"
#include "core/ttranslator.h"
#include "link/leggikvom1.h"
#include "roadtest/toscilloscope.h"
#include "shell/commonarea.h"
#include "widgets/tbuttonimage.h"
#include "widgets/messageboxes.h"
#include "widgets/tmessagebox.h"
#include "widgets/tmovie.h"

#include <QLabel>
#include <QPointer>
#include <QScrollBar>

#include <algorithm>

namespace {

// The list keeps at most one sample less than a whole recording in free run.
constexpr int kFreeRunKept = 4499;

void showSamplingMovie(TMovie* movie, bool on)
{
    if (!movie)
        return;
    movie->setVisible(on);
    if (on)
        movie->start();
    else
        movie->stop();
}

// The module's marks for a value it cannot give: the one for "not
// available" is recorded as -1000.0, the two others as 0.0.
float recordedValue(float v)
{
    if (v == TKvomValues::NOT_AVAILABLE)
        return -1000.0f;
    if (v == TKvomValues::MARKER_FE || v == TKvomValues::MARKER_FD)
        return 0.0f;
    return v;
}

// The second word of an error slot: lowest byte first 0, the raw-code flag,
// the letter class and the kind.
std::uint32_t errorWord2(const TerroriA& e)
{
    return (std::uint32_t(e.codeLength) << 8) | (std::uint32_t(e.letterClass) << 16)
           | (std::uint32_t(e.status1) << 24);
}
}

void TRoadTestForm::triggerDisable()
{
    trigger = TTriggerRecord();
    trigger.condition = TTriggerRecord::FreeRun;
    trigger.phase = TTriggerRecord::PreTrigger;
    trigger.parameter = 0;
    trigger.maxStart = 0.0f;
    trigger.minStart = 0.0f;
    trigger.errorFlag = 0;
    trigger.recordingSamples = kFreeRunSamples;
    trigger.preTriggerSamples = 0;
    showAnimTrigger(false);
    startStopAnimTrigger(false);
    showAnimAcq(false);
    startStopAnimAcq(false);
    if (runMode == 0 && widgets.btnVS_PF_select_param)
        widgets.btnVS_PF_select_param->EnableButton(true);
}

void TRoadTestForm::dettaglioParametriStatiGrafico(bool reset)
{
    if (reset)
        channels.resetLayout();
    else
        channels.buildLayout(lists, RoadTestChannels::curvesOf(fileIsto));
}

// ---- The sampling step --------------------------------------------------

void TRoadTestForm::showModuleSilent(bool on)
{
    m_silentShown = on;
    if (!on) {
        if (m_silentNotice)
            m_silentNotice->hide();
        return;
    }
    if (!m_silentNotice) {
        m_silentNotice = new QLabel(this);
        m_silentNotice->setObjectName(QStringLiteral("lblModuleSilent"));
        m_silentNotice->setAlignment(Qt::AlignCenter);
        m_silentNotice->setStyleSheet(
            QStringLiteral("QLabel { color: white; background-color: #b00000; font-weight: bold; padding: 4px; }"));
    }
    m_silentNotice->setText(translated(QStringLiteral("Il modulo non risponde")));
    // Across the top of the chart on show, so the curves that stopped stay
    // in sight below it.
    QWidget* chart = widgets.frmVS_GraficoMultiplo && !widgets.frmVS_GraficoMultiplo->isHidden()
                         ? widgets.frmVS_GraficoMultiplo
                         : widgets.frmVS_GraficiSingoli;
    QRect area = chart && isAncestorOf(chart) ? QRect(chart->mapTo(this, QPoint(0, 0)), chart->size()) : rect();
    if (area.isEmpty())
        area = rect();
    const int height = std::min(m_silentNotice->sizeHint().height(), std::max(area.height(), 1));
    m_silentNotice->setGeometry(area.x(), area.y(), area.width(), height);
    m_silentNotice->raise();
    m_silentNotice->show();
}

void TRoadTestForm::holdSampling()
{
    if (timerUpdateDati->isActive())
        m_answers.hold(TClock::current()->now());
    timerUpdateDati->stop();
}

void TRoadTestForm::resumeSampling()
{
    if (chain.count() > 0)
        m_answers.resume(TClock::current()->now(), acquisitionPeriod);
    else
        m_answers.restart();
    timerUpdateDati->setSingleShot(false);
    timerUpdateDati->start(acquisitionPeriod);
}

void TRoadTestForm::showLiveWindow()
{
    // The newest window of the time axis, ending at the tick now.
    const int window = channels.timeBaseSamples();
    const int ticks = timelineTicks();
    visualizzaGrafico(std::max(ticks - window, 0));
    if (widgets.ScrollBar->isHidden() && ticks >= window) {
        widgets.ScrollBar->show();
        widgets.ScrollBar->setEnabled(false);
    }
    if (!widgets.ScrollBar->isHidden()) {
        widgets.ScrollBar->setMaximum(std::max(ticks - window, 0));
        widgets.ScrollBar->setValue(ticks - window);
        chain.setViewOffset(widgets.ScrollBar->maximum());
    }
}

void TRoadTestForm::samplingStep()
{
    timerUpdateDati->stop();
    if (kvomThread* module = CommonArea ? CommonArea->pKvomThread : nullptr) {
        // Values the module did not refresh since the last tick are no
        // sample: the tick is missed, and the curves stop where the answers
        // stopped until the module answers again.
        if (!m_answers.look(module->iAnsweredSteps.load(), TClock::current()->now(), acquisitionPeriod)) {
            showModuleSilent(m_answers.silent(module->chFailCount.load()));
            // The time goes on meanwhile: the window moves with it, away
            // from the last answer.
            showLiveWindow();
            if (trigger.phase != TTriggerRecord::Complete) {
                timerUpdateDati->setSingleShot(false);
                timerUpdateDati->start(acquisitionPeriod);
            }
            return;
        }
        showModuleSilent(false);
        // A failed read (the module's error word) keeps the lists of the last one.
        int n = 0;
        if (module->elencoParametri(lists.parametri.data(), n) >= 0)
            lists.numParametri = std::clamp(n, 0, int(lists.parametri.size()));
        n = 0;
        if (module->elencoStati(lists.stati.data(), n) >= 0)
            lists.numStati = std::clamp(n, 0, int(lists.stati.size()));
    }
    blErrorPresent = lists.numErrori != 0;

    // The module value of entry i of a choice, or none when the entry or its
    // item does not exist.
    const auto parameterAt = [this](int i, float* v) {
        if (i < 0 || i >= channels.sceltaParametri().size())
            return false;
        const int index = channels.sceltaParametri().at(i).index;
        if (index < 0 || index >= std::min<int>(lists.numParametri, int(lists.parametri.size())))
            return false;
        *v = lists.parametri[size_t(index)].value;
        return true;
    };

    SampleNode* sample = chain.append(m_answers.takeMissed());
    ++m_samplesTaken;
    for (int i = 0; i < channels.layout().parameterCount; ++i) {
        float v = TKvomValues::NOT_AVAILABLE;
        parameterAt(i, &v);
        RoadTestSampleChain::appendItem(sample, 0, recordedValue(v));
    }
    for (int j = 0; j < channels.layout().stateCount; ++j) {
        int value = TKvomValues::STATE_NO_VALUE;
        if (j < channels.sceltaStati().size()) {
            const int index = channels.sceltaStati().at(j).index;
            if (index >= 0 && index < std::min<int>(lists.numStati, int(lists.stati.size())))
                value = lists.stati[size_t(index)].value;
        }
        RoadTestSampleChain::appendItem(sample, 1, float(value));
    }
    const int errors = std::clamp(lists.numErrori, 0, int(lists.errori.size()));
    for (int k = 0; k < kErrorSlots; ++k) {
        std::uint32_t word1 = 0;
        std::uint32_t word2 = 0;
        if (k < errors && lists.errori[size_t(k)].code >= 0) {
            word1 = std::uint32_t(lists.errori[size_t(k)].code);
            word2 = errorWord2(lists.errori[size_t(k)]);
        }
        RoadTestSampleChain::appendItem(sample, 2, 0.0f, word1);
        RoadTestSampleChain::appendItem(sample, 2, 0.0f, word2);
    }

    if (chain.count() == channels.timeBaseSamples()) {
        chain.rewind();
    }
    if (chain.count() > 4)
        widgets.btnST_PC->EnableButton(true);

    // The phase as the step found it: a start seen now records from the
    // next tick on.
    const std::uint8_t phase = trigger.phase;
    if (trigger.condition == TTriggerRecord::FreeRun) {
        if (chain.count() > kFreeRunKept)
            chain.dropOldest();
    } else if (phase == TTriggerRecord::PreTrigger) {
        if (chain.count() >= trigger.preTriggerSamples)
            chain.dropOldest();
        if (trigger.condition == TTriggerRecord::Parameter) {
            float v = 0.0f;
            // A value the module cannot give, or has not read yet, starts
            // nothing: its mark is no reading.
            if (parameterAt(trigger.parameter, &v) && v != TKvomValues::NOT_AVAILABLE
                && !TOscilloscope::isMark(recordedValue(v)) && (v >= trigger.maxStart || v <= trigger.minStart))
                trigger.phase = TTriggerRecord::Acquisition;
        } else if (trigger.condition == TTriggerRecord::Error) {
            if (blErrorPresent)
                trigger.phase = TTriggerRecord::Acquisition;
        }
    } else if (phase == TTriggerRecord::Acquisition) {
        if (chain.count() < trigger.recordingSamples) {
            showAnimAcq(true);
            startStopAnimAcq(true);
        } else {
            auto box = messagebox::make(this, 550, 0, translated(QStringLiteral("Attenzione")),
                                        translated(QStringLiteral("Trigger terminato \ncon Successo.")));
            box->setObjectName(QStringLiteral("triggerDoneBox"));
            if (!messagebox::ask(std::move(box)))
                return;
            showSamplingMovie(widgets.movieBlinkStart, true);
            startStopAcquireData(false, false);
            trigger.phase = TTriggerRecord::Complete;
            widgets.btnPL_PC->EnableButton(true);
            widgets.btnVS_PF_select_param->EnableButton(true);
        }
        showAnimTrigger(false);
        startStopAnimTrigger(false);
    }

    showLiveWindow();

    if (trigger.phase != TTriggerRecord::Complete) {
        timerUpdateDati->setSingleShot(false);
        timerUpdateDati->start(acquisitionPeriod);
    }
}
