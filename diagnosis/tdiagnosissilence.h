#pragma once
// The live values of a diagnosis while the module does not answer. The
// module thread keeps the last values it read, and a module that stops
// answering (a stopped or dead process, a loose cable) leaves them standing
// until its link is declared lost, many seconds later: they must not read as
// live meanwhile. After a few refresh periods without an answer the
// parameter, simple and infos pages show no values and the errors page no
// errors (nor an erase to start), the pages say that the module does not
// answer, the state label says so too, key 1 saves nothing, and the first reading
// waits for the module to answer again, or goes into the report marked as
// incomplete when the link ends first. With the module's next answers the
// page comes back by itself.

#include "dialogs/modulesilence.h"

#include <QSet>
#include <QtGlobal>

class TDiagnosiForm;
struct TerroriA;

class DiagnosisSilence
{
public:
    // The rule every view of live values keeps (dialogs/modulesilence.h).
    static constexpr int kRefreshes = modulesilence::kRefreshes;

    explicit DiagnosisSilence(TDiagnosiForm& form);
    DiagnosisSilence(const DiagnosisSilence&) = delete;
    DiagnosisSilence& operator=(const DiagnosisSilence&) = delete;

    // Whether the module has left the values without an answer too long,
    // now.
    bool moduleSilent() const;
    // Whether the form shows the module as silent (as the tick last saw it).
    bool shown() const { return m_shown; }
    // Whether the pages show no values, for a silence or a lost link: no
    // row's description in the page's note, no erase offered.
    bool pagesBlank() const { return m_shown || m_linkGone; }
    // The refresh tick's look before it shows the values: the page marked
    // or given back as the module went silent or answers again. True while
    // it is silent (the tick then shows no values).
    bool look();
    // After the tick showed current values: a first reading that waited is
    // taken once the module has answered a while, and the infos a reading
    // found still being read go into it once the module has read them.
    void valuesShown();

    // The first reading falls due: taken now, or when the module answers.
    // It takes the infos the module holds, not the copy of the refresh
    // tick, which a box may have held meanwhile.
    void firstReadingDue();
    // How a session ends that may end before its first reading.
    enum class SessionEnd { Leaving, ModuleLost, VehicleLost };
    // The session ends while its first reading is still owed: taken now
    // when the module answers, else written with the reason it was not
    // taken. Nothing when it was taken (but the infos the module has read
    // since), or in the TPMS check, whose moment belongs to the sensor
    // codes.
    void firstReadingAtEnd(SessionEnd end);
    bool firstReadingWaits() const { return m_firstReadingWaits; }
    // The control-unit link ends (lost, dropped, stopped, the form left):
    // a first reading still waiting goes into the report as it is, marked
    // incomplete, and the silence is forgotten.
    void linkEnded();

    // The link with the module or the vehicle is lost: the pages show no
    // values and no errors, with `note` (which link went), until a new link
    // shows them again.
    void linkLost(const QString& note);

    // ---- The errors after an erase ---------------------------------------
    // An erase ended, `confirmed` by the module or not; `present`: the codes
    // of the errors before it. The error list the module thread holds was
    // read before the end: it is neither shown nor reported until the
    // module has read the errors again. (A module paused in the erase
    // answers after it what it had read before.)
    void eraseEnded(bool confirmed, const QSet<int>& present);
    // Whether the errors the module thread holds were read after the last
    // erase ended.
    bool errorsCurrent() const;
    // After an erase the module did not confirm (left in a silence, the
    // module still at work): true once, when the first errors read after it
    // hold none of those it was to erase. The module did erase them.
    bool takeErasedAfterAll(const TerroriA* errors, int count);

private:
    void show(bool silent);
    // The module's infos into the form's copy, for a reading.
    void takeModuleReading();
    // The infos the module has now into the report's rows that a reading
    // wrote while they were still being read.
    void takeInfosRead();
    void blankPages(const QString& note);

    TDiagnosiForm& f;
    bool m_shown = false;
    bool m_linkGone = false;
    bool m_infosAgain = false;
    bool m_firstReadingWaits = false;
    // On the form's clock: when the module answered again after a silence.
    qint64 m_answeringSince = -1;
    // The module thread's count of error readings when the last erase
    // ended (-1: none since the link started), and the errors of an erase
    // it did not confirm.
    int m_errorReadingsAtErase = -1;
    bool m_eraseUnconfirmed = false;
    QSet<int> m_errorsToErase;
};
