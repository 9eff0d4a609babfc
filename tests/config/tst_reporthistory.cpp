// The report history: which entries of an index become lines and how the
// lines read, the road-test history and its launch, fresh listings per kind,
// names that would leave their folder, and the keys between list and viewer.

#include "config/treportviewform.h"
#include "core/globals.h"
#include "core/runstate.h"
#include "core/util.h"
#include "shell/commonarea.h"
#include "tests/support/formprobe.h"
#include "tests/support/keypad.h"
#include "tests/support/testscreen.h"
#include "tests/support/testsupport.h"
#include "widgets/qgenericformmodal.h"
#include "widgets/tkeyselectlistbox.h"
#include "widgets/tlabel.h"
#include "widgets/tmessagebox.h"
#include "widgets/ttextedit.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QKeySequence>
#include <QFile>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

using testsupport::requested;
using testsupport::rows;

const QString kCloseRequest = QStringLiteral("onReportViewForm_requestToClose,false");

// The texts of the boxes shown, in order.
QStringList g_boxTexts;

// The language events note which history is listed.
const QByteArray kEvents = R"(<events>
event onLanguageChange{
	requestActionToMainForm(diagnosi);
}
event onLanguageChangeTagliandi{
	requestActionToMainForm(tagliandi);
}
event onLanguageChangeCheck{
	requestActionToMainForm(check);
}
event onLanguageChangeRoad{
	requestActionToMainForm(road);
}
</events>
)";

struct Entry
{
    QByteArray marca = "VALTORO";
    QByteArray modello = "MISTRAL";
    QByteArray versione = "1.6 16V";
    QByteArray carburante = "1";
    QByteArray data = "05/03/2009";
    QByteArray ora = "10:11:12";
    QByteArray plant = "5";
    QByteArray file;
    QByteArray commento;
    bool withVersion = true;
};

// An index of the writers' form: section-prefixed keys, newest first.
QByteArray indexText(const QList<Entry>& entries)
{
    QByteArray out;
    for (int i = 0; i < entries.size(); ++i) {
        const Entry& e = entries.at(i);
        const QByteArray s = "diagnosi" + QByteArray::number(i + 1);
        out += "[Diagnosi" + QByteArray::number(i + 1) + "]\n";
        out += s + "_marca=" + e.marca + "\n" + s + "_carburante=" + e.carburante + "\n";
        out += s + "_modello=" + e.modello + "\n";
        if (e.withVersion)
            out += s + "_versione=" + e.versione + "\n";
        out += s + "_data=" + e.data + "\n" + s + "_ora=" + e.ora + "\n" + s + "_plant=" + e.plant + "\n";
        if (!e.file.isNull())
            out += s + "_file=" + e.file + "\n";
        if (!e.commento.isNull())
            out += s + "_commento=" + e.commento + "\n";
    }
    return out;
}

// n entries whose versions and files are numbered from 1.
QList<Entry> numbered(int n, const QByteArray& folder = "last50ad/")
{
    QList<Entry> out;
    for (int i = 1; i <= n; ++i) {
        Entry e;
        e.versione = "V" + QByteArray::number(i);
        e.file = folder + "r" + QByteArray::number(i) + ".htm";
        out << e;
    }
    return out;
}

} // namespace

class TestReportHistory : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_saved;
    std::unique_ptr<TReportViewForm> m_form;

    void writeDescription(const QByteArray& characteristics)
    {
        const QString plain = m_dir.filePath(QStringLiteral("plain.xml"));
        QVERIFY(testsupport::writeFile(plain, "<doc>\n" + characteristics + kEvents + "</doc>\n"));
        QVERIFY(cryptFile(plain, strConfigurationDirectory + QStringLiteral("/reportview_configuration.xml")));
    }

    TReportViewForm* makeForm(const QByteArray& characteristics = QByteArray())
    {
        writeDescription(characteristics);
        m_form = std::make_unique<TReportViewForm>(nullptr, QByteArray("plugins/reportview"));
        m_form->setGeometry(0, 0, 320, 240);
        return m_form.get();
    }

    static void writeIndex(const QString& name, const QList<Entry>& entries)
    {
        QVERIFY(testsupport::writeFile(name, indexText(entries)));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_saved = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
        strSubDirFiles.clear();
        strImagesPath = QStringLiteral("img320");
        subDirLanguage = QStringLiteral("ita");
        strReserveLanguage = QStringLiteral("ita");
        scalefactory = 0.4f;
        strConfigurationDirectory = m_dir.filePath(QStringLiteral("conf"));
        QVERIFY(QDir().mkpath(strConfigurationDirectory));
        QVERIFY(QDir().mkpath(QStringLiteral("plugins/text/ita")));
        QVERIFY(QDir().mkpath(QStringLiteral("last50ad")));
        QVERIFY(QDir().mkpath(QStringLiteral("last50td")));
        QVERIFY(testsupport::writeFile(QStringLiteral("plugins/text/ita/carb.txt"), "1;Benzina;\n2;Diesel;\n"));
        QVERIFY(testsupport::writeFile(QStringLiteral("plugins/text/ita/impianti.txt"),
                                       "5;Iniezione benzina multipoint;\n7;ABS;\n"));
        // Boxes never wait for a key; their texts are noted.
        QGenericFormModal::setModalAnswerer([](QGenericFormModal* dialog) {
            if (auto* box = qobject_cast<TMessageBox*>(dialog))
                g_boxTexts << box->getTextLabel()->text().simplified();
            return TModalAnswer{true, 1, 0};
        });
    }

    void cleanupTestCase()
    {
        QGenericFormModal::setModalAnswerer(TModalAnswerer());
        releaseSharedRecord();
        strConfigurationDirectory = QStringLiteral("default_configuration");
        QDir::setCurrent(m_saved);
    }

    void cleanup()
    {
        m_form.reset();
        roadOn = false;
        for (const char* name : {"last50diagnosi.dat", "last50tagliandi.dat", "last50check.dat", "last50road.dat"})
            QFile::remove(QString::fromLatin1(name));
    }

    // ---- Which entries are listed -----------------------------------------

    void listsTheLastFifty_data()
    {
        QTest::addColumn<int>("sections");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("lines");
        // The sections the index keeps: those past fifty go at its next save.
        QTest::newRow("60 sections: 1 to 50") << 60 << 1 << 50;
        QTest::newRow("50 sections: 1 to 50") << 50 << 1 << 50;
        QTest::newRow("3 sections") << 3 << 1 << 3;
    }

    // The history lists what the index reads and keeps.
    void listsTheLastFifty()
    {
        QFETCH(int, sections);
        QFETCH(int, first);
        QFETCH(int, lines);
        writeIndex(QStringLiteral("last50diagnosi.dat"), numbered(sections));
        TReportViewForm* form = makeForm();
        form->runPlugin(TReportViewForm::DiagnosisHistory);
        QCOMPARE(form->lstbxSelectBoxHistory->count(), lines);
        QStringList expected;
        for (int n = first; n < first + lines; ++n)
            expected << QStringLiteral("last50ad/r%1.htm").arg(n);
        QCOMPARE(form->listedFiles(), expected);
        QVERIFY(rows(form->lstbxSelectBoxHistory).first().contains(QStringLiteral(" V%1 ").arg(first)));
        QCOMPARE(form->lstbxSelectBoxHistory->currentRow(), 0);
        QVERIFY(!roadOn);
    }

    // Entries without a file, or naming a file outside the history's report
    // folder, are left out; the rest keep their order, one without a
    // version included.
    void skipsWhatCannotBeOpened()
    {
        QList<Entry> entries = numbered(8);
        entries[1].withVersion = false;
        entries[2].file = QByteArray();
        entries[3].file = "last50ad/../../secret.htm";
        entries[4].file = "/etc/passwd";
        entries[5].file = "last50td/r6.htm";
        entries[6].file = "last50ad/sub\\r7.htm";
        writeIndex(QStringLiteral("last50diagnosi.dat"), entries);
        TReportViewForm* form = makeForm();
        form->runPlugin(TReportViewForm::DiagnosisHistory);
        QCOMPARE(form->listedFiles(), QStringList({"last50ad/r1.htm", "last50ad/r2.htm", "last50ad/r8.htm"}));
    }

    void entryWithoutVehicleIsListed_data()
    {
        QTest::addColumn<QByteArray>("plant");
        QTest::addColumn<QString>("line");
        QTest::newRow("system with a text") << QByteArray("5") << QStringLiteral("05/03/09 Iniezione benzi. 10:11:12");
        // A system the catalogue has no text for leaves no lone dot.
        QTest::newRow("system without a text") << QByteArray("205") << QStringLiteral("05/03/09 10:11:12");
    }

    // A diagnosis started by its system number or as EOBD names no vehicle:
    // its line shows its date, its system and its time.
    void entryWithoutVehicleIsListed()
    {
        QFETCH(QByteArray, plant);
        QFETCH(QString, line);
        Entry e;
        e.marca = e.modello = QByteArray();
        e.withVersion = false;
        e.carburante = "-1";
        e.plant = plant;
        e.file = "last50ad/r1.htm";
        writeIndex(QStringLiteral("last50diagnosi.dat"), {e});
        TReportViewForm* form = makeForm();
        form->runPlugin(TReportViewForm::DiagnosisHistory);
        QCOMPARE(rows(form->lstbxSelectBoxHistory), QStringList({line}));
        QCOMPARE(form->listedFiles(), QStringList({"last50ad/r1.htm"}));
    }

    void badIndexListsNothing_data()
    {
        QTest::addColumn<QByteArray>("index");
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("not an index") << QByteArray("\x00\xff\x01garbage[[[\n=\n", 16);
        QTest::newRow("sections without keys") << QByteArray("[Diagnosi1]\n[Diagnosi2]\n");
    }

    void badIndexListsNothing()
    {
        QFETCH(QByteArray, index);
        if (!index.isNull())
            QVERIFY(testsupport::writeFile(QStringLiteral("last50diagnosi.dat"), index));
        TReportViewForm* form = makeForm();
        form->runPlugin(TReportViewForm::DiagnosisHistory);
        QCOMPARE(form->lstbxSelectBoxHistory->count(), 0);
        QCOMPARE(form->lstbxSelectBoxHistory->currentRow(), -1);
        // Return on the empty list opens nothing.
        keypad::keyClick(form->lstbxSelectBoxHistory, Qt::Key_Return);
        QCOMPARE(form->viewState(), int(TReportViewForm::ListShown));
    }

    // Bytes over a section line cost that line only: the entry whose
    // section line it was is listed by the names of its keys, in the
    // diagnosis and the road-test history alike.
    void entryWhoseSectionLineIsLostIsListed()
    {
        const QByteArray highBits("\x80\x8C\x98\xA4\xB0\xBC\xC8\xD4\xE0\xEC\xFE");
        QCOMPARE(highBits.size(), QByteArray("[Diagnosi2]").size());
        writeIndex(QStringLiteral("last50diagnosi.dat"), numbered(3));
        writeIndex(QStringLiteral("last50road.dat"), numbered(3, ""));
        for (const char* name : {"last50diagnosi.dat", "last50road.dat"}) {
            const QString index = QString::fromLatin1(name);
            QVERIFY(testsupport::writeFile(index, testsupport::readFile(index).replace("[Diagnosi2]", highBits)));
        }
        TReportViewForm* form = makeForm();
        form->runPlugin(TReportViewForm::DiagnosisHistory);
        QCOMPARE(form->listedFiles(), QStringList({"last50ad/r1.htm", "last50ad/r2.htm", "last50ad/r3.htm"}));
        form->runPlugin(TReportViewForm::RoadTestHistory);
        QCOMPARE(form->listedFiles(), QStringList({"r1.htm", "r2.htm", "r3.htm"}));
    }

    // ---- How a line reads -------------------------------------------------

    void lineLayout_data()
    {
        QTest::addColumn<QByteArray>("characteristics");
        QTest::addColumn<QByteArray>("marca");
        QTest::addColumn<QByteArray>("modello");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("report");
        QTest::addColumn<QString>("road");
        const QByteArray all = "<characteristic type=\"hidemaker\" value=\"true\"/>\n"
                               "<characteristic type=\"HideFuel\" value=\"true\"/>\n"
                               "<characteristic type=\"hidemodel\" value=\"true\"/>\n"
                               "<characteristic type=\"hideversion\" value=\"true=ignored\"/>\n";
        QTest::newRow("whole") << QByteArray() << QByteArray("VALTORO") << QByteArray("MISTRAL")
                               << QByteArray("05/03/2009")
                               << "05/03/09 Iniezione benzi. VALTORO MISTRAL 1.6 16V Benzina"
                               << "05/03/2009 10:11:12 Iniezione benzi VALTORO MISTRAL 1.6 16V Benzina ()";
        QTest::newRow("all hidden") << all << QByteArray("VALTORO") << QByteArray("MISTRAL")
                                    << QByteArray("05/03/2009") << "05/03/09 Iniezione benzi. "
                                    << "05/03/2009 10:11:12 Iniezione benzi  ()";
        QTest::newRow("short date whole, no maker")
            << QByteArray() << QByteArray() << QByteArray("MISTRAL") << QByteArray("5/3/2009")
            << "5/3/2009 Iniezione benzi. MISTRAL 1.6 16V Benzina"
            << "5/3/2009 10:11:12 Iniezione benzi MISTRAL 1.6 16V Benzina ()";
        QTest::newRow("maker only: its blank stays")
            << QByteArray("<characteristic type=\"hideversion\" value=\"true\"/>\n"
                          "<characteristic type=\"hidefuel\" value=\"true\"/>\n")
            << QByteArray("VALTORO") << QByteArray() << QByteArray("05/03/2009") << "05/03/09 Iniezione benzi. VALTORO "
            << "05/03/2009 10:11:12 Iniezione benzi VALTORO  ()";
        QTest::newRow("damaged description: flags off")
            << all + "<characteristic type=\"broken\"" << QByteArray("VALTORO") << QByteArray("MISTRAL")
            << QByteArray("05/03/2009") << "05/03/09 Iniezione benzi. VALTORO MISTRAL 1.6 16V Benzina"
            << "05/03/2009 10:11:12 Iniezione benzi VALTORO MISTRAL 1.6 16V Benzina ()";
        QTest::newRow("padded by the database")
            << QByteArray() << QByteArray("VALTORO           ") << QByteArray("  MISTRAL      ")
            << QByteArray("05/03/2009") << "05/03/09 Iniezione benzi. VALTORO MISTRAL 1.6 16V Benzina"
            << "05/03/2009 10:11:12 Iniezione benzi VALTORO MISTRAL 1.6 16V Benzina ()";
        QTest::newRow("flag false") << QByteArray("<characteristic type=\"hidemaker\" value=\"false\"/>\n")
                                    << QByteArray("VALTORO") << QByteArray("MISTRAL") << QByteArray("05/03/2009")
                                    << "05/03/09 Iniezione benzi. VALTORO MISTRAL 1.6 16V Benzina"
                                    << "05/03/2009 10:11:12 Iniezione benzi VALTORO MISTRAL 1.6 16V Benzina ()";
    }

    void lineLayout()
    {
        QFETCH(QByteArray, characteristics);
        QFETCH(QByteArray, marca);
        QFETCH(QByteArray, modello);
        QFETCH(QByteArray, data);
        QFETCH(QString, report);
        QFETCH(QString, road);
        Entry e;
        e.marca = marca;
        e.modello = modello;
        e.data = data;
        e.file = "last50ad/r1.htm";
        writeIndex(QStringLiteral("last50diagnosi.dat"), {e});
        e.file = "prova1.trk";
        writeIndex(QStringLiteral("last50road.dat"), {e});
        TReportViewForm* form = makeForm(characteristics);
        form->runPlugin(TReportViewForm::DiagnosisHistory);
        QCOMPARE(rows(form->lstbxSelectBoxHistory), QStringList({report}));
        form->runPlugin(TReportViewForm::RoadTestHistory);
        QCOMPARE(rows(form->lstbxSelectBoxHistory), QStringList({road}));
    }

    // A road test's line ends with the comment typed when it was saved, in
    // its parentheses (escaped as the writer stores it); the report lines
    // have none.
    void roadTestLineShowsItsComment()
    {
        Entry e;
        e.file = "prova1.trk";
        e.commento = "Giro di prova %5Bcollina%5D";
        Entry plain;
        plain.file = "prova2.trk";
        writeIndex(QStringLiteral("last50road.dat"), {e, plain});
        TReportViewForm* form = makeForm();
        form->runPlugin(TReportViewForm::RoadTestHistory);
        QCOMPARE(rows(form->lstbxSelectBoxHistory),
                 QStringList({"05/03/2009 10:11:12 Iniezione benzi VALTORO MISTRAL 1.6 16V Benzina (Giro di prova [collina])",
                              "05/03/2009 10:11:12 Iniezione benzi VALTORO MISTRAL 1.6 16V Benzina ()"}));
    }

    // Texts the writers stored escaped read as they were written.
    void escapedTextsReadBack()
    {
        Entry e;
        e.marca = "VALTORO %5B100%25%5D";
        e.file = "last50ad/r1.htm";
        e.plant = "not a number";
        e.carburante = "9";
        writeIndex(QStringLiteral("last50diagnosi.dat"), {e});
        TReportViewForm* form = makeForm();
        form->runPlugin(TReportViewForm::DiagnosisHistory);
        // An unknown plant and fuel give empty descriptions (the plant's
        // leaves no lone dot).
        QCOMPARE(rows(form->lstbxSelectBoxHistory), QStringList({"05/03/09 VALTORO [100%] MISTRAL 1.6 16V "}));
    }

    // An older writer left brackets unescaped ("1.9 JTD [85KW]"): the entry
    // is listed whole, with its file, not cut where the ini sees a section.
    void rawBracketedTextsStayInTheirEntry()
    {
        QList<Entry> entries = numbered(3, "");
        entries[1].versione = "1.9 JTD [85KW]";
        writeIndex(QStringLiteral("last50road.dat"), entries);
        for (Entry& e : entries)
            e.file = "last50ad/" + e.file;
        writeIndex(QStringLiteral("last50diagnosi.dat"), entries);
        TReportViewForm* form = makeForm();
        form->runPlugin(TReportViewForm::RoadTestHistory);
        QCOMPARE(form->listedFiles(), QStringList({"r1.htm", "r2.htm", "r3.htm"}));
        QVERIFY(rows(form->lstbxSelectBoxHistory).at(1).contains(QLatin1String("1.9 JTD [85KW]")));
        form->runPlugin(TReportViewForm::DiagnosisHistory);
        QCOMPARE(form->listedFiles(), QStringList({"last50ad/r1.htm", "last50ad/r2.htm", "last50ad/r3.htm"}));
    }

    // ---- Kinds --------------------------------------------------------------

    // Each listing reads its own index afresh and raises its own event.
    void eachKindListsItsOwnIndex()
    {
        writeIndex(QStringLiteral("last50check.dat"), numbered(2, "last50ck/"));
        writeIndex(QStringLiteral("last50tagliandi.dat"), numbered(3, "last50td/"));
        TReportViewForm* form = makeForm();
        QSignalSpy events(form, &TBaseWidget::requestActionToMainForm);
        form->runPlugin(TReportViewForm::CheckHistory);
        QCOMPARE(form->listedFiles(), QStringList({"last50ck/r1.htm", "last50ck/r2.htm"}));
        form->runPlugin(TReportViewForm::ServiceHistory);
        QCOMPARE(form->listedFiles(), QStringList({"last50td/r1.htm", "last50td/r2.htm", "last50td/r3.htm"}));
        // An entry written since shows at the next listing.
        writeIndex(QStringLiteral("last50tagliandi.dat"), numbered(4, "last50td/"));
        form->runPlugin(TReportViewForm::ServiceHistory);
        QCOMPARE(form->listedFiles().size(), 4);
        // An unknown kind reads the diagnosis index and raises no event.
        form->runPlugin(7);
        QCOMPARE(form->lstbxSelectBoxHistory->count(), 0);
        QCOMPARE(requested(events), QStringList({"check", "tagliandi", "tagliandi"}));
    }

    void roadTestsLaunchTheRecording()
    {
        QList<Entry> entries = numbered(4, "");
        entries[1].withVersion = false;
        // A road test without a file is still listed; one naming a path is not.
        entries[2].file = QByteArray();
        entries[3].file = "../prova4.trk";
        entries << numbered(5, "").last();
        writeIndex(QStringLiteral("last50road.dat"), entries);
        TReportViewForm* form = makeForm();
        form->show();
        QSignalSpy launched(form, &TReportViewForm::launchRoadTest);
        QSignalSpy events(form, &TBaseWidget::requestActionToMainForm);
        form->runPlugin(TReportViewForm::RoadTestHistory);
        QVERIFY(roadOn);
        QCOMPARE(form->listedFiles(), QStringList({"r1.htm", "", "r5.htm"}));
        // The list opens on its newest recording, as the reports' lists do.
        QCOMPARE(form->lstbxSelectBoxHistory->currentRow(), 0);
        QVERIFY(form->lstbxSelectBoxHistory->item(0)->isSelected());
        QVERIFY(form->txtedReport->isHidden());
        QCOMPARE(requested(events), QStringList({"road"}));

        // Nobody took the recording (the road-test form did not come up):
        // the list stays.
        form->lstbxSelectBoxHistory->setCurrentRow(2);
        keypad::keyClick(form->lstbxSelectBoxHistory, Qt::Key_Return);
        QCOMPARE(requested(launched), QStringList({"r5.htm"}));
        QVERIFY(form->lstbxSelectBoxHistory->isVisible());
        QCOMPARE(form->viewState(), int(TReportViewForm::ListShown));

        // The shell's replay hides the history; the list stays under it,
        // for a recording that cannot be replayed leads back to it.
        connect(form, &TReportViewForm::launchRoadTest, form, &QWidget::hide);
        keypad::keyClick(form->lstbxSelectBoxHistory, Qt::Key_Return);
        QCOMPARE(requested(launched), QStringList({"r5.htm", "r5.htm"}));
        QVERIFY(form->isHidden());
        QVERIFY(!form->lstbxSelectBoxHistory->isHidden());
        QVERIFY(form->txtedReport->isHidden());
        QCOMPARE(form->viewState(), int(TReportViewForm::ListShown));
        form->show();
        QVERIFY(form->lstbxSelectBoxHistory->isVisible());
        QCOMPARE(form->lstbxSelectBoxHistory->currentRow(), 2);

        // Any other listing ends the road-test mode, and so does the
        // history's end: an EOBD or road test started afterwards is live.
        form->runPlugin(TReportViewForm::DiagnosisHistory);
        QVERIFY(!roadOn);
        form->runPlugin(TReportViewForm::RoadTestHistory);
        QVERIFY(roadOn);
        m_form.reset();
        QVERIFY(!roadOn);
    }

    // ---- Keys ---------------------------------------------------------------

    void keysBetweenListAndReport()
    {
        QVERIFY(testsupport::writeFile(QStringLiteral("last50ad/r1.htm"), "<html><body><p>PRIMO</p></body></html>"));
        QByteArray tall = "<html><body>";
        for (int i = 0; i < 200; ++i)
            tall += "<p>riga " + QByteArray::number(i) + "</p>";
        QVERIFY(testsupport::writeFile(QStringLiteral("last50ad/r2.htm"), tall + "<p>SECONDO</p></body></html>"));
        QVERIFY(testsupport::writeFile(QStringLiteral("last50ad/r3.htm"), ""));
        QList<Entry> entries = numbered(4);
        writeIndex(QStringLiteral("last50diagnosi.dat"), entries);
        TReportViewForm* form = makeForm();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        QSignalSpy close(form, &TBaseWidget::requestActionEventToMainForm);
        form->runPlugin(TReportViewForm::DiagnosisHistory);
        QCOMPARE(form->focusWidget(), form->lstbxSelectBoxHistory);
        QVERIFY(form->grab().save(testsupport::screenshotPath(QStringLiteral("reporthistory-list"))));

        // The presses whose work is done on release stay in the form: under
        // it lies the main window's keypad cursor.
        for (Qt::Key k : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Right, Qt::Key_Left}) {
            QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
            QApplication::sendEvent(form->lstbxSelectBoxHistory, &press);
            QVERIFY2(press.isAccepted(), qPrintable(QKeySequence(k).toString()));
        }

        // Return opens the line's report at zoom 8.
        keypad::keyClick(form->lstbxSelectBoxHistory, Qt::Key_Down);
        keypad::keyClick(form->lstbxSelectBoxHistory, Qt::Key_Return);
        QCOMPARE(form->viewState(), int(TReportViewForm::EntryOpened));
        QVERIFY(!form->txtedReport->isHidden());
        QVERIFY(form->lstbxSelectBoxHistory->isHidden());
        QVERIFY(form->txtedReport->toPlainText().contains(QStringLiteral("SECONDO")));
        QCOMPARE(form->txtedReport->font().pointSize(), TReportViewForm::kReportZoom);
        QVERIFY(form->grab().save(testsupport::screenshotPath(QStringLiteral("reporthistory-report"))));

        // Down and Up scroll by half the viewer.
        QScrollBar* bar = form->txtedReport->verticalScrollBar();
        QVERIFY(bar->maximum() > form->txtedReport->height());
        keypad::keyPress(form->txtedReport, Qt::Key_Down);
        QCOMPARE(bar->value(), form->txtedReport->height() / 2);
        keypad::keyPress(form->txtedReport, Qt::Key_Up);
        QCOMPARE(bar->value(), 0);

        // Esc asks to close at its press and goes back to the list, at
        // its line, at its release.
        keypad::keyPress(form->txtedReport, Qt::Key_Escape);
        QCOMPARE(requested(close), QStringList({kCloseRequest}));
        keypad::keyRelease(form->txtedReport, Qt::Key_Escape);
        QCOMPARE(form->viewState(), int(TReportViewForm::ListShown));
        QVERIFY(form->txtedReport->isHidden());
        QCOMPARE(form->lstbxSelectBoxHistory->currentRow(), 1);
        QCOMPARE(form->lstbxSelectBoxHistory->count(), 4);

        // Left released in the report goes back too, without asking.
        keypad::keyClick(form->lstbxSelectBoxHistory, Qt::Key_Return);
        keypad::keyClick(form->txtedReport, Qt::Key_Left);
        QCOMPARE(form->viewState(), int(TReportViewForm::ListShown));
        QCOMPARE(close.size(), 1);

        // A report that shows nothing shows an empty page, not the last.
        keypad::keyClick(form->lstbxSelectBoxHistory, Qt::Key_Down);
        keypad::keyClick(form->lstbxSelectBoxHistory, Qt::Key_Return);
        QVERIFY(!form->txtedReport->isHidden());
        QVERIFY(form->txtedReport->toPlainText().trimmed().isEmpty());
        keypad::keyClick(form->txtedReport, Qt::Key_Left);

        // A report gone from the disk is said so, and the list stays at
        // its line.
        g_boxTexts.clear();
        keypad::keyClick(form->lstbxSelectBoxHistory, Qt::Key_Down);
        keypad::keyClick(form->lstbxSelectBoxHistory, Qt::Key_Return);
        QCOMPARE(g_boxTexts, QStringList({"Il report di questa riga non è sul disco: r4.htm"}));
        QCOMPARE(form->viewState(), int(TReportViewForm::ListShown));
        QVERIFY(form->txtedReport->isHidden());
        QCOMPARE(form->lstbxSelectBoxHistory->currentRow(), 3);
        QCOMPARE(form->focusWidget(), form->lstbxSelectBoxHistory);

        // Left on the list forgets the vehicle and asks to close.
        CommonArea->carDatabase.iCarSelected = 1;
        keypad::keyClick(form->lstbxSelectBoxHistory, Qt::Key_Left);
        QCOMPARE(CommonArea->carDatabase.iCarSelected, 0);
        QCOMPARE(requested(close), QStringList({kCloseRequest, kCloseRequest}));

        QVERIFY(form->endScreen(TEndReason::Back));
        QCOMPARE(form->lstbxSelectBoxHistory->count(), 0);
        QVERIFY(form->txtedReport->toPlainText().isEmpty());
    }
};

QTEST_MAIN(TestReportHistory)
#include "tst_reporthistory.moc"
