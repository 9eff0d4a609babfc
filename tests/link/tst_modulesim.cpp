// The module emulator: scenario files, its pty and link, and the program.

#include "link/kvomcodes.h"
#include "link/kvomtiming.h"
#include "link/leggikvom1.h"
#include "link/seriale1.h"
#include "sim/modulesim.h"
#include "tests/link/kvomdatafixture.h"
#include "tests/support/testsupport.h"

#include <QtTest>

#include <unistd.h>

// Checks the module emulator from three sides: the scenario parser on plain text, the start and
// stop of its terminal and link, and whole exchanges in which the tester's own serial code talks
// to it. The exchange tests mostly get emulator, port and tester thread from one
// linktest::ModuleLink. They parse a scenario, install it with setScenario and only then start the
// communication, because the status and scan counts of a scenario run from the start of a link.
// Events raised inside the emulator are polled for, as they need not have happened yet when the
// tester's call returns. The last test repeats a short exchange against the built program.
class TestModuleSim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readsAScenario();
    void rejectsBadScenarios_data();
    void rejectsBadScenarios();
    void publishesAndRemovesItsLink();
    void leavesAnOtherFileAlone();
    void answersAsTheScenarioSays();
    void scanEventsFollowTheLink();
    void vanishesAtItsStatusAnswer();
    void pausesAtItsStatusAnswer();
    void pausesAWhileAfterTheLinkStarts();
    void hangsUpWithoutLendingItsLine();
    void finishesAFrameWhoseRestCameWhileAnswering();
    void keepsUploadedBlocks();
    void faultsCanBeCounted();
    void runsAsAProgram();
};

void TestModuleSim::initTestCase()
{
    // The scale is static state of TKvomTiming, so one call serves all the tests here: a nominal
    // wait of 3000 ms scales to 300 ms.
    TKvomTiming::setScale(0.1);
}

void TestModuleSim::readsAScenario()
{
    // One text covers most sections and the different list forms: commas in most places,
    // semicolons in state_values, spaces between the bytes of garbage_bytes. It is used twice,
    // parsed directly here and written to a file further down.
    const QByteArray text = R"(# a module with one control unit
[module]
serial=AB1234567
identity=1,0x00020003,3
release=2.5
mux_ready_after=2
card_file=false
status=1,0,6
[ecus]
list=0x01020304, 0x05060708
[parameters]
101=12.5,3,1
102=<n/a>
[states]
201=2
202=#258
[state_values]
list=10;11;12
[infos]
301=VIN123
[activations]
list=501,502
[errors]
a=0x0301,8
b=0x123456,2,3
[scan]
records=800102030405060708090A0B0C0D0E0F
message=4,0,1,3,0
texts=1:100,2:200
[faults]
silent=STATUS, EV
silent_count=2
refuse=all
garbage_bytes=00 11
gap_ms=120
fail_speed_change=true
)";
    TSimScenario s;
    QString error;
    QVERIFY2(TSimScenario::parse(text, s, &error), qPrintable(error));
    QCOMPARE(s.serial, QByteArray("AB1234567"));
    QCOMPARE(s.identity[1], 0x00020003u);
    QCOMPARE(s.release, 2.5f);
    QCOMPARE(s.muxReadyAfter, 2);
    QVERIFY(!s.cardFile);
    QCOMPARE(s.statusOverride[2], 6);
    QCOMPARE(s.ecus, (QList<unsigned int>{0x01020304, 0x05060708}));
    QCOMPARE(s.parameters.size(), 2);
    QCOMPARE(s.parameters.at(0).code, 101);
    QCOMPARE(s.parameters.at(0).unit, 3);
    // A value of <n/a> is kept as a bit pattern of all ones, not as a number, so the raw bits are
    // compared instead of a float.
    QCOMPARE(s.parameters.at(1).bits, 0xFFFFFFFFu);
    // The # form sets the top bit and keeps the number below it: 258 is 0x102, which gives
    // 0x80000102.
    QCOMPARE(s.states.at(1).bits, 0x80000102u);
    QCOMPARE(s.stateValues.size(), 3);
    QCOMPARE(s.infos.at(0).text, QByteArray("VIN123"));
    QCOMPARE(s.activations, (QList<int>{501, 502}));
    QCOMPARE(s.errors.size(), 2);
    QVERIFY(s.errors.at(1).threeByte);
    QCOMPARE(s.scanRecords.size(), 1);
    QVERIFY(s.scanMessage.present);
    // Each texts item is kind:code, so the second item, 2:200, puts 200 in textCode[1].
    QCOMPARE(s.scanMessage.textCode[1], 200u);
    // The list was written as "STATUS, EV": the blank after the comma and the difference in case
    // must not stop a match.
    QVERIFY(s.faults.silent.matches(QStringLiteral("ev")));
    QVERIFY(!s.faults.silent.matches(QStringLiteral("PX")));
    QCOMPARE(s.faults.silent.remaining, 2);
    // The word all stands for every request, so even a name that no request has is matched.
    QVERIFY(s.faults.refuse.matches(QStringLiteral("anything")));
    QCOMPARE(s.faults.garbageBytes, QByteArray::fromHex("0011"));
    QCOMPARE(s.faults.gapMs, 120);

    // Activation scripts: steps in order, goals with their targets, and the
    // goal a step gets when it names none.
    QVERIFY2(TSimScenario::parse("[activation 7]\n"
                                 "step=message=1,0,1,0x21,0; texts=4:1,0:20; on=key:3>3|key:0>end\n"
                                 "step=message=1,0x12,2,0x21,4; values=1,2.5,<n/a>; unit=2\n"
                                 "step=message=1,0,0x22,0x21,8; data=AABB\n"
                                 "step=message=1,0,0,0x21,0\n",
                                 s, &error),
             qPrintable(error));
    // The script is looked up by the number in the section's heading, not by its position. The
    // pointer comes from s, so the checks on it are finished before s is parsed again below.
    const TSimActivationScript* script = s.activationScript(7);
    QVERIFY(script);
    QVERIFY(!s.activationScript(8));
    QCOMPARE(script->steps.size(), 4);
    const TSimActivationStep& first = script->steps.at(0);
    QCOMPARE(first.on.size(), 2);
    QCOMPARE(first.on.at(0).kind, TSimActivationGoal::Key);
    QCOMPARE(first.on.at(0).value, 3);
    // Steps are numbered from 1 in the text and from 0 in memory, so key:3>3 waits for key 3 and
    // goes to index 2.
    QCOMPARE(first.on.at(0).target, 2);
    // The target "end" is stored as -2, which cannot be mistaken for the index of a step.
    QCOMPARE(first.on.at(1).target, -2);
    QCOMPARE(first.message.textKind[0], 4);
    QCOMPARE(first.message.textCode[1], 20u);
    const TSimActivationStep& entry = script->steps.at(1);
    QVERIFY(entry.hasValues);
    QCOMPARE(entry.valueBits[2], 0xFFFFFFFFu);
    QCOMPARE(entry.unit, 2);
    // This step has no on=, so its goal is made from its message: the kind is Answers and the
    // value is the message's last number, 4.
    QCOMPARE(entry.on.at(0).kind, TSimActivationGoal::Answers);
    QCOMPARE(entry.on.at(0).value, 4);
    QCOMPARE(script->steps.at(2).on.at(0).kind, TSimActivationGoal::String);
    // Again the last number of the message, here 8, becomes the value of the goal.
    QCOMPARE(script->steps.at(2).on.at(0).value, 8);
    QCOMPARE(script->steps.at(2).ecuData, QByteArray::fromHex("AABB"));
    // With zeros in the second and third place of the message and no on=, the step is left with a
    // goal of kind Polls.
    QCOMPARE(script->steps.at(3).on.at(0).kind, TSimActivationGoal::Polls);

    // An empty file is the built-in module; a file is read from disk.
    QVERIFY(TSimScenario::parse(QByteArray(), s, &error));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.ini"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.close();
    TModuleSimulator sim;
    QVERIFY(sim.loadScenario(path, &error));
    QCOMPARE(sim.scenario().serial, QByteArray("AB1234567"));
    QVERIFY(!sim.loadScenario(dir.filePath(QStringLiteral("missing.ini")), &error));
    // A load that fails keeps the scenario loaded before it, so the serial number is still that of
    // the first file.
    QCOMPARE(sim.scenario().serial, QByteArray("AB1234567"));

    // The shipped example stays readable.
    QVERIFY2(sim.loadScenario(testsupport::sourcePath(QStringLiteral("sim/scenarios/example.ini")), &error),
             qPrintable(error));
    // These counts belong to the example file itself: who edits its scan records or its
    // mux_ready_after has to change them here too.
    QCOMPARE(sim.scenario().scanRecords.size(), 2);
    QCOMPARE(sim.scenario().muxReadyAfter, 1);
}

void TestModuleSim::rejectsBadScenarios_data()
{
    QTest::addColumn<QByteArray>("text");
    // This is only a fragment that the message must contain, so the wording around it can change
    // freely.
    QTest::addColumn<QString>("error");
    QTest::newRow("key before a section") << QByteArray("serial=1\n") << QStringLiteral("line 1");
    QTest::newRow("line without =") << QByteArray("[module]\nserial\n") << QStringLiteral("line 2");
    QTest::newRow("unknown section") << QByteArray("[modul]\n") << QStringLiteral("[modul]");
    QTest::newRow("short serial") << QByteArray("[module]\nserial=123\n") << QStringLiteral("nine");
    // The number starts well and fails at the G: a value that is only partly readable is refused,
    // not cut to 0x1.
    QTest::newRow("bad number") << QByteArray("[ecus]\nlist=0x1G\n") << QStringLiteral("line 2");
    QTest::newRow("bad parameter") << QByteArray("[parameters]\n101=fast\n") << QStringLiteral("line 2");
    // A plain 300 is refused although #258 is accepted in the test above, so the two forms have
    // different ranges.
    QTest::newRow("big state index") << QByteArray("[states]\n1=300\n") << QStringLiteral("line 2");
    // The record has 2 bytes where 16 are needed; the good record in the test above has exactly
    // 16.
    QTest::newRow("short scan record") << QByteArray("[scan]\nrecords=0102\n") << QStringLiteral("16");
    // Progress entries replace the texts of the scan message, so without message= there is nothing
    // for them to change.
    QTest::newRow("scan progress without a message") << QByteArray("[scan]\nprogress=0:1\n")
                                                     << QStringLiteral("progress");
    // The first entry, 0:1, is good and the second is not: one bad entry is enough to refuse the
    // line.
    QTest::newRow("bad scan progress") << QByteArray("[scan]\nmessage=1,0,0,2,0\nprogress=0:1;x\n")
                                       << QStringLiteral("progress");
    QTest::newRow("unknown fault") << QByteArray("[faults]\nexplode=all\n") << QStringLiteral("explode");
    QTest::newRow("activation number") << QByteArray("[activation 300]\nstep=message=1,0,1,0x21,0\n")
                                       << QStringLiteral("0 to 255");
    // The error counts steps from 1, as the targets in the text do.
    QTest::newRow("activation step without a message") << QByteArray("[activation 1]\nstep=texts=0:1\n")
                                                       << QStringLiteral("step 1");
    QTest::newRow("activation goal") << QByteArray("[activation 1]\nstep=message=1,0,1,0x21,0; on=keys:3\n")
                                     << QStringLiteral("keys:3");
    // The script has a single step, so a jump to step 2 leads nowhere and is found while parsing,
    // not when the script runs.
    QTest::newRow("activation target") << QByteArray("[activation 1]\nstep=message=1,0,1,0x21,0; on=key:3>2\n")
                                       << QStringLiteral("no step 2");
    QTest::newRow("activation key") << QByteArray("[activation 1]\nmessage=1,0,1,0x21,0\n")
                                    << QStringLiteral("step=");
    QTest::newRow("binary junk") << QByteArray("\x01\x02\xFF[\n=\n", 7) << QStringLiteral("line 1");
}

void TestModuleSim::rejectsBadScenarios()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, error);
    // Starting from the demo module gives s some parameters to lose; with an empty scenario the
    // last check could not tell whether a failed parse had written to it.
    TSimScenario s = TSimScenario::demo();
    QString message;
    QVERIFY(!TSimScenario::parse(text, s, &message));
    QVERIFY2(message.contains(error), qPrintable(message));
    QCOMPARE(s.parameters.size(), TSimScenario::demo().parameters.size());  // left unchanged
}

void TestModuleSim::publishesAndRemovesItsLink()
{
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("ttySA2"));
    QVERIFY(QFile::link(QStringLiteral("/nonexistent"), link));  // a stale link is replaced
    {
        // The inner block ends the emulator's life before the last check, so the removal of the
        // link is left to its destructor.
        TModuleSimulator sim;
        QString error;
        QVERIFY2(sim.start(link, &error), qPrintable(error));
        QVERIFY(sim.isRunning());
        QCOMPARE(QFileInfo(link).symLinkTarget(), sim.slavePath());
        QVERIFY(!sim.start(link, &error));  // one start at a time
        QCOMPARE(error, QStringLiteral("already running"));
        QVERIFY(sim.sendRaw(QByteArray(1, '\0')));  // the refused start left its terminal open
    }
    // Both questions are needed: exists() follows a link and is also false for one whose target is
    // gone, while isSymLink() sees the link itself.
    QVERIFY(!QFileInfo::exists(link) && !QFileInfo(link).isSymLink());
}

void TestModuleSim::leavesAnOtherFileAlone()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ttySA2"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("keep me");
    f.close();
    TModuleSimulator sim;
    QString error;
    QVERIFY(!sim.start(path, &error));
    QVERIFY(error.contains(QStringLiteral("not a symlink")));
    QVERIFY(!sim.isRunning());
    // The content is read back through a second QFile, so the check sees what is on disk after the
    // refused start.
    QFile back(path);
    QVERIFY(back.open(QIODevice::ReadOnly));
    QCOMPARE(back.readAll(), QByteArray("keep me"));
    // It can still run without a link.
    QVERIFY(sim.start(QString(), &error));
    // Without a link the terminal's own path is the way to reach the emulator, so it has to exist.
    QVERIFY(QFileInfo::exists(sim.slavePath()));
}

void TestModuleSim::answersAsTheScenarioSays()
{
    linktest::ModuleLink link;
    QString error;
    QVERIFY2(link.start(&error), qPrintable(error));
    TModuleSimulator& sim = link.sim;
    kvomThread& t = *link.thread;

    // Value requests of the table answer from the demo module.
    QCOMPARE(t.RequestConfronta(14, 255), TKvomResult::DONE);  // parameter list
    // The demo module lists three parameters with four bytes for each, on top of 11 bytes of
    // frame: 23 in all.
    QCOMPARE(t.receivedLength(), 11 + 3 * 4);
    QCOMPARE(t.RequestConfronta(0, 0), TKvomResult::DONE);  // parameter 0: 812.5
    float v;
    // The pointer is taken once and used for the later replies too. Each request overwrites the
    // buffer, so a reply has to be checked before the next one is sent.
    const unsigned char* r = t.receiveBuffer();
    // The value starts at byte 9 with its highest byte first. Shifting the bytes together works
    // whatever the byte order of the machine: 44 4B 20 00 becomes 0x444B2000, which is 812.5 as a
    // float.
    const unsigned int bits = (unsigned(r[9]) << 24) | (unsigned(r[10]) << 16) | (unsigned(r[11]) << 8) | r[12];
    // Copying the bits, instead of casting the pointer, is the defined way to read them as a
    // float.
    std::memcpy(&v, &bits, 4);
    QCOMPARE(v, 812.5f);
    QCOMPARE(t.RequestConfronta(2, 0), TKvomResult::DONE);  // info text
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(r + 9), 17), QByteArray("WDB2030461A123456"));
    QCOMPARE(t.RequestConfronta(2, 9), TKvomResult::DONE);  // no such info: all 0xFF
    QCOMPARE(int(r[9]), 0xFF);
    // These rows only have to be answered; the content is not looked at. The row number is the
    // failure message, since one source line stands for all the rows.
    for (unsigned char row : {1, 4, 5, 7, 8, 9, 10, 11, 12, 13, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27})
        QVERIFY2(t.RequestConfronta(row, 0) == TKvomResult::DONE, qPrintable(QString::number(row)));
    // A frame the module does not know is refused, not ignored.
    const unsigned char unknown[] = {0x5B, 0x20, 0x01, 0x00, 0x00, 0x0B, 0x22, 0x99, 0x99, 0x01, 0xDB};
    // The frame goes out through the serial layer directly, because it is not among the requests
    // the table can build.
    QVERIFY(t.getSeriale()->TrasmettiBufferCom(sizeof unknown, unknown, true));
    QCOMPARE(t.RxControlla(3000), TKvomResult::DONE);
    // A refusal carries 0x7F at byte 7, where the unknown frame had its first 0x99.
    QCOMPARE(int(r[7]), 0x7F);
    // Frames with a bad checksum are dropped and counted.
    const int bad = sim.badFrames();
    const unsigned char broken[] = {0x5B, 0x20, 0x01, 0x00, 0x00, 0x0B, 0x22, 0x3F, 0x20, 0x00, 0x00};
    QVERIFY(t.getSeriale()->TrasmettiBufferCom(sizeof broken, broken, true));
    QCOMPARE(t.RxControlla(3000), TKvomResult::TIMEOUT);
    QCOMPARE(sim.badFrames(), bad + 1);
    QCOMPARE(t.ReleaseSW(), TKvomResult::DONE);  // and the line is in step again
}

// What a control-unit scan sees: progress messages that change, infos
// being read before their texts, and a module that then finds no unit.
void TestModuleSim::scanEventsFollowTheLink()
{
    linktest::ModuleLink link;
    QString error;
    QVERIFY2(link.start(&error), qPrintable(error));
    TSimScenario s;
    QVERIFY2(TSimScenario::parse("[infos]\n301=VIN123\n[scan]\nmessage=1,0,0,2,0\ntexts=0:10\n"
                                 "progress=0:11;0:12,0:13\n[link]\ninfo_reading=1\nno_unit_after=2\n",
                                 s, &error),
             qPrintable(error));
    // The scenario has to be in place before the link starts below, as its status and progress
    // counts begin there.
    link.sim.setScenario(s);
    kvomThread& t = *link.thread;
    const unsigned char* r = t.receiveBuffer();

    QCOMPARE(t.StartComunication(0, 3000), TKvomResult::DONE);
    QCOMPARE(t.RequestConfronta(2, 0), TKvomResult::DONE);
    // With info_reading=1 the first request gets this filler byte, and the same request repeated
    // gets the text.
    QCOMPARE(int(r[9]), 0xFE);  // still being read
    QCOMPARE(t.RequestConfronta(2, 0), TKvomResult::DONE);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(r + 9), 6), QByteArray("VIN123"));

    QList<int> texts;
    for (int i = 0; i < 3; ++i) {
        TMessage m;
        QCOMPARE(t.ecuScanMessages(m), TKvomResult::DONE);
        texts << m.textCode[0] << m.textCode[1];
    }
    // A semicolon separates messages and a comma the texts of one message. The first entry, 0:11,
    // names one text, so its second code reads 0; the next gives 12 and 13. The 10 from texts= is
    // not seen.
    QCOMPARE(texts, (QList<int>{11, 0, 12, 13, 12, 13}));  // the last one stays

    QCOMPARE(t.StatoComunication(3000), TKvomStatus::LINKED);
    QCOMPARE(t.StatoComunication(3000), TKvomStatus::LINK_ENDED);  // no control unit from the second answer on
    QCOMPARE(t.StatoComunication(3000), TKvomStatus::LINK_ENDED);
    // A new link starts afresh.
    QCOMPARE(t.StartComunication(0, 3000), TKvomResult::DONE);
    // Both counts have gone back: status is linked again, and the scan message below starts at 11
    // instead of staying at 12 and 13.
    QCOMPARE(t.StatoComunication(3000), TKvomStatus::LINKED);
    TMessage m;
    QCOMPARE(t.ecuScanMessages(m), TKvomResult::DONE);
    QCOMPARE(m.textCode[0], 11);
}

// A module whose process dies while a control unit is linked: the status
// answer it was at never comes, its line closes and its name is gone, so a
// tester that opens the port again finds nothing there.
void TestModuleSim::vanishesAtItsStatusAnswer()
{
    linktest::ModuleLink link;
    QString error;
    QVERIFY2(link.start(&error), qPrintable(error));
    TSimScenario s;
    QVERIFY2(TSimScenario::parse("[link]\nvanish_after=2\n", s, &error), qPrintable(error));
    link.sim.setScenario(s);
    kvomThread& t = *link.thread;

    QCOMPARE(t.StartComunication(0, 3000), TKvomResult::DONE);
    QCOMPARE(t.StatoComunication(3000), TKvomStatus::LINKED);
    QVERIFY(!link.sim.vanished());
    QCOMPARE(t.StatoComunication(3000), TKvomResult::ERROR);
    // The emulator ends in its own time, and the tester can notice the lost line first, so the
    // state is polled for.
    QTRY_VERIFY(link.sim.vanished());
    QVERIFY(!link.sim.isRunning());
    // Two status requests were sent but one was answered: the module vanishes in place of the
    // second answer, not after it.
    QCOMPARE(link.sim.answeredRequests().count(QStringLiteral("STATUS")), 1);
    QVERIFY(!QFileInfo(link.port).isSymLink());
    // OpenRS232 gives 0 on success. With the name gone there is nothing to open, so any other
    // value is right here.
    QVERIFY(t.getSeriale()->OpenRS232(38400, 'N', 8, 1, link.port) != 0);
    // Started again, it answers afresh.
    QVERIFY2(link.sim.start(link.port, &error), qPrintable(error));
    QVERIFY(!link.sim.vanished());
}

// A module stopped for a while (SIGSTOP, then SIGCONT) at a status answer:
// the tester's request times out, and once the pause is over the module
// answers again on the same line, with no second pause.
void TestModuleSim::pausesAtItsStatusAnswer()
{
    linktest::ModuleLink link;
    QString error;
    QVERIFY2(link.start(&error), qPrintable(error));
    TSimScenario s;
    QVERIFY2(TSimScenario::parse("[link]\npause_after=2\npause_ms=1500\n", s, &error), qPrintable(error));
    QCOMPARE(s.pauseAfter, 2);
    QCOMPARE(s.pauseMs, 1500);
    link.sim.setScenario(s);
    kvomThread& t = *link.thread;

    QCOMPARE(t.StartComunication(0, 3000), TKvomResult::DONE);
    QCOMPARE(t.StatoComunication(3000), TKvomStatus::LINKED);
    // The wait is kept far shorter than the pause of 1500 ms, so it runs out while the module is
    // still stopped.
    QCOMPARE(t.StatoComunication(100), TKvomResult::ERROR);
    QTRY_VERIFY_WITH_TIMEOUT(link.sim.pausedOnce(), 30000);
    // To the tester a pause and a death look alike at first; these two checks show that the
    // emulator only paused.
    QVERIFY(link.sim.isRunning());
    QVERIFY(!link.sim.vanished());
    for (int i = 0; i < 3; ++i)
        QCOMPARE(t.StatoComunication(3000), TKvomStatus::LINKED);

    // A pause needs its length.
    QVERIFY(!TSimScenario::parse("[link]\npause_after=2\npause_ms=0\n", s, &error));
}

// pause_after_ms: the first answer that long after the link starts is held;
// pause_in_step names a step of an activation script from 1.
void TestModuleSim::pausesAWhileAfterTheLinkStarts()
{
    linktest::ModuleLink link;
    QString error;
    QVERIFY2(link.start(&error), qPrintable(error));
    TSimScenario s;
    QVERIFY2(TSimScenario::parse("[link]\npause_after_ms=300\npause_ms=1500\npause_in_step=2\n", s, &error),
             qPrintable(error));
    QCOMPARE(s.pauseAfterMs, 300);
    QCOMPARE(s.pauseInStep, 2);
    // The pause length is valid here, so the step number 0 alone causes the refusal.
    QVERIFY(!TSimScenario::parse("[link]\npause_in_step=0\npause_ms=100\n", s, &error));
    // The scenario that is really run is parsed last and names no step, so the pause depends on
    // the time alone.
    QVERIFY2(TSimScenario::parse("[link]\npause_after_ms=300\npause_ms=1500\n", s, &error), qPrintable(error));
    link.sim.setScenario(s);
    kvomThread& t = *link.thread;

    QCOMPARE(t.StartComunication(0, 3000), TKvomResult::DONE);
    // Waiting 400 ms puts the next request past the 300 ms of pause_after_ms, so its answer is the
    // one held back.
    QTest::qWait(400);
    QCOMPARE(t.StatoComunication(100), TKvomResult::ERROR);
    QTRY_VERIFY_WITH_TIMEOUT(link.sim.pausedOnce(), 30000);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(t.StatoComunication(3000), TKvomStatus::LINKED);
}

// A module that dies at a request hangs up its line and keeps its name, as a
// killed one does. Until it is stopped, that name must not lead to the line
// of a module started meanwhile (here or in any other program): a tester
// that lost an answer opens its port again by name, and would then talk to
// that module and take its answers.
void TestModuleSim::hangsUpWithoutLendingItsLine()
{
    linktest::ModuleLink dying;
    QString error;
    QVERIFY2(dying.start(&error), qPrintable(error));
    // The path is noted while the module still runs, to be compared with that of the second module
    // at the end.
    const QString line = dying.sim.slavePath();
    dying.sim.hangUpAt(QStringLiteral("RELEASE"));
    kvomThread& t = *dying.thread;
    QVERIFY(t.ReleaseSW() != TKvomResult::DONE);
    QTRY_VERIFY(dying.sim.hungUp());
    QVERIFY(QFileInfo(dying.port).isSymLink());
    // The tester gives up its own hold on the terminal before the second module starts, so that
    // only the hung-up module can keep the path from being handed out again.
    t.getSeriale()->CloseRS232();

    TModuleSimulator other;
    QVERIFY2(other.start(QString(), &error), qPrintable(error));
    QVERIFY(t.getSeriale()->OpenRS232(38400, 'N', 8, 1, dying.port) != 0);
    // Different paths show that the old line stayed reserved; had it been reused, the old link
    // would lead to the second module.
    QVERIFY(other.slavePath() != line);
}

// The rest of a frame that came while the module was still busy with the
// one before (here an enable list it takes its time to apply) is on the
// line, not late: only a line found silent past the gap drops an
// unfinished frame.
void TestModuleSim::finishesAFrameWhoseRestCameWhileAnswering()
{
    linktest::ModuleLink link;
    QString error;
    QVERIFY2(link.start(&error), qPrintable(error));
    TSimScenario s;
    QVERIFY2(TSimScenario::parse("[link]\napply_latency_ms=400\n", s, &error), qPrintable(error));
    link.sim.setScenario(s);
    // The port beneath the serial layer is used because it writes loose bytes, and this test has
    // to cut a frame in two.
    TCommPort& port = link.thread->getSeriale()->commPort();
    const QByteArray enable = TKvomFrame::buildRequest(0x22, 'P', 'T', QByteArray(4, '\0'));
    const QByteArray release = TKvomFrame::buildRequest(0x22, 0x3F, 0x20);
    // The whole first frame and five bytes of the second go out in one write, so the start of the
    // second is already waiting while the module spends 400 ms on the first.
    const QByteArray head = enable + release.left(5);
    QCOMPARE(port.WriteBuffer(reinterpret_cast<const unsigned char*>(head.constData()), head.size()), 1);
    // The rest is held back until the first frame has been taken in, so that it arrives during the
    // 400 ms and not together with the head.
    QTRY_COMPARE(link.framesOf(0x22, 'P', 'T').size(), 1);
    const QByteArray rest = release.mid(5);
    QCOMPARE(port.WriteBuffer(reinterpret_cast<const unsigned char*>(rest.constData()), rest.size()), 1);
    QTRY_COMPARE(link.sim.answeredRequests(), (QStringList{QStringLiteral("PT"), QStringLiteral("RELEASE")}));
    // The answers alone do not show that nothing was thrown away on the line; a count of 0 does.
    QCOMPARE(link.sim.badFrames(), 0);
}

void TestModuleSim::keepsUploadedBlocks()
{
    QTemporaryDir dir;
    TModuleSimulator sim;
    const QString port = dir.filePath(QStringLiteral("ttyKVOM"));
    QVERIFY(sim.start(port));
    TSeriale link;
    QCOMPARE(link.OpenRS232(115200, 'N', 8, 1, port), 0);
    kvomThread t(port);
    // A write carries its target address in four bytes, highest first, followed by the block. The
    // lambda only sends, so the checks below poll the image instead of reading a reply.
    auto write = [&](unsigned int address, const QByteArray& block) {
        QByteArray data;
        TKvomFrame::putBe32(data, address);
        data += block;
        return link.TrasmettiBufferCom(TKvomFrame::buildRequest(0xAA, 0x57, 0x01, data), true);
    };
    QVERIFY(write(0xC80000, QByteArray(512, 'a')));
    QTRY_COMPARE(sim.uploadedImage().size(), 512);
    // 0xC80200 is 512 past 0xC80000, so this block follows the first directly and the image grows
    // to 512 + 3 = 515 bytes.
    QVERIFY(write(0xC80200, QByteArray(3, 'b')));
    QTRY_COMPARE(sim.uploadedImage().size(), 515);
    // The last four bytes span the seam: one a from the first block and the three b of the second,
    // with no gap between them.
    QCOMPARE(sim.uploadedImage().right(4), QByteArray("abbb"));
    QVERIFY(write(0x10, QByteArray(4, 'c')));  // outside the system area: ignored
    // Address plus length runs over 32 bits here: 0xFFFFFFF0 + 64 wraps round to 0x30, and such a
    // sum must not make the block look as if it fitted.
    QVERIFY(write(0xFFFFFFF0, QByteArray(64, 'c')));
    // An ignored write changes nothing that could be polled for, so a fixed wait gives both frames
    // time to arrive before the size is checked.
    QThread::msleep(50);
    QCOMPARE(sim.uploadedImage().size(), 515);
}

void TestModuleSim::faultsCanBeCounted()
{
    linktest::ModuleLink link;
    QString error;
    QVERIFY2(link.start(&error), qPrintable(error));
    TModuleSimulator& sim = link.sim;
    kvomThread& t = *link.thread;
    TSimFaults f;
    // The fault is good for two refusals of this one request and then runs out.
    f.refuse.set(QStringLiteral("PX"), 2);
    sim.setFaults(f);
    QCOMPARE(t.RequestConfronta(0, 1), TKvomResult::REFUSED);
    QCOMPARE(t.RequestConfronta(1, 1), TKvomResult::DONE);  // another request is not refused
    // The request in between did not use up the count, so this is the second refusal and the next
    // call succeeds.
    QCOMPARE(t.RequestConfronta(0, 1), TKvomResult::REFUSED);
    QCOMPARE(t.RequestConfronta(0, 1), TKvomResult::DONE);
}

void TestModuleSim::runsAsAProgram()
{
#ifndef MODULESIM_PATH
    QSKIP("modulesim is not built");
#else
    QTemporaryDir dir;
    const QString port = dir.filePath(QStringLiteral("ttySA2"));
    const QString scenario = dir.filePath(QStringLiteral("module.ini"));
    QFile f(scenario);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[module]\nserial=000951234\nrelease=3.75\n");
    f.close();

    const QString modulesim = testsupport::buildPath(QStringLiteral(MODULESIM_PATH));
    QProcess help;
    help.start(modulesim, {QStringLiteral("--help")});
    QVERIFY(help.waitForFinished(5000));
    QVERIFY(help.readAllStandardOutput().contains("[faults]"));

    QProcess program;
    program.start(modulesim,
                  {QStringLiteral("--scenario"), scenario, QStringLiteral("--link"), port});
    QVERIFY(program.waitForStarted(5000));
    QByteArray out;
    QElapsedTimer timer;
    timer.start();
    // Output can come in pieces, so it is collected and searched as a whole, in waits of 100 ms
    // and for 5 s at most. The port is used only after the ready line, when the link is in place.
    while (!out.contains("modulesim: ready") && timer.elapsed() < 5000) {
        program.waitForReadyRead(100);
        out += program.readAllStandardOutput();
    }
    QVERIFY2(out.contains("modulesim: ready"), out.constData());
    QVERIFY(QFileInfo(port).isSymLink());

    {
        // The tester lives in a block of its own and is gone before the program is told to stop.
        kvomThread t(port);
        QCOMPARE(t.getSeriale()->OpenRS232(38400, 'N', 8, 1, port), 0);
        QCOMPARE(t.getInfoMad(), TKvomResult::DONE);
        // The serial number is text, so its leading zeros have to survive the way from the file to
        // the tester.
        QCOMPARE(t.getSerialText(), QByteArray("000951234"));
        QCOMPARE(t.ReleaseSW(), TKvomResult::DONE);
        // ReleaseSW leaves its result in this field, so it has to be called first.
        QCOMPARE(t.fRelease.load(), 3.75f);
    }

    program.terminate();
    QVERIFY(program.waitForFinished(5000));
    // On Unix, terminate() sends SIGTERM. A normal exit with code 0 shows that the program handled
    // the signal itself instead of being ended by it, which is also what lets it remove its link.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(!QFileInfo(port).isSymLink());

    QProcess bad;
    bad.start(modulesim, {QStringLiteral("--scenario"), dir.filePath(QStringLiteral("none.ini"))});
    QVERIFY(bad.waitForFinished(5000));
    // A scenario that cannot be read ends the program by itself, with a code of its own that
    // differs from the 0 of an ordinary stop.
    QCOMPARE(bad.exitCode(), 2);
#endif
}

QTEST_GUILESS_MAIN(TestModuleSim)
#include "tst_modulesim.moc"
