// The road test's replay and time base: the play button that steps the
// charts' window through a recording's time, a tick every 400 ms, until the
// last window, and the time-base dialog that sets the window's width.

#include "roadtest/troadtestform.h"

#include "core/globals.h"
#include "core/tclock.h"
#include "core/ttranslator.h"
#include "roadtest/tbasetempiform.h"
#include "roadtest/toscilloscope.h"
#include "widgets/tbuttonimage.h"
#include "widgets/tmovie.h"

#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>

namespace {
// The measure line and axes run over data sets 0..5 of both charts.
constexpr uint kReplayLineSets = 6;

void blinkMovie(TMovie* movie, bool on)
{
    if (!movie)
        return;
    if (on) {
        movie->show();
        movie->start();
    } else {
        movie->stop();
    }
}
}

// ---- Replay -------------------------------------------------------------------------

void TRoadTestForm::btnPL_PC_clicked(QString)
{
    if (moduleThreadRunning() || timelineTicks() <= channels.timeBaseSamples())
        return;
    if (chain.replayCounter() != 0) {
        if (runMode == 1)
            blinkMovie(widgets.movieBlinkPlay, true);
        showPlay(false);
        startStopPlay(false);
        raiseEvent(QStringLiteral("onPause"));
        widgets.btnRC_PC->EnableButton(true);
        timerPlayGrafic->stop();
        chain.setReplayCounter(0);
        widgets.ScrollBar->setEnabled(true);
        return;
    }
    if (runMode == 1)
        blinkMovie(widgets.movieBlinkPlay, false);
    showPlay(true);
    startStopPlay(true);
    raiseEvent(QStringLiteral("onStartPlay"));
    widgets.btnRC_PC->EnableButton(false);
    timerPlayGrafic->setSingleShot(false);
    timerPlayGrafic->start(kReplayStepMs);
    widgets.ScrollBar->setEnabled(false);
}

void TRoadTestForm::timerPlayGrafic_timeout()
{
    const int window = channels.timeBaseSamples();
    if (chain.replayCounter() > timelineTicks() - window) {
        // The last window was shown: the replay ends by itself.
        if (runMode == 1)
            blinkMovie(widgets.movieBlinkPlay, true);
        showPlay(false);
        startStopPlay(false);
        widgets.btnPL_PC->SetBgImage(formPicture(QStringLiteral("play_q.png")));
        widgets.btnRC_PC->EnableButton(true);
        timerPlayGrafic->stop();
        chain.setReplayCounter(0);
        widgets.ScrollBar->setEnabled(true);
        return;
    }
    timerPlayGrafic->stop();
    // A silence longer than the window is not waited out: the window that
    // would show nothing at all gives way to the one the next sample enters
    // on the right.
    int position = chain.replayCounter();
    chain.moveCursor(position);
    if (const SampleNode* next = chain.cursor(); next && chain.timeOf(next) >= position + window)
        position = chain.timeOf(next) - window + 1;
    {
        // The bar follows the replay; the window is drawn once, below.
        const QSignalBlocker quiet(widgets.ScrollBar);
        widgets.ScrollBar->setValue(position);
    }
    visualizzaGrafico(position);
    chain.setReplayCounter(position + 1);
    timerPlayGrafic->setSingleShot(false);
    timerPlayGrafic->start(kReplayStepMs);
}

// ---- Time base ----------------------------------------------------------------------

void TRoadTestForm::btnVS_PF_base_tempi_clicked(QString)
{
    const bool running = moduleThreadRunning();
    if (running)
        holdSampling();

    TBaseTempiForm dialog(this, strImagesPath, scalefactory,
                          translated(QStringLiteral("Settaggio Base Tempi")),
                          channels.timeBaseSeconds());
    dialog.setObjectName(QStringLiteral("timeBase"));
    dialog.init();
    dialog.moveCenterParentWidget(false);
    if (dialog.exec() == 1) {
        misureSetup(dialog.seconds, dialog.samples);
        const int window = std::max<int>(channels.timeBaseSamples(), 1);
        float line = widgets.frmGS_GraficiSingoli->verticalMeasureLine1Position(0);
        for (TOscilloscope* chart : {widgets.frmGM_GraficoMultiplo, widgets.frmGS_GraficiSingoli}) {
            chart->setDataSets(kMaxCharted);
            chart->setSize(kChartRows, window);
        }
        widgets.frmGM_GraficoMultiplo->setShowSeparateDataSets(false);
        widgets.frmGS_GraficiSingoli->setShowSeparateDataSets(true);
        if (running) {
            // A live recording never mixes two window widths.
            chain.clear();
            widgets.frmGS_GraficiSingoli->clear();
            widgets.frmGM_GraficoMultiplo->clear();
            widgets.ScrollBar->hide();
        }
        if (float(channels.timeBaseSeconds()) < line)
            line = float(channels.timeBaseSeconds());
        for (TOscilloscope* chart : {widgets.frmGM_GraficoMultiplo, widgets.frmGS_GraficiSingoli}) {
            for (uint k = 0; k < kReplayLineSets; ++k)
                chart->setVerticalMeasureLine1(line, k, Qt::white);
        }
        posizionaGraficiSingoli();
        aggiornaTitoloScalaGrafico(false);
        if (running)
            widgets.btnST_PC->EnableButton(false);

        const int ticks = timelineTicks();
        if (widgets.ScrollBar->isHidden() && ticks >= window) {
            widgets.ScrollBar->show();
            replayHandOver(true);
        } else if (!widgets.ScrollBar->isHidden() && ticks < window) {
            widgets.ScrollBar->hide();
            widgets.btnPL_PC->EnableButton(false);
            raiseEvent(QStringLiteral("onPlayUnAvailable"));
        }

        if (widgets.ScrollBar->isHidden()) {
            visualizzaGrafico(0);
        } else {
            {
                const QSignalBlocker quiet(widgets.ScrollBar);
                widgets.ScrollBar->setMaximum(ticks - window);
            }
            // The window drawn starts ten samples after the bar; the cursor
            // walks there from where it stands, so it and its index agree.
            if (!timerUpdateDati->isActive() && !timerPlayGrafic->isActive())
                ScrollBar_valueChanged(widgets.ScrollBar->value() + 10);
        }
    }
    if (running)
        resumeSampling();
}
