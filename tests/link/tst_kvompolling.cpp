// Polling of the module thread: value decoding, the fall-back of the kinds
// of value request, the reading of the lists, list masks, and the steps of
// the control-unit link, against the module emulator.

#include "link/kvomcodes.h"
#include "link/kvomtestrig.h"
#include "tests/link/kvomdatafixture.h"
#include "tests/link/linktestutil.h"

#include <QtTest>

#include <cstring>

using linktest::ModuleData;

namespace {

// The tests put lists and values into the module emulator, let the thread ask for them and compare
// both the requests sent and the tables that result. DomandeElenchi fills the tables and applies
// the mask file, ParVis, StatiVis and InfVis choose the enabled items, and AggiornaDati or Sistema
// polls them. Kind 2 asks for everything with PM, kind 1 for whole tables with PV and SV, kind 0
// for single items with PX and SX. Many tests skip the list reading and write the thread's tables
// directly, under its mutex.
constexpr int SYSTEM = 123;

// Gives the bit pattern the module would send for a float, for example 0x41680000 for 14.5. memcpy
// copies the bytes without breaking the aliasing rules; both types must have the same size.
unsigned int bitsOf(float f)
{
    unsigned int b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

} // namespace

// link, data and t come from ModuleBench. QObject has to stay the first base, as moc requires.
class TestKvomPolling : public QObject, protected linktest::ModuleBench
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void parameterValues_data();
    void parameterValues();
    void stateValues_data();
    void stateValues();
    void infoTexts_data();
    void infoTexts();
    void kindFallsBackFromAllInOneToItemByItem();
    void goodTableAnswerKeepsTheTableKind();
    void listsAreReadInOrderAndMasked();
    void maskKeepsOrMapsCodes_data();
    void maskKeepsOrMapsCodes();
    void longListsAreClamped();
    void listReadingStopsAfterThreeTimeouts();
    void linkStartsEnablesAndPollsChangingValues();
    void keepAliveWhenNothingIsPolled();
    void allInOneAsksStatusErrorsAndInfos();

private:
    // Replaces the parameters alone; the rest of the emulator's scenario stays as it was.
    void setParameters(const QList<TSimParameter>& list)
    {
        TSimScenario s = link->sim.scenario();
        s.parameters = list;
        link->sim.setScenario(s);
    }
    // One parameter (code 101) and one state (code 201) in the thread's tables.
    void oneOfEach(bool parameterEnabled, bool stateEnabled)
    {
        {
            QMutexLocker lock(&t->tableMutex());
            t->nPar = 1;
            t->parametri[0] = TparametriA();
            t->parametri[0].code = 101;
            t->nStati = 1;
            t->stati[0] = TstatiA();
            t->stati[0].code = 201;
        }
        // One entry is enough for each array here, since nPar and nStati have just been set to 1.
        // The mutex is already released at this point.
        TparametriA p[1];
        p[0].enabled = parameterEnabled;
        TstatiA s[1];
        s[0].enabled = stateEnabled;
        t->ParVis(p, true, false);
        t->StatiVis(s, true, false);
    }
    // The file is written for SYSTEM, the number init gives the thread, so that DomandeElenchi
    // finds it.
    void writeMask(const QByteArray& text) { QVERIFY(data->writePlain(SYSTEM, ".ini", text)); }
};

void TestKvomPolling::initTestCase()
{
    TKvomTiming::setScale(0.1);
}

void TestKvomPolling::init()
{
    QString error;
    QVERIFY2(openModule(error), qPrintable(error));
    // The number is set directly, without loading a system; tests that need the load call
    // caricaSistema themselves.
    KvomTestRig(*t).iSystem() = SYSTEM;
    // The polling position belongs to the thread; each test has a new one.
    QCOMPARE(t->IndiceDato, 0);
    QCOMPARE(t->IndiceEnable, 0);
    QCOMPARE(t->indiceProgressivo, 0);
    QVERIFY(!t->dopoAttivazione);
}

void TestKvomPolling::cleanup()
{
    closeModule();
}

void TestKvomPolling::parameterValues_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("ableModify");
    QTest::addColumn<bool>("enabledBefore");
    QTest::addColumn<unsigned int>("bits");
    QTest::addColumn<float>("value");
    QTest::addColumn<bool>("enabledAfter");

    const unsigned int ff = 0xFFFFFFFF, fe = 0xFEFEFEFE, fd = 0xFDFDFDFD;
    // The float's own bits travel in the answer, so 14.5 must come back unchanged.
    QTest::newRow("PX value") << 0 << true << true << bitsOf(14.5f) << 14.5f << true;
    // FFFFFFFF means not available. The table then holds the number 4294967295 turned into a
    // float, which rounds up to 4294967296, and not the bits read as a float, which would be no
    // number. With PX the parameter is disabled even when the list may not be modified.
    QTest::newRow("PX not available disables") << 0 << false << true << ff << 4294967296.0f << false;
    // FEFEFEFE is 4278124286; floats of this size are 256 apart, so it is stored as 4278124288.
    // Unlike FFFFFFFF, this marker leaves the parameter enabled.
    QTest::newRow("PX marker FE") << 0 << true << true << fe << 4278124288.0f << true;
    QTest::newRow("PX marker FD") << 0 << true << true << fd << 4261281280.0f << true;
    // With PV the same marker disables the parameter only if setAbleModifyList allowed it, as this
    // row and the next show.
    QTest::newRow("PV not available, list may change") << 1 << true << true << ff << 4294967296.0f << false;
    QTest::newRow("PV not available, list kept") << 1 << false << true << ff << 4294967296.0f << true;
    // A PV answer covers the whole table, so a real value can also switch on a parameter that was
    // disabled.
    QTest::newRow("PV value enables") << 1 << true << false << bitsOf(-3.25f) << -3.25f << true;
    // PM leaves the parameter enabled on the same marker, even where the list may be modified.
    QTest::newRow("PM not available keeps it enabled") << 2 << true << true << ff << 4294967296.0f << true;
    QTest::newRow("PM value") << 2 << true << true << bitsOf(812.5f) << 812.5f << true;
}

void TestKvomPolling::parameterValues()
{
    QFETCH(int, kind);
    QFETCH(bool, ableModify);
    QFETCH(bool, enabledBefore);
    QFETCH(unsigned int, bits);
    QFETCH(float, value);
    QFETCH(bool, enabledAfter);

    TSimParameter p;
    p.code = 101;
    p.bits = bits;
    setParameters({p});
    // The state is enabled in every row, so the thread has something to poll even where the
    // parameter starts disabled.
    oneOfEach(enabledBefore, true);
    t->setAbleModifyList(ableModify);
    KvomTestRig(*t).iPollingMode() = kind;

    int flags = 0;
    QCOMPARE(t->AggiornaDati(0, flags), TKvomResult::DONE);
    QCOMPARE(t->iPollingMode.load(), kind);
    // An answer counts as good for its kind even when it carries only a marker instead of a value.
    QCOMPARE(t->iGoodPollingMode.load(), kind);
    // elencoParametri is given no size, so the array must have room for the full capacity.
    TparametriA out[TKvomCapacity::PARAMETERS];
    int n = 0;
    QCOMPARE(t->elencoParametri(out, n), 1);
    QCOMPARE(out[0].value, value);
    QCOMPARE(bool(out[0].enabled), enabledAfter);
}

void TestKvomPolling::stateValues_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("ableModify");
    QTest::addColumn<bool>("enabledBefore");
    QTest::addColumn<unsigned int>("bits");
    QTest::addColumn<int>("codes");  // size of the state-value table 10, 11, 12 ...
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("enabledAfter");

    // With the top bit set the rest is the value itself: 0x80000102 gives 0x102, which is 258.
    QTest::newRow("SX raw value") << 0 << true << true << 0x80000102u << 6 << 258 << true;
    // Without the top bit the number is an index: entry 5 of the table 10, 11, 12 ... is 15.
    QTest::newRow("SX code of the table") << 0 << true << true << 5u << 6 << 15 << true;
    // Five entries end at index 4, so index 5 falls back to the first entry, 10.
    QTest::newRow("SX index past the table") << 0 << true << true << 5u << 5 << 10 << true;
    // Both markers also have the top bit set, so they must be recognised before the raw value is.
    // They give -1, and only FFFFFFFF can disable the state.
    QTest::newRow("SX no value") << 0 << true << true << 0xFEFEFEFEu << 6 << -1 << true;
    QTest::newRow("SX not available disables") << 0 << false << true << 0xFFFFFFFFu << 6 << -1 << false;
    // SX fills in the value, 10 + 2, but does not enable the state; the SV row with the same bits
    // does.
    QTest::newRow("SX value leaves it disabled") << 0 << true << false << 2u << 6 << 12 << false;
    QTest::newRow("SV not available, list kept") << 1 << false << true << 0xFFFFFFFFu << 6 << -1 << true;
    QTest::newRow("SV value enables") << 1 << true << false << 2u << 6 << 12 << true;
    // For states PM does disable on FFFFFFFF, even with a list that may not be modified, whereas
    // it leaves a parameter enabled.
    QTest::newRow("PM not available disables") << 2 << false << true << 0xFFFFFFFFu << 6 << -1 << false;
}

void TestKvomPolling::stateValues()
{
    QFETCH(int, kind);
    QFETCH(bool, ableModify);
    QFETCH(bool, enabledBefore);
    QFETCH(unsigned int, bits);
    QFETCH(int, codes);
    QFETCH(int, value);
    QFETCH(bool, enabledAfter);

    TSimScenario s = link->sim.scenario();
    TSimState st;
    st.code = 201;
    st.bits = bits;
    s.states = {st};
    link->sim.setScenario(s);
    oneOfEach(true, enabledBefore);
    {
        QMutexLocker lock(&t->tableMutex());
        t->nStateValues = codes;
        // Each code differs from its index by 10, so a result shows whether the table was looked
        // up.
        for (int i = 0; i < codes; ++i)
            t->stateValues[i] = static_cast<unsigned int>(10 + i);
    }
    t->setAbleModifyList(ableModify);
    KvomTestRig(*t).iPollingMode() = kind;

    // Kind 0 numbers states after the parameters; kind 1 asks all states
    // with item 1; kind 2 answers parameters and states together.
    const unsigned long item = kind == 2 ? 0 : 1;
    int flags = 0;
    QCOMPARE(t->AggiornaDati(item, flags), TKvomResult::DONE);
    TstatiA out[TKvomCapacity::STATES];
    int n = 0;
    QCOMPARE(t->elencoStati(out, n), 1);
    QCOMPARE(out[0].value, value);
    QCOMPARE(bool(out[0].enabled), enabledAfter);
}

void TestKvomPolling::infoTexts_data()
{
    QTest::addColumn<QByteArray>("answer");  // 20 bytes of the module
    QTest::addColumn<bool>("repeat");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("enabledAfter");

    // Of the 20 bytes 19 are kept, here 17 characters and two blanks. Without repeat a text that
    // has been read disables its item.
    QTest::newRow("text, read once") << QByteArray("WDB2030461A123456   ") << false
                                     << QByteArray("WDB2030461A123456  ") << false;
    QTest::newRow("text, read again") << QByteArray("SW 1037.3           ") << true << QByteArray("SW 1037.3          ")
                                      << true;
    // The literal is split after \xFF because the C, D, E and F that follow would be read as
    // further hex digits. FE and FF become one blank each, and the R, the twentieth byte, is
    // dropped.
    QTest::newRow("marker bytes become blanks")
        << QByteArray("AB\xFE\xFF" "CDEFGHIJKLMNOPQR", 20) << false << QByteArray("AB  CDEFGHIJKLMNOPQ") << false;
    // Twenty FF bytes mean that the text does not exist: it stays empty and the item is not asked
    // again.
    QTest::newRow("not available") << QByteArray(20, '\xFF') << false << QByteArray() << false;
    // Twenty FE bytes mean not yet: the text becomes # and the item stays enabled although repeat
    // is off, so a later poll can fetch it.
    QTest::newRow("no text yet") << QByteArray(20, '\xFE') << false << QByteArray("#") << true;
}

void TestKvomPolling::infoTexts()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, repeat);
    QFETCH(QByteArray, text);
    QFETCH(bool, enabledAfter);

    TSimScenario s = link->sim.scenario();
    TSimInfo in;
    in.code = 301;
    in.text = answer;
    s.infos = {in};
    link->sim.setScenario(s);
    {
        QMutexLocker lock(&t->tableMutex());
        t->nInfo = 1;
        t->info[0] = TinfoA();
        t->info[0].code = 301;
        t->info[0].enabled = 1;
    }
    t->setInfoRepeat(repeat);
    KvomTestRig(*t).iPollingMode() = 2;

    int flags = 0;
    // In kind 2 item 0 is the common PM request, so item 1 is the first info text. It goes out as
    // IX, which requestIds shows as the hex of the two letters, 4958.
    QCOMPARE(t->AggiornaDati(1, flags), TKvomResult::DONE);
    QCOMPARE(link->requestIds(), QStringList{"4958"});
    TinfoA out[TKvomCapacity::INFOS];
    int n = 0;
    t->elencoInfoPolled(out, n);
    // Building the QByteArray from the field alone relies on the closing zero byte that the
    // dropped last character makes room for.
    QCOMPARE(QByteArray(out[0].text), text);
    QCOMPARE(bool(out[0].enabled), enabledAfter);
}

void TestKvomPolling::kindFallsBackFromAllInOneToItemByItem()
{
    setParameters({TSimParameter{101, bitsOf(7.0f), 0, 0, 0, 0, 0}});
    // The state is off, so in kind 0 the parameter is the only item and each step sends exactly
    // one request.
    oneOfEach(true, false);
    link->setFault(&TSimFaults::refuse, QStringLiteral("PM,PV"));

    KvomTestRig(*t).iPollingMode() = 2;
    // Step 4 is the polling step, the one in which a started link stays.
    int sub = 4;
    // A refusal is no failure of the step, but the next step asks more simply.
    QCOMPARE(t->Sistema(sub, 0), TKvomResult::DONE);
    QCOMPARE(t->iPollingMode.load(), 1);
    QCOMPARE(t->Sistema(sub, 0), TKvomResult::DONE);
    QCOMPARE(t->iPollingMode.load(), 0);
    QCOMPARE(t->Sistema(sub, 0), TKvomResult::DONE);
    QCOMPARE(t->iPollingMode.load(), 0);
    // One request per step: PM and PV are refused in turn, then PX is answered, and only this
    // success sets iGoodPollingMode.
    QCOMPARE(link->requestIds(), (QStringList{"504D", "5056", "5058"}));
    QCOMPARE(t->iGoodPollingMode.load(), 0);

    TparametriA out[TKvomCapacity::PARAMETERS];
    int n = 0;
    t->elencoParametri(out, n);
    QCOMPARE(out[0].value, 7.0f);

    // Kind 0 is never left.
    link->setFault(&TSimFaults::silent, QStringLiteral("PX"), 1);
    int flags = 0;
    QCOMPARE(t->AggiornaDati(0, flags), TKvomResult::TIMEOUT);
    QCOMPARE(t->iPollingMode.load(), 0);
}

void TestKvomPolling::goodTableAnswerKeepsTheTableKind()
{
    setParameters({TSimParameter{101, bitsOf(1.0f), 0, 0, 0, 0, 0}});
    oneOfEach(true, true);
    KvomTestRig(*t).iPollingMode() = 1;
    int flags = 0;
    QCOMPARE(t->AggiornaDati(0, flags), TKvomResult::DONE);
    // iGoodPollingMode is what makes the difference to the fall-back test, where a kind that had
    // never worked was given up at its first refusal.
    QCOMPARE(t->iGoodPollingMode.load(), 1);
    // Once the table kind has worked, one failure does not give it up.
    link->setFault(&TSimFaults::silent, QStringLiteral("PV"), 1);
    QCOMPARE(t->AggiornaDati(0, flags), TKvomResult::TIMEOUT);
    QCOMPARE(t->iPollingMode.load(), 1);
}

void TestKvomPolling::listsAreReadInOrderAndMasked()
{
    TSimScenario s = link->sim.scenario();
    // The third number of an entry is its unit and the fourth its decimals, so code 40 has unit 3
    // and 2 decimals.
    s.parameters = {TSimParameter{11, 0, 1, 0, 0, 0, 0}, TSimParameter{12, 0, 2, 1, 0, 0, 0},
                    TSimParameter{40, 0, 3, 2, 0, 0, 0}, TSimParameter{50, 0, 4, 3, 0, 0, 0}};
    s.states = {TSimState{201, 0, {}, 0}, TSimState{202, 0, {}, 0}};
    s.stateValues = {7, 8, 9};
    s.infos = {TSimInfo{301, "x"}, TSimInfo{302, "y"}};
    s.activations = {501, 502, 503};
    link->sim.setScenario(s);
    // The variant selects the section of the mask file, so the 50 under [B] must have no effect.
    KvomTestRig(*t).chVariant() = 'A';
    // Only 12 and 40 pass the parameter line, and 40 is renamed to 41. The empty info line
    // restricts nothing, and 999 adds no activation because the module has none with that code.
    // The key parametriff must not be taken for parametri, or only 12 would be left.
    writeMask("[A]\nparametri=12;40->41\nstati=;;;\ninfo=\nattivazioni=503;999\nparametriff=12\n"
              "[B]\nparametri=50\n");

    QCOMPARE(t->DomandeElenchi(), TKvomResult::DONE);
    // The four lists P0, S0, I0 and A0 come first, then the units PU, the decimals PD and the
    // state values SU.
    QCOMPARE(link->requestIds(), (QStringList{"5030", "5330", "4930", "4130", "5055", "5044", "5355"}));
    QVERIFY(t->blListsChanged.load());

    TparametriA pars[TKvomCapacity::PARAMETERS];
    int n = 0;
    t->elencoParametri(pars, n);
    QCOMPARE(n, 2);
    QCOMPARE(pars[0].code, 12);
    QCOMPARE(pars[0].unit, 2);
    QCOMPARE(int(pars[0].decimals), 1);
    QCOMPARE(pars[1].code, 41);  // the entry of code 40, moved up whole
    QCOMPARE(pars[1].unit, 3);
    QCOMPARE(int(pars[1].decimals), 2);
    // Reading the lists brings no values; until a poll a parameter holds NOT_READ and a state -1.
    QCOMPARE(pars[1].value, TKvomValues::NOT_READ);

    TstatiA states[TKvomCapacity::STATES];
    t->elencoStati(states, n);
    QCOMPARE(n, 2);  // a value of separators removes nothing
    QCOMPARE(states[1].value, -1);
    TinfoA infos[TKvomCapacity::INFOS];
    t->elencoInfo(infos, n);
    QCOMPARE(n, 2);
    TattivaA acts[TKvomCapacity::ACTIVATIONS];
    t->elencoAttivazioni(acts, n);
    QCOMPARE(n, 1);
    QCOMPARE(acts[0].code, 503);
    QCOMPARE(t->nStateValues, 3);
    QCOMPARE(t->stateValues[2], 9u);
}

void TestKvomPolling::maskKeepsOrMapsCodes_data()
{
    QTest::addColumn<QByteArray>("mask");      // ini text; empty for no file
    QTest::addColumn<QList<int>>("codes");     // parameters left

    // The section is [-] in these rows because no variant is set. Without a file, or without a
    // section for the variant, every code stays.
    QTest::newRow("no mask file") << QByteArray() << QList<int>{11, 12, 40, 41};
    QTest::newRow("other variant only") << QByteArray("[B]\nparametri=12\n") << QList<int>{11, 12, 40, 41};
    // The module's own 41 is dropped, since the mask names 41 only as a target; the 41 in the
    // result is the former 40.
    QTest::newRow("12 and 40->41") << QByteArray("[-]\nparametri=12;40->41\n") << QList<int>{12, 41};
    // Each entry is mapped once. The first, 11, becomes 41 and the last, 41, becomes 11; a second
    // pass over the result would turn them back.
    QTest::newRow("two codes swapped") << QByteArray("[-]\nparametri=41->11;11->41\n") << QList<int>{41, 11};
    // The result follows the module's order, not that of the mask. Blanks around a number are
    // ignored, and x and the empty item are skipped.
    QTest::newRow("blanks and a stray item") << QByteArray("[-]\nparametri= 41 ; x ;;11\n") << QList<int>{11, 41};
    // With no usable number left the line counts as absent; otherwise it would remove every
    // parameter.
    QTest::newRow("only items that are no numbers") << QByteArray("[-]\nparametri=x;y\n")
                                                    << QList<int>{11, 12, 40, 41};
}

void TestKvomPolling::maskKeepsOrMapsCodes()
{
    QFETCH(QByteArray, mask);
    QFETCH(QList<int>, codes);

    TSimScenario s = link->sim.scenario();
    s.parameters.clear();
    for (int c : {11, 12, 40, 41})
        s.parameters.append(TSimParameter{c, 0, 0, 0, 0, 0, 0});
    link->sim.setScenario(s);
    // An empty mask writes no file at all, which is a different case from an empty file.
    if (!mask.isEmpty())
        writeMask(mask);

    QCOMPARE(t->DomandeElenchi(), TKvomResult::DONE);
    TparametriA pars[TKvomCapacity::PARAMETERS];
    int n = 0;
    t->elencoParametri(pars, n);
    QList<int> got;
    for (int i = 0; i < n; ++i)
        got.append(pars[i].code);
    QCOMPARE(got, codes);
}

void TestKvomPolling::longListsAreClamped()
{
    TSimScenario s = link->sim.scenario();
    s.parameters.clear();
    // Code and unit are both derived from the index, so a list cut at the wrong place or units
    // shifted against codes would show.
    for (int i = 0; i < 200; ++i)
        s.parameters.append(TSimParameter{1000 + i, 0, i, i % 4, 0, 0, 0});
    s.infos.clear();
    for (int i = 0; i < 120; ++i)
        s.infos.append(TSimInfo{3000 + i, "t"});
    s.activations.clear();
    for (int i = 0; i < 130; ++i)
        s.activations.append(5000 + i);
    link->sim.setScenario(s);

    // Surplus entries are dropped without an error, and the reading still ends with DONE.
    QCOMPARE(t->DomandeElenchi(), TKvomResult::DONE);
    QCOMPARE(t->nPar, TKvomCapacity::PARAMETERS);
    // Entry 159 must be code 1000 + 159 with unit 159, so the entries before the cut are neither
    // moved nor overwritten.
    QCOMPARE(t->parametri[159].code, 1159);
    QCOMPARE(t->parametri[159].unit, 159);
    QCOMPARE(t->nInfo, TKvomCapacity::INFOS);
    QCOMPARE(t->nAtt, TKvomCapacity::ACTIVATIONS);
}

void TestKvomPolling::listReadingStopsAfterThreeTimeouts()
{
    TSimScenario s = link->sim.scenario();
    s.parameters = {TSimParameter{12, 0, 0, 0, 0, 0, 0}, TSimParameter{40, 0, 0, 0, 0, 0, 0}};
    link->sim.setScenario(s);
    writeMask("[-]\nparametri=12;40->41\n");
    QCOMPARE(t->DomandeElenchi(), TKvomResult::DONE);
    // This first reading gives the state to be preserved: 40 already renamed to 41.
    QCOMPARE(t->parametri[1].code, 41);

    // Three silent answers: the reading stops and the lists stay as they
    // were, the mapped code included.
    link->sim.clearReceived();
    link->setFault(&TSimFaults::silent, QStringLiteral("P0,S0"), 3);
    QCOMPARE(t->DomandeElenchi(), TKvomResult::TIMEOUT);
    // A time-out repeats the same request, so all three go to P0 and the state list is never
    // reached.
    QCOMPARE(link->requestIds(), (QStringList{"5030", "5030", "5030"}));
    QCOMPARE(t->nPar, 2);
    QCOMPARE(t->parametri[0].code, 12);
    // The old list must not be masked a second time either: the mask lets through 12 and 40 only,
    // so 41 would be lost.
    QCOMPARE(t->parametri[1].code, 41);

    // A refused list gets its default of one entry of code 0; a time-out
    // asks the same list again.
    link->sim.clearReceived();
    link->setFault(&TSimFaults::silent, QStringLiteral("S0"), 1);
    // The faults are read back and extended, so that the silent S0 stays set beside the refused
    // I0.
    TSimFaults f = link->sim.faults();
    f.refuse.set(QStringLiteral("I0"), 1);
    link->sim.setFaults(f);
    QCOMPARE(t->DomandeElenchi(), TKvomResult::DONE);
    // S0 appears twice because of its time-out, I0 only once because a refusal is final. The
    // single time-out does not end the reading.
    QCOMPARE(link->requestIds(), (QStringList{"5030", "5330", "5330", "4930", "4130", "5055", "5044", "5355"}));
    QCOMPARE(t->nInfo, 1);
    QCOMPARE(t->info[0].code, 0);
}

void TestKvomPolling::linkStartsEnablesAndPollsChangingValues()
{
    TSimScenario s = link->sim.scenario();
    TSimParameter rpm{101, 0, 3, 0, 0, 0, 0};
    // The engine speed moves between 800 and 900, so that repeated polls can see different values.
    QVERIFY(TSimScenario::parseParameterRamp(QStringLiteral("800..900/400"), rpm));
    s.parameters = {rpm, TSimParameter{102, bitsOf(14.2f), 5, 1, 0, 0, 0}};
    TSimState door{201, 0, {}, 0};
    QVERIFY(TSimScenario::parseStateCycle(QStringLiteral("0|1/100"), door));
    s.states = {door};
    // Door states 0 and 1 are indexes into this table, so they arrive as 10 and 11.
    s.stateValues = {10, 11};
    link->sim.setScenario(s);
    t->caricaSistema(SYSTEM, '-', QString(), kvomThread::Settings::fromGlobals());
    QCOMPARE(t->DomandeElenchi(), TKvomResult::DONE);

    TparametriA p[2];
    // Only the first parameter is switched on; the second keeps its default and serves as the one
    // that must not be polled.
    p[0].enabled = 1;
    TstatiA st[1];
    st[0].enabled = 1;
    t->ParVis(p, true, false);
    t->StatiVis(st, true, false);

    link->sim.clearReceived();
    int sub = 0;
    // Sistema moves sub on by itself. The limit of ten steps keeps a link that never reaches step
    // 4 from looping for ever.
    for (int step = 0; step < 10 && sub != 4; ++step)
        QCOMPARE(t->Sistema(sub, 0), TKvomResult::DONE);
    QCOMPARE(sub, 4);
    QVERIFY(link->sim.ecuLinked());
    // Status, start, status, then the initial enables of the enabled items
    // only (parameter 0, state 0), one per step.
    QCOMPARE(link->requestIds(),
             (QStringList{"3F00", "3F10", "3F00", "5041", "3F00", "3F00", "5341", "3F00"}));
    // The frame's head takes nine bytes; the next four hold the index of the state to enable, here
    // 0.
    QCOMPARE(link->framesOf(0x22, 0x53, 0x41).at(0).mid(9, 4).toHex(), QByteArray("00000000"));

    link->sim.clearReceived();
    QList<float> rpmSeen;
    QList<int> doorSeen;
    // Twelve samples with pauses of 40 ms cover at least 440 ms, which gives speed and door time
    // to change.
    for (int i = 0; i < 12; ++i) {
        QCOMPARE(t->Sistema(sub, 0), TKvomResult::DONE);
        TparametriA out[TKvomCapacity::PARAMETERS];
        TstatiA so[TKvomCapacity::STATES];
        int n = 0;
        t->elencoParametri(out, n);
        QVERIFY(out[0].value >= 800.0f && out[0].value <= 900.0f);
        QCOMPARE(out[1].value, TKvomValues::NOT_READ);  // not asked for
        rpmSeen.append(out[0].value);
        t->elencoStati(so, n);
        doorSeen.append(so[0].value);
        QThread::msleep(40);
    }
    // On a string list startsWith compares the whole first element, so the first request must be
    // PM.
    QVERIFY(link->requestIds().startsWith("504D"));
    QVERIFY(link->framesOf(0x22, 0x50, 0x4D).at(0).mid(9, 4) == QByteArray("\x01\x00\x00\x00", 4));
    QVERIFY2(QSet<float>(rpmSeen.begin(), rpmSeen.end()).size() > 3, "the engine speed changes over time");
    QVERIFY(doorSeen.contains(10) && doorSeen.contains(11));
}

void TestKvomPolling::keepAliveWhenNothingIsPolled()
{
    oneOfEach(false, false);
    {
        // The info list has an entry too, but a disabled one, so no kind of item gives the thread
        // anything to ask.
        QMutexLocker lock(&t->tableMutex());
        t->nInfo = 1;
        t->info[0].enabled = 0;
    }
    for (int kind : {1, 0}) {
        link->sim.clearReceived();
        KvomTestRig(*t).iPollingMode() = kind;
        int sub = 4;
        for (int i = 0; i < 3; ++i)
            QCOMPARE(t->Sistema(sub, 0), TKvomResult::DONE);
        // Each step still sends one request, 00C3, so the link does not fall silent while nothing
        // is enabled.
        QCOMPARE(link->requestIds(), (QStringList{"00C3", "00C3", "00C3"}));
    }
}

void TestKvomPolling::allInOneAsksStatusErrorsAndInfos()
{
    TSimScenario s = link->sim.scenario();
    // The PM answer then asks for a status request, which accounts for the 3F00 in the sequence
    // below.
    s.pmStatusWanted = true;
    link->sim.setScenario(s);
    t->caricaSistema(SYSTEM, '-', QString(), kvomThread::Settings::fromGlobals());
    QCOMPARE(t->DomandeElenchi(), TKvomResult::DONE);
    TparametriA p[TKvomCapacity::PARAMETERS];
    p[0].enabled = 1;
    t->ParVis(p, true, false);
    TinfoA in[TKvomCapacity::INFOS];
    in[0].enabled = 1;
    in[1].enabled = 1;
    t->InfVis(in);

    // Every interval has passed.
    t->statoCommTime.invalidate();
    t->errorTime.invalidate();
    t->infoTime.invalidate();
    link->sim.clearReceived();
    int sub = 4;
    QCOMPARE(t->Sistema(sub, 0), TKvomResult::DONE);
    // A single step does it all: values first, then the status, the errors with EV, and one IX for
    // each of the two enabled infos.
    QCOMPARE(link->requestIds(), (QStringList{"504D", "3F00", "4556", "4958", "4958"}));
    TerroriA errors[TKvomCapacity::ERRORS];
    int n = 0;
    // The 1 is the return code; the number of errors comes back in n. The two errors belong to the
    // emulator's initial scenario.
    QCOMPARE(t->elencoErrori(errors, n), 1);
    QCOMPARE(n, 2);
    TinfoA infos[TKvomCapacity::INFOS];
    t->elencoInfoPolled(infos, n);
    // The text is padded with blanks, hence the trimming.
    QCOMPARE(QByteArray(infos[0].text).trimmed(), QByteArray("WDB2030461A123456"));
    QCOMPARE(int(infos[0].enabled), 0);  // read once

    // Right after: errors and infos wait for their intervals; a poll that
    // reports no errors empties the list.
    s.errors.clear();
    s.pmStatusWanted = false;
    link->sim.setScenario(s);
    link->sim.clearReceived();
    QCOMPARE(t->Sistema(sub, 0), TKvomResult::DONE);
    // No EV request is needed to empty the error list; the PM answer alone is enough.
    QCOMPARE(link->requestIds(), QStringList{"504D"});
    QCOMPARE(t->elencoErrori(errors, n), 1);
    QCOMPARE(n, 0);
}

// Builds a main with QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestKvomPolling)
#include "tst_kvompolling.moc"
