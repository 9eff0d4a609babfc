// The product choice and the category menu: their tables read from the
// characteristics of the UI description, les.ini written by a choice, the
// keys of both forms, and the product lock that forgets les.ini.

#include "core/globals.h"
#include "core/runstate.h"
#include "core/tinifiles.h"
#include "core/util.h"
#include "selection/tinitfendra.h"
#include "selection/tselprod.h"
#include "tests/support/formprobe.h"
#include "tests/support/testscreen.h"
#include "tests/support/testsupport.h"
#include "widgets/tfontcollector.h"
#include "widgets/tkeyselectlistbox.h"
#include "widgets/tlabel.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using testsupport::requested;
using testsupport::rows;

// The tests drive real forms against process-wide globals, a temporary working directory and one
// les.ini. A form fills its table from the encrypted description while it is constructed, so each
// test writes the description first, then builds the form, and calls runPlugin before sending
// keys.
class TestStartMenus : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Working directory before the tests; les.ini and the plugin folders are reached by relative
    // names, so it has to be changed and put back.
    QString m_saved;
    // Owns the collector; the global fc only borrows the pointer.
    std::unique_ptr<TFontCollector> m_fonts;

    // Wraps the body in a doc root, writes it as plain.xml and has cryptFile turn that into the
    // named file in the configuration directory. That directory is a global an action can change,
    // so it must point at the test folder when this is called.
    void writeDescription(const char* file, const QByteArray& body)
    {
        const QString plain = m_dir.filePath(QStringLiteral("plain.xml"));
        QVERIFY(testsupport::writeFile(plain, "<doc>\n" + body + "</doc>\n"));
        QVERIFY(cryptFile(plain, strConfigurationDirectory + QLatin1Char('/') + QLatin1String(file)));
    }

    // The value goes in unescaped, so callers must keep quotes, ampersands and angle brackets out
    // of it.
    static QByteArray characteristic(const char* type, const char* value)
    {
        return QByteArray("<characteristic type=\"") + type + "\" value=\"" + value + "\"/>\n";
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_saved = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
        strSubDirFiles.clear();
        // Folder name looked up below a plugin's own directory, as in plugins/initfendra/img320.
        strImagesPath = QStringLiteral("img320");
        scalefactory = 0.4f;
        strConfigurationDirectory = m_dir.filePath(QStringLiteral("conf"));
        QVERIFY(QDir().mkpath(strConfigurationDirectory));
        m_fonts = std::make_unique<TFontCollector>(nullptr, "fontcollector");
        fc = m_fonts.get();
    }

    void cleanupTestCase()
    {
        // Cleared before the owner is reset, so the global never points at a deleted collector.
        fc = nullptr;
        m_fonts.reset();
        releaseSharedRecord();
        // Repeated here because a failed check returns from its test at once and skips the resets
        // at that test's end.
        blSelProdLock = false;
        blMultiProd = true;
        // Leaves the temporary folder before the destructor of m_dir deletes it.
        QDir::setCurrent(m_saved);
    }

    // Runs before each test and each data row; a file that is not there is no failure. A les.ini
    // found later was therefore written by the running test.
    void init() { QFile::remove(QStringLiteral("les.ini")); }

    // ---- Product choice ----------------------------------------------------

    void productTableFromCharacteristics()
    {
        // With a count of 2, rows come only from items 1 and 2: items 0 and 3 are dropped, and so
        // is the caption that precedes the count. Names match whatever their case and even inside
        // a longer name (x_item2caption_y), and a caption ends at its equals sign, so
        // "Omnivo=ignored" gives "Omnivo".
        writeDescription("selprod_configuration.xml",
                         characteristic("item1caption", "Too early")
                             + characteristic("ITEMS_COUNT", "2")
                             + characteristic("item1caption", "Omnivo=ignored")
                             + characteristic("item1code", "1")
                             + characteristic("item1configuration", "510_configuration")
                             + characteristic("item1action", "requestActionEventToMainFormTimed(first,false);")
                             + characteristic("x_item2caption_y", "Scanvio")
                             + characteristic("item2code", "16")
                             + characteristic("item2configuration", "550_configuration")
                             + characteristic("item2action", "executefunction secondo")
                             + characteristic("item0caption", "Zero") + characteristic("item3caption", "Three")
                             + "<functions>\nfunction secondo{\n\trequestActionEventToMainFormTimed(second,false);\n}\n"
                               "</functions>\n");
        TSelProdForm form(nullptr, "plugins/selprod");
        QCOMPARE(iItemActions, 2);
        QCOMPARE(rows(form.lstbxSelect), QStringList({"Omnivo", "Scanvio"}));
        // Items are numbered from 1 but the table from 0, so item 2 is at index 1.
        QCOMPARE(iaItemActions.at(1).code, QStringLiteral("16"));
        QVERIFY(form.lblSelection->isHidden());
        QCOMPARE(form.lblSelection->text(), QStringLiteral("Selezionare Prodotto"));
        // Without its picture the list stays plain.
        QVERIFY(form.lstbxSelect->palette().brush(QPalette::Base).texture().isNull());

        // The signal's arguments are compared joined by a comma, and the spy keeps collecting
        // until it is cleared.
        QSignalSpy events(&form, &TBaseWidget::requestActionEventToMainFormTimed);
        form.runPlugin(0);
        QCOMPARE(form.lstbxSelect->currentRow(), 0);
        QTest::keyClick(form.lstbxSelect, Qt::Key_Return);
        QCOMPARE(requested(events), QStringList({"first,false"}));
        {
            const TIniFiles les(QStringLiteral("les.ini"), false);
            // Key 1 of section 1 holds the configuration name in rot13: letters are shifted, while
            // the digits and the underscore of 510_ stay. Applying rot13 again gives the name
            // back.
            QCOMPARE(les.GetStringValue(QStringLiteral("1"), QStringLiteral("1"), QString()),
                     QStringLiteral("510_pbasvthengvba"));
            QCOMPARE(rot13(les.GetStringValue(QStringLiteral("1"), QStringLiteral("1"), QString())),
                     QStringLiteral("510_configuration"));
        }
        QVERIFY(testsupport::readFile(QStringLiteral("les.ini")).contains("1_2=1\n"));

        // A second choice replaces both keys; other sections stay; the
        // action calls a function of the description.
        {
            // The block ends this object before the next choice rewrites the same file.
            TIniFiles les(QStringLiteral("les.ini"), false);
            QVERIFY(les.WriteStringValue(QStringLiteral("altro"), QStringLiteral("x"), QStringLiteral("y")));
        }
        QTest::keyClick(form.lstbxSelect, Qt::Key_Down);
        QTest::keyClick(form.lstbxSelect, Qt::Key_Return);
        QCOMPARE(requested(events), QStringList({"first,false", "second,false"}));
        const QByteArray les = testsupport::readFile(QStringLiteral("les.ini"));
        // A single header shows that the section was updated in place and not appended a second
        // time.
        QCOMPARE(les.count("[1]"), 1);
        QVERIFY(les.contains("1_1=550_pbasvthengvba\n"));
        QVERIFY(les.contains("1_2=16\n"));
        // Digits survive rot13, so this would catch a leftover of the first choice in shifted or
        // plain form.
        QVERIFY(!les.contains("510_"));
        QVERIFY(les.contains("altro_x=y"));
    }

    void productKeysAndEmptyDescription()
    {
        writeDescription("selprod_configuration.xml",
                         characteristic("items_count", "3") + characteristic("item1caption", "A")
                             + characteristic("item2caption", "B") + characteristic("item3caption", "C")
                             + "<events>\nevent onPostInstance{\n\tshowobject(lblSelection,true);\n}\n</events>\n");
        {
            TSelProdForm form(nullptr, "plugins/selprod");
            form.show();
            QVERIFY(form.lblSelection->isVisibleTo(&form));   // the description may show it
            form.runPlugin(0);
            QTest::keyClick(form.lstbxSelect, Qt::Key_Down);
            QTest::keyClick(form.lstbxSelect, Qt::Key_Down);
            QVERIFY(form.endScreen(TEndReason::Back));
            QCOMPARE(form.lstbxSelect->count(), 0);
            // Esc (and Left reaching the form) lists the products again from the top.
            QTest::keyClick(form.lstbxSelect, Qt::Key_Escape);
            QCOMPARE(rows(form.lstbxSelect), QStringList({"A", "B", "C"}));
            QCOMPARE(form.lstbxSelect->currentRow(), 0);
            QVERIFY(form.lblSelection->isHidden());
            // Moves off the first row, so that row 0 below can only come from the Left key, which
            // is sent to the form and not to the list.
            QTest::keyClick(form.lstbxSelect, Qt::Key_Down);
            QTest::keyClick(&form, Qt::Key_Left);
            QCOMPARE(form.lstbxSelect->currentRow(), 0);
        }
        // The table is global, yet once the form is destroyed nothing of A, B and C is left for
        // the next one.
        QCOMPARE(iItemActions, 0);
        QVERIFY(iaItemActions.isEmpty());

        // No description: no rows, and Enter writes nothing.
        QFile::remove(strConfigurationDirectory + QStringLiteral("/selprod_configuration.xml"));
        TSelProdForm bare(nullptr, "plugins/selprod");
        QCOMPARE(bare.lstbxSelect->count(), 0);
        bare.runPlugin(0);
        // Called directly because an empty list has no row to press: 0 is already past the end of
        // the table and -1 means no current row.
        bare.lstbxSelect_returnPressed(0);
        bare.lstbxSelect_returnPressed(-1);
        QVERIFY(!QFile::exists(QStringLiteral("les.ini")));
    }

    // ---- Category menu -----------------------------------------------------

    void categorySettingsFromCharacteristics_data()
    {
        QTest::addColumn<QByteArray>("dgnSep");
        QTest::addColumn<bool>("expected");
        QTest::newRow("1") << QByteArray("1") << true;
        QTest::newRow("7") << QByteArray("7") << true;
        QTest::newRow("0") << QByteArray("0") << false;
        // The text is read as a number and any value but zero counts as true; a word gives zero,
        // hence false.
        QTest::newRow("true is no number") << QByteArray("true") << false;
    }

    void categorySettingsFromCharacteristics()
    {
        QFETCH(QByteArray, dgnSep);
        QFETCH(bool, expected);
        // Starts from the opposite value, so the check passes only if the form really set the
        // flag, also when false is expected.
        blDgnSep = !expected;
        // Five items but only two captions: the list still gets five rows, the last three blank.
        // Item 7 lies beyond the count and adds none.
        writeDescription("initfendra_configuration.xml",
                         characteristic("dgn_sep", dgnSep.constData()) + characteristic("db_directory", "9")
                             + characteristic("Directory", "moto") + characteristic("generic_file", "gen.ini")
                             + characteristic("items_count", "5") + characteristic("item1caption", "Auto")
                             + characteristic("item2caption", "Moto") + characteristic("item7action", "beep();"));
        TInitFendraForm form(nullptr, "plugins/initfendra");
        QCOMPARE(blDgnSep, expected);
        QCOMPARE(strDirDbProduct, QStringLiteral("9"));
        QCOMPARE(strSubDirFilesProduct, QStringLiteral("moto"));
        QCOMPARE(strGenericFile, QStringLiteral("gen.ini"));
        // The picture used when the description names none.
        QCOMPARE(form.pictureName(), QStringLiteral("a_pv-s.png"));
        QCOMPARE(rows(form.lstbxSelectBox), QStringList({"Auto", "Moto", "", "", ""}));
        // These globals outlive the form and would carry over into the next data row or test.
        strDirDbProduct.clear();
        strSubDirFilesProduct = QStringLiteral("auto");
        strGenericFile.clear();
    }

    void categoryKeysAndPicture()
    {
        // The picture must exist before the form is built, since the constructor already puts it
        // behind the list.
        const QString pictures = m_dir.filePath(QStringLiteral("plugins/initfendra/img320"));
        QVERIFY(QDir().mkpath(pictures));
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::yellow);
        QVERIFY(picture.save(pictures + QStringLiteral("/menu.png")));
        // In changesubdir the third argument becomes the database directory and the fourth the
        // configuration directory, as checked after the first Return.
        writeDescription("initfendra_configuration.xml",
                         characteristic("img_bckg", "menu.png") + characteristic("items_count", "2")
                             + characteristic("item1caption", "Auto")
                             + characteristic("item1action", "executefunction auto")
                             + characteristic("item2caption", "Camion")
                             + characteristic("item2action", "requestActionEventToMainFormTimed(camion,false);")
                             + "<functions>\nfunction auto{\n\tchangesubdir(,auto,1,510_configuration);\n"
                               "\trequestActionEventToMainFormTimed(auto,false);\n}\n</functions>\n");
        TInitFendraForm form(nullptr, "plugins/initfendra");
        QVERIFY(!form.lstbxSelectBox->palette().brush(QPalette::Base).texture().isNull());
        QSignalSpy events(&form, &TBaseWidget::requestActionEventToMainFormTimed);
        // The first action overwrites this global; without putting it back, the next
        // writeDescription would aim at a relative 510_configuration folder.
        const QString configuration = strConfigurationDirectory;
        form.runPlugin(0);
        QTest::keyClick(form.lstbxSelectBox, Qt::Key_Return);
        QCOMPARE(strConfigurationDirectory, QStringLiteral("510_configuration"));
        QCOMPARE(strDirDbProduct, QStringLiteral("1"));
        strConfigurationDirectory = configuration;
        strDirDbProduct.clear();
        QTest::keyClick(form.lstbxSelectBox, Qt::Key_Down);
        // Right chooses the current row just as Return does.
        QTest::keyClick(form.lstbxSelectBox, Qt::Key_Right);
        QCOMPARE(requested(events), QStringList({"auto,false", "camion,false"}));

        // Esc does nothing; Left asks to close only for a chosen product.
        events.clear();
        QTest::keyClick(form.lstbxSelectBox, Qt::Key_Escape);
        // With this flag off Left stays silent, so the empty spy below covers both Esc and Left.
        blMultiProd = false;
        QTest::keyClick(form.lstbxSelectBox, Qt::Key_Left);
        QVERIFY(events.isEmpty());
        blMultiProd = true;
        QTest::keyClick(form.lstbxSelectBox, Qt::Key_Left);
        QCOMPARE(requested(events), QStringList({"onInitFendraForm_requestToClose,false"}));
        // Asking to close leaves the rows in place; only endScreen empties the list.
        QCOMPARE(form.lstbxSelectBox->count(), 2);
        QVERIFY(form.endScreen(TEndReason::Back));
        QCOMPARE(form.lstbxSelectBox->count(), 0);
    }

    void productLockForgetsLesIni()
    {
        writeDescription("initfendra_configuration.xml", characteristic("items_count", "1"));
        TInitFendraForm form(nullptr, "plugins/initfendra");
        // Written after the form is built, so what happens to the file depends on runPlugin and
        // the lock alone.
        QVERIFY(testsupport::writeFile(QStringLiteral("les.ini"), "[1]\n1_2=8\n"));
        blSelProdLock = false;
        form.runPlugin(0);
        QVERIFY(QFile::exists(QStringLiteral("les.ini")));
        // Same form, same file: only the flag differs from the call that left les.ini in place.
        blSelProdLock = true;
        form.runPlugin(0);
        QVERIFY(!QFile::exists(QStringLiteral("les.ini")));
        form.runPlugin(0);   // already gone: nothing to say
        QVERIFY(!QFile::exists(QStringLiteral("les.ini")));
        blSelProdLock = false;
    }
};

// Supplies main with an application object, which widgets need, and runs the private slots in
// order of declaration. The moc file is included below because the Q_OBJECT class lives in this
// source file.
QTEST_MAIN(TestStartMenus)
#include "tst_startmenus.moc"
