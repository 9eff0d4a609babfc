#pragma once
// The freeze frame of a control-unit error: the dialog starts the module's
// freeze-frame activation, lets the embedded activation dialog show the
// module's messages and take its keys while the module collects the data,
// and then lists the error's code with the parameter and state values
// captured with it. The caller afterwards takes the error, the parameters
// and the states as report tokens and values.
//
// Rows: 0 the error ("Codice Errore" and the code; value "FREEZE"), 1
// empty, then one per parameter and one per state in list order.
// The dialog has no thread of its own: a 100 ms timer polls the module
// thread in the GUI thread. A module that stops answering while the values
// are on show leaves them standing in its thread: after the silence rule's
// time (modulesilence.h) the rows show no values and say why, and they come
// back when it answers again. Once the link has ended (the module's given
// up, or the vehicle's ended) they show none for good and say which link
// went; the poll stops and the dialog tells its caller (linkEnded), which
// takes the end up at once, over the dialog, as over its own pages.

#include "dialogs/modulesilence.h"
#include "link/kvomtypes.h"
#include "widgets/tmessagebox.h"

#include <QString>

class QApplication;
class QTimer;
class TActivationForm;
class TParameterList;
class TParseStrings;
class kvomThread;

class TFreezeForm : public TMessageBox
{
    Q_OBJECT
public:
    static constexpr int POLL_MS = 100;
    // How often the module refreshes the values of the frame, for the
    // silence rule.
    static constexpr int kRefreshMs = 200;
    // The message icon that says the requested data are ready.
    static constexpr int ICON_DATA_READY = 3;
    // The error kind of a freeze frame.
    static constexpr int KIND_FREEZE = 3;
    static constexpr int PARAMETERS = TKvomCapacity::PARAMETERS;
    static constexpr int STATES = TKvomCapacity::STATES;
    static constexpr int ERRORS = TKvomCapacity::ERRORS;

    TFreezeForm(QWidget* parent, const QString& dataDir, const QString& imagesDir, float scale, const QString& title);
    ~TFreezeForm() override;

    // Binds the module thread, the embedded activation dialog too.
    void setCommKvom(kvomThread* thread);
    void setFreezeCode(int code);
    void setFileParametri(TParseStrings* catalogue);
    void setFileStati(TParseStrings* catalogue);
    void setFilePossibiliStati(TParseStrings* catalogue);
    // Also the activation dialog's SAE and maker error catalogues.
    void setFileErroriSae(TParseStrings* catalogue);
    void setFileErroriMake(TParseStrings* catalogue);

    // -1 without a module thread; else what the dialog ends with (0 when its
    // poll or its button ends it).
    int exec() override;

    void getFreezeError(QString& code, QString& value) const;
    // names and values need room for PARAMETERS (STATES) entries.
    void getFreezeParameters(QString* names, QString* values, int& count) const;
    void getFreezeStates(QString* names, QString* values, int& count) const;

    // The row text of a parameter value and the code text of a freeze error.
    static QString parameterText(const TparametriA& parameter);
    static QString errorCodeText(const TerroriA& error);

    // Whether the rows show the module as silent (no values, the note):
    // what they show then is no reading.
    bool showsModuleSilent() const { return m_silent; }
    // Whether the rows show that the link ended (no values, its note).
    bool showsLinkEnded() const { return m_linkEnd != modulesilence::LinkEnd::None; }
    // Whether what the rows show is no reading: silent, or the link ended.
    bool showsNoReading() const { return showsModuleSilent() || showsLinkEnded(); }

    // Used to process events while the activation dialog waits to start.
    QApplication* application = nullptr;

    // For tests and the tour.
    TParameterList* itemList() const { return lstbxItems; }
    TActivationForm* activationDialog() const { return activationForm; }
    QTimer* pollTimer() const { return TimerUpdate; }

signals:
    // The link ended while the dialog was open (once; the rows say so).
    void linkEnded();

public slots:
    void Button1_clicked(QString name) override;
    void TimerUpdate_timeout();

private:
    void readLists(bool withErrors);
    void showModuleSilent();
    void showLinkEnded(modulesilence::LinkEnd end);
    void blankValues(const QString& note);
    // After the end of the link, for good: the note over as many rows under
    // the frame's error as it takes to be read whole, then the rows of the
    // values, with none.
    void showNoteRows(const QString& note);

    QString m_dataDir;
    int iFreezeCode = 0;
    int iNumStati = 0;
    int iNumParametri = 0;
    int iNumErrori = 0;
    QString strFreezeCode;
    QString strFreezeValue;
    TParseStrings* fileParametri = nullptr;
    TParseStrings* fileStati = nullptr;
    TParseStrings* filePossibiliStati = nullptr;
    TParseStrings* fileErroriSae = nullptr;
    TParseStrings* fileErroriMake = nullptr;
    kvomThread* pKvomThread = nullptr;
    TparametriA parametri[PARAMETERS];
    TstatiA stati[STATES];
    TerroriA errori[ERRORS];
    TParameterList* lstbxItems = nullptr;
    QTimer* TimerUpdate = nullptr;
    TActivationForm* activationForm = nullptr;
    bool m_silent = false;
    modulesilence::LinkEnd m_linkEnd = modulesilence::LinkEnd::None;
};
