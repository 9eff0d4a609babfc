// The selection form after the system list: control units, part numbers and
// engine types (normal and grouped choice), the completion into the selected
// vehicle, the cable settings and catalogues, the connector and cable screen
// with its keys, the note and EOBD boxes, and the form's keys around a
// service-function run. Screens are saved under build/screens/ as
// selection-units-*.png.

#include "core/buzzer.h"
#include "core/globals.h"
#include "core/offthread.h"
#include "core/runstate.h"
#include "core/util.h"
#include "demo/packer/vehicledb_writer.h"
#include "selection/tarrow.h"
#include "selection/tfunctionthread.h"
#include "selection/tselfendra.h"
#include "shell/commonarea.h"
#include "tests/support/dialogfixture.h"
#include "tests/support/formprobe.h"
#include "widgets/tmessagebox.h"
#include "widgets/tselectbox.h"
#include "tests/support/testscreen.h"
#include "tests/support/selectionfixture.h"
#include "tests/support/testsupport.h"
#include "widgets/tconnector.h"
#include "widgets/tfontcollector.h"
#include "widgets/tkeyselectlistbox.h"
#include "widgets/tlabel.h"
#include "widgets/ttextedit.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// Every unit line shares these fields unless it sets its own.
#define COMMON "variant=A | mux=000F00100000 | errlist=001 | connpos=105 | posimage=3 | connimage=cab1"

const char kDatabase[] =
    "maker UNITA | code=UNI\n"
    "fuel 1\n"
    "model PROVA\n"
    "version P 1.0 | id=UN00000000000001\n"
    // Grouped choice: TIPO A with two units (INJ with two part numbers),
    // TIPO B with one unit.
    "system 1 | text=Iniezione\n"
    "ecu maker=MK | name=INJ | version=V1 | pn=PN1A | motor=M1 | type=TIPO A | sys=101 | " COMMON " | cable=641 | scan=9101\n"
    "ecu maker=MK | name=INJ | version=V1 | pn=PN1B | motor=M1 | type=TIPO A | sys=101 | " COMMON " | cable=641 | scan=9102\n"
    "ecu maker=MK | name=INJ2 | version=V2 | pn=PN2A | motor=M1 | type=TIPO A | sys=102 | " COMMON " | cable=641 | scan=9103\n"
    "ecu maker=MK | name=INJ3 | version=V3 | pn=PN3A | motor=M2 | type=TIPO B | sys=103 | " COMMON " | cable=641 | scan=9104\n"
    // Normal choice: ABS with two part numbers, the first with two engine
    // types; ESP alone.
    "system 5 | text=ABS\n"
    "ecu maker=BR | name=ABS | version=8 | pn=BR1 | motor=E1 | type=T1 | sys=205 | variant=B | mux=110F00200000 "
    "| errlist=002 | connpos=920 | connpos2=111 | posimage=3 | connimage=cab2 | text61=T61 | text147=T147 "
    "| release=R181 | cable=520 | scan=9205 | note=nota1\n"
    "ecu maker=BR | name=ABS | version=8 | pn=BR1 | motor=E1 | type=T2 | sys=206 | variant=@B | mux=000F00200000 "
    "| errlist=002 | connpos=025 | posimage=3 | connimage=cab2 | cable=520 | scan=9206\n"
    "ecu maker=BR | name=ABS | version=8 | pn=BR2 | motor=E1 | type=T1 | sys=207 | " COMMON " | cable=641 | scan=9207\n"
    "ecu maker=BR | name=ESP | version=9 | pn=BR9 | motor=E1 | type=T1 | sys=208 | " COMMON " | cable=641 | scan=9208\n"
    // One unit each.
    "system 12 | text=Airbag\n"
    "ecu maker=SV | name=AIRBAG | version=2 | pn=SV1 | motor=E1 | sys=500 | " COMMON " | cable=641 | scan=9500 | note=manca\n"
    "system 20 | text=Clima\n"
    "ecu maker=TK | name=CLIMA | version=3 | pn=TK1 | motor=E1 | sys=501 | " COMMON " | cable=641 | scan=9501 | note=../nota1\n"
    "system 32 | text=Cambio\n"
    "ecu maker=CB | name=CAMBIO | version=1 | pn=CB1 | motor=E1 | sys=32 | " COMMON " | cable=520 | scan=932\n"
    "system 40 | text=EOBD\n"
    "ecu maker=EO | name=EOBD | version=1 | pn=EO1 | motor=E1 | sys=100 | " COMMON " | cable=641 | scan=9100 | note=nota1\n"
    "system 60 | text=Vuoto\n"
    // A unit named by a system number, a plain one and one known only from
    // a wiring scheme.
    "system 70 | text=Misto\n"
    "ecu maker=MX | name=\"\"12 | version=V7 | pn=MX1 | motor=E7 | type=T7 | sys=701 | " COMMON " | cable=641 | scan=9701\n"
    "ecu maker=MX | name=PLAIN | version=V8 | pn=MX2 | motor=E8 | type=T8 | sys=702 | " COMMON " | cable=641 | scan=9702\n"
    "scheme system=70 | code=SC0070 | maker=SK | name=SCHEMA | version=S1 | motor=SM | pn=SP1\n"
    "model SINGOLO\n"
    "version S 1.0 | id=UN00000000000002\n"
    // Grouped choice with the single engine type "- - -": its units at once.
    "system 1 | text=Iniezione\n"
    "ecu maker=MK | name=ONE | version=V1 | pn=PNO1 | motor=M1 | sys=101 | " COMMON " | cable=641 | scan=9111\n"
    "ecu maker=MK | name=TWO | version=V2 | pn=PNO2 | motor=M1 | sys=101 | " COMMON " | cable=641 | scan=9112\n";

TKeySelectListBox* shownList(TSelFendraForm* form)
{
    return form->lstbxSelectBox->isHidden() ? form->lstbxSelectBoxHistory : form->lstbxSelectBox;
}

// A key as the keypad gives it: to the widget with the focus on the form.
void press(TSelFendraForm* form, Qt::Key key, int count = 1)
{
    for (int i = 0; i < count; ++i) {
        QWidget* target = form->connDC_ImageCar3d->isVisible() ? static_cast<QWidget*>(form->connDC_ImageCar3d)
                                                                : static_cast<QWidget*>(shownList(form));
        QTest::keyClick(target, key);
    }
}

using testsupport::rows;

bool writePicture(const QString& path, const QColor& colour)
{
    QDir().mkpath(QFileInfo(path).path());
    QPixmap picture(200, 120);
    picture.fill(colour);
    QPainter painter(&picture);
    painter.setPen(Qt::black);
    painter.drawRect(10, 10, 180, 100);
    return picture.save(path);
}

bool writeScrambled(const QString& path, const QByteArray& plain)
{
    const QString source = path + QStringLiteral(".plain");
    const bool ok = testsupport::writeFile(source, plain) && cryptFile(source, path);
    QFile::remove(source);
    return ok;
}

} // namespace

class TestSelUnits : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_root;
    QString m_saved;
    std::unique_ptr<TFontCollector> m_fonts;
    std::unique_ptr<TSelFendraForm> m_form;
    // A box left open by a failing test closes instead of hanging the run.
    std::unique_ptr<dialogtest::ModalWatchdog> m_watchdog;

    QString textFolder() const { return m_root + QStringLiteral("plugins/text/"); }

    // Maker, fuel and model are taken by keys; the version chosen by row.
    void toSystems(int version)
    {
        TSelFendraForm* form = m_form.get();
        form->runPlugin(0);
        press(form, Qt::Key_Return);   // the one maker; its one fuel is taken at once
        if (version == 1)
            press(form, Qt::Key_Down);
        press(form, Qt::Key_Return);   // model
        press(form, Qt::Key_Return);   // the one version
        QCOMPARE(form->iStep, 4);
    }

    void chooseSystem(const QString& name)
    {
        TSelFendraForm* form = m_form.get();
        const int row = rows(form->lstbxSelectBox).indexOf(name);
        QVERIFY2(row >= 0, qPrintable(name));
        form->lstbxSelectBox->setCurrentRow(row);
        press(form, Qt::Key_Return);
    }

    void chooseRow(const QString& text)
    {
        TSelFendraForm* form = m_form.get();
        const int row = rows(form->lstbxSelectBox).indexOf(text);
        QVERIFY2(row >= 0, qPrintable(text + " in " + rows(form->lstbxSelectBox).join('|')));
        form->lstbxSelectBox->setCurrentRow(row);
        press(form, Qt::Key_Return);
    }

    void writeDescription()
    {
        const QByteArray xml = "<doc>\n<events>\nevent onPostInstance{\n\trepositionobject(frmMainFrame,0,0,734,580);\n}\n"
                               "event onConnectionImageEnabled{\n\tshowobject(lblDC_DotConnettore,true);\n}\n"
                               "event onConnectionImageDisabled{\n\tshowobject(lblDC_DotConnettore,false);\n}\n"
                               "</events>\n</doc>\n";
        QVERIFY(writeScrambled(strConfigurationDirectory + QStringLiteral("/selfendra_configuration.xml"), xml));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(selectionfixture::enterFolders(m_dir, m_root, m_saved));
        strReserveLanguage = subDirLanguage;
        QVERIFY(QDir().mkpath(m_root + QStringLiteral("img320")));
        QVERIFY(QDir().mkpath(textFolder() + QStringLiteral("ita/note")));
        QVERIFY(testsupport::writeFile(textFolder() + QStringLiteral("ita/carb.txt"), "1;Benzina;\n"));
        QVERIFY(testsupport::writeFile(textFolder() + QStringLiteral("ita/impianti.txt"),
                                       "1;Iniezione;\n5;ABS;\n12;Airbag;\n20;Clima;\n32;Cambio;\n40;EOBD;\n60;Vuoto;\n70;Misto;\n"));
        QVERIFY(testsupport::writeFile(textFolder() + QStringLiteral("ita/note/nota1.txt"),
                                       "Scollegare la batteria\nprima della prova."));
        // Reached only by a note name that leaves the note folder.
        QVERIFY(testsupport::writeFile(textFolder() + QStringLiteral("ita/nota1.txt"), "fuori"));
        const QString selplant = m_root + QStringLiteral("plugins/selplant/");
        QVERIFY(testsupport::writeFile(selplant + QStringLiteral("text/ita/automap.txt"),
                                       "3105;Sotto il volante;\n3920;Nel bagagliaio;\n"));
        QVERIFY(writePicture(selplant + QStringLiteral("img320/imgpos/auto3d.png"), QColor(200, 220, 240)));
        QVERIFY(writePicture(selplant + QStringLiteral("img320/imgconn/palm/imgconcab1.png"), QColor(240, 220, 200)));
        QString error;
        QVERIFY2(vehicledb::writeDatabase(kDatabase, m_root + QStringLiteral("plugins/veicoli/auto/db_autod"), &error),
                 qPrintable(error));
        QVERIFY(QDir().mkpath(m_root + QStringLiteral("plugins/veicoli/auto/function")));
        setBuzzerDevice(m_root + QStringLiteral("buzzer"));

        m_fonts = std::make_unique<TFontCollector>(nullptr, "fontcollector");
        fc = m_fonts.get();
        writeDescription();
        m_form = std::make_unique<TSelFendraForm>(nullptr, QByteArray("plugins/selplant"));
        m_form->setGeometry(0, 0, 294, 232);
        m_form->show();
        // The position names are read off the screen's thread.
        QTRY_VERIFY_WITH_TIMEOUT(!m_form->languageTablesLoading(), 30000);
    }

    void cleanupTestCase()
    {
        m_form.reset();
        fc = nullptr;
        m_fonts.reset();
        setBuzzerDevice(QStringLiteral("/dev/buzzer"));
        releaseSharedRecord();
        QDir::setCurrent(m_saved);
    }

    void init()
    {
        QFile::remove(QStringLiteral("adcable.ini"));
        QFile::remove(textFolder() + QStringLiteral("abc.zip"));
        QFile::remove(textFolder() + QStringLiteral("abc_images.zip"));
        CommonArea->carDatabase = TCarDatabase::null;
        m_form->endScreen(TEndReason::Back);
        m_form->lwFunctionResults->hide();
        m_form->txtedRE_AreaReport->hide();
        m_watchdog = std::make_unique<dialogtest::ModalWatchdog>();
    }

    void cleanup()
    {
        dialogtest::dropPendingModalActions();
        const bool fired = m_watchdog->fired;
        m_watchdog.reset();
        QVERIFY2(!fired, "a box stayed open");
    }

    // ---- Pure rules ---------------------------------------------------------

    void connectorScreenRule_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("screen");
        for (const char* n : {"27", "1", "501", "550", "900", "1200", "6500", "9000", "3", "26", "00001"})
            QTest::newRow(n) << n << false;
        for (const char* n : {"500", "551", "899", "1201", "6499", "9001", "027", "27 ", "00027", "0", "abc", ""})
            QTest::newRow(n) << n << true;
    }
    void connectorScreenRule()
    {
        QFETCH(QString, number);
        QFETCH(bool, screen);
        QCOMPARE(TSelFendraForm::hasConnectorScreen(number), screen);
    }

    void cableLines_data()
    {
        QTest::addColumn<QString>("cable");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("exception");
        QTest::addColumn<QString>("line");
        QTest::newRow("custom") << "520" << "abc" << false << "Cavo da utilizzare: ABC + 520     \nID:X1";
        QTest::newRow("standard") << "520" << "standard" << false << "Cavo da utilizzare: 520     \nID:X1";
        QTest::newRow("641") << "641" << "abc" << false << "Cavo da utilizzare: 641     \nID:X1";
        QTest::newRow("system 32") << "520" << "666" << true << "Cavo da utilizzare: 520     \nID:X1";
    }
    void cableLines()
    {
        QFETCH(QString, cable);
        QFETCH(QString, type);
        QFETCH(bool, exception);
        QFETCH(QString, line);
        QCOMPARE(TSelFendraForm::cableLine(cable, type, exception, "X1"), line);
    }

    void arrowOfOtherDirectionIsEmpty()
    {
        TArrow arrow(nullptr, "arrow", 7, Qt::red, Qt::gray, false);
        arrow.resize(20, 40);
        const QImage drawn = arrow.drawArrow(7, Qt::red).toImage();
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                QVERIFY(QColor(drawn.pixel(x, y)) != QColor(Qt::red));
    }

    // ---- Normal choice ------------------------------------------------------

    void normalChoiceByKeysFillsTheRecord()
    {
        TSelFendraForm* form = m_form.get();
        toSystems(0);
        QSignalSpy launch(form, &TSelFendraForm::launchDiagnosis);
        chooseSystem("ABS");
        QCOMPARE(form->iStep, 5);
        QCOMPARE(rows(form->lstbxSelectBox), QStringList({"BR ABS 8 (E1)", "BR ESP 9 (E1)"}));
        QVERIFY(blMultiSelInFunction);
        QVERIFY(dialogtest::saveScreen(form, "selection-units-ecus"));

        chooseRow("BR ABS 8 (E1)");
        QCOMPARE(form->iStep, 6);
        QCOMPARE(rows(form->lstbxSelectBox), QStringList({"BR1", "BR2"}));
        QCOMPARE(form->lblSelectionInfo2->text(), QStringLiteral("ABS BR ABS 8 (E1)"));

        chooseRow("BR1");
        QCOMPARE(form->iStep, 7);
        QCOMPARE(rows(form->lstbxSelectBox), QStringList({"T2", "T1"}));
        QVERIFY(dialogtest::saveScreen(form, "selection-units-types"));

        // The unit has a note: the box runs and the buzzer sounds twice.
        QFile::remove(m_root + QStringLiteral("buzzer"));
        QVERIFY(testsupport::writeFile(m_root + QStringLiteral("buzzer"), QByteArray()));
        QString noteText;
        dialogtest::whenModal([&noteText](QWidget* w) {
            if (auto* box = qobject_cast<TMessageBox*>(w))
                noteText = box->getTextLabel()->text();
            QTest::keyClick(w, Qt::Key_Return);
        });
        chooseRow("T1");
        // Line breaks become blanks.
        QCOMPARE(noteText, QStringLiteral("Scollegare la batteria prima della prova."));
        QCOMPARE(testsupport::readFile(m_root + QStringLiteral("buzzer")).size(), 16);
        QCOMPARE(stringa_nota, QStringLiteral("nota1"));
        QCOMPARE(form->iStep, 9);
        QVERIFY(form->connDC_ImageCar3d->isVisible());
        QVERIFY(form->lstbxSelectBox->isHidden());
        QCOMPARE(launch.count(), 0);

        const TCarDatabase& c = CommonArea->carDatabase;
        const QList<QPair<QString, QString>> fields = {
            {c.strEcuKey, "BR"},           {c.strEcuTitle1, "ABS"},       {c.strEcuTitle2, "8"},
            {c.strPartNumber, "BR1"},      {c.strEcuText99, "E1"},        {c.strDbRelease, "R181"},
            {c.strEcuText61, "T61"},       {c.strNumeroSistema, "00205"}, {c.strVariante, "B"},
            {c.strSettaggioMultiplexer, "110F00200000"}, {c.strErrlist, "002"}, {c.strConnectorPosA, "920"},
            {c.strConnectorPosB, "111"},   {c.strConnectorPlace, "3"},    {c.strConnectorImage, "cab2"},
            {c.strEcuText147, "T147"},     {c.strCavo, "520"},            {c.strEcuCableType, "T1"},
            {c.strCableNote, "9205"},
        };
        for (int i = 0; i < fields.size(); ++i)
            QVERIFY2(fields[i].first == fields[i].second,
                     qPrintable(QString("field %1: %2").arg(i).arg(fields[i].first)));
        QCOMPARE(c.iSystemSelected, 1);
        QCOMPARE(c.iPlantCode, 5);
        QCOMPARE(int(c.blDiagnosis), 1);
        QCOMPARE(int(c.blRoadTest), 0);   // multiplexer begins with 1
        QCOMPARE(int(c.blElectricalSchemes), 0);
        QVERIFY(!CommonArea->scanRequested());
        QCOMPARE(strCableType, QStringLiteral("standard"));
        QCOMPARE(form->lblSelectionType->text(), QStringLiteral("Cavo da utilizzare: 520     \nID:9205"));
        QCOMPARE(form->lblSelectionInfo2->text(), QStringLiteral("(T1)  BR 8 ABS E1"));
        // Position 920: the bottom right cell and the text of code 3920.
        QCOMPARE(form->connDC_ImageCar3d->dotCount(), 1);
        QCOMPARE(form->connDC_ImageCar3d->dotColumn(0), 19);
        QCOMPARE(form->connDC_ImageCar3d->dotRow(0), 9);
        QVERIFY(form->lblDC_PosConnettore->text().endsWith(QStringLiteral("Nel bagagliaio")));
        // No cable picture cab2: the "disabled" script ran.
        QVERIFY(form->lblDC_DotConnettore->isHidden());

        // Left goes back to the last list that offered a choice.
        press(form, Qt::Key_Left);
        QCOMPARE(form->iStep, 7);
        QCOMPARE(rows(form->lstbxSelectBox), QStringList({"T2", "T1"}));
        QVERIFY(form->connDC_ImageCar3d->isHidden());
        press(form, Qt::Key_Left);
        QCOMPARE(form->iStep, 6);
        QCOMPARE(form->lstbxSelectBox->currentRow(), 0);
        press(form, Qt::Key_Left);
        QCOMPARE(form->iStep, 5);
        QCOMPARE(rows(form->lstbxSelectBox).size(), 2);
        press(form, Qt::Key_Left);
        QCOMPARE(form->iStep, 4);
        QCOMPARE(form->lstbxSelectBox->currentItem()->text(), QStringLiteral("ABS"));
    }

    void unitWithoutPartNumbersAndAtVariant()
    {
        TSelFendraForm* form = m_form.get();
        toSystems(0);
        chooseSystem("ABS");
        chooseRow("BR ESP 9 (E1)");
        QCOMPARE(form->iStep, 9);
        QCOMPARE(CommonArea->carDatabase.strPartNumber, QStringLiteral("BR9"));
        QVERIFY(stringa_nota.isEmpty());   // the unit has no note
        press(form, Qt::Key_Left);
        QCOMPARE(form->iStep, 5);
        QCOMPARE(form->lstbxSelectBox->currentRow(), 1);

        // Engine type T2 of BR1 has the variant "@B": a scan is asked.
        chooseRow("BR ABS 8 (E1)");
        chooseRow("BR1");
        CommonArea->iEcuScanIndex = 3;
        chooseRow("T2");
        QCOMPARE(CommonArea->carDatabase.strVariante, QStringLiteral("@B"));
        QVERIFY(CommonArea->scanRequested());
        QCOMPARE(CommonArea->iEcuScanIndex, -1);
        QCOMPARE(int(CommonArea->carDatabase.blRoadTest), 1);
        // Position 025: the dot lies beyond the grid and the position row goes.
        QCOMPARE(form->connDC_ImageCar3d->dotColumn(0), 24);
        QVERIFY(form->loDot1->isHidden());
    }

    // ---- Grouped choice -----------------------------------------------------

    void groupedChoice()
    {
        TSelFendraForm* form = m_form.get();
        toSystems(0);
        chooseSystem("Iniezione");
        QCOMPARE(form->iStep, 5);
        QVERIFY(!form->blNormalEcuList);
        QCOMPARE(rows(form->lstbxSelectBox), QStringList({"TIPO A", "TIPO B", "ALL ECU"}));
        QCOMPARE(form->lblSelectionType->text(), QStringLiteral("Selezione Tipo Motore"));
        QVERIFY(dialogtest::saveScreen(form, "selection-units-grouped"));

        chooseRow("TIPO A");
        QCOMPARE(form->iStep, 6);
        QCOMPARE(rows(form->lstbxSelectBox), QStringList({"MK INJ V1 (M1)", "MK INJ2 V2 (M1)"}));
        chooseRow("MK INJ V1 (M1)");
        QCOMPARE(form->iStep, 7);
        QCOMPARE(rows(form->lstbxSelectBox), QStringList({"PN1B", "PN1A"}));
        chooseRow("PN1A");
        QCOMPARE(form->iStep, 9);
        QCOMPARE(CommonArea->carDatabase.strPartNumber, QStringLiteral("PN1A"));
        QCOMPARE(CommonArea->carDatabase.strCableNote, QStringLiteral("9101"));

        // Back: the part numbers, the units, the engine types, the systems.
        press(form, Qt::Key_Left);
        QCOMPARE(form->iStep, 7);
        QCOMPARE(rows(form->lstbxSelectBox), QStringList({"PN1B", "PN1A"}));
        press(form, Qt::Key_Left);
        QCOMPARE(form->iStep, 6);
        press(form, Qt::Key_Left);
        QCOMPARE(form->iStep, 5);
        QCOMPARE(rows(form->lstbxSelectBox).last(), QStringLiteral("ALL ECU"));

        // An engine type with one unit goes to the completion at once.
        chooseRow("TIPO B");
        QCOMPARE(form->iStep, 9);
        QCOMPARE(CommonArea->carDatabase.strPartNumber, QStringLiteral("PN3A"));
        press(form, Qt::Key_Left);
        QCOMPARE(form->iStep, 5);

        // "ALL ECU": every unit, then the normal choice in the same step.
        chooseRow("ALL ECU");
        QCOMPARE(form->iStep, 5);
        QVERIFY(form->blNormalEcuList);
        QCOMPARE(rows(form->lstbxSelectBox), QStringList({"MK INJ V1 (M1)", "MK INJ2 V2 (M1)", "MK INJ3 V3 (M2)"}));
        chooseRow("MK INJ2 V2 (M1)");
        QCOMPARE(form->iStep, 9);
        QCOMPARE(CommonArea->carDatabase.strPartNumber, QStringLiteral("PN2A"));
    }

    void groupedChoiceWithoutEngineTypes()
    {
        TSelFendraForm* form = m_form.get();
        toSystems(1);
        chooseSystem("Iniezione");
        // The single "- - -" row is taken at once: its units follow.
        QCOMPARE(form->iStep, 6);
        QCOMPARE(rows(form->lstbxSelectBox), QStringList({"MK TWO V2 (M1)", "MK ONE V1 (M1)"}));
        // Back: the engine-type list has one row, so the systems come back.
        press(form, Qt::Key_Left);
        QCOMPARE(form->iStep, 4);
    }

    // ---- Cable settings and catalogues -------------------------------------

    void customCableAndCatalogues()
    {
        TSelFendraForm* form = m_form.get();
        QVERIFY(testsupport::writeFile(QStringLiteral("adcable.ini"),
                                       "[custom_camble]\ncable_type= AbC \n[custom_camble_moto]\ncable_type=XYZ\n"));
        // Codes of the catalogues are hexadecimal: cable 520 is 208.
        QVERIFY(writeScrambled(textFolder() + QStringLiteral("abc.zip"), "1;CAVOMUX1;\n"));
        QVERIFY(writeScrambled(textFolder() + QStringLiteral("abc_images.zip"), "208;520-ABC;\n"));
        toSystems(0);
        chooseSystem("ABS");
        chooseRow("BR ABS 8 (E1)");
        chooseRow("BR1");
        dialogtest::keyToModal(Qt::Key_Return);   // the note
        chooseRow("T1");
        const TCarDatabase& c = CommonArea->carDatabase;
        QCOMPARE(strCableType, QStringLiteral("abc"));
        QCOMPARE(c.strSettaggioMultiplexer, QStringLiteral("CAVOMUX1"));   // digit 1 of the record
        QCOMPARE(c.strCavo, QStringLiteral("520-ABC"));
        QCOMPARE(form->lblSelectionType->text(), QStringLiteral("Cavo da utilizzare: ABC + 520-ABC     \nID:9205"));
        QVERIFY(dialogtest::saveScreen(form, "selection-units-cable"));
        // The catalogue copies are gone.
        const QStringList left = QDir(getTemporanyPath()).entryList({"*cable*"}, QDir::Files);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(' ')));

        // A catalogue that does not unscramble, and one without the code,
        // leave the record's values.
        QVERIFY(testsupport::writeFile(textFolder() + QStringLiteral("abc.zip"), "not scrambled"));
        QVERIFY(writeScrambled(textFolder() + QStringLiteral("abc_images.zip"), "1;ALTRO;\n"));
        press(form, Qt::Key_Left);
        dialogtest::keyToModal(Qt::Key_Return);
        chooseRow("T1");
        QCOMPARE(c.strSettaggioMultiplexer, QStringLiteral("110F00200000"));
        QCOMPARE(c.strCavo, QStringLiteral("520"));
        QCOMPARE(form->lblSelectionType->text(), QStringLiteral("Cavo da utilizzare: ABC + 520     \nID:9205"));
    }

    void unsafeCableTypeCountsAsMissingCatalogue()
    {
        QVERIFY(testsupport::writeFile(QStringLiteral("adcable.ini"), "[custom_camble]\ncable_type=../abc\n"));
        QVERIFY(writeScrambled(m_root + QStringLiteral("plugins/abc.zip"), "1;FUORI;\n"));
        toSystems(0);
        chooseSystem("ABS");
        chooseRow("BR ESP 9 (E1)");
        QCOMPARE(strCableType, QStringLiteral("../abc"));
        QCOMPARE(CommonArea->carDatabase.strSettaggioMultiplexer, QStringLiteral("000F00100000"));
    }

    void system32Warning()
    {
        TSelFendraForm* form = m_form.get();
        QVERIFY(testsupport::writeFile(QStringLiteral("adcable.ini"), "[custom_camble]\ncable_type=666\n"));
        toSystems(0);
        QString text;
        dialogtest::whenModal([&text](QWidget* w) {
            if (auto* box = qobject_cast<TMessageBox*>(w))
                text = box->getTextLabel()->text();
            QTest::keyClick(w, Qt::Key_Return);
        });
        chooseSystem("Cambio");
        QVERIFY(bleccezione);
        QVERIFY(text.contains(QStringLiteral("K32-DIAG")));
        QCOMPARE(form->lblSelectionType->text(), QStringLiteral("Cavo da utilizzare: 520     \nID:932"));
    }

    void eobdHintAfterTheNote()
    {
        toSystems(0);
        // The two boxes come one after the other; each is answered once it
        // is up, however long the first one takes to go.
        QStringList texts;
        QPointer<QWidget> answered;
        QString answeredText;
        QTimer answering;
        QObject::connect(&answering, &QTimer::timeout, &answering, [&] {
            QWidget* w = QApplication::activeModalWidget();
            auto* box = qobject_cast<TMessageBox*>(w);
            if (!w || !w->isVisible())
                return;
            const QString text = box ? box->getTextLabel()->text() : QString();
            if (w == answered && text == answeredText)
                return;
            answered = w;
            answeredText = text;
            texts << text;
            QTest::keyClick(w, Qt::Key_Return);
        });
        answering.start(20);
        chooseSystem("EOBD");
        QTRY_COMPARE(texts.size(), 2);
        answering.stop();
        QVERIFY(texts[0].contains(QStringLiteral("Scollegare la batteria prima della prova.")));
        QVERIFY(texts[1].contains(QStringLiteral("EOBD")));
    }

    // ---- Connector screen and the launch -----------------------------------

    void connectorScreenByKeys()
    {
        TSelFendraForm* form = m_form.get();
        toSystems(0);
        QSignalSpy launch(form, &TSelFendraForm::launchDiagnosis);
        chooseSystem("Airbag");   // one unit, system 500: the connector screen
        QCOMPARE(form->iStep, 9);
        // Its note has no text file: no box, but the name is kept.
        QCOMPARE(stringa_nota, QStringLiteral("manca"));
        QVERIFY(form->connDC_ImageCar3d->isVisible());
        QVERIFY(form->lblDC_Connessioni->isHidden());
        // strPositionImage 3, position 105: auto3d, dot at 4/1, code 3105.
        QVERIFY(!form->connDC_ImageCar3d->pixmap().isNull());
        QCOMPARE(form->connDC_ImageCar3d->dotCount(), 1);
        QCOMPARE(form->connDC_ImageCar3d->dotColumn(0), 4);
        QCOMPARE(form->connDC_ImageCar3d->dotRow(0), 1);
        QCOMPARE(form->lblDC_PosConnettore->text(), QStringLiteral("Posizione connettore: \nSotto il volante"));
        QVERIFY(!form->loDot1->isHidden());
        QVERIFY(!form->lblDC_DotConnettore->isHidden());   // the "enabled" script
        QVERIFY(dialogtest::saveScreen(form, "selection-units-connector"));

        press(form, Qt::Key_Down);
        QVERIFY(form->lblDC_Connessioni->isVisible());
        QVERIFY(!form->lblDC_Connessioni->pixmap().isNull());
        QVERIFY(dialogtest::saveScreen(form, "selection-units-cablepicture"));
        press(form, Qt::Key_Down);
        QVERIFY(form->lblDC_Connessioni->isVisible());
        press(form, Qt::Key_Up);
        QVERIFY(form->lblDC_Connessioni->isHidden());

        press(form, Qt::Key_Return);
        QCOMPARE(launch.count(), 1);
        QCOMPARE(form->iStep, 10);
        QVERIFY(form->connDC_ImageCar3d->isHidden());
        QCOMPARE(form->connDC_ImageCar3d->dotCount(), 0);
        QCOMPARE(CommonArea->carDatabase.strCableNote, QStringLiteral("9500"));

        // The form is used again: the arrows work on the next screen too.
        CommonArea->carDatabase = TCarDatabase::null;
        toSystems(0);
        chooseSystem("Airbag");
        press(form, Qt::Key_Down);
        QVERIFY(form->lblDC_Connessioni->isVisible());
    }

    // A language change reads the position names off the screen's thread:
    // the label names the position at the answer only, and of two changes in
    // a row only the last one's names stay, whichever answer comes first.
    void connectorNameAtTheAnswer()
    {
        TSelFendraForm* form = m_form.get();
        toSystems(0);
        chooseSystem("Airbag");
        QCOMPARE(form->iStep, 9);
        const QString named = form->lblDC_PosConnettore->text();
        QVERIFY(named.endsWith(QStringLiteral("Sotto il volante")));

        // The other language's names are many: its answer tends to come last.
        QByteArray other = "3105;Unter dem Lenkrad;\n";
        for (int code = 4000; code < 300000; ++code)
            other += QByteArray::number(code) + ";Stelle " + QByteArray::number(code) + ";\n";
        QVERIFY(testsupport::writeFile(m_root + QStringLiteral("plugins/selplant/text/deu/automap.txt"), other));
        const QString language = subDirLanguage;
        subDirLanguage = QStringLiteral("deu");
        form->languageChange();
        QVERIFY(!form->lblDC_PosConnettore->text().contains(QLatin1Char('\n')));
        subDirLanguage = language;
        form->languageChange();
        QVERIFY(!form->lblDC_PosConnettore->text().contains(QLatin1Char('\n')));
        QVERIFY(form->languageTablesLoading());

        QTRY_COMPARE_WITH_TIMEOUT(offthread::running(), 0, 30000);
        QVERIFY(!form->languageTablesLoading());
        QCOMPARE(form->lblDC_PosConnettore->text(), named);
    }

    void systemWithoutScreenLaunchesAtOnce()
    {
        TSelFendraForm* form = m_form.get();
        toSystems(0);
        QSignalSpy launch(form, &TSelFendraForm::launchDiagnosis);
        chooseSystem("Clima");   // system 501
        QCOMPARE(launch.count(), 1);
        QCOMPARE(form->iStep, 9);
        QVERIFY(form->connDC_ImageCar3d->isHidden());
        QCOMPARE(CommonArea->carDatabase.strNumeroSistema, QStringLiteral("00501"));
        // A note name that would leave the note folder shows nothing.
        QCOMPARE(stringa_nota, QStringLiteral("../nota1"));
    }

    // Each unit row reads as its unit, whether it is made from the unit's
    // record, from a system's name or from a wiring scheme; a row taken
    // leads to its own unit.
    void unitRowsOfEveryKind()
    {
        TSelFendraForm* form = m_form.get();
        toSystems(0);
        chooseSystem("Misto");
        QCOMPARE(form->iStep, 5);
        // No catalogue of system names is open here: the named unit's line
        // keeps an empty name between its maker and version.
        QCOMPARE(rows(form->lstbxSelectBox), QStringList({"MX  V7 E7 MX1 T7", "MX PLAIN V8 (E8)", "SK SCHEMA S1 (SM)"}));
        chooseRow("MX PLAIN V8 (E8)");
        QCOMPARE(form->iStep, 9);
        QCOMPARE(CommonArea->carDatabase.strPartNumber, QStringLiteral("MX2"));
    }

    void systemWithoutUnits()
    {
        TSelFendraForm* form = m_form.get();
        toSystems(0);
        QSignalSpy launch(form, &TSelFendraForm::launchDiagnosis);
        chooseSystem("Vuoto");
        QCOMPARE(form->iStep, 9);
        QVERIFY(form->lblSelectionType->text().isEmpty());
        QVERIFY(form->lstbxSelectBox->isVisible());
        QCOMPARE(CommonArea->carDatabase.iSystemSelected, 0);
        // Return stays; Left is the system list again.
        press(form, Qt::Key_Return);
        QCOMPARE(launch.count(), 0);
        QCOMPARE(form->iStep, 9);
        press(form, Qt::Key_Left);
        QCOMPARE(form->iStep, 4);
        QCOMPARE(form->lstbxSelectBox->currentItem()->text(), QStringLiteral("Vuoto"));
    }

    void showCableScreenAndRoadTest()
    {
        TSelFendraForm* form = m_form.get();
        TCarDatabase& c = CommonArea->carDatabase;
        c.strCavo = QStringLiteral("   ");
        c.strCableNote = QStringLiteral("X9");
        c.strConnectorPlace = QStringLiteral("12");
        c.strConnectorPosA = QStringLiteral("105");
        form->showCableScreen();
        QCOMPARE(form->lblSelectionType->text(), QStringLiteral("ID:X9"));
        QCOMPARE(form->iStep, 9);
        QVERIFY(form->connDC_ImageCar3d->pixmap().isNull());   // no picture for 12
        QCOMPARE(form->connDC_ImageCar3d->dotCount(), 0);
        c.strCavo = QStringLiteral("520");
        form->showCableScreen();
        QCOMPARE(form->lblSelectionType->text(), QStringLiteral("Cavo da utilizzare: 520     ID:X9"));

        QSignalSpy road(form, &TSelFendraForm::launchRoadTest);
        form->blRoadTestRequested = true;
        press(form, Qt::Key_Return);
        form->blRoadTestRequested = false;
        QCOMPARE(road.count(), 1);
    }

    // ---- Actions, closing and the keys of a run ----------------------------

    void actionsAndClosing()
    {
        TSelFendraForm* form = m_form.get();
        for (const char* action : {"unknownverb(1,2)", "nothing", "", "showobject(nosuchobject,true)"})
            QVERIFY(form->executeAction(QString::fromLatin1(action)));
        form->connDC_ImageCar3d->addPoint(1, 1, Qt::red);
        form->lblDC_PosConnettore->setText("x");
        QVERIFY(form->endScreen(TEndReason::Back));
        QCOMPARE(form->connDC_ImageCar3d->dotCount(), 0);
        QVERIFY(form->lblDC_PosConnettore->text().isEmpty());
        QCOMPARE(form->lstbxSelectBox->count(), 0);

        // The activation choice box is made once.
        form->checkSelectBox();
        TSelectBox* box = form->pSelectBoxActivation;
        QVERIFY(box);
        form->checkSelectBox();
        QCOMPARE(form->pSelectBoxActivation, box);
        QVERIFY(box->isHidden());
    }

    void runKeys()
    {
        TSelFendraForm* form = m_form.get();
        auto* thread = new TFunctionThread();
        form->pFunctionThread = thread;
        CommonArea->pFunctionThread = thread;
        form->lwFunctionResults->show();
        form->blFunctionEnded = false;
        thread->setStatus(TFunctionThread::stReadingValues);

        // Esc while the run goes: the stop question; the second button
        // leaves the run going, the first asks the thread to stop.
        dialogtest::whenModal([](QWidget* w) { static_cast<QDialog*>(w)->done(-1); });
        QTest::keyClick(form, Qt::Key_Escape);
        QCOMPARE(thread->requestedAction(), int(TFunctionThread::actNone));
        // F11 asks on its press; on the tester its release then goes to the box.
        dialogtest::keyToModal(Qt::Key_Return);
        QTest::keyPress(form, Qt::Key_F11);
        QCOMPARE(thread->requestedAction(), int(TFunctionThread::actStop));

        // Ended: F11 goes on to the main window, F1 shows the report.
        thread->setStatus(TFunctionThread::stStopped);
        form->blFunctionEnded = true;
        QKeyEvent f11(QEvent::KeyPress, Qt::Key_F11, Qt::NoModifier);
        QApplication::sendEvent(form, &f11);
        QVERIFY(!f11.isAccepted());
        QTest::keyClick(form, Qt::Key_F1);
        QVERIFY(!form->txtedRE_AreaReport->isHidden());
        QVERIFY(form->lwFunctionResults->isHidden());

        // Esc on the report: the print question, then the first menu.
        QSignalSpy print(form, &TSelFendraForm::LaunchPrintReport);
        form->iPrintReportKind = 2;
        dialogtest::keyToModal(Qt::Key_Return);
        QTest::keyClick(form, Qt::Key_Escape);
        QCOMPARE(print.count(), 1);
        QCOMPARE(print.at(0).at(0).toInt(), 2);
        QVERIFY(form->txtedRE_AreaReport->isHidden());

        // Esc after the end: the thread goes.
        form->lwFunctionResults->show();
        QTest::keyClick(form, Qt::Key_Escape);
        QVERIFY(!form->pFunctionThread);
        QVERIFY(!CommonArea->pFunctionThread);
        QVERIFY(!form->blFunctionEnded);
        QVERIFY(form->lwFunctionResults->isHidden());
    }
};

QTEST_MAIN(TestSelUnits)
#include "tst_selunits.moc"
