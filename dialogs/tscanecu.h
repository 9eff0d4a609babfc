#pragma once
// The control-unit scan: loads the selected system into the autodiagnosis
// module, asks for the ignition, lets the module search the vehicle for the
// control units it supports while showing its progress, lists what it found
// in CommonArea->ecuScanList and answers the row the user confirms.
//
// Everything runs in the GUI thread; the module thread is only polled
// (run state, error word, status word, copied lists) and driven through its
// calls. Results of exec: -1 no scan asked, no module thread, a failed
// connection, a module error or cancel; otherwise the confirmed row, which
// is the index into ecuScanList.

#include "link/kvomtypes.h"
#include "widgets/tmessagebox.h"

#include <QString>

#include <QDeadlineTimer>

#include <functional>
#include <memory>

class QLabel;
class QTimer;
class TClockTimer;
class QVBoxLayout;
class TLabel;
class TParameterList;
class TParseParStates;
class TParseStrings;
class kvomThread;

class TScanEcu : public TMessageBox
{
    Q_OBJECT
public:
    // Waits of the scan, in nominal milliseconds of the program's clock
    // (core/tclock.h); the poll of the running scan is a plain timer.
    static constexpr int POLL_MS = 50;
    static constexpr int STEP_MS = 10;         // one look at the module thread while waiting
    static constexpr int LOAD_SETTLE_MS = 100; // after the load is handed over
    static constexpr int FINALISING_AFTER_MS = 27000;  // start box: "Finalizzazione in corso..."
    static constexpr int CANCEL_ALLOWED_AFTER_MS = 20000;
    static constexpr int CONNECTION_LIMIT_MS = 60000;
    // The module thread must be idle again within this time, not counting
    // the time it spends in a module update (run states 3 and 4).
    static constexpr int MODULE_IDLE_LIMIT_MS = 120000;
    static constexpr int INFO_ROWS = TKvomCapacity::INFOS;
    static constexpr int SCAN_END_POLLS = 3;

    TScanEcu(QWidget* parent, const QString& imagesPath, float scale, const QString& title);
    ~TScanEcu() override;

    int exec() override;
    void done(int result) override;
    // The whole check's use of the dialog: built over parent with the
    // installation's pictures and scale, centred, run; the chosen row or -1.
    static int runScan(QWidget* parent, const QString& title);
    // The connection step: the key-on box, then the wait box while the
    // vehicle link comes up, looked at every STEP_MS. False without a module
    // thread; otherwise true, the outcome following on the steps.
    bool startEcu();
    // Ends the control-unit link (the key-off box first when asked) behind
    // a wait box; `then` follows once the worker confirmed or the close's
    // bound passed. The GUI thread does not wait meanwhile. 0, nothing
    // done, when the dialog was destroyed while the key-off box waited.
    int stopEcu(bool keyOff, std::function<void()> then = {});
    // The link is being closed: keys and buttons wait for it.
    bool closing() const;
    QString getItemType(int row) const;

    // The row text of a control unit found by the scan.
    static QString rowText(const TEcuScanTypeA& entry, TParseStrings* ecuTexts, TParseStrings* scanTexts);
    // The info id whose text is checked for "not ok" on a system; -1 none.
    static int designatedInfo(int system);

    // For tests and the tour: the parts of the dialog.
    TLabel* messagesLabel() const { return lblMessages; }
    TParameterList* infoList() const { return m_infoList; }
    TParameterList* resultList() const { return m_resultList; }
    QTimer* pollTimer() const { return timerUpdateDati; }
    TClockTimer* stepTimer() const { return m_step; }
    bool infoWarningShown() const { return m_infoWarningShown; }

public slots:
    void Button1_clicked(QString name) override;
    void Button2_clicked(QString name) override;
    void Button3_clicked(QString name) override;
    void lstbxInfo_itemSelected(int row);
    void timerUpdateDati_timeout();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    // A box of the scan: one OK button (buttonCode 0) or none (-1).
    TMessageBox* makeBox(int buttonCode, const QString& caption = QString());
    // A box of one button with the text (translated); false when this dialog
    // went while it waited.
    [[nodiscard]] bool tell(const QString& text);
    static QString translated(const QString& text);
    QString dataDirectory() const;
    kvomThread* module() const;
    enum class Phase { None, Loading, Settling, Connecting, Listing };
    void enterPhase(Phase phase);
    void stopSteps();
    void step();
    void loadStep(kvomThread* t, qint64 now);
    void settleStep(kvomThread* t, qint64 now);
    void connectStep(kvomThread* t, qint64 now);
    void moduleNeverIdle();
    void startAfterLoad(kvomThread* t);
    void connectionEnded(kvomThread* t, int error, int status);
    void stopCommunication(kvomThread* t, std::function<void()> then = {});
    void closeStep();
    void listScan();
    void showInfoRows(const TinfoA* infos, int count, int system);
    void showProgress();
    void finishScan();
    void selectResultRow(int row);

    int m_system = 0;
    int m_scanEndCount = 0;
    char m_variant = 0;
    bool m_infoWarningShown = false;
    bool m_inPoll = false;
    TParseParStates* m_infoTexts = nullptr;
    TParseStrings* m_messageTexts = nullptr;
    TParseStrings* m_keyTexts = nullptr;
    TMessage m_lastProgress;
    QVBoxLayout* m_layout = nullptr;
    QTimer* timerUpdateDati = nullptr;
    TClockTimer* m_step = nullptr;  // the next look of a wait, single shot
    Phase m_phase = Phase::None;
    qint64 m_phaseStart = 0;        // clock time the wait began
    qint64 m_lastStep = 0;
    qint64 m_busyMs = 0;            // counted towards the idle limit
    bool m_finalising = false;
    bool m_closeOnFailure = false;
    std::unique_ptr<TMessageBox> m_startBox;
    std::unique_ptr<TMessageBox> m_errorBox;
    std::unique_ptr<TMessageBox> m_waitBox;  // key-on box, then the connection's wait box
    // The close of the control-unit link: a look at the worker's
    // confirmation every CLOSE_LOOK_MS up to the close's bound, its wait box
    // and what follows it.
    static constexpr int CLOSE_LOOK_MS = 10;
    QTimer* m_closeLook = nullptr;
    QDeadlineTimer m_closeDeadline;
    std::function<void()> m_closeThen;
    std::unique_ptr<TMessageBox> m_closeBox;
    std::unique_ptr<TMessageBox> m_failBox;
    TLabel* lblMessages = nullptr;
    QLabel* m_infoCaption = nullptr;
    TParameterList* m_infoList = nullptr;
    QLabel* m_resultCaption = nullptr;
    TParameterList* m_resultList = nullptr;

    static QPixmap* pmTitleScanEcu;
    static QPixmap* pmTextScanEcu;
    static QPixmap* pmButtonsScanEcu;
};
