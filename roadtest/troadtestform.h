#pragma once
// The road-test form: records the values of the selected system while the
// vehicle is driven, or replays a recording, as charts. Two charts show the
// same data sets: one in bands of their own, one all in one plot area.
//
// This part builds the form: its own widgets, the reading of its UI
// description, the starting state (idle, free run, nothing recorded), the
// catalogues, the two timers and the buttons' connections; and the trigger
// set-up that btnTR_PC opens. Construction never talks to the module and
// never starts a timer.

#include "roadtest/ttriggerform.h"
#include "shell/genericpluginform.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

class QFrame;
class QScrollBar;
class TButtonImage;
class TClockTimer;
class TLabel;
class TMovie;
class TOscilloscope;
class TParameterList;
class TParseStrings;

class TRoadTestForm : public QGenericForm
{
    Q_OBJECT
public:
    static constexpr int kMaxCharted = 4;
    static constexpr int kAcquisitionPeriodMs = 400;
    // Samples a free-run recording keeps.
    static constexpr std::uint16_t kFreeRunSamples = 4500;
    // Rows of a chart's sample block.
    static constexpr int kChartRows = 100;

    TRoadTestForm(QWidget* parent, const QByteArray& pluginDirectory);
    ~TRoadTestForm() override;

    // One charted parameter, by chart position.
    struct ChartedParameter
    {
        std::uint16_t code = 0;
        QString unit;
        int digits = 0;
    };
    // One value of a recorded sample.
    struct ValueNode
    {
        float value = 0.0f;
        ValueNode* next = nullptr;
    };
    // One recorded sample: the values of the charted parameters and states.
    struct SampleNode
    {
        ValueNode* values = nullptr;
        SampleNode* next = nullptr;
    };

    // ---- State --------------------------------------------------------
    int runMode = -1;   // -1 not run yet, 0 live, 1 replay
    std::uint16_t timeBaseSeconds = 0;
    std::uint16_t timeBaseSamples = 0;
    int numParametriGrafico = 0;
    int numStatiGrafico = 0;
    std::array<ChartedParameter, kMaxCharted> parametriGrafico{};
    int acquisitionPeriod = kAcquisitionPeriodMs;
    int codiceSistema = 100;
    int snapCode = -1;
    int lastGroup = 1;
    bool takeFlags = true;
    bool multiChart = false;
    bool errorsShown = false;
    int numSamples = 0;
    SampleNode* samples = nullptr;
    int sampleCounter = 0;
    int replayCounter = 0;
    QString strVehicle;
    int loadedSystemCode = 0;
    int loadedMakerCode = 0;
    QString ecuRecord;
    TTriggerRecord trigger;
    TParseStrings* fileParametri = nullptr;
    TParseStrings* fileTipoAtt = nullptr;
    TParseStrings* fileIsto = nullptr;
    TClockTimer* timerUpdateDati = nullptr;
    TClockTimer* timerPlayGrafic = nullptr;
    double lowRange[kMaxCharted + 1] = {};
    double highRange[kMaxCharted + 1] = {};
    bool scrollBarConnected = false;

    // ---- Widgets ------------------------------------------------------
    TMovie* lblAnimEcu = nullptr;
    TLabel* lblDescrizioneCentralina = nullptr;
    QScrollBar* ScrollBar = nullptr;
    QFrame* frmVS_GraficiSingoli = nullptr;
    QFrame* frmVS_GraficoMultiplo = nullptr;
    TOscilloscope* frmGS_GraficiSingoli = nullptr;
    TOscilloscope* frmGM_GraficoMultiplo = nullptr;
    TParameterList* prlistGS_AreaStati = nullptr;
    TParameterList* prlistGS_AreaErrori = nullptr;
    TParameterList* prlistGM_AreaErrori = nullptr;
    TMovie* lblAnimErrori = nullptr;
    TLabel* lblErrori = nullptr;
    TMovie* lblAnimTrigger = nullptr;
    TMovie* lblAnimAcq = nullptr;
    TMovie* lblPlay = nullptr;
    TMovie* movieBlinkStart = nullptr;
    TMovie* movieBlinkPlay = nullptr;
    TButtonImage* btnVS_PF_single_multi = nullptr;
    TButtonImage* btnVS_PF_select_param = nullptr;
    TButtonImage* btnVS_PF_show_errors = nullptr;
    TButtonImage* btnVS_PF_base_tempi = nullptr;
    TButtonImage* btnTR_PC = nullptr;
    TButtonImage* btnRC_PC = nullptr;
    TButtonImage* btnST_PC = nullptr;
    TButtonImage* btnPL_PC = nullptr;
    TButtonImage* btnStart = nullptr;
    TButtonImage* btnPrint = nullptr;

    QString nomeFile() const { return m_nomeFile; }
    // The events raised for the description so far, in order.
    const QStringList& raisedEvents() const { return m_raised; }

    // ---- Operations of the rest of the form ---------------------------
    void misureSetup(std::uint16_t seconds, std::uint16_t samples);
    void dettaglioParametriStatiGrafico(bool reset);
    void initZelto();
    void initOscilloscopes();
    void triggerDisable();
    void startStopAnimEcu(bool start);
    void showPlay(bool show);
    void startStopPlay(bool start);
    void showAnimTrigger(bool show);
    void startStopAnimTrigger(bool start);
    void showAnimAcq(bool show);
    void startStopAnimAcq(bool start);
    void clearListeStatiErrori();
    void posizionaGraficiSingoli();
    void aggiornaTitoloScalaGrafico(bool keep);
    // Every recorded sample freed, the counters back to 0.
    void clearRecording();

public slots:
    void languageChange() override;
    void btnVS_PF_single_multi_clicked(QString name);
    void btnVS_PF_select_param_clicked(QString name);
    void btnVS_PF_show_errors_clicked(QString name);
    void btnVS_PF_base_tempi_clicked(QString name);
    // The trigger set-up: the dialog, then a fresh recording.
    void btnTR_PC_clicked(QString name);
    void btnRC_PC_clicked(QString name);
    void btnST_PC_clicked(QString name);
    void btnPL_PC_clicked(QString name);
    void btnStart_clicked(QString name);
    void btnPrint_clicked(QString name);
    void timerUpdateDati_timeout();
    void timerPlayGrafic_timeout();
    void ScrollBar_valueChanged(int value);
    void movedVerticlaMeasureLine1(uint dataSet);
    // The recording that the next runPlugin(1) replays.
    void setNomeFile(QString file);
    void runPlugin(int mode) override;

protected:
    void initCommon();
    // True while the module thread of the shared record runs.
    virtual bool moduleThreadRunning() const;
    void raiseEvent(const QString& event, bool oneShot = false);

private:
    QString m_nomeFile;
    QStringList m_raised;
};
