// Language box: rows from language.ini with flags, names in their own
// script and the reserve mark, the language in force preselected, Return,
// arrows and Esc, and the files it is given or finds.

#include "core/tinifiles.h"
#include "tests/support/dialogfixture.h"
#include "widgets/tlinguabox.h"

#include <QListWidget>
#include <QTextCodec>

using dialogtest::keysToModal;
using dialogtest::whenModal;

namespace {
// Runs the modal language box against language.ini files made for the purpose, and checks the rows
// it shows and the number exec() returns. A test prepares the file, registers what to look at
// while the box is open and the keys to send, and then calls exec(), which blocks until a key
// closes the box; whatever acts on the open box must therefore be registered before it. Return
// gives the current row plus one, so 0 without a current row, and Esc gives -1.
const QString kGreek = QStringLiteral("\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac");

// Builds the file as bytes, not as one QString, because the Greek name is stored in ISO8859-7 and
// its section names that codec for the reader. Each key repeats its section's name as a prefix.
// The current language counts from 1, and 0 means none.
QByteArray languageIni(bool secondHasImage, int current)
{
    QByteArray greek = QTextCodec::codecForName("ISO8859-7")->fromUnicode(kGreek);
    QByteArray ini;
    ini += "[selected]\nselected_currentLanguage=" + QByteArray::number(current) + "\n";
    ini += "[lingua1]\nlingua1_idlingua=ita\nlingua1_image=flag_ita.png\nlingua1_description=Italiano\n"
           "lingua1_reserve=1\n";
    ini += "[lingua2]\nlingua2_idlingua=eng\n";
    if (secondHasImage)
        ini += "lingua2_image=flag_eng.png\n";
    ini += "lingua2_description=English\n";
    ini += "[lingua3]\nlingua3_idlingua=gre\nlingua3_image=flag_gre.png\nlingua3_description=" + greek
           + "\nlingua3_unicodecodecname=ISO8859-7\n";
    return ini;
}

QStringList rows(TLinguaBox* box)
{
    QStringList texts;
    for (int i = 0; i < box->languageList()->count(); ++i)
        texts << box->languageList()->item(i)->text();
    return texts;
}
}

class TestLinguaBox : public dialogtest::DialogTest
{
    Q_OBJECT
private:
    // By default the second of three languages is in force, which leaves one row above and one
    // below for the arrow keys.
    void writeLanguages(bool secondHasImage = true, int current = 2)
    {
        QVERIFY(testsupport::writeFile(env.path(QStringLiteral("language.ini")), languageIni(secondHasImage, current)));
    }

private slots:
    // QTest runs this once before the tests. The environment is set up first, because the flags
    // are saved into its image folder.
    void initTestCase()
    {
        QVERIFY(env.setUp(1));
        QImage flag(24, 16, QImage::Format_RGB32);
        flag.fill(QColor(0, 140, 70));
        QVERIFY(flag.save(env.imageDir + QStringLiteral("/flag_ita.png")));
        flag.fill(QColor(20, 40, 160));
        QVERIFY(flag.save(env.imageDir + QStringLiteral("/flag_eng.png")));
        // No picture for the third language: its row has none.
    }

    void rowsAndKeys_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("result");
        QTest::newRow("Return takes the language in force") << QList<int>{Qt::Key_Return} << 2;
        QTest::newRow("Enter") << QList<int>{Qt::Key_Enter} << 2;
        QTest::newRow("Down then Return") << QList<int>{Qt::Key_Down, Qt::Key_Return} << 3;
        // The list does not wrap: from language 2 the first Up goes to 1 and the second stays
        // there. Wrapping would end on 3.
        QTest::newRow("Up twice then Return") << QList<int>{Qt::Key_Up, Qt::Key_Up, Qt::Key_Return} << 1;
        QTest::newRow("Left does nothing") << QList<int>{Qt::Key_Left, Qt::Key_Return} << 2;
        // The Down before it shows that Esc drops a moved choice too.
        QTest::newRow("Esc") << QList<int>{Qt::Key_Down, Qt::Key_Escape} << -1;
    }

    void rowsAndKeys()
    {
        QFETCH(QList<int>, keys);
        QFETCH(int, result);
        writeLanguages();
        dialogtest::ModalWatchdog watchdog;
        TLinguaBox box(nullptr, qApp, env.imageDir, scalefactory, QStringLiteral("Selezione lingua"), 1);
        QStringList shown;
        // Neither a row nor the -1 of a list without a current row, so a check that never ran
        // cannot pass.
        int preselected = -2;
        bool flags[3] = {false, false, false};
        // Registered before the keys, so the rows and the preselection are read before Down or Up
        // moves the choice and before Return closes the box.
        whenModal([&](QWidget* w) {
            shown = rows(&box);
            preselected = box.languageList()->currentRow();
            for (int i = 0; i < 3 && i < box.languageList()->count(); ++i)
                flags[i] = !box.languageList()->item(i)->icon().isNull();
            if (QTest::currentDataTag() == QByteArray("Return takes the language in force"))
                dialogtest::saveScreen(w, QStringLiteral("linguabox"));
        });
        keysToModal(keys);
        QCOMPARE(box.exec(), result);
        QVERIFY(!watchdog.fired);
        // The reserve mark is added to the name of the first language, and the Greek name must
        // come back from its ISO8859-7 bytes unchanged.
        QCOMPARE(shown, QStringList({QStringLiteral("Italiano Lingua di default"), QStringLiteral("English"), kGreek}));
        // Rows count from 0, so language 2 is row 1.
        QCOMPARE(preselected, 1);
        QVERIFY(flags[0]);
        QVERIFY(flags[1]);
        // The file names a picture for this language, but none was saved: the row is kept and only
        // its icon is missing.
        QVERIFY(!flags[2]);
        // The box grew to its list size: 700 x 560 design units.
        QCOMPARE(box.size(), QSize(280, 224));
    }

    // The number of languages comes from those with an image key, but the rows are taken by number
    // from lingua1 on. With lingua2 lacking its image the count is 2, so English appears without a
    // flag and the Greek language drops out.
    void languageWithoutPictureIsNotCounted()
    {
        writeLanguages(false);
        dialogtest::ModalWatchdog watchdog;
        TLinguaBox box(nullptr, qApp, env.imageDir, scalefactory, QStringLiteral("Selezione lingua"), 1);
        QStringList shown;
        // Starts as true, so the check below fails if the box was never looked at.
        bool secondHasFlag = true;
        whenModal([&](QWidget*) {
            shown = rows(&box);
            secondHasFlag = !box.languageList()->item(1)->icon().isNull();
        });
        keysToModal({Qt::Key_Return});
        QCOMPARE(box.exec(), 2);
        // Two languages counted, so the rows are lingua1 and lingua2.
        QCOMPARE(shown, QStringList({QStringLiteral("Italiano Lingua di default"), QStringLiteral("English")}));
        QVERIFY(!secondHasFlag);
    }

    void noLanguageInForce()
    {
        writeLanguages(true, 0);
        dialogtest::ModalWatchdog watchdog;
        TLinguaBox box(nullptr, qApp, env.imageDir, scalefactory, QStringLiteral("Selezione lingua"), 0);
        keysToModal({Qt::Key_Return});
        // No row is current, so Return gives -1 + 1 = 0, which stays distinct from the -1 of Esc.
        QCOMPARE(box.exec(), 0);
        QCOMPARE(box.selectedRow(), -1);
    }

    void missingFileGivesAnEmptyList_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("result");
        QTest::newRow("first button") << int(Qt::Key_Return) << 0;
        QTest::newRow("second button") << int(Qt::Key_Escape) << -1;
    }

    void missingFileGivesAnEmptyList()
    {
        QFETCH(int, key);
        QFETCH(int, result);
        // An earlier test may have left its file in the shared folder.
        QFile::remove(env.path(QStringLiteral("language.ini")));
        dialogtest::ModalWatchdog watchdog;
        TLinguaBox box(nullptr, qApp, env.imageDir, scalefactory, QStringLiteral("Selezione lingua"), 1);
        // Starts at -1 because 0 is the expected count.
        int count = -1;
        whenModal([&](QWidget*) { count = box.languageList()->count(); });
        keysToModal({key});
        QCOMPARE(box.exec(), result);
        QCOMPARE(count, 0);
    }

    void readsTheCallersFileAndLeavesItOpen()
    {
        // The caller's file lies elsewhere; the one in the working folder is absent.
        QFile::remove(env.path(QStringLiteral("language.ini")));
        const QString own = env.path(QStringLiteral("product/language.ini"));
        QDir().mkpath(QFileInfo(own).path());
        // Language 3 is in force here, not the 2 of the default file, so the result shows which
        // file was read.
        QVERIFY(testsupport::writeFile(own, languageIni(true, 3)));
        TIniFiles ini(own, false);
        dialogtest::ModalWatchdog watchdog;
        TLinguaBox box(nullptr, qApp, env.imageDir, scalefactory, QStringLiteral("Selezione lingua"), 1);
        // Set after construction and before exec(), so the box has to read its languages later
        // than its constructor. The box only borrows the pointer; ini is declared first and so
        // outlives it.
        box.languageIni = &ini;
        keysToModal({Qt::Key_Return});
        QCOMPARE(box.exec(), 3);
        QCOMPARE(box.languageIni, &ini);
        // The caller's object must still answer after the box has closed. The key is asked for
        // without the section prefix it carries in the file.
        QCOMPARE(ini.GetStringValue(QStringLiteral("lingua2"), QStringLiteral("description"), QString()),
                 QStringLiteral("English"));
        QVERIFY(!ini.modified());
    }
};

QTEST_MAIN(TestLinguaBox)
#include "tst_linguabox.moc"
