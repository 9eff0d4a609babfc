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

#include "session/tmodulesession.h"
#include "link/kvomtypes.h"
#include "roadtest/troadtestanswers.h"
#include "roadtest/troadtestchannels.h"
#include "roadtest/troadtestlink.h"
#include "roadtest/troadtestlists.h"
#include "roadtest/troadtestrecordings.h"
#include "roadtest/troadtestsamples.h"
#include "roadtest/troadtestwidgets.h"
#include "roadtest/ttouchtrigger.h"
#include "roadtest/ttriggerform.h"
#include "shell/genericpluginform.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <QVector>
#include <QPointer>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class QFrame;
class QLabel;
class QScrollBar;
class TButtonImage;
class TClockTimer;
class TLabel;
class QThread;
class TMovie;
class TOscilloscope;
class TParameterList;
class TParseErrors;
class TParseParStates;
class TParseStrings;
class TMessageBox;
class TSelectBox;
class kvomThread;

class TRoadTestForm : public QGenericForm
{
    Q_OBJECT
    // Whether the recording went on past its last save by more than a few
    // samples: what leaving it offers for saving (read by the walker).
    Q_PROPERTY(bool recordedSinceSave READ recordedSinceSave)
public:
    static constexpr int kMaxCharted = RoadTestChannels::kMaxCharted;
    static constexpr int kAcquisitionPeriodMs = 400;
    // Samples a free-run recording keeps.
    static constexpr std::uint16_t kFreeRunSamples = 4500;
    // A recording of this many samples or fewer is not saved, and a save
    // followed by no more than this many is not offered again on leaving.
    static constexpr int kTooFewToSave = 5;
    // Rows of a chart's sample block.
    static constexpr int kChartRows = 100;

    TRoadTestForm(QWidget* parent, const QByteArray& pluginDirectory);
    ~TRoadTestForm() override;

    using ChartedParameter = RoadTestChannels::ChartedParameter;
    using ValueNode = RoadTestSampleChain::ValueNode;
    using SampleNode = RoadTestSampleChain::SampleNode;
    using ChoiceEntry = RoadTestChannels::ChoiceEntry;
    using DisplayRecord = RoadTestChannels::DisplayRecord;
    using ChannelLayout = RoadTestChannels::ChannelLayout;

    // The form's concerns: the charted channels and their scales, the
    // recorded samples, the module's lists, the widgets.
    RoadTestChannels channels;
    RoadTestSampleChain chain;
    RoadTestLists lists;
    RoadTestWidgets widgets;

    // ---- State --------------------------------------------------------
    int runMode = -1;   // -1 not run yet, 0 live, 1 replay
    int acquisitionPeriod = kAcquisitionPeriodMs;
    int codiceSistema = 100;
    int snapCode = -1;
    int lastGroup = 1;
    bool takeFlags = true;
    bool multiChart = false;
    bool errorsShown = false;
    // The shown recording: its vehicle text, plant code and error-list type.
    QString strVehicle;
    int loadedSystemCode = 0;
    int loadedMakerCode = 0;
    QString ecuRecord;
    TTriggerRecord trigger;
    TParseStrings* fileTipoAtt = nullptr;
    TParseStrings* fileIsto = nullptr;
    TClockTimer* timerUpdateDati = nullptr;
    TClockTimer* timerPlayGrafic = nullptr;
    bool scrollBarConnected = false;

    QString nomeFile() const { return m_nomeFile; }
    // The events raised for the description so far, in order.
    const QStringList& raisedEvents() const { return m_raised; }

    // ---- Operations of the rest of the form ---------------------------
    void misureSetup(std::uint16_t seconds, std::uint16_t sampleCount);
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

    // ---- Trigger, sampling and the recording file ---------------------
    // The error slots every sample holds, two words each.
    static constexpr std::uint16_t kErrorSlots = RoadTestChannels::kErrorSlots;
    // A recording holds at most this many samples (30 minutes).
    static constexpr std::uint16_t kMaxRecordedSamples = RoadTestChannels::kMaxRecordedSamples;
    // Stored for a value the sample does not hold.
    static constexpr float kMissingValue = RoadTestChannels::kMissingValue;
    static constexpr std::uint32_t kMissingWord = RoadTestChannels::kMissingWord;

    // Saves the recording with its index entry: 1 when saved, 0 when not,
    // -1 when the form was destroyed while the comment was asked (nothing
    // saved, nothing of the form may be touched).
    int writeDatiRoad();
    // Loads a saved recording, named as its index entry names it; false,
    // the sample list empty, when it is missing or damaged.
    bool readDatiRoad(QString name);
    // Samples taken since the recording was last saved or given up.
    int samplesNotFiled() const { return m_samplesTaken - m_samplesFiled; }
    bool recordedSinceSave() const { return samplesNotFiled() > kTooFewToSave; }
    // Offers the saved recordings and replays the one chosen.
    void Last10Road();
    // Draws the window of the time axis that starts `start` ticks after the
    // first sample, each sample at its time; a start of 4500 or more that
    // lies past the last tick keeps the window where it is.
    void visualizzaGrafico(int start);

public slots:
    // Every way out alike: a link still recording ends only if the mechanic
    // says so (otherwise the screen stays, recording); a recording of the
    // form's own that went on past its last save by more than a few samples
    // is offered for saving, once. A saved one, one given up and a replay
    // are not asked about.
    bool endScreen(TEndReason reason) override;

protected:
    // The date and time a recording is saved at.
    virtual QDateTime savingTime() const;

private:
    friend class TestRoadTestSampling;
    friend class TestRoadTestRecording;
    friend class RoadTestRecordingBench;
    friend class TestRoadTestSession;
    // The saved recordings, each with its index entry.
    RoadTestRecordings m_recordings{this, [this] { return savingTime(); }};
    // Samples taken by this form, and how many of them were taken when the
    // recording was last saved or given up (or a saved one loaded): a
    // recording is in hand, not saved, while they differ.
    int m_samplesTaken = 0;
    int m_samplesFiled = 0;
    // Whether the module answered since the last tick, and the ticks it
    // left unanswered.
    RoadTestAnswerWatch m_answers;
    // Says over the charts that the module is not answering, while it is so.
    QPointer<QLabel> m_silentNotice;
    bool m_silentShown = false;
    void showModuleSilent(bool on);
    // The acquisition tick stopped for a box (noted when it ran), and
    // started again after it: a recording that goes on takes the time the
    // box stayed open as a gap, as it takes a silent module's.
    void holdSampling();
    void resumeSampling();
    // Draws the window that ends at the tick now, with the scroll bar.
    void showLiveWindow();
    // ---- end of trigger, sampling and the recording file -------------

public slots:
    void languageChange() override;
    // The texts that wait for the catalogues read anew.
    void textsAfterLoad(const QString& folder, TMessageBox* wait);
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

    // ---- Frame, keys, verbs and the module session ----------------------
public:
    // Waits of the module session, on the one clock.
    static constexpr int kLoadSettleMs = modulesession::kLoadSettleMs;
    static constexpr int kLoadPollMs = modulesession::kLoadPollMs;
    static constexpr int kFinalizingFromMs = modulesession::kFinalizingFromMs;
    static constexpr int kFirstLinkPollMs = RoadTestLink::kFirstLinkPollMs;
    static constexpr int kRelinkPollMs = RoadTestLink::kRelinkPollMs;
    static constexpr int kGiveUpButtonMs = modulesession::kGiveUpButtonMs;
    static constexpr int kLinkLimitMs = modulesession::kLinkLimitMs;
    static constexpr int kUnitChoicePollMs = RoadTestLink::kUnitChoicePollMs;
    static constexpr int kStopPollMs = RoadTestLink::kStopPollMs;
    static constexpr int kCloseLimitMs = RoadTestLink::kCloseLimitMs;
    static constexpr int kApplyPollMs = RoadTestLink::kApplyPollMs;
    static constexpr int kApplyLimitMs = RoadTestLink::kApplyLimitMs;

    // The module session: what it waits for, and its wait box.
    using Step = TModuleSession::Step;
    TModuleSession* session() const { return m_session; }
    RoadTestLink& link() { return *m_link; }

    bool blErrorPresent = false;
    bool viewErrors = false; // the error display, switched by the error button

    QString textDir() const;
    // A picture of the form's own image folder.
    QString formPicture(const QString& file) const;

    void stopPlugin(int mode) override;
    bool executeAction(QString action) override;
    void switchToPage(int page);
    void showAnimEcu(bool show);
    void showAnimError(bool show);
    void startStopAnimError(bool start);
    void readFileErrori();
    void helpBox();

    // The session. initCom, startEcu and restartEcu answer -1 while they
    // wait; done then gets their result.
    int initCom(std::function<void(int)> done = {});
    int startEcu(std::function<void(int)> done = {});
    int restartEcu(const QString& waitText, const QString& caption, std::function<void(int)> done = {});
    // Waits for the start-note readers that outlived their forms; run when
    // the application quits, before the module goes.
    int startStopAcquireData(bool start, bool scanOption);
    // The same, with the steps that follow a stop once the link is closed
    // (the close may take a while; the form waits for it on the clock).
    int startStopAcquireData(bool start, bool scanOption, std::function<void()> afterStop);
    int setupOutputParameters();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void escapeKey();
    void takeVehicleHeader();
    void replayHandOver(bool announce);
    void setUpSession();
    void samplingStep();

    // The module session: its steps, boxes, start note and catalogues.
    std::unique_ptr<RoadTestLink> m_link;
    // The link's session, whose catalogues the form reads.
    TModuleSession* m_session = nullptr;
    // Left by Escape as a replay of the report history: the history's close
    // is asked for and takes the form along.
    bool m_leftWithHistory = false;
    // Where the screen's end is (endScreen).
    enum class EndState { Open, Ending, Ended };
    EndState m_endState = EndState::Open;
    QString m_pluginDir;


    // ---- Charts, lists, channel choice, replay and time base ---------
public:
    // One replay step, and the window the time base may take.
    static constexpr int kReplayStepMs = 400;
    // Scale entries: one per display record and the overall one.
    static constexpr int kScaleEntries = RoadTestChannels::kScaleEntries;
    // An axis top never grows past this.
    static constexpr double kScaleCeiling = RoadTestChannels::kScaleCeiling;
    // What a state the module cannot give reads as.
    static constexpr float kStateNoValue = 4294967296.0f;
    // A snapshot activation offers groups of parameters and states.
    static constexpr int kSnapCodes[4] = {461, 463, 464, 479};
    // Budget and weights of the channel choice, in design units.
    static constexpr int kChoiceBudget = 406;
    static constexpr int kCurveWeight = 101;
    static constexpr int kTextWeight = 25;

    bool drawBusy = false;
    bool errorUnderLine = false;  // the sample under the measure line has an error

    void setupGraphicArea();
    void checkForSnap();
    void resettaScalaVerticale();
    bool calcolaScalaVerticale(int k, float x);
    void aggiornaScalaVerticale();
    void aggiornaListeGrafico(int start);
    // One error row from a slot's two words; true when it holds an error.
    bool ricavaDescrizioniErrori(std::uint32_t w1, std::uint32_t w2, uchar row);
    void selectParStati();

private:
    friend class TestRoadTestGraphs;
    void drawWindow(int start, bool feedCharts);
    // The ticks the charts' time axis runs over: from the first sample held
    // to the last, and on through the ticks the module has left unanswered
    // since (while it is silent the time goes on).
    int timelineTicks() const;
    // The lists' values and error rows empty: no sample stands where they
    // would be read.
    void clearChannelTexts();
    void clearChartsForNewRecording(bool newChannels);
    QPointer<TSelectBox> m_channelBox;
    // ---- end of charts, lists, channel choice, replay and time base --

protected:
    void initCommon();
    // True while the module thread of the shared record runs.
    virtual bool moduleThreadRunning() const;
    void raiseEvent(const QString& event, bool oneShot = false);

private:
    QString m_nomeFile;
    QStringList m_raised;
};
