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

class QLabel;
class QTimer;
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
    // Waits of the scan, in milliseconds (the test time scale of the module
    // link shortens them).
    static constexpr int POLL_MS = 50;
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
    // The whole check's use of the dialog: built over parent with the
    // installation's pictures and scale, centred, run; the chosen row or -1.
    static int runScan(QWidget* parent, const QString& title);
    bool startEcu();
    int stopEcu(bool keyOff);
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
    static QString translated(const QString& text);
    QString dataDirectory() const;
    kvomThread* module() const;
    // Waits, processing events, until the module thread is idle; false when
    // it stays busy beyond the limit.
    bool waitUntilIdle(TMessageBox* startBox);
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
    TLabel* lblMessages = nullptr;
    QLabel* m_infoCaption = nullptr;
    TParameterList* m_infoList = nullptr;
    QLabel* m_resultCaption = nullptr;
    TParameterList* m_resultList = nullptr;

    static QPixmap* pmTitleScanEcu;
    static QPixmap* pmTextScanEcu;
    static QPixmap* pmButtonsScanEcu;
};
