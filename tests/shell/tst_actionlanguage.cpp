// The action language: blocks cut into lines, the kinds of line, if
// constructs, one-shot events, function calls, escapes, local queries and
// the text macros of display texts.

#include "core/globals.h"
#include "core/ttavixlogger.h"
#include "core/ttranslator.h"
#include "shell/commonarea.h"
#include "shell/genericpluginform.h"
#include "tests/support/testscreen.h"
#include "tests/support/testsupport.h"

#include <QTemporaryDir>
#include <QtTest>

// Feeds action text to a TTestScreen and checks two things: which verbs ran, in order, as the
// screen notes them in calls, and whether the run answered true or false. The lineKinds table
// holds most of the grammar, and each row's body is wrapped in an event block and started by the
// event's name; the other tests call the cutter, the query and the text functions directly. The
// tests share the global CommonArea record, which init() resets, and each sets the fields it needs
// after making its screen.
class TestActionLanguage : public QObject
{
    Q_OBJECT
private slots:
    // The shared record outlives the screens of the single tests, so it is released once, after
    // the last of them.
    void cleanupTestCase()
    {
        releaseSharedRecord();
    }

    // Runs before each test and each data row, so a vehicle or customer chosen by one does not
    // leak into the next.
    void init()
    {
        // Before the first test no screen exists yet and the record is still null; there is
        // nothing to reset then.
        if (CommonArea) {
            CommonArea->carDatabase = TCarDatabase::null;
            CommonArea->userDatabase = TUserDatabase::null;
            CommonArea->blCustomerSelected = 0;
            CommonArea->blCustomerCarInUse = 0;
        }
    }

    // Each row gives the event's body, the expected verbs joined by commas, and the answer of the
    // whole run. A verb used as a condition is noted as well, so fileexists shows up in the if
    // rows.
    void lineKinds_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("calls");
        QTest::addColumn<bool>("answer");
        QTest::newRow("if true") << "if(fileexists(yes)==true){a();}else{b();}c();" << "fileexists,a,c" << true;
        QTest::newRow("if false") << "if(fileexists(yes)==false){a();}else{b();}c();" << "fileexists,b,c" << true;
        // A condition that is not met is no failure: the else block runs, c() follows and the
        // whole run answers true.
        QTest::newRow("failing condition runs else")
            << "if(fileexists(no)==true){a();}else{b();}c();" << "fileexists,b,c" << true;
        QTest::newRow("ELSE any case") << "if(fileexists(no)==true){a();}ELSE{b();}" << "fileexists,b" << true;
        // The construct ends at its brace when a blank follows. The rest then runs as a plain
        // statement whose verb is the text up to the first bracket, "else{b"; nothing knows that
        // verb, so the run stops before c().
        QTest::newRow("blank before else fails")
            << "if(fileexists(yes)==true){a();} else{b();}c();" << "fileexists,a,else{b" << false;
        QTest::newRow("blank before ==") << "if( fileexists(yes) ==true ){a();}c();" << "fileexists,a,c" << true;
        // With a blank after == the line is not taken as a construct. It runs as an ordinary verb
        // named "if", which fails, and neither a() nor c() is reached.
        QTest::newRow("blank after == is no if") << "if(fileexists(yes)== true){a();}c();" << "if" << false;
        QTest::newRow("no else, false") << "if(fileexists(no)==true){a();}c();" << "fileexists,c" << true;
        // A failure inside the chosen block goes outwards: a() is skipped, and so is c() after the
        // construct.
        QTest::newRow("if block failing ends all")
            << "if(fileexists(yes)==true){fail();a();}c();" << "fileexists,fail" << false;
        // Inside a block only the first construct is carried out with the statements before it. So
        // a() and b() run, c() and the second if are dropped without a failure, and x() on the
        // outer level still runs.
        QTest::newRow("nested: first construct of a line only")
            << "if(fileexists(yes)==true){a();if(fileexists(yes)==true){b();}c();if(fileexists(yes)==true){d();}}x();"
            << "fileexists,a,fileexists,b,x" << true;
        // On the event's own level, unlike inside a block, statements and constructs may alternate
        // freely, because each construct is cut into a line of its own.
        QTest::newRow("statements around constructs")
            << "a();if(fileexists(yes)==true){b();}c();if(fileexists(no)==true){d();}else{e();}f();"
            << "a,fileexists,b,c,fileexists,e,f" << true;
        // The brace that lineKinds() appends closes the if here, so it is the event block that
        // stays open and runs to the end of its text.
        QTest::newRow("unbalanced block ends at its text's end")
            << "if(fileexists(yes)==true){a();b();" << "fileexists,a,b" << true;
        QTest::newRow("second fails, third not run") << "a();fail();c()" << "a,fail" << false;
        QTest::newRow("last without semicolon") << "a();b();c()" << "a,b,c" << true;
        QTest::newRow("leading blank of body") << "   a();b();" << "a,b" << true;
        // Only the body's leading blank is dropped. After a semicolon the blank stays part of the
        // verb, so " b" is unknown and fails before c().
        QTest::newRow("blank after semicolon") << "a(); b();c();" << "a, b" << false;
        // A comment reaches to its semicolon, not to the end of the text, so a() after it runs.
        // Neither the comment nor EXECUTE_NULL leaves a call.
        QTest::newRow("comment, no-op") << "//note;a();EXECUTE_NULL" << "a" << true;
        // break ends the run with false, just as a failing verb would, so a caller cannot tell the
        // two apart by the answer.
        QTest::newRow("break") << "a();break;c();" << "a" << false;
        // f1 is the function lineKinds() adds to the screen; its x() runs in place of the call,
        // before c().
        QTest::newRow("function call") << "executefunction f1;c();" << "x,c" << true;
        QTest::newRow("missing function is true") << "executefunction nothing;c();" << "c" << true;
        // The semicolon makes this query fail, not the setting: lineKinds() switches diagnosis on,
        // and the next row gets true from the same query without a semicolon.
        QTest::newRow("query with semicolon fails") << "executelocal enablediagnosys;a();" << "" << false;
        QTest::newRow("query as last line") << "a();executelocal enablediagnosys" << "a" << true;
        // The C++ literal holds a backslash and a b. For show the whole instruction is noted,
        // which makes the replaced blank visible.
        QTest::newRow("escape \\b is a blank") << "show(one\\btwo);" << "show(one two);" << true;
        QTest::newRow("unknown verb") << "launch();" << "launch" << false;
    }

    void lineKinds()
    {
        QFETCH(QString, body);
        QFETCH(QString, calls);
        QFETCH(bool, answer);
        TTestScreen screen;
        // Lets the enablediagnosys rows answer true. It has to follow the screen's construction,
        // since the first screen makes the record.
        CommonArea->carDatabase.blDiagnosis = 1;
        screen.functionList << QStringLiteral("function f1{x();}  ");
        screen.eventList << QStringLiteral("event onTest{") + body + QStringLiteral("}  ");
        QCOMPARE(screen.executeActionForEvent(QStringLiteral("onTest")), answer);
        QCOMPARE(screen.calls.join(QLatin1Char(',')), calls);
    }

    void blockCutting()
    {
        TTestScreen screen;
        // A semicolon inside braces does not cut. The if with its else stays one line, so five
        // statements and a construct become three lines.
        QCOMPARE(screen.getBlockInstructions(QStringLiteral("event e{a();if(x()==true){b();c();}else{d();}e();}  ")),
                 QStringLiteral("a();\nif(x()==true){b();c();}else{d();}\ne();"));
        QVERIFY(screen.getBlockInstructions(QStringLiteral("event e a();")).isEmpty());
        int position = 0;
        // The construct must begin exactly at the given position. A blank there gives a null block
        // and leaves the position where it was, so the caller can go on from it.
        QVERIFY(screen.getIfElseBlockInstructions(QStringLiteral(" if(x()==true){a();}"), position, false,
                                                  QStringLiteral("if")).isNull());
        QCOMPARE(position, 0);
        // A construct after other text on its line gets no block: nothing after
        // its condition runs.
        QVERIFY(screen.processInstruction(QStringLiteral("a();if(fileexists(yes)==true){b();}")));
        QCOMPARE(screen.calls, QStringList{ QStringLiteral("fileexists") });
    }

    void eventsAndOneShots()
    {
        TTestScreen screen;
        screen.eventList << QStringLiteral("event onA{a();}  ") << QStringLiteral("event onA{b();}  ")
                         << QStringLiteral("event onSpaced {c();}  ") << QStringLiteral("function onF{f();}  ");
        // Of these three runs the second does nothing, as the name is already recorded, yet it
        // answers true. The third passes false and runs whatever the record says.
        QVERIFY(screen.executeActionForEvent(QStringLiteral("onA"), true));
        QVERIFY(screen.executeActionForEvent(QStringLiteral("onA"), true));
        QVERIFY(screen.executeActionForEvent(QStringLiteral("onA"), false));
        QCOMPARE(screen.calls, (QStringList{ QStringLiteral("a"), QStringLiteral("a") }));   // the first block only
        // Forgetting the name makes the event available again, so the next one-shot run adds a
        // third call.
        screen.removeEventFromOneShotList(QStringLiteral("onA"));
        QVERIFY(screen.executeActionForEvent(QStringLiteral("onA"), true));
        QCOMPARE(screen.calls.size(), 3);

        // No block: true, and a one-shot name is recorded all the same.
        screen.calls.clear();
        QVERIFY(screen.executeActionForEvent(QStringLiteral("onMissing"), true));
        // The name must be followed directly by the brace, so "onSpaced {" is not found; nor is a
        // function found as an event. Both still answer true.
        QVERIFY(screen.executeActionForEvent(QStringLiteral("onSpaced"), false));
        QVERIFY(screen.executeActionForEvent(QStringLiteral("onF"), false));
        QVERIFY(screen.calls.isEmpty());
        // Only names run with true are recorded. onA was removed and recorded again before
        // onMissing came, hence the order.
        QCOMPARE(screen.getOneShotList(), (QStringList{ QStringLiteral("onA"), QStringLiteral("onMissing") }));
    }

    void itemActionText()
    {
        TTestScreen screen;
        // Item texts keep their lines; an empty line ends the run.
        QVERIFY(screen.processInstructions(QStringLiteral("a();\n\nb();")));
        QCOMPARE(screen.calls, QStringList{ QStringLiteral("a") });
        QVERIFY(screen.processInstructions(QStringLiteral("executelocal enablediagnosys")) == false);
        CommonArea->carDatabase.blDiagnosis = 1;
        // The same query failed above with diagnosis off; the name of a query is matched in any
        // case.
        QVERIFY(screen.processInstructions(QStringLiteral("executelocal ENABLEDIAGNOSYS")));
    }

    void localQueries()
    {
        TTestScreen screen;
        TCarDatabase& car = CommonArea->carDatabase;
        QVERIFY(!screen.executeLocalControl(QStringLiteral("enabletechnicalinfos")));
        car.iTechInfoRefB = 7;
        QVERIFY(screen.executeLocalControl(QStringLiteral("enabletechnicalinfos")));
        QVERIFY(!screen.executeLocalControl(QStringLiteral("enableplantselection")));
        car.blPlantSelection = 1;
        QVERIFY(screen.executeLocalControl(QStringLiteral("enableplantselection")));
        car.strCategoria = QStringLiteral("moto");
        // The category alone is not enough: the query turns true only once a vehicle is selected
        // as well.
        QVERIFY(!screen.executeLocalControl(QStringLiteral("motovehicleselected")));
        car.iCarSelected = 1;
        QVERIFY(screen.executeLocalControl(QStringLiteral("motovehicleselected")));
        QVERIFY(!screen.executeLocalControl(QStringLiteral("autovehicleselected")));
        // The query's name is not trimmed, so a leading blank makes it fail even with a motorcycle
        // selected.
        QVERIFY(!screen.executeLocalControl(QStringLiteral(" motovehicleselected")));
    }

    void textMacros()
    {
        TTestScreen screen;
        TTranslator* tr = TTranslator::getInstance();
        const QString customer = QStringLiteral("Ciao\\+[CUSTOMER_NAME]");
        // The pieces around \+ are handled one by one and joined without a gap. With no customer
        // selected the name becomes six dashes.
        QCOMPARE(screen.elaborateText(customer, true),
                 tr->getTranslation(QStringLiteral("Ciao")) + QStringLiteral("------"));
        // An empty piece ends the text. Here it is the first, so nothing is left; in the next
        // check "a" is kept and "b" lost.
        QCOMPARE(screen.elaborateText(QStringLiteral("\\+Ciao"), true), QString());
        QCOMPARE(screen.elaborateText(QStringLiteral("a\\+\\+b"), false), QStringLiteral("a"));
        QCOMPARE(screen.elaborateText(QStringLiteral("x\\Cy\\nz"), false), QStringLiteral("x,y\nz"));
        QCOMPARE(screen.elaborateText(QStringLiteral("Tester [APPLICATION_VERSION]"), false),
                 QStringLiteral("Tester 7.43"));

        // The vehicle macros: the selected vehicle, else the customer's in use.
        const QString vehicle = QStringLiteral("[VEHICLE_MAKER] [VEHICLE_MODEL] [VEHICLE_VERSION][VEHICLE_FUEL]");
        // With no vehicle the four macros are empty and only the two blanks between them remain.
        QCOMPARE(screen.elaborateText(vehicle, false), QStringLiteral("  "));
        CommonArea->blCustomerCarInUse = 1;
        CommonArea->userDatabase.strCarMarca = QStringLiteral("Marca");
        CommonArea->userDatabase.strCarModello = QStringLiteral("Modello");
        CommonArea->userDatabase.strCarVersione = QStringLiteral("1.2");
        QCOMPARE(screen.elaborateText(vehicle, false), QStringLiteral("Marca Modello 1.2"));
        CommonArea->carDatabase.iCarSelected = 1;
        CommonArea->carDatabase.strMarca = QStringLiteral("Auto");
        CommonArea->carDatabase.strModello = QStringLiteral("Uno");
        CommonArea->carDatabase.strVersione = QStringLiteral("GT");
        // The customer's vehicle is still marked in use, so this shows that the selected one wins.
        QCOMPARE(screen.elaborateText(vehicle, false), QStringLiteral("Auto Uno GT"));
        // The chosen system: empty until one is chosen; its number as a number.
        const QString system = QStringLiteral("[SYSTEM_NAME]/[SYSTEM_NUMBER]");
        QCOMPARE(screen.elaborateText(system, false), QStringLiteral("/"));
        CommonArea->carDatabase.iSystemSelected = 1;
        CommonArea->carDatabase.strNumeroSistema = QStringLiteral("00101");
        // Only the part after the slash is compared, leaving the system's name open. "00101" loses
        // its zeros as a number, while "A7" below is no number and stays as it is.
        QCOMPARE(screen.elaborateText(system, false).section(QLatin1Char('/'), 1), QStringLiteral("101"));
        CommonArea->carDatabase.strNumeroSistema = QStringLiteral("A7");
        QCOMPARE(screen.elaborateText(system, false).section(QLatin1Char('/'), 1), QStringLiteral("A7"));
        CommonArea->blCustomerSelected = 1;
        CommonArea->userDatabase.strNome = QStringLiteral("Anna");
        CommonArea->userDatabase.strCognome = QStringLiteral("Rossi");
        QCOMPARE(screen.elaborateText(QStringLiteral("[CUSTOMER_NAME] [CUSTOMER_SURNAME]"), false),
                 QStringLiteral("Anna Rossi"));
    }

    void textsTranslatedPieceByPiece()
    {
        QTemporaryDir dir;
        const QString ts = dir.filePath(QStringLiteral("t.ts"));
        const QString qm = dir.filePath(QStringLiteral("t.qm"));
        // The blank at the end of "Modello " belongs to the key: the piece before \+ is looked up
        // with it, and its translation supplies the gap in "Model Uno".
        QVERIFY(testsupport::writeFile(ts, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n"
                                           "<TS version=\"2.1\" language=\"en_GB\"><context><name>TTranslator</name>"
                                           "<message><source>Ciao</source><translation>Hello</translation></message>"
                                           "<message><source>Modello </source><translation>Model </translation></message>"
                                           "<message><source>Sistema scelto: [SYSTEM_NAME] - numero [SYSTEM_NUMBER]</source>"
                                           "<translation>Chosen system: [SYSTEM_NAME] - number [SYSTEM_NUMBER]</translation></message>"
                                           "<message><source>Sistema 7</source><translation>Seven</translation></message>"
                                           "</context></TS>\n"));
        if (!testsupport::compileTranslation(ts, qm))
            QSKIP("lrelease is not available");
        TTranslator::getInstance()->installTranslator(qm);
        TTestScreen screen;
        CommonArea->carDatabase.iCarSelected = 1;
        CommonArea->carDatabase.strModello = QStringLiteral("Uno");
        QCOMPARE(screen.elaborateText(QStringLiteral("Ciao\\+[CUSTOMER_NAME]"), true), QStringLiteral("Hello------"));
        QCOMPARE(screen.elaborateText(QStringLiteral("Modello \\+[VEHICLE_MODEL]"), true), QStringLiteral("Model Uno"));
        // A text with values is translated as written, then filled; a text
        // the translation holds with its very values keeps that entry.
        CommonArea->carDatabase.iSystemSelected = 1;
        CommonArea->carDatabase.strNumeroSistema = QStringLiteral("00111");
        QCOMPARE(screen.elaborateText(QStringLiteral("Sistema scelto: [SYSTEM_NAME] - numero [SYSTEM_NUMBER]"), true),
                 QStringLiteral("Chosen system: %1 - number 111")
                     .arg(QGenericForm::descrizioneImpianto(CommonArea->carDatabase.iPlantCode)));
        CommonArea->carDatabase.strNumeroSistema = QStringLiteral("7");
        // "Sistema [SYSTEM_NUMBER]" has no entry as written, but its filled form "Sistema 7" has
        // one. "Numero 7" below has neither and stays untranslated.
        QCOMPARE(screen.elaborateText(QStringLiteral("Sistema [SYSTEM_NUMBER]"), true), QStringLiteral("Seven"));
        QCOMPARE(screen.elaborateText(QStringLiteral("Numero [SYSTEM_NUMBER]"), true), QStringLiteral("Numero 7"));
        // The translator is a single shared object, so the file is unloaded before its temporary
        // directory goes.
        TTranslator::getInstance()->closeTranslator();
    }
};

QTEST_MAIN(TestActionLanguage)
#include "tst_actionlanguage.moc"
