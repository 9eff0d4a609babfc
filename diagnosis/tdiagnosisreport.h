#pragma once
// The diagnosis report as it grows: its rows, the errors already in it, the
// file it goes to and whether it got there, and the vehicle data asked for.
//
// It writes every row of the report itself, from the module's lists it is
// handed and the texts of the session's catalogues; what it needs of the
// form (the font of the language, the catalogues) comes through its hooks.
// Rows hold placeholders ("#*/" + a kind + an operand) rather than texts,
// resolved when the document is written, in the language current then.

#include "diagnosis/tdiagnosislists.h"
#include "diagnosis/tlist.h"
#include "link/kvomtypes.h"
#include "session/tmodulesession.h"

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class QDateTime;
class QWidget;
class TCarDatabase;
class TFreezeForm;

class DiagnosisReport
{
public:
    // Rows of the report per freeze frame: at most this many parameters
    // (and as many states).
    static constexpr int kFreezeReportItems = 10;

    // A parameter's value cell. savedRows: the rows saved on the user's
    // request, whose text view writes "0" for the module's zero mark.
    static QString reportValueCell(const TparametriA& parameter, bool simplePage, bool savedRows);
    // The placeholder caption NN's source text; empty outside 01-25.
    static QString reportCaption(int number);
    // The report file: "last50ad/" + maker + " " + model (both trimmed) + " " + stamp
    // "yyyy-MM-dd hh-mm-ss" + ".htm", every "/", "\", control character
    // and leading dot of the name turned into "-".
    static QString reportFileName(const QString& maker, const QString& model, const QDateTime& when);

    struct Hooks
    {
        std::function<QString()> fontFamily;
        std::function<const TModuleSession::Catalogues&()> catalogues;
    };
    // What the head of the document leaves out of the vehicle.
    struct Hidden
    {
        bool maker = false;
        bool fuel = false;
        bool model = false;
        bool version = false;
    };

    // owner: the form, parent of the prompts for km, operator and plate.
    DiagnosisReport(QWidget* owner, const DiagnosisLists& lists, Hooks hooks);
    DiagnosisReport(const DiagnosisReport&) = delete;
    DiagnosisReport& operator=(const DiagnosisReport&) = delete;

    // A report of its own from now on: its start stamp and file, named by
    // the selected vehicle (reportFileName, or " (2)", " (3)", ... before
    // ".htm" when a report of that name is there already).
    void begin();
    // A session started again on a form whose report its end filed
    // begins another, with the vehicle data asked afresh.
    void beginAnotherIfFiled();

    QString file() const { return strReportFile; }
    QString startTime() const { return strStartTime; }
    QString km() const { return strKm; }
    QString plate() const { return strPlate; }
    // Whether the last report reached its file, and whether the
    // screen's end filed it in last50diagnosi.dat.
    bool written() const { return m_written; }
    bool filed() const { return m_filed; }
    // The session has rows the report does not hold yet: it is written
    // when the form stops.
    bool pending() const { return blReportPending; }
    void setPending(bool pending) { blReportPending = pending; }
    bool firstReadingDone() const { return blFirstReadingDone; }
    // A first reading marked done by another writer (the TPMS check) owes
    // no errors section any more.
    void setFirstReadingDone(bool done)
    {
        blFirstReadingDone = done;
        if (done)
            m_startErrorsOwed = false;
    }
    // Errors seen for the first time get rows of their own: after the first
    // reading, or once an erase wrote the errors present at the start.
    bool errorRowsDue() const { return blFirstReadingDone || m_startErrorsEarly; }

    // The rows; a row read or rewritten in place (null past the end).
    const TList& rows() const { return m_rows; }
    TList::Item* row(int index) { return m_rows.at(index); }
    void addRow(const QString& text) { m_rows.addItem(text, false); }
    // The errors the report holds (their codes).
    const TList& errorCodes() const { return listErroriReport; }
    // Whether an error code is in the report; one noted past the list's
    // limit is remembered all the same, so its rows are written once.
    bool holdsError(int code) const { return m_seenErrorCodes.contains(code); }
    void noteError(int code)
    {
        m_seenErrorCodes.insert(code);
        listErroriReport.addItem(QString::number(code), false);
    }
    // Errors seen after an erase are reported as new.
    void forgetErrors()
    {
        listErroriReport.clear();
        m_seenErrorCodes.clear();
    }
    // Rows and errors go, as when the form is left.
    void clear();
    // A font family of the rows written in another language's font.
    void replaceFont(const QString& before, const QString& now);

    // ---- Rows -------------------------------------------------------------------
    // The start of the link; a first reading is owed from now on.
    void addStartRows();
    // A caption with the time, as for a stop or a lost link.
    void addEventRows(const QString& caption);
    // A caption with the date and time, as for a link found again; a first
    // reading is owed again.
    void addRelinkRows(const QString& caption);
    void addErrorRows(const QString& shortCode, const QString& description, const QString& codeText,
                      const QString& kindText);
    void addAfterEraseRows();
    // The infos of the module that are enabled.
    void addInfoRows();
    // Info rows written while the module was still reading the unit's
    // identity (or had not given it): the unit is the same all session, so
    // they take the text the module gives later, until the report is
    // written.
    bool infosOwed() const { return !m_infosOwed.isEmpty(); }
    // The module's infos now (code and text); an owed row whose code has a
    // text takes it.
    void takeInfosRead(const TinfoA* infos, int count);
    // The values of the page on view under a caption and the time of saving.
    void addSavedValueRows(const QString& caption);
    // Whether the tables in use have a parameter or a state to save (a
    // TPMS page of sensor codes has none).
    bool hasValueRows() const;
    // Why a first reading holds no values: the module stopped answering
    // before they were current, or the session ended before the reading
    // fell due with the link to the module or to the vehicle gone.
    enum class ReadingGap { None, ModuleSilent, ModuleLost, VehicleLost };
    // The first reading after the control-unit start: infos, errors and,
    // unless only the simple functions run, the values. One with a gap says
    // why in place of the values.
    void addFirstReading(ReadingGap gap = ReadingGap::None);
    // Whether the session has linked the control unit and its first
    // reading is still to be written.
    bool firstReadingOwed() const { return blReportPending && !blFirstReadingDone; }
    // The outcome of an activation or a setup (entry index of the table).
    void addOutcomeRows(int index, bool success, bool setup);
    // An activation or a setup the mechanic cancelled before the module
    // started it: it did not run.
    void addNotRunRows(int index, bool setup);
    // How an erase ended: the module confirmed it, the user left it, or the
    // module stopped answering during it.
    enum class EraseOutcome { Erased, Cancelled, NoAnswer, Unconfirmed };
    void addEraseRows(EraseOutcome outcome);
    // The errors present at the start of the link, written before an erase
    // that comes ahead of the first reading (which then leaves them out);
    // nothing when the first reading has written them since the link
    // started.
    void addStartErrorsIfOwed();
    // An activation the module ran and then stopped answering in: whether it
    // has ended is not known.
    void addUnconfirmedEndRows(int index);
    void addFreezeRows(TFreezeForm& dialog);
    // One report row of an error (its texts from the error-code settings).
    QString errorRow(const TerroriA& error) const;

    // ---- The document ---------------------------------------------------------
    // Resolves every report placeholder of text in place. Each pass ends:
    // a caption outside 01-22 or an activation entry outside the list gives
    // an empty text, a placeholder without "@" stays as written.
    void resolvePlaceholders(QString& text) const;
    // The document before its placeholders are resolved; asks for km,
    // operator and plate where the settings say so. Empty, this report gone
    // with its owner, when the owner was destroyed while a prompt waited.
    QString buildDocument(const Hidden& hidden);
    // The text after "ID:" in the vehicle's head lines.
    static QString unitIdentification(const TCarDatabase& car);
    // Builds the document, resolves it and writes it whole to the report
    // file, or nothing; answers written(). indexed: the report is due an
    // entry in last50diagnosi.dat, noted beside it before the file is
    // written, so that it is listed at the next start whatever stops the
    // tester meanwhile. False, with nothing written, when the owner (and
    // this report with it) was destroyed while a prompt waited.
    bool write(const Hidden& hidden, bool indexed = false);
    // The report the form wrote as it was left with rows pending: once
    // written, no longer pending, and filed in last50diagnosi.dat as well
    // when indexed (a diagnosis of a vehicle). False, the report still
    // pending, when it is not written; false as well when it is written and
    // its entry was due but the index could not be written.
    bool fileOnClose(bool indexed);
    // The report could not be written as the form was left: the box says
    // why, that the report is kept, and asks; true to try again. Leaving
    // it is asked once more before it is given up. Nothing when the owner
    // went while a box waited: the caller returns at once.
    [[nodiscard]] std::optional<bool> askToTryAgain() const;
    // The mechanic leaves the unwritten report: no longer pending.
    void leaveUnwritten();
    // The boxes over the form that say, with the reason, that the report
    // was not written, or that it is written but not listed in the history
    // because last50diagnosi.dat could not be written. False when the
    // owner went while the box waited.
    [[nodiscard]] bool tellNotWritten() const;
    [[nodiscard]] bool tellNotFiled() const;
    void forgetFiled() { m_filed = false; }

private:
    void addValueRows(bool simplePage, bool savedRows);
    // The heading of the errors present at the start and their rows, or
    // the row that says there are none.
    void addStartErrorRows();
    // The rows of an activation's outcome with its result text (translated).
    void addResultRows(int index, const QString& result, bool setup);
    QString fontFamily() const { return m_hooks.fontFamily(); }
    const TModuleSession::Catalogues& cat() const { return m_hooks.catalogues(); }

    // One prompt's outcome: the text given (given false when cancelled);
    // nothing when the owner was destroyed while it waited.
    struct Answer
    {
        bool given = false;
        QString text;
    };
    std::optional<Answer> prompt(const char* name, const QString& message, const QString& preset = QString()) const;

    QWidget* m_owner;
    const DiagnosisLists& lists;
    Hooks m_hooks;
    TList m_rows;
    // The owed info rows: the row's place, the info's code and the
    // placeholder the row holds in place of its text.
    struct OwedInfo
    {
        int row = -1;
        int code = 0;
        QString placeholder;
    };
    QList<OwedInfo> m_infosOwed;
    TList listErroriReport;
    QSet<int> m_seenErrorCodes;
    QString strReportFile;
    // The session's start ("yy-MM-dd hh-mm-ss").
    QString strStartTime;
    QString strPlate, strKm, strOperator;
    // The operator was asked for this form's reports.
    bool operatorAsked = false;
    // The screen's end wrote the report: a session started again on the form
    // begins another.
    bool filedOnClose = false;
    bool m_written = false;
    bool m_filed = false;
    bool blReportPending = false;
    bool blFirstReadingDone = false;
    // The link started (or came back): its first reading, with the errors
    // present at the start, is still to come.
    bool m_startErrorsOwed = false;
    // An erase wrote those errors ahead of the first reading.
    bool m_startErrorsEarly = false;
};
