#pragma once
// The TPMS sensor codes of the diagnosis form: whether the simple page runs
// in TPMS mode, the check of the codes the control unit holds against the
// imported ones, their writing, the per-wheel writes waiting for the table
// that shows their codes read back, and the two timers of the check.
//
// It owns the process-wide TPMS settings and flags below: they are read
// from tipo.ini when the simple page is set up in TPMS mode, and only this
// part writes them. It reads the module's lists; what it needs of the form
// (boxes, the report, the activation run, the simple page) comes through
// its hooks.

#include "diagnosis/tdiagnosislists.h"
#include "diagnosis/tlist.h"
#include "session/tmodulesession.h"
#include "widgets/messageboxes.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QObject;
class QWidget;
class TClockTimer;
class TIniFiles;
class TMessageBox;
class kvomThread;

// The report is filed with the table of codes after writing on the next
// refresh tick.
extern bool blSalvaReport;
// When set, the next release of Escape on the form does not leave it. The
// check's boxes leave it clear: the key router keeps the rest of the stroke
// that closed a box with that box.
extern bool flag_disabilita_esc;
// The erase offered after writing has had its time: the errors left go in.
extern bool flag_cancellazione_fatta;
// The wait box from the control-unit start to the check.
extern TMessageBox* MbWaitTpms;
// From tipo.ini: the simple page's section the codes are read from, whether
// the erase is offered, the kind of coding (4 per wheel, 1 single) and the
// activation numbers of the writes.
extern QString sezione_codifiche_tpms;
extern bool flag_tpms_canc_errori;
extern int conta_codifiche_tpms;
extern int indice_codifica_tpms_AD;
extern int indice_codifica_tpms_PD;
extern int indice_codifica_tpms_PS;
extern int indice_codifica_tpms_AS;
extern int indice_codifica_tpms_unica;

class DiagnosisTpms
{
public:
    // The erase offered after the per-wheel writes reports its errors this
    // long after it was started.
    static constexpr int kErrorTpmsMs = 10000;
    // Left edge (design units) of the activation list in TPMS mode.
    static constexpr int kTpmsListLeft = 410;
    // The wheels, always handled in this order.
    enum TpmsWheel { TpmsFrontRight, TpmsRearRight, TpmsRearLeft, TpmsFrontLeft, TpmsWheels };

    // What the check asks of the form.
    struct Hooks
    {
        std::function<TMessageBox*(int buttons, const QString& caption, const QString& text, int width, int height)>
            makeBox;
        std::function<QString()> fontFamily;
        std::function<kvomThread*()> module;
        std::function<const TModuleSession::Catalogues&()> catalogues;
        // The report: a row added at the end, a row read or rewritten, the
        // row count, whether the first reading is in and marking it so.
        std::function<void(const QString& row)> addReportRow;
        std::function<TList::Item*(int row)> reportRow;
        std::function<int()> reportRowCount;
        std::function<bool()> firstReadingDone;
        std::function<void()> setFirstReadingDone;
        std::function<QString(const TerroriA& error)> errorReportRow;
        // The rows of the parameters and states on show, under a caption.
        std::function<void(const QString& caption)> addSavedValueRows;
        // Runs entry `entry` of a list with `code` typed into its dialog.
        std::function<void(unsigned char list, unsigned char entry, const QString& code, const QString& caption)>
            runActivation;
        // The simple page's activation list and its code cells.
        std::function<void()> showActivationList;
        std::function<QList<QWidget*>()> codeLabels;
        // The simple page shows `code` in the cell of `wheel`.
        std::function<void(int wheel, const QString& code)> showWheelCode;
    };

    // owner: the form, whose end ends the check where a box returns.
    DiagnosisTpms(QObject* owner, const DiagnosisLists& lists, Hooks hooks);

    // The timers of the check, made and connected by the form.
    void setTimers(TClockTimer* errorTpms, TClockTimer* reprogram);
    bool coding() const { return m_coding; }
    void setCoding(bool coding) { m_coding = coding; }
    // Every construction of the form clears the report, Escape and erase flags.
    static void clearFlags();
    // The settings of the check, read when the simple page is set up in TPMS mode.
    static void readSettings(TIniFiles& tipo);
    // The wait box from the control-unit start to the check.
    void showWaitBox();
    // The link to the control unit ended before the check: no check comes,
    // the wait box goes.
    void endWait();
    // The link with the module or the control unit ends (lost, dropped, or
    // the form left): what the check still owed the report goes in now, as
    // far as it is known, and a question about the codes still open goes
    // unanswered.
    void linkEnded();
    // Whether the check is to wait for the control unit's codes: the module
    // answers but has not read them all yet (for a while at most).
    bool codesToWaitFor();
    // The errors after the erase are still owed to the report (cleared by
    // asking): the erase's wait was cut short.
    bool takeEraseRowsOwed();
    // The errors after the erase that could not be read, in their place.
    void addEraseRowsNotRead();

    // The check after the control unit first answered in TPMS mode: the
    // table of the codes it holds, the errors, the comparison with the
    // imported codes and, when they differ and the user agrees, the writing.
    void checkTpmsCodes();
    // Whether the control unit's codes equal the imported ones, by the
    // simple page's section the codes are read from.
    bool tpmsCodesEqual() const;
    // The imported code of a wheel and the activation number of its write.
    static QString tpmsStoredId(int wheel);
    static int tpmsWheelActivation(int wheel);
    void saveInfoToReportTpms(bool before);
    // False when the form went while its box (no link) waited.
    [[nodiscard]] bool saveDataToReportTpms(bool before);
    // The module's codes read after the writes must be in before the table
    // after writing: a cell still showing what was read before a write is
    // not the code the control unit now holds.
    static constexpr int kReadBackWaitMs = 30000;
    // The check waits this long at most for codes the module has not read.
    static constexpr int kCodesWaitMs = 30000;
    // What the module answered to one write, as its dialog saw it.
    struct WriteAnswer
    {
        bool sent = false;      // the code went out to the module
        bool followed = false;  // the module went on past the code: it stored it
        bool confirmed = false; // the module ended the coding after the code
    };
    // The rows of a write, its result cell filed from what the module
    // answered (and, for a wheel, from the code read back after it).
    void addTpmsActivationRows(int index, const WriteAnswer& answer);
    // The rows of a write that never went out.
    void addNotWrittenRows(int index);
    // Puts `code` in the lists' cell of `wheel` as the control unit's own.
    static void setWheelCell(DiagnosisLists& lists, int wheel, const QString& code);

    // Steps of the refresh tick: the table of codes after writing, when
    // due; whether the erase's time has come (cleared by asking).
    void saveReportWhenDue();
    bool takeEraseDone();
    // The erase timer ran out.
    void eraseTimedOut();
    void stopEraseTimer();
    bool eraseTimerActive() const;
    // Whether the release of an Escape is swallowed (cleared by asking).
    bool takeEscapeSwallowed();
    // The per-wheel writes are under way (one a step of the event loop).
    bool writing() const { return m_writeRun != nullptr; }

private:
    // One per-wheel write as the module answered it, kept until the report
    // is filed: its result cell is always written from this record.
    struct Write
    {
        int resultRow; // the row of the report holding the result cell
        int wheel;
        QString code;
        WriteAnswer answer;
    };

    struct WriteRun;
    void writeTpmsCodes();
    // Whether entry `entry` of the simple list is the write of `activation`.
    bool entryWrites(int entry, int activation) const;
    void markNotWritten(int entry);
    // The per-wheel writes: the next one, queued; one write; the end.
    void queueWriteStep();
    void writeStep();
    void finishWheelWrites();
    void showTpmsLabels();
    // Whether the module still talks to the control unit, so that a write
    // can go out at all.
    bool tpmsLinkUp() const;
    // The code cell of a wheel and whether it takes part in the comparison.
    bool tpmsCell(int wheel, QString* value) const;
    void saveTpmsReport();
    // The result cell of a write from its record: the code read back (null:
    // none) decides where there is one.
    QString writeResult(const WriteAnswer& answer, const QString& code, const QString& readBack) const;
    QString readBackOf(const Write& write) const;
    // Rewrites the result cells of the writes from their records.
    void fileWriteResults();
    // The table after writing is in: the records are final.
    void closeWrites();
    // The module's own table of infos (its read marks with it); false when
    // it gives none (no module, or its link failed).
    bool polledInfos(std::vector<TinfoA>* infos) const;
    // Whether the module has read the code of `wheel` since the infos were
    // last asked for; its text then.
    bool wheelCodeRead(const std::vector<TinfoA>& infos, int wheel, QString* code) const;
    // Whether every placed code cell holds a code the module read, as the
    // module read it.
    bool allCodesRead() const;
    // Why the codes cannot be compared now (empty when they can).
    QString codesUnreadWhy() const;
    // The module answers and the control unit is linked.
    bool linkUpWithUnit() const;
    // In place of the table before writing: the codes were not read, and why.
    void addCodesNotRead(const QString& why);
    void addReportLine(const QString& text);
    // Notes the written wheels' codes the module read again since, from
    // its own record of what it read and when: asking it to read its infos
    // again (the form does after each activation and when the module
    // answers after a silence) leaves that record as it is, and so does the
    // loss of its link.
    void noteReadBack();
    static constexpr int kReadBackWatchMs = 100;
    // The table after writing, with the wheels' codes read back (a wheel
    // not read again says so), and the writes settled by them.
    void fileTableAfterWriting();
    // Runs a question box of the check; false when the link ended while it
    // was open (its answer then counts for nothing).
    bool askQuestion(const QString& text, int* answer);
    // After writing was cut short: the simple page shows the codes the
    // module took.
    void showConfirmedWrites();
    void setResultCell(int resultRow, const QString& result);
    // The rows of a write with its result cell; the cell's row (-1: none).
    int addWriteRows(int index, const QString& result);
    const TModuleSession::Catalogues& cat() const { return m_hooks.catalogues(); }
    static constexpr int kMaxInfos = DiagnosisLists::kMaxInfos;
    static constexpr int kMaxParameters = DiagnosisLists::kMaxParameters;
    static constexpr int kMaxErrors = DiagnosisLists::kMaxErrors;
    using RowPair = DiagnosisLists::RowPair;

    QObject* m_owner;
    const DiagnosisLists& lists;
    Hooks m_hooks;
    bool m_coding = false;
    QList<Write> writes;
    // The records no longer change: the table after writing is in.
    bool m_writesClosed = false;
    std::shared_ptr<WriteRun> m_writeRun;
    int lastResultRow = -1;
    WriteAnswer lastAnswer;
    // The check is due on this link and has not filed the codes yet.
    bool m_checkOwed = false;
    // The check's wait for unread codes, and the table's wait for the codes
    // read back after writing: the module's time, not the mechanic's.
    messagebox::WorkLimit m_codesWait;
    messagebox::WorkLimit m_readBackWait;
    // The codes read back after the writes, by wheel (null: not yet), and
    // the module's activation mark once the last write of the wheel ended:
    // an answer the module read with this mark or a later one was read
    // after that write.
    QString m_readBack[TpmsWheels];
    int m_readBackMark[TpmsWheels] = {};
    // The errors after the erase are due.
    bool m_eraseRowsOwed = false;
    // The question open now, and whether the link ended while it was.
    bool m_questionOpen = false;   // a question about codes waits
    bool m_questionCut = false;    // the link went while it waited
    TClockTimer* timerErrorTpms = nullptr;
    TClockTimer* timerTpmReprogram = nullptr;
    // Notes the codes read back while the writes and the erase hold the
    // refresh tick, until the table after writing is in.
    TClockTimer* m_readBackWatch = nullptr;
};
