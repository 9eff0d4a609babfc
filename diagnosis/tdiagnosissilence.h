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

#include <QtGlobal>

class TDiagnosiForm;

class DiagnosisSilence
{
public:
    // Refresh periods without an answer after which the values are not
    // current; the module answers as long again before a first reading that
    // waited takes them (it refreshes them one after the other).
    static constexpr int kRefreshes = 5;

    explicit DiagnosisSilence(TDiagnosiForm& form);
    DiagnosisSilence(const DiagnosisSilence&) = delete;
    DiagnosisSilence& operator=(const DiagnosisSilence&) = delete;

    // Whether the module has left the values without an answer too long,
    // now.
    bool moduleSilent() const;
    // Whether the form shows the module as silent (as the tick last saw it).
    bool shown() const { return m_shown; }
    // The refresh tick's look before it shows the values: the page marked
    // or given back as the module went silent or answers again. True while
    // it is silent (the tick then shows no values).
    bool look();
    // After the tick showed current values: a first reading that waited is
    // taken once the module has answered a while.
    void valuesShown();

    // The first reading falls due: taken now, or when the module answers.
    void firstReadingDue();
    bool firstReadingWaits() const { return m_firstReadingWaits; }
    // The control-unit link ends (lost, dropped, stopped, the form left):
    // a first reading still waiting goes into the report as it is, marked
    // incomplete, and the silence is forgotten.
    void linkEnded();

private:
    void show(bool silent);

    TDiagnosiForm& f;
    bool m_shown = false;
    bool m_firstReadingWaits = false;
    // On the form's clock: when the module answered again after a silence.
    qint64 m_answeringSince = -1;
};
