// The maintenance duties on their own: the swap-file restore, the update
// reminder's dates and text, the card clean-up's argument, the update log,
// the PC-control poll against a fake relay, and the default-language choice
// with recording stand-ins for the board scripts.

#include "core/globals.h"
#include "core/tinifiles.h"
#include "core/ttranslator.h"
#include "shell/commonarea.h"
#include "shell/maintenance.h"
#include "tests/support/dialogfixture.h"
#include "tests/support/testsupport.h"
#include "widgets/tlabel.h"
#include "widgets/tlinguabox.h"
#include "widgets/tmessagebox.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace maintenance;

namespace {

// A private working folder for one test, left again at its end.
class WorkDir
{
public:
    WorkDir()
    {
        m_saved = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
    }
    // The destructor body runs before the members are destroyed, so the process has already left
    // the folder when QTemporaryDir removes it.
    ~WorkDir() { QDir::setCurrent(m_saved); }
    QString path(const QString& name = QString()) const { return name.isEmpty() ? m_dir.path() : m_dir.filePath(name); }
    bool write(const QString& name, const QByteArray& text) const { return testsupport::writeFile(path(name), text); }
    QByteArray read(const QString& name) const { return testsupport::readFile(path(name)); }
    // Gives a file of exactly this many bytes without composing its content; opening for writing
    // first cuts an old file to nothing. Size 0 still leaves an existing, empty file, which the
    // swap tests tell apart from a missing one.
    bool sized(const QString& name, qint64 size) const
    {
        QFile f(path(name));
        return f.open(QIODevice::WriteOnly) && f.resize(size);
    }
    // A stand-in for a board script: appends its name and arguments to
    // runs.log and ends with exitCode.
    bool script(const QString& name, int exitCode = 0) const
    {
        // The log is named by its full path, so a line lands in the same file wherever the script
        // is started. The echo comes before the exit, so a failing run is recorded too: elimina.sh
        // called with id2 and exit code 3 still appends "elimina.sh id2".
        const QByteArray body = "#!/bin/sh\necho \"" + name.toLatin1() + " $*\" >> '" + path("runs.log").toLocal8Bit()
            + "'\nexit " + QByteArray::number(exitCode) + "\n";
        // The file has to exist before its permissions can be set, and without the owner's execute
        // bit it could not be started as a program.
        return write(name, body)
            && QFile::setPermissions(path(name), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Returns the runs in the order they happened, one entry per call. Empty text splits into a
    // single empty part, which is skipped, so an empty log gives an empty list.
    QStringList runs() const
    {
        const QString text = QString::fromLocal8Bit(read(QStringLiteral("runs.log")));
        QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // A script run without arguments records its name and a blank.
        return lines.replaceInStrings(QRegularExpression(QStringLiteral(" $")), QString());
    }

private:
    QTemporaryDir m_dir;
    QString m_saved;
};

// language.ini with n languages "id1".."idn" (an empty identifier where
// the list says so), the reserve one marked, the current number given.
QByteArray languageIni(int n, int reserve, int current, const QList<int>& withoutId = {})
{
    // Keys repeat their section name as a prefix, as in lingua2_idlingua under [lingua2]. Sections
    // count from 1, so a reserve of 0 marks no language as the reserve one.
    QByteArray text = "[selected]\nselected_currentlanguage=" + QByteArray::number(current) + "\n";
    for (int k = 1; k <= n; ++k) {
        const QByteArray s = "lingua" + QByteArray::number(k);
        text += "[" + s + "]\n";
        // A language listed in withoutId gets no idlingua line at all, rather than a line with an
        // empty value.
        if (!withoutId.contains(k))
            text += s + "_idlingua=id" + QByteArray::number(k) + "\n";
        text += s + "_description=Language " + QByteArray::number(k) + "\n" + s + "_image=flag.png\n" + s
            + "_reserve=" + (k == reserve ? "1" : "0") + "\n" + s + "_file=lang" + QByteArray::number(k) + ".qm\n";
    }
    return text;
}

// Gives every identifier an entry in three sections, with values that differ by section: for id2
// they are 5, z2 and 7. There is deliberately no adtruck_files section here, so defaultLanguages()
// can see which entries the procedure adds there itself.
QByteArray syslangIni(int n)
{
    QByteArray ad = "[ad]\n", zor = "[zor]\n", moto = "[zormoto_files]\n";
    for (int k = 1; k <= n; ++k) {
        const QByteArray id = "id" + QByteArray::number(k);
        ad += "ad_" + id + "=5\n";
        zor += "zor_" + id + "=z" + QByteArray::number(k) + "\n";
        moto += "zormoto_files_" + id + "=7\n";
    }
    return ad + zor + moto;
}

// "section=identifier" of every language section left in language.ini.
QStringList languagesLeft(const QString& file)
{
    // Reads the file anew on each call, so the result shows what was saved and not what some other
    // object still holds. The list keeps the order in which the sections are indexed, and a
    // section without an identifier shows as "lingua3=".
    const TIniFiles ini(file, false);
    QStringList left;
    for (unsigned i = 0; i < ini.sections(); ++i) {
        const QString s = ini.sectionName(i);
        if (s.contains(QLatin1String("lingua")))
            left << s + QLatin1Char('=') + ini.GetStringValue(s, QStringLiteral("idlingua"), QString());
    }
    return left;
}

// Answers the boxes of the default-language choice: the selection box with
// the next number of choices, the confirmation with the next of confirms
// (Return when none is left), any other box with Return; records texts.
struct Answers
{
    // Each entry becomes the result of one selection box: a language's number counted from 1, or
    // -1 for Esc. Once the list is used up, the box is answered with 1.
    QList<int> choices;
    QList<int> confirms;
    QStringList texts;
    int chooserShown = 0;

    // The installed function keeps a pointer to this object, so the object must stay in place
    // until its destructor has put an empty answerer back.
    void install()
    {
        QGenericFormModal::setModalAnswerer([this](QGenericFormModal* dialog) {
            TModalAnswer answer;
            // The starting answer is Return, result 1; the branches below change it only for the
            // boxes that have an entry waiting.
            answer.answered = true;
            answer.result = 1;
            if (qobject_cast<TLinguaBox*>(dialog)) {
                ++chooserShown;
                answer.result = choices.isEmpty() ? 1 : choices.takeFirst();
            } else if (auto* box = qobject_cast<TMessageBox*>(dialog)) {
                // simplified() turns line breaks and runs of blanks into single blanks, so the
                // expected texts can be written as one line whatever the label's layout.
                texts << box->getTextLabel()->text().simplified();
                // Only a box with button code 1 takes an entry from confirms. Plain notices
                // therefore do not shift the list, and their texts are recorded all the same.
                if (box->buttonCode() == 1 && !confirms.isEmpty())
                    answer.result = confirms.takeFirst();
            }
            return answer;
        });
    }
    // Without this, a dialog opened by a later test would call into a destroyed object.
    ~Answers() { QGenericFormModal::setModalAnswerer(TModalAnswerer()); }
};

// Runs the choice and waits for its outcome: the boxes are answered inside
// run(), the scripts after it on the event loop. -1 when it never came.
int runChoice(QWidget* window, int* number)
{
    // Means "no outcome yet", which works only as long as no Outcome has the value -1.
    int outcome = -1;
    // The choice object is a temporary and is gone at the end of this statement, while the outcome
    // may arrive later from the event loop. The work that run() leaves behind must therefore not
    // depend on that object still existing.
    TDefaultLanguageChoice(window, number).run(
        [&outcome](TDefaultLanguageChoice::Outcome o) { outcome = int(o); });
    // Returns at once if run() has already reported, as the condition is checked first; otherwise
    // it processes events for up to 60 seconds, which is what lets the scripts and timers advance.
    if (!QTest::qWaitFor([&outcome] { return outcome != -1; }, 60000))
        return -1;
    return outcome;
}

} // namespace

// Every test that needs files makes its own WorkDir, so rows share none. Globals such as
// subDirLanguage, the strRelease strings and CommonArea do carry over from one test to the next,
// so a test that depends on their values has to set them first. A slot ending in _data fills the
// rows for the slot of the same name.
class TestMaintenance : public dialogtest::DialogTest
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and after each data row, failed ones included,
    // so pending dialog actions and an open translator do not reach the next one.
    void cleanup()
    {
        dialogtest::dropPendingModalActions();
        TTranslator::getInstance()->closeTranslator();
    }

    // --------------------------------------------------------- swap file

    void swapRestore_data()
    {
        QTest::addColumn<qint64>("swapfile");   // -1: none
        QTest::addColumn<qint64>("swap");       // -1: none
        QTest::addColumn<int>("outcome");
        QTest::addColumn<qint64>("after");      // swapfile size afterwards, -1 none
        // The copy fixes the type as qint64; a value streamed into a row must have exactly the
        // type of its column.
        const qint64 right = kSwapFileSize;
        // A swapfile of the right size settles the matter: the copy's odd size of 1000 is not held
        // against it.
        QTest::newRow("right size, other copy") << right << qint64(1000) << int(SwapRestore::NotNeeded) << right;
        QTest::newRow("wrong size, no copy") << qint64(1000) << qint64(-1) << int(SwapRestore::NotNeeded) << qint64(1000);
        QTest::newRow("wrong size, right copy") << qint64(1000) << right << int(SwapRestore::Restored) << right;
        QTest::newRow("missing, right copy") << qint64(-1) << right << int(SwapRestore::Restored) << right;
        // A copy of the wrong size must not replace anything: the old 1000 bytes stay, even though
        // they are wrong as well.
        QTest::newRow("wrong size, wrong copy") << qint64(1000) << qint64(5000) << int(SwapRestore::BadCopy) << qint64(1000);
        QTest::newRow("missing, empty copy") << qint64(-1) << qint64(0) << int(SwapRestore::BadCopy) << qint64(-1);
    }

    void swapRestore()
    {
        QFETCH(qint64, swapfile);
        QFETCH(qint64, swap);
        QFETCH(int, outcome);
        QFETCH(qint64, after);
        WorkDir dir;
        if (swapfile >= 0)
            QVERIFY(dir.sized(swapFileName(), swapfile));
        if (swap >= 0)
            QVERIFY(dir.sized(swapCopyName(), swap));
        // This has to be asked before the restore, since a successful restore changes the answer.
        // A bad copy still counts as needed: the need depends on a copy being there, and its size
        // is judged only by the restore.
        QCOMPARE(swapRestoreNeeded(dir.path()), outcome != int(SwapRestore::NotNeeded));
        QCOMPARE(int(restoreSwapFile(dir.path())), outcome);
        const QFileInfo info(dir.path(swapFileName()));
        // QFileInfo reports size 0 for a missing file, so existence is checked first; otherwise
        // missing and empty would look the same.
        QCOMPARE(info.exists() ? info.size() : qint64(-1), after);
        // The copy must survive with its size unchanged in every row, so a restore copies it and
        // does not move it.
        QCOMPARE(QFileInfo(dir.path(swapCopyName())).exists() ? QFileInfo(dir.path(swapCopyName())).size() : qint64(-1),
                 swap);
    }

    // ---------------------------------------------------- update reminder

    void reminderDates_data()
    {
        QTest::addColumn<QDate>("pack");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<int>("months");
        QTest::addColumn<bool>("due");
        // The day of the month counts: 15 March plus 2 months is 15 May, so 14 May is a day short
        // and the next row is exactly due.
        QTest::newRow("car, day not come") << QDate(2026, 3, 15) << QDate(2026, 5, 14) << 2 << false;
        QTest::newRow("car, day reached") << QDate(2026, 3, 15) << QDate(2026, 5, 15) << 2 << true;
        // Once the month after the due one has begun, the day no longer matters: 1 June is due
        // although 1 is less than 31.
        QTest::newRow("car, month later") << QDate(2026, 3, 31) << QDate(2026, 6, 1) << 2 << true;
        // June to February is 8 months only if the change of year adds 12: 12 + 2 - 6 = 8. The
        // day, 20, is reached as well.
        QTest::newRow("moto across the year") << QDate(2025, 6, 20) << QDate(2026, 2, 20) << 8 << true;
        QTest::newRow("moto, a day short") << QDate(2025, 6, 20) << QDate(2026, 2, 19) << 8 << false;
        QTest::newRow("truck, two years") << QDate(2024, 12, 31) << QDate(2026, 1, 1) << 5 << true;
        // A pack dated later than today is not due, even though only one day separates the two
        // dates.
        QTest::newRow("truck in the future") << QDate(2027, 1, 1) << QDate(2026, 12, 31) << 5 << false;
        QTest::newRow("same year, later month") << QDate(2026, 9, 1) << QDate(2026, 5, 1) << 2 << false;
        // 1900-01-01 is the date that stands in for an unreadable one, so a pack whose date is
        // unknown is reported as due.
        QTest::newRow("unknown date") << QDate(1900, 1, 1) << QDate(2026, 5, 1) << 8 << true;
    }

    void reminderDates()
    {
        QFETCH(QDate, pack);
        QFETCH(QDate, today);
        QFETCH(int, months);
        QFETCH(bool, due);
        QCOMPARE(packDue(pack, today, months), due);
    }

    void reminderPacksAndText()
    {
        WorkDir dir;
        const QDate today(2026, 6, 10);
        // No file: every pack.
        QCOMPARE(duePacks(dir.path("syslang.ini"), today), (QStringList{"Auto", "Moto", "Camion"}));
        // The car's entry is the section's empty key; an unreadable date is 1900.
        QVERIFY(dir.write("syslang.ini", "[datapack]\ndatapack_=2026-01-02\ndatapack_moto_files=2026-05-01\n"
                                         "datapack_truck_files=not a date\n"));
        // On 10 June 2026 the car pack of 2 January is over five months old and the truck's
        // unreadable date counts as 1900, so both are due; the motorcycle pack of 1 May is little
        // more than a month old and is left out.
        const QStringList due = duePacks(dir.path("syslang.ini"), today);
        QCOMPARE(due, (QStringList{"Auto", "Camion"}));
        QCOMPARE(reminderText(due),
                 QStringLiteral("Potrebbe essere disponibile un nuovo Aggiornamento (Auto, Camion) per il Tuo Tester "
                                "con nuovi Modelli, Centraline e Funzionalità.Eseguire la procedura di Aggiornamento."));
        QVERIFY(dir.write("syslang.ini", "[datapack]\ndatapack_=2026-06-10\ndatapack_moto_files=2026-06-10\n"
                                         "datapack_truck_files=2026-06-10\n"));
        // Packs dated today are not due, and with nothing due the reminder text is empty too.
        QVERIFY(duePacks(dir.path("syslang.ini"), today).isEmpty());
        QVERIFY(reminderText({}).isEmpty());
    }

    // ------------------------------------------------------ card clean-up

    void cardCleanupArgument_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QStringList>("arguments");
        // The same two languages serve several rows; which one is current decides the result.
        // Having jap installed is not enough: with ita current, or with no current number, no
        // argument is expected.
        const QByteArray two = "[lingua1]\nlingua1_idlingua=ita\nlingua1_reserve=1\n[lingua2]\nlingua2_idlingua=jap\n";
        QTest::newRow("current jap") << two + "[selected]\nselected_currentlanguage=2\n" << QStringList{"swap"};
        QTest::newRow("current ita") << two + "[selected]\nselected_currentlanguage=1\n" << QStringList();
        // Here the current language is eng, and it is the reserve language cin that calls for the
        // argument, so both roles have to be looked at.
        QTest::newRow("reserve cin")
            << QByteArray("[lingua1]\nlingua1_idlingua=eng\n[lingua2]\nlingua2_idlingua=cin\nlingua2_reserve=1\n"
                          "[selected]\nselected_currentlanguage=1\n")
            << QStringList{"swap"};
        QTest::newRow("no current number") << two << QStringList();
        QTest::newRow("no file") << QByteArray() << QStringList();
    }

    void cardCleanupArgument()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QStringList, arguments);
        WorkDir dir;
        // An empty text in the row means that no language.ini is created, which must give an empty
        // argument list and no failure.
        if (!ini.isEmpty())
            QVERIFY(dir.write("language.ini", ini));
        QCOMPARE(cardCleanupArguments(dir.path("language.ini")), arguments);
    }

    // ---------------------------------------------------------- update log

    void updateLogKeepsTheNewestLine()
    {
        WorkDir dir;
        const QString log = dir.path("update_log");
        QVERIFY(writeUpdateErrorLine(log, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 59))));
        // The second write replaces the first, so the file does not grow. Seconds are left out and
        // hours and minutes have two digits: 14:05.
        QVERIFY(writeUpdateErrorLine(log, QDateTime(QDate(2026, 12, 13), QTime(14, 5))));
        QCOMPARE(dir.read("update_log"), QByteArray("Update error 2026-12-13 14:05\n"));
        // A folder that cannot take the file: nothing written, no failure beyond the answer.
        QVERIFY(!writeUpdateErrorLine(dir.path("missing/update_log"), QDateTime::currentDateTime()));
    }

    // ------------------------------------------------------ PC control poll

    void pcControlFollowsTheRelay()
    {
        QWidget window;
        window.resize(320, 240);
        int status = 0;
        QList<bool> modes;
        // The poll gets its surroundings as two functions: one is asked for the relay's status,
        // the other receives the start-menu flag. The first reads the local variable by reference,
        // so changing status between ticks is enough to drive the poll.
        TPcControlPoll poll(&window, [&status] { return status; }, [&modes](bool init) { modes << init; });
        QVERIFY(!poll.box());

        struct Tick { int status; bool startMenu; bool shown; };
        // The rows are one sequence and not separate cases. Statuses 3 and 4 keep the visibility
        // the row before them left, so reordering the rows changes what they must expect.
        const Tick ticks[] = {
            {0, true, false},    // first tick: the box is made, hidden
            {1, true, false},
            {2, true, true},     // relaying: PC CONTROL
            {2, true, true},
            {3, true, true},     // a report leaves it as it is
            {1, false, false},   // back to listening hides it
            {2, false, true},
            {4, false, true},    // break leaves it as it is
            {0, true, false},
        };
        for (const Tick& t : ticks) {
            status = t.status;
            poll.tick(t.startMenu);
            QVERIFY(poll.box());
            QCOMPARE(poll.box()->isVisible(), t.shown);
            QCOMPARE(modes.last(), t.startMenu);
        }
        // Exactly one mode call per tick, also when neither the status nor the flag has changed.
        QCOMPARE(modes.size(), int(std::size(ticks)));
        QCOMPARE(poll.box()->getTextLabel()->text(), QStringLiteral("PC CONTROL"));
        QCOMPARE(poll.box()->getCaptionLabel()->text(), QStringLiteral("Attenzione"));
        QCOMPARE(poll.box()->parentWidget(), &window);
        poll.box()->hide();
    }

    // ------------------------------------------------- default languages

    void defaultLanguages_data()
    {
        QTest::addColumn<int>("languages");
        QTest::addColumn<int>("reserve");
        QTest::addColumn<QList<int>>("choices");
        QTest::addColumn<QList<int>>("confirms");
        QTest::addColumn<QStringList>("removed");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<int>("current");
        QTest::newRow("display is the reserve")
            << 3 << 1 << QList<int>{1} << QList<int>{1} << QStringList{"id2", "id3"} << QStringList{"lingua1=id1"} << 1;
        // With id2 removed, lingua3 moves up to lingua2, so the current number to be saved is 2
        // although 3 was chosen.
        QTest::newRow("display after the reserve")
            << 3 << 1 << QList<int>{3} << QList<int>{1} << QStringList{"id2"}
            << QStringList{"lingua1=id1", "lingua2=id3"} << 2;
        QTest::newRow("display before the reserve")
            << 3 << 3 << QList<int>{1} << QList<int>{1} << QStringList{"id2"}
            << QStringList{"lingua1=id1", "lingua2=id3"} << 1;
        // Deletion goes by number, id1 to id12, but the two survivors are renumbered as their
        // section names sort as text, where lingua10 comes before lingua2. The display language
        // chosen as 2 therefore ends as lingua2 behind id10.
        QTest::newRow("twelve, reserve lingua10")
            << 12 << 10 << QList<int>{2} << QList<int>{1}
            << QStringList{"id1", "id3", "id4", "id5", "id6", "id7", "id8", "id9", "id11", "id12"}
            << QStringList{"lingua1=id10", "lingua2=id2"} << 2;
        // Esc at the confirmation leads back to the selection box. The rejected id2 gets no
        // special treatment and is deleted with id3 once id4 has been confirmed.
        QTest::newRow("Esc, then another")
            << 4 << 1 << QList<int>{2, 4} << QList<int>{-1, 1} << QStringList{"id2", "id3"}
            << QStringList{"lingua1=id1", "lingua2=id4"} << 2;
        QTest::newRow("selection box Esc is asked again")
            << 3 << 1 << QList<int>{-1, 2} << QList<int>{1} << QStringList{"id3"}
            << QStringList{"lingua1=id1", "lingua2=id2"} << 2;
        // Without a reserve language only the display language stays.
        QTest::newRow("no reserve")
            << 3 << 0 << QList<int>{2} << QList<int>{1} << QStringList{"id1", "id3"} << QStringList{"lingua1=id2"} << 1;
    }

    void defaultLanguages()
    {
        QFETCH(int, languages);
        QFETCH(int, reserve);
        QFETCH(QList<int>, choices);
        QFETCH(QList<int>, confirms);
        QFETCH(QStringList, removed);
        QFETCH(QStringList, left);
        QFETCH(int, current);

        WorkDir dir;
        QVERIFY(dir.write("language.ini", languageIni(languages, reserve, 1)));
        QVERIFY(dir.write("syslang.ini", syslangIni(languages)));
        QVERIFY(dir.write("main.ini", "[public]\npublic_language=1\n"));
        // comp.sh is present too, yet the exact comparison of the runs below requires that it is
        // not started.
        for (const char* name : {"elimina.sh", "unifica.sh", "comp.sh"})
            QVERIFY(dir.script(QLatin1String(name)));

        QWidget window;
        window.resize(320, 240);
        // The progress box's texts, sampled each time events are processed.
        QStringList progress;
        // With an interval of 0 the timer fires on every pass of the event loop, so it sees the
        // box's short-lived texts while runChoice() waits.
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, [&] {
            // The box is looked up by object name on each pass, because it does not exist at first
            // and is released at the end; a kept pointer could dangle.
            auto* box = window.findChild<TMessageBox*>(QStringLiteral("languageProgress"));
            if (!box || !box->isVisible())
                return;
            const QString text = box->getTextLabel()->text().simplified();
            // The same text is seen on many passes. Keeping only changes gives one entry for each
            // text in a row, so the list can be compared exactly.
            if (progress.isEmpty() || progress.last() != text)
                progress << text;
        });
        sampler.start(0);

        Answers answers;
        answers.choices = choices;
        answers.confirms = confirms;
        answers.install();
        int number = 1;
        QCOMPARE(runChoice(&window, &number), int(TDefaultLanguageChoice::Outcome::Done));
        sampler.stop();

        QStringList expectedRuns;
        QStringList expectedProgress;
        for (int i = 0; i < removed.size(); ++i) {
            // One call per removed language, in order. For id2 and id3 the box has to show "Lingua
            // 1 di 2" and then "Lingua 2 di 2".
            expectedRuns << QStringLiteral("elimina.sh ") + removed.at(i);
            expectedProgress << QStringLiteral("Lingua %1 di %2").arg(i + 1).arg(removed.size());
        }
        expectedRuns << QStringLiteral("unifica.sh moto_files") << QStringLiteral("unifica.sh truck_files");
        QCOMPARE(dir.runs(), expectedRuns);
        QStringList countTexts = progress.filter(QStringLiteral("Lingua "));
        QCOMPARE(countTexts, expectedProgress);
        // The step text is only required to have been seen, since how often it shows up depends on
        // the timing of the event loop.
        QVERIFY(progress.filter(QStringLiteral("Step 1 Caricamento dati in corso... 0")).size() >= 1);
        QCOMPARE(answers.texts.last(), QStringLiteral("Procedura terminata correttamente."));

        QCOMPARE(languagesLeft(dir.path("language.ini")), left);
        {
            const TIniFiles languageFile(dir.path("language.ini"), false);
            // The lookup spells the key currentLanguage while the file was written with
            // currentlanguage, so it relies on case being ignored. The default 0 fits no row, so a
            // lost entry fails the comparison.
            QCOMPARE(languageFile.GetIntegerValue(QStringLiteral("selected"), QStringLiteral("currentLanguage"), 10, 0),
                     current);
            const TIniFiles mainFile(dir.path("main.ini"), false);
            QCOMPARE(mainFile.GetIntegerValue(QStringLiteral("public"), QStringLiteral("language"), 10, 0), current);
            const TIniFiles syslang(dir.path("syslang.ini"), false);
            for (int k = 1; k <= languages; ++k) {
                const QString id = QStringLiteral("id%1").arg(k);
                const bool gone = removed.contains(id);
                // A removed language keeps its key and has the value set to 0; the entries of the
                // kept languages must stay as they were.
                QCOMPARE(syslang.GetStringValue(QStringLiteral("ad"), id, QString()),
                         gone ? QStringLiteral("0") : QStringLiteral("5"));
                QCOMPARE(syslang.GetStringValue(QStringLiteral("zormoto_files"), id, QString()),
                         gone ? QStringLiteral("0") : QStringLiteral("7"));
                // The section is not in the prepared file, so a key found here was added by the
                // procedure, and only removed languages may have one.
                QCOMPARE(syslang.existsKey(QStringLiteral("adtruck_files"), id), gone);
            }
        }
        // The display language is the one confirmed last; its TPMS release is its zor entry.
        const int display = choices.last();
        // The caller's number keeps the position from before the renumbering: in "display after
        // the reserve" it is 3 while both ini files hold 2.
        QCOMPARE(number, display);
        QCOMPARE(subDirLanguage, QStringLiteral("id%1").arg(display));
        QCOMPARE(strReleaseTpmAd, QStringLiteral("z%1").arg(display));
        QCOMPARE(strReleaseZorAd, strReleaseTpmAd);
        // One showing per entry proves that the list was used up and that no selection box was
        // answered by the fallback.
        QCOMPARE(answers.chooserShown, choices.size());
    }

    void twoLanguagesDoNothing()
    {
        WorkDir dir;
        // One language is the reserve and the other is the current one, so there is nothing to
        // delete and the procedure must end before its first box.
        const QByteArray ini = languageIni(2, 1, 2);
        QVERIFY(dir.write("language.ini", ini));
        QVERIFY(dir.write("main.ini", "[public]\npublic_language=2\n"));
        QVERIFY(dir.script("elimina.sh"));
        QVERIFY(dir.script("unifica.sh"));
        QWidget window;
        Answers answers;
        answers.install();
        int number = 2;
        QCOMPARE(runChoice(&window, &number), int(TDefaultLanguageChoice::Outcome::NothingToDo));
        QCOMPARE(answers.chooserShown, 0);
        QVERIFY(answers.texts.isEmpty());
        QVERIFY(dir.runs().isEmpty());
        // Compared byte for byte, so even a rewrite with the same meaning would be noticed.
        QCOMPARE(dir.read("language.ini"), ini);
        QCOMPARE(dir.read("main.ini"), QByteArray("[public]\npublic_language=2\n"));
        QVERIFY(!QFile::exists(dir.path("syslang.ini")));
    }

    void abandonedChoice_data()
    {
        QTest::addColumn<bool>("withoutId");
        QTest::newRow("section without idlingua") << true;
        QTest::newRow("vehicle not in the language") << false;
    }

    void abandonedChoice()
    {
        QFETCH(bool, withoutId);
        WorkDir dir;
        // The section without an identifier is the third, the very one picked below, so the choice
        // fails on the selected language itself.
        const QByteArray ini = languageIni(3, 1, 1, withoutId ? QList<int>{3} : QList<int>{});
        const QByteArray syslang = syslangIni(3);
        QVERIFY(dir.write("language.ini", ini));
        QVERIFY(dir.write("syslang.ini", syslang));
        QVERIFY(dir.write("main.ini", "[public]\npublic_language=1\n"));
        QVERIFY(dir.script("elimina.sh"));
        QVERIFY(dir.script("unifica.sh"));

        // A selected vehicle whose data release neither language has.
        const TCarDatabase saved = CommonArea->carDatabase;
        if (!withoutId) {
            CommonArea->carDatabase.strCategoria = QStringLiteral("auto");
            CommonArea->carDatabase.strNumeroSistema = QStringLiteral("12");
            CommonArea->carDatabase.iSystemSelected = 1;
            // Release 9 matches neither the 5 that syslang.ini holds under ad for each language
            // nor the 0 set below for the reserve language.
            CommonArea->carDatabase.strDbRelease = QStringLiteral("9");
        }
        strReleaseDbAdReserve = QStringLiteral("0");
        // Recognisable values, so the checks after the run can show that an abandoned choice
        // leaves these globals as they were.
        subDirLanguage = QStringLiteral("id1");
        strReleaseDbAd = QStringLiteral("r1");
        strReleaseZorAd = QStringLiteral("z1");
        strReleaseTpmAd = QStringLiteral("t1");

        QWidget window;
        Answers answers;
        answers.choices = {3};
        answers.install();
        int number = 1;
        const int outcome = runChoice(&window, &number);
        // Restored before the first comparison of the outcome: a failing QCOMPARE leaves the
        // function at once and would pass the changed vehicle on to later tests.
        CommonArea->carDatabase = saved;
        QCOMPARE(outcome, int(withoutId ? TDefaultLanguageChoice::Outcome::NoIdentifier
                                        : TDefaultLanguageChoice::Outcome::Incompatible));
        QCOMPARE(number, 1);
        QCOMPARE(subDirLanguage, QStringLiteral("id1"));
        QCOMPARE(strReleaseDbAd, QStringLiteral("r1"));
        QCOMPARE(strReleaseZorAd, QStringLiteral("z1"));
        QCOMPARE(strReleaseTpmAd, QStringLiteral("t1"));
        QVERIFY(dir.runs().isEmpty());
        QCOMPARE(dir.read("language.ini"), ini);
        QCOMPARE(dir.read("syslang.ini"), syslang);
        QCOMPARE(dir.read("main.ini"), QByteArray("[public]\npublic_language=1\n"));
    }

    void missingScriptsStillEnd()
    {
        // unifica.sh gone by the time it runs, an empty identifier in the
        // list, and elimina.sh failing: the procedure goes on and ends.
        WorkDir dir;
        // Display and reserve are both language 1, so 2, 3 and 4 are to go. The third has no
        // identifier, which leaves two calls of elimina.sh, and its exit code 3 after id2 must not
        // prevent the one for id4.
        QVERIFY(dir.write("language.ini", languageIni(4, 1, 1, {3})));
        QVERIFY(dir.write("main.ini", "[public]\npublic_language=1\n"));
        QVERIFY(dir.script("elimina.sh", 3));
        QWidget window;
        Answers answers;
        answers.choices = {1};
        answers.install();
        int number = 1;
        QTest::ignoreMessage(QtWarningMsg, "La variabile deleteLang e' vuota");
        // One ignoreMessage() covers one message, and an announced message that does not come
        // fails the test. Two equal lines therefore require two attempts to start unifica.sh.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("board command ./unifica.sh: not found"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("board command ./unifica.sh: not found"));
        QTest::ignoreMessage(QtWarningMsg, "Processo non partito");
        QCOMPARE(runChoice(&window, &number), int(TDefaultLanguageChoice::Outcome::Done));
        QCOMPARE(dir.runs(), (QStringList{"elimina.sh id2", "elimina.sh id4"}));
        QCOMPARE(answers.texts.last(), QStringLiteral("Procedura terminata correttamente."));
        QCOMPARE(languagesLeft(dir.path("language.ini")), QStringList{"lingua1=id1"});
        auto* progress = window.findChild<TMessageBox*>(QStringLiteral("languageProgress"));
        QVERIFY(!progress);   // released at the end
    }

    void confirmationTextInEachScript()
    {
        // The reserve description through its codec, the display one as read.
        WorkDir dir;
        // The file is edited as raw bytes, because its descriptions are in different encodings and
        // a detour through QString would alter them.
        QByteArray ini = languageIni(3, 1, 1);
        ini.replace("lingua1_description=Language 1", "lingua1_description=\xc4\xe3\xba\xc3");   // GBK "你好"
        ini.replace("lingua1_reserve=1\n", "lingua1_reserve=1\nlingua1_unicodeCodecName=GBK\n");
        // The literal is split after \xe7 because the a that follows is also a hex digit and would
        // be read as part of the escape.
        ini.replace("lingua2_description=Language 2", "lingua2_description=Fran\xe7" "ais");
        QVERIFY(dir.write("language.ini", ini));
        QVERIFY(dir.script("elimina.sh"));
        QVERIFY(dir.script("unifica.sh"));
        QWidget window;
        Answers answers;
        // The same language is picked twice: the first confirmation is refused with Esc and the
        // second accepted, so the confirmation text appears twice.
        answers.choices = {2, 2};
        answers.confirms = {-1, 1};
        answers.install();
        int number = 1;
        QCOMPARE(runChoice(&window, &number), int(TDefaultLanguageChoice::Outcome::Done));
        const QStringList confirmations = answers.texts.filter(QStringLiteral("Lingua di visualizzazione"));
        QCOMPARE(confirmations.size(), 2);
        QCOMPARE(confirmations.first(),
                 QStringLiteral("Lingua di visualizzazione :Français. Lingua di default :你好. "
                                "Premere invio per confermare, ESC per annullare."));
        // The notice about the deletion comes before any choice, and it uses up no entry of
        // confirms.
        QCOMPARE(answers.texts.first(),
                 QStringLiteral("Saranno cancellate le lingue inutilizzate per recuperare spazio sulla memory card. "
                                "L'operazione potrebbe richiedere diversi minuti."));
    }
};

// Supplies main() with the application object the widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestMaintenance)
#include "tst_maintenance.moc"
