// The plan of a service-function run built by hand: filling, intersection,
// plan order, manual procedures, result texts, the text dump, and the
// cursor with its confirmation messages and notes.

#include "core/globals.h"
#include "core/tinifiles.h"
#include "core/ttranslator.h"
#include "services/pokayoke_types.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

namespace {

// Bytes 76 to 80 of the raw record hold the system number as text. All five are zeroed first, so
// "27" written over "312" leaves no stray digit. A longer text is cut at five bytes, and one of
// exactly five fills the field with no zero after it.
void setSystem(TScanEcuItem* unit, const char* text)
{
    std::memset(unit->ecuRecord.data + 76, 0, 5);
    std::memcpy(unit->ecuRecord.data + 76, text, std::min<size_t>(std::strlen(text), 5));
}

// iEcuIndex is taken from the count before the append, so the first unit of a plant gets 0 and the
// next 1. The callers keep the returned pointer to check or change the unit, but never delete it.
TScanEcuItem* addUnit(TScanPlantType* plant, const QString& description, const char* system = "101",
                      const QStringList& notes = {})
{
    auto* unit = new TScanEcuItem;
    unit->pPlant = plant;
    unit->strEcuDescription = description;
    unit->iEcuIndex = plant->pEcuList->count();
    unit->lstNotes = notes;
    setSystem(unit, system);
    plant->pEcuList->append(unit);
    return unit;
}

// plan.count() is read before the append, so the constructor receives the position the plant is
// about to take: 0 for the first, 1 for the second.
TScanPlantType* addPlant(TScanPlantList& plan, int number)
{
    auto* plant = new TScanPlantType(number, plan.count(), false);
    plan.append(plant);
    return plant;
}

// Flattens the plan to its plant numbers, so that one comparison checks both which plants are left
// and their order.
QList<int> numbers(const TScanPlantList& plan)
{
    QList<int> list;
    for (const TScanPlantType* plant : plan)
        list << plant->plantNumber();
    return list;
}

// One call of fnShowMessage as the handler from attach() received it. The place in m_shown is the
// order in which the messages came up.
struct Shown {
    QString text;
    QString caption;
    int kind;
};

} // namespace

// Each test builds its plans as locals and judges them by the plan's own state and by what reached
// m_shown. The folders and path globals are set up once for the whole run, while init() puts back
// what single tests change.
class TestScanPlan : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // The working folder from before the run. It is put back in cleanupTestCase, so the process no
    // longer stands in the temporary folder when m_dir removes it.
    QString m_saved;
    QList<Shown> m_shown;
    QList<int> m_answers; // answers given in turn; 1 once they run out

    // The handler records the message, then takes its answer from the front of m_answers: with {1,
    // 0} the first message gets 1, the second 0 and a third 1 again. It captures this, so a plan
    // must not outlive the test object.
    void attach(TScanPlantList& plan, int function)
    {
        plan.iFunction = function;
        plan.fnShowMessage = [this](const QString& text, const QString& caption, int kind) {
            m_shown.append({text, caption, kind});
            return m_answers.isEmpty() ? 1 : m_answers.takeFirst();
        };
    }

    // Has to match the globals set in initTestCase: the root with its slash, "plugins/veicoli/"
    // and "auto", followed by "/function". Change one side and plntruck.ini is written where the
    // plan does not look.
    QString functionFolder() const { return m_dir.path() + QStringLiteral("/plugins/veicoli/auto/function"); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_saved = QDir::currentPath();
        // Names without a folder now land in the temporary folder, which dumpsThePlan depends on
        // for its dump file.
        QDir::setCurrent(m_dir.path());
        strSubDirFiles = m_dir.path() + QLatin1Char('/');
        strDbDir = QStringLiteral("plugins/veicoli/");
        strSubDirFilesProduct = QStringLiteral("auto");
        QVERIFY(QDir().mkpath(functionFolder()));
    }

    void cleanupTestCase() { QDir::setCurrent(m_saved); }

    // Qt Test calls this before each test function and each data row. nota1_loaded is a global
    // that skippedUnitsAndRefusedNotes turns on, and plntruck.ini would add a message to later
    // plans if a failed test left it behind.
    void init()
    {
        m_shown.clear();
        m_answers.clear();
        nota1_loaded = false;
        QFile::remove(functionFolder() + QStringLiteral("/plntruck.ini"));
    }

    // ---- Model ------------------------------------------------------------

    void fillsFromFunctionFileAndVehicle()
    {
        // count promises three entries but only two keys exist. The missing third reads as 0, and
        // zeros are kept as plants, which gives 12, 0, 0.
        const QString path = m_dir.path() + QStringLiteral("/f5.ini");
        QVERIFY(testsupport::writeFile(path, "[plant]\ncount=3\n1=12\n2=0\n"));
        TIniFiles file(path, true);
        TScanPlantList fromFile(&file);
        QCOMPARE(numbers(fromFile), QList<int>({12, 0, 0}));
        // Plants read from a file have no place in a vehicle's list, so their iIndex is -1. Those
        // copied from the vehicle below carry their position there instead.
        for (const TScanPlantType* plant : fromFile)
            QCOMPARE(plant->plantRec.iIndex, -1);
        // The cast picks the overload, since a bare nullptr would fit the vehicle list's pointer
        // just as well. A null source empties the plan instead of leaving the three old plants in
        // it.
        fromFile.copyFrom(static_cast<TIniFiles*>(nullptr));
        QVERIFY(fromFile.isEmpty());

        TPlantList vehicle;
        vehicle.append(new TPlantTyteA(4, 17));
        vehicle.append(new TPlantTyteA(7, 3));
        vehicle.append(new TPlantTyteA(9, 8));
        TScanPlantList plan;
        plan.copyFrom(&vehicle);
        QCOMPARE(numbers(plan), QList<int>({4, 7, 9}));
        QCOMPARE(plan.at(1)->plantRec.iIndex, 1);
        QCOMPARE(plan.at(2)->plantRec.iIndex, 2);

        TScanPlantList wanted;
        addPlant(wanted, 9);
        addPlant(wanted, 4);
        // Plant 7 is the one the intersection drops, so the removal has to cope with a plant that
        // still holds a unit.
        addUnit(plan.at(1), QStringLiteral("freed with its plant"));
        // The left side keeps its own order and the right side is only read: {4, 7, 9} with {9, 4}
        // gives {4, 9}, while wanted stays {9, 4}.
        plan &= &wanted;
        QCOMPARE(numbers(plan), QList<int>({4, 9}));
        QCOMPARE(numbers(wanted), QList<int>({9, 4}));
        QVERIFY(plan.findPlant(9) == plan.at(1));
        QVERIFY(!plan.findPlant(7));
    }

    void sortsManualProcedurePlantsFirst()
    {
        TScanPlantList plan;
        addUnit(addPlant(plan, 30), QStringLiteral("a"), "101");
        addUnit(addPlant(plan, 5), QStringLiteral("b"), "205");
        TScanPlantType* twelve = addPlant(plan, 12);
        addUnit(twelve, QStringLiteral("c"), "312");
        addUnit(twelve, QStringLiteral("d"), "27");
        // One manual unit is enough to move its whole plant to the front. Plant 12 holds systems
        // 312 and 27, and 27 is a manual procedure, so 12 comes before 5 and 30, which follow by
        // number.
        plan.sort();
        QCOMPARE(numbers(plan), QList<int>({12, 5, 30}));

        // Several plants with a manual unit keep their order ahead of the rest.
        TScanPlantList mixed;
        addUnit(addPlant(mixed, 8), QStringLiteral("e"), "101");
        addUnit(addPlant(mixed, 40), QStringLiteral("f"), "1");
        addUnit(addPlant(mixed, 2), QStringLiteral("g"), "101");
        addUnit(addPlant(mixed, 33), QStringLiteral("h"), "900");
        addUnit(addPlant(mixed, 3), QStringLiteral("i"), "7000");
        // Systems 1, 900 and 7000 are manual, so plants 40, 33 and 3 lead in the order they were
        // added, although their numbers fall. Only the rest, 8 and 2, are put in rising order.
        mixed.sort();
        QCOMPARE(numbers(mixed), QList<int>({40, 33, 3, 2, 8}));
        // Two manual plants compare as equal in both directions whatever their numbers. Their
        // order therefore survives only if sort() is stable; an unstable sort could shuffle 40, 33
        // and 3.
        QCOMPARE(TScanPlantList::compareItems(mixed.at(0), mixed.at(1)), 0);
        QCOMPARE(TScanPlantList::compareItems(mixed.at(1), mixed.at(0)), 0);
        QCOMPARE(TScanPlantList::compareItems(mixed.at(0), mixed.at(3)), -1);
        QCOMPARE(TScanPlantList::compareItems(mixed.at(4), mixed.at(3)), 1);
        // The operator has to agree with compareItems: true where that gives 1 (plant 8 against
        // 2), false where it gives -1 (plant 40 against 8).
        QVERIFY(*mixed.at(4) > *mixed.at(3));
        QVERIFY(!(*mixed.at(0) > *mixed.at(4)));

        TScanPlantList twins;
        addUnit(addPlant(twins, 6), QStringLiteral("j"), "101");
        // The second twin has no units at all. With no manual unit on either side only the number
        // decides, so the two still count as equal.
        addPlant(twins, 6);
        QCOMPARE(TScanPlantList::compareItems(twins.at(0), twins.at(1)), 0);
        QVERIFY(*twins.at(0) == *twins.at(1));
    }

    void manualProcedureSet_data()
    {
        QTest::addColumn<QString>("system");
        QTest::addColumn<bool>("manual");
        // Together with the next list this pins the edges of the ranges from both sides: 500 is
        // out and 501 in, 550 in and 551 out, 899 out and 900 in, 1200 in and 1201 out, 6499 out
        // and 6500 in, 9000 in and 9001 out.
        for (const char* s : {"1", "3", "9", "10", "26", "27", "501", "550", "900", "1200", "6500", "9000"})
            QTest::newRow(s) << QString::fromLatin1(s) << true;
        // "027" is refused although 27 is accepted, so a leading zero is not read away. A text
        // that is no number is simply not manual.
        for (const char* s : {"2", "500", "551", "899", "1201", "6499", "9001", "abc", "027"})
            QTest::newRow(s) << QString::fromLatin1(s) << false;
        QTest::newRow("empty") << QString() << false;
    }

    void manualProcedureSet()
    {
        QFETCH(QString, system);
        QFETCH(bool, manual);
        TScanEcuItem unit;
        // The temporary byte array lives until the call returns, long enough for setSystem to copy
        // from it. For the empty row constData() still points to an empty text, which leaves five
        // zero bytes.
        setSystem(&unit, system.toLatin1().constData());
        QCOMPARE(unit.isManualProcedure(), manual);
    }

    void resultTexts_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("errors");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << 0 << "Not checked";
        QTest::newRow("1") << 1 << 0 << "System not enabled";
        QTest::newRow("2") << 2 << 0 << "already checked";
        QTest::newRow("3") << 3 << 0 << "skip cable";
        QTest::newRow("4") << 4 << 0 << "skip note";
        QTest::newRow("5") << 5 << 0 << "skip impulsive";
        QTest::newRow("6") << 6 << 0 << "skip user";
        QTest::newRow("7") << 7 << 0 << "skip";
        QTest::newRow("8 clean") << 8 << 0 << "OK";
        // Code 8 is the only one tried with an error in the list, and that single entry turns the
        // same code from OK to NOT OK. Codes 9, 12 and 16 have no text and must give an empty one.
        QTest::newRow("8 with an error") << 8 << 1 << "NOT OK";
        QTest::newRow("9") << 9 << 0 << "";
        QTest::newRow("10") << 10 << 0 << "NOT OK";
        QTest::newRow("11") << 11 << 0 << "no answer";
        QTest::newRow("12") << 12 << 0 << "";
        QTest::newRow("13") << 13 << 0 << "NOT recognized";
        QTest::newRow("14") << 14 << 0 << "skip manual procedure";
        QTest::newRow("15") << 15 << 0 << "module fault";
        QTest::newRow("16") << 16 << 0 << "";
    }

    void resultTexts()
    {
        QFETCH(int, code);
        QFETCH(int, errors);
        QFETCH(QString, text);
        TScanEcuItem unit;
        QCOMPARE(unit.iResult, 0);
        unit.iResult = code;
        for (int i = 0; i < errors; ++i)
            unit.lstErrorResults.append(new TScanResultItem(pokayokeError, QStringLiteral("P0100"), -1, -1));
        QCOMPARE(unit.resultAsString(), text);
    }

    // A reading the link interrupted never reads OK: nothing found is no
    // answer, errors found are NOT OK marked as not the whole.
    void anIncompleteReadingIsNeverOk()
    {
        TScanEcuItem unit;
        unit.iResult = erChecked;
        unit.blReadingIncomplete = true;
        QCOMPARE(unit.resultAsString(), QStringLiteral("no answer"));
        unit.lstErrorResults.append(new TScanResultItem(pokayokeError, QStringLiteral("P0300"), -1, -1));
        QCOMPARE(unit.resultAsString(), QStringLiteral("NOT OK (incomplete)"));
    }

    void identificationAndEquality()
    {
        TScanPlantList plan;
        TScanPlantType* plant = addPlant(plan, 1);
        TScanEcuItem* unit = addUnit(plant, QStringLiteral("ABC"), "123");
        // Description, part number and motor code are joined with a space between them even when
        // empty, hence the two trailing spaces here. With all three present the dump below shows
        // "NT PN1 MC1".
        QCOMPARE(unit->ecuDataAsString(), QStringLiteral("ABC  "));
        // The forced text replaces the whole joined text, so the trailing spaces disappear too.
        unit->forceEcuData(QStringLiteral("X"));
        QCOMPARE(unit->ecuDataAsString(), QStringLiteral("X"));

        TScanEcuItem same;
        same.strEcuDescription = QStringLiteral("ABC");
        // same was given no plant and no system number, yet it equals the unit of system 123. A
        // differing part number is enough to break the match, and find() then goes from 0 to -1.
        QVERIFY(*unit == same);
        QCOMPARE(plant->pEcuList->find(&same), 0);
        same.strEcuPartNumber = QStringLiteral("PN");
        QCOMPARE(plant->pEcuList->find(&same), -1);
    }

    void dumpsThePlan()
    {
        // Where the backslash is not a separator this is one plain file name in the current
        // folder, which initTestCase moved into the temporary one.
        const QString dump = QStringLiteral("c:\\eculist.txt");
        QVERIFY(testsupport::writeFile(dump, "left from an earlier run\n"));
        TScanPlantList plan;
        TScanPlantType* first = addPlant(plan, 1);
        addUnit(first, QStringLiteral("ABC"), "123");
        TScanEcuItem* second = addUnit(first, QStringLiteral("NT"), "101");
        second->strEcuPartNumber = QStringLiteral("PN1");
        second->strEcuMotorCode = QStringLiteral("MC1");
        addUnit(addPlant(plan, 5), QStringLiteral("ABS"), "205");
        // Must replace the earlier content, not add to it. Each plant opens with a row of stars
        // and a blank line, followed by one line per unit that ends in its system number.
        plan.writeToFile();
        // The system descriptions are empty without the language's tables.
        const QByteArray expected = "******************\n\nABC   SIS:123\nNT PN1 MC1 SIS:101\n"
                                    "******************\n\nABS   SIS:205\n";
        QCOMPARE(testsupport::readFile(dump), expected);

        // A dump that cannot be opened loses its lines and nothing else.
        QVERIFY(QFile::remove(dump));
        // A folder under the dump's name makes the opening fail for any user, root included. Once
        // it is gone, the same plan must dump in full again.
        QVERIFY(QDir().mkdir(dump));
        plan.writeToFile();
        QVERIFY(QFileInfo(dump).isDir());
        QCOMPARE(plan.count(), 2);
        QVERIFY(QDir().rmdir(dump));
        plan.writeToFile();
        QCOMPARE(testsupport::readFile(dump), expected);
        QFile::remove(dump);
    }

    // ---- Navigation -------------------------------------------------------

    void passesOverASkippedPlant()
    {
        TScanPlantList plan;
        attach(plan, 5);
        TScanPlantType* first = addPlant(plan, 1);
        TScanEcuItem* a = addUnit(first, QStringLiteral("a"));
        TScanEcuItem* b = addUnit(first, QStringLiteral("b"));
        TScanPlantType* middle = addPlant(plan, 5);
        // If the cursor entered the skipped plant, this note would turn up in m_shown, which is
        // checked to be empty.
        addUnit(middle, QStringLiteral("c"), "205", {QStringLiteral("never shown")});
        middle->blSkip = true;
        TScanPlantType* third = addPlant(plan, 12);
        TScanEcuItem* d = addUnit(third, QStringLiteral("d"));

        QCOMPARE(plan.nextPlant(true), first);
        QCOMPARE(plan.nextEcu(true), a);
        QCOMPARE(plan.nextEcu(false), b);
        // One step leads from the last unit of plant 1 to the first of plant 12. iPlantIndex then
        // reads 2, as the skipped plant still counts as a position.
        QCOMPARE(plan.nextEcu(false), d);
        QCOMPARE(plan.pCurrentPlant, third);
        QCOMPARE(plan.iPlantIndex, 2);
        QVERIFY(m_shown.isEmpty());

        // The end clears both current pointers, and a further call still returns null instead of
        // starting over. Only a call with true goes back to the beginning.
        QVERIFY(!plan.nextEcu(false));
        QVERIFY(!plan.pCurrentEcu);
        QVERIFY(!plan.pCurrentPlant);
        QVERIFY(!plan.nextEcu(false));

        first->blSkip = true;
        QCOMPARE(plan.nextPlant(true), third);
        // nextPlant has already chosen the plant's first usable unit, so no nextEcu(true) is
        // needed after it.
        QCOMPARE(plan.pCurrentEcu, d);
    }

    // A unit's note, read in the screen's language, comes under a caption
    // in that language too.
    void noteCaptionInTheScreensLanguage()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString english = dir.filePath(QStringLiteral("english.qm"));
        QVERIFY(testsupport::compileTranslation(testsupport::sourcePath("demo/translations/english.ts"), english));
        TTranslator::getInstance()->installTranslator(english);
        // The translator is one shared instance, and a failing check returns from the test at
        // once. Without the guard, skippedUnitsAndRefusedNotes would then find "Warning" where it
        // expects "Attenzione".
        const auto italian = qScopeGuard([] { TTranslator::getInstance()->closeTranslator(); });
        TScanPlantList plan;
        attach(plan, 5);
        TScanPlantType* first = addPlant(plan, 1);
        addUnit(first, QStringLiteral("a"), "101", {QStringLiteral("Before choosing the airbag: ignition off.")});
        m_shown.clear();
        QVERIFY(plan.nextPlant(true));
        QCOMPARE(m_shown.size(), 1);
        QCOMPARE(m_shown.at(0).caption, QStringLiteral("Warning"));
    }

    void skippedUnitsAndRefusedNotes()
    {
        TScanPlantList plan;
        attach(plan, 5);
        TScanPlantType* first = addPlant(plan, 1);
        TScanEcuItem* skipped = addUnit(first, QStringLiteral("a"), "101", {QStringLiteral("note a")});
        skipped->blSkip = true;
        TScanEcuItem* refused = addUnit(first, QStringLiteral("b"), "101",
                                        {QStringLiteral("note b1"), QStringLiteral("note b2")});
        // Shares "note b2" with the refused unit. By the time the cursor gets here the note has
        // been shown, so this unit is taken without a question.
        TScanEcuItem* sharing = addUnit(first, QStringLiteral("c"), "101", {QStringLiteral("note b2")});
        TScanEcuItem* last = addUnit(first, QStringLiteral("d"), "101", {QStringLiteral("note d")});
        TScanPlantType* allSkipped = addPlant(plan, 5);
        TScanEcuItem* e = addUnit(allSkipped, QStringLiteral("e"), "205", {QStringLiteral("note e")});
        e->blSkip = true;

        // The first note is confirmed, the second refused: the last answer
        // counts, and every new note is shown.
        m_answers = {1, 0};
        QCOMPARE(plan.nextPlant(true), first);
        QCOMPARE(plan.pCurrentEcu, sharing);
        // Both ways of passing a unit over, the skip mark and the refusal, end in the done phase,
        // while the unit now current waits.
        QCOMPARE(skipped->iPhase, kEcuPhaseDone);
        QCOMPARE(refused->iPhase, kEcuPhaseDone);
        QCOMPARE(sharing->iPhase, kEcuPhaseWaiting);
        QCOMPARE(m_shown.size(), 2);
        QCOMPARE(m_shown.at(0).text, QStringLiteral("note b1"));
        QCOMPARE(m_shown.at(0).caption, QStringLiteral("Attenzione"));
        QCOMPARE(m_shown.at(0).kind, kMessageNotice);
        QCOMPARE(m_shown.at(1).text, QStringLiteral("note b2"));

        // A note shown once is not shown again in the same plan.
        QCOMPARE(plan.nextEcu(false), last);
        QCOMPARE(m_shown.size(), 3);
        // The refusal is not remembered: on a restart b comes up again, and as both its notes were
        // already shown nothing asks about it a second time. The unit marked with blSkip stays
        // out.
        QCOMPARE(plan.nextEcu(true), refused);
        QCOMPARE(plan.nextEcu(false), sharing);
        QCOMPARE(plan.nextEcu(false), last);
        QCOMPARE(m_shown.size(), 3);

        // A plant whose units are all passed over ends the plan quietly.
        QVERIFY(!plan.nextEcu(false));
        QCOMPARE(e->iPhase, kEcuPhaseDone);
        QCOMPARE(m_shown.size(), 3);
        QVERIFY(!plan.pCurrentPlant);

        // Once a "NOTA1" was loaded the first note of a unit is a question.
        nota1_loaded = true;
        TScanPlantList next;
        attach(next, 5);
        addUnit(addPlant(next, 1), QStringLiteral("f"), "101", {QStringLiteral("first"), QStringLiteral("second")});
        next.nextPlant(true);
        // m_shown still holds the three messages of the first plan, so those of this plan start at
        // index 3.
        QCOMPARE(m_shown.at(3).kind, kMessageQuestion);
        QCOMPARE(m_shown.at(4).kind, kMessageNotice);
    }

    void confirmationMessagesOfFunction11()
    {
        QVERIFY(testsupport::writeFile(functionFolder() + QStringLiteral("/plntruck.ini"),
                                       "[plant]\ncount=2\n1=97\n2=20\n"));
        TScanPlantList plan;
        attach(plan, 11);
        plan.loadPlantMessagges();
        // Two messages are built in and the third comes from plntruck.ini, with the listed plants
        // 97 and 20 attached to it.
        QCOMPARE(plan.lstPlantMessages.size(), 3);
        const QString prompt = QStringLiteral(" \"") + QChar(0x25C4) + QChar(0x2518)
                               + QStringLiteral("\"  per eseguire %i");
        QCOMPARE(plan.lstPlantMessages.at(2).strMessage, prompt);
        QCOMPARE(plan.lstPlantMessages.at(2).lstPlants, QList<int>({97, 20}));

        TScanPlantType* pads = addPlant(plan, 187);
        addUnit(pads, QStringLiteral("pads"));
        TScanPlantType* additive = addPlant(plan, 97);
        TScanEcuItem* filter = addUnit(additive, QStringLiteral("filter"));

        // Refusing the pads question passes the whole system over; the
        // additive question and then the key prompt come with system 97.
        m_answers = {0, 1, 1};
        // The answers are used up in plan order: 0 refuses plant 187, then 1 and 1 accept both
        // messages of plant 97. The cursor therefore stops at the second plant after three
        // messages.
        QCOMPARE(plan.nextPlant(true), additive);
        QCOMPARE(plan.pCurrentEcu, filter);
        QCOMPARE(m_shown.size(), 3);
        QCOMPARE(m_shown.at(0).text, QStringLiteral("Si vuole eseguire il reset della spia pastiglie?"));
        QCOMPARE(m_shown.at(0).kind, kMessageQuestion);
        QVERIFY(m_shown.at(1).text.startsWith(QStringLiteral("E' Stato eseguito il rabbocco")));
        // "%i" becomes the system's description, empty without the tables.
        QCOMPARE(m_shown.at(2).text, QStringLiteral(" \"") + QChar(0x25C4) + QChar(0x2518)
                                         + QStringLiteral("\"  per eseguire "));

        // A disabled message is not shown; other functions show none.
        m_shown.clear();
        plan.lstPlantMessages[0].blDisabled = true;
        plan.lstPlantMessages[1].blDisabled = true;
        QCOMPARE(plan.nextPlant(true), pads);
        // Plant messages also appear when nextEcu crosses into a new plant. Unlike a unit's notes
        // they come again on each pass, so the key prompt for 97 is shown a second time.
        QCOMPARE(plan.nextEcu(false), filter);
        QCOMPARE(m_shown.size(), 1);
        QCOMPARE(m_shown.at(0).text, QString(prompt).remove(QStringLiteral("%i")));
        m_shown.clear();
        plan.iFunction = 12;
        QCOMPARE(plan.nextPlant(true), pads);
        QVERIFY(m_shown.isEmpty());

        // Without plntruck.ini only the two fixed messages exist.
        QFile::remove(functionFolder() + QStringLiteral("/plntruck.ini"));
        TScanPlantList bare;
        bare.loadPlantMessagges();
        QCOMPARE(bare.lstPlantMessages.size(), 2);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc file has to be included
// below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestScanPlan)
#include "tst_scanplan.moc"
