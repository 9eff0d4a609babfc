// Trigger and sampling of the road test.

#include "roadtest/troadtestform.h"

#include "widgets/tbuttonimage.h"

void TRoadTestForm::samplingStep() {}

void TRoadTestForm::dettaglioParametriStatiGrafico(bool reset)
{
    if (!reset)
        return;
    parametriGrafico.fill(ChartedParameter());
    numParametriGrafico = 0;
    numStatiGrafico = 0;
}

void TRoadTestForm::triggerDisable()
{
    trigger = TTriggerRecord();
    trigger.condition = TTriggerRecord::FreeRun;
    trigger.phase = TTriggerRecord::PreTrigger;
    trigger.recordingSamples = kFreeRunSamples;
    trigger.preTriggerSamples = 0;
    showAnimTrigger(false);
    startStopAnimTrigger(false);
    showAnimAcq(false);
    startStopAnimAcq(false);
    if (runMode == 0 && btnVS_PF_select_param)
        btnVS_PF_select_param->EnableButton(true);
}
