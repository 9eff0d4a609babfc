// End to end on the demo installation, by keys as the keypad gives them:
// the TPMS import from the start form ("Importa TPMS"), with the key set up
// as `make run` sets it (scripts/demo-usbkey.sh: a plain file for the
// disk, demo/usbkey/ for the mounted key) and the demo's stand-ins for
// fdisk, mkdir, mount and umount first on PATH; the chosen vehicle's
// diagnosis request is caught at the selection form, so no module is
// needed. Then a vehicle's function menus: the main menu, the technical
// pages its data files offer (one Left or Escape a level after one page
// and after three), a usage note and the way out. Screens under
// build/screens/demo-menus-*.png.

#include "core/globals.h"
#include "core/runstate.h"
#include "demo/packer/packer.h"
#include "selection/tselfendra.h"
#include "shell/commonarea.h"
#include "shell/formregistry.h"
#include "shell/mainform.h"
#include "shell/startup.h"
#include "shell/tourplayer.h"
#include "tests/support/demoinstall.h"
#include "tests/support/keypad.h"
#include "tests/support/demostart.h"
#include "tests/support/testsupport.h"
#include "widgets/qgenericformmodal.h"
#include "widgets/tkeyselectlistbox.h"
#include "widgets/tmessagebox.h"
#include "widgets/tparameterlist.h"
#include "widgets/tselectbox.h"
#include "widgets/ttextedit.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestDemoMenus : public QObject
{
    Q_OBJECT

    testsupport::DemoInstallation m_install;
    QByteArray m_path;
    frmMainForm* m_form = nullptr;
    QStringList m_asked;     // the boxes of the import, in turn
    int m_launches = 0;      // diagnosis requests of the selection form
    bool m_started = false;  // the start box has gone

    static QString sourceRoot() { return QDir(testsupport::sourcePath()).absolutePath(); }

    void key(Qt::Key k, int count = 1)
    {
        for (int i = 0; i < count; ++i)
            keypad::keyClick(m_form, k);
    }

    // Boxes are answered as a user would: confirm, take the first row. The
    // start box closes by itself. When the TPMS key prompt shows, the
    // selection form is the one the import runs on: its diagnosis request
    // is caught here.
    TModalAnswer answer(QGenericFormModal* dialog)
    {
        if (!m_started)
            return TModalAnswer{true, 1, 3000};
        if (auto* select = qobject_cast<TSelectBox*>(dialog)) {
            QStringList list;
            for (int i = 0; i < select->count(); ++i)
                list << select->lstbxItems->GetDescription(i);
            m_asked << QStringLiteral("select:") + list.join(QLatin1Char('|'));
            return TModalAnswer{true, 0, 0};
        }
        auto* box = qobject_cast<TMessageBox*>(dialog);
        const QString text = box ? box->getTextLabel()->text() : QString();
        m_asked << text;
        auto* selection = qobject_cast<TSelFendraForm*>(m_form->selFendraForm);
        if (selection && text.contains(QStringLiteral("USB-KEY"))) {
            QObject::disconnect(selection, &TSelFendraForm::launchDiagnosis, m_form, nullptr);
            QObject::connect(selection, &TSelFendraForm::launchDiagnosis, this, [this] { ++m_launches; });
        }
        return TModalAnswer{true, 1, 0};
    }

    TSelFendraForm* selection() const { return qobject_cast<TSelFendraForm*>(m_form->selFendraForm); }

    static QStringList rows(const QListWidget* box)
    {
        QStringList list;
        for (int i = 0; i < box->count(); ++i)
            list << box->item(i)->text();
        return list;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_install.enter());
        // The key as `make run` sets it up.
        QProcess setup;
        setup.start(testsupport::sourcePath(QStringLiteral("scripts/demo-usbkey.sh")),
                    {m_install.path(), sourceRoot()});
        QVERIFY(setup.waitForFinished(60000));
        QCOMPARE(setup.exitCode(), 0);
        m_path = qgetenv("PATH");
        qputenv("PATH", QDir(m_install.path()).filePath(QStringLiteral("board-stubs")).toLocal8Bit() + ':' + m_path);

        QGenericFormModal::setModalAnswerer([this](QGenericFormModal* d) { return answer(d); });
        demostart::openPastStartBox(&m_form);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(m_form->initStartForm && m_form->initStartForm->isVisible());
        m_started = true;
    }

    void cleanupTestCase()
    {
        delete m_form;
        m_form = nullptr;
        a = nullptr;
        TFormRegistry::clear();
        QGenericFormModal::setModalAnswerer(TModalAnswerer());
        qputenv("PATH", m_path);
        m_install.leave();
    }

    void importFromTheStartForm()
    {
        QFile::remove(QStringLiteral("board.log"));
        key(Qt::Key_Down, 6);
        key(Qt::Key_Return);   // "Importa TPMS"
        QTRY_COMPARE_WITH_TIMEOUT(m_launches, 1, 20000);

        QCOMPARE(m_asked.size(), 2);
        QVERIFY(m_asked.at(0).contains(QStringLiteral("Inserire l'USB-KEY")));
        // The key's report lists its last vehicle first.
        QCOMPARE(m_asked.at(1), QStringLiteral("select:VALTORO MISTRAL 2011 > 14/03/2024 16:05|"
                                               "AURELIA CIVETTA 1.2 2008 > 12/03/2024 09:41"));
        const TCommonAreaA& area = *CommonArea;
        QCOMPARE(area.blTpmsFlag, 1);
        QCOMPARE(area.strReportMarca, QStringLiteral("VALTORO"));
        QCOMPARE(area.strTpmsIdSistema, QStringLiteral("8702"));
        QCOMPARE(area.strTpmsIdFrontRight, QStringLiteral("5E6F7A01"));
        QCOMPARE(area.carDatabase.iPlantCode, 87);
        QCOMPARE(area.carDatabase.strNumeroSistema, QStringLiteral("8702"));
        // The installation's sp_tpms.ini gives the system's settings.
        QCOMPARE(area.carDatabase.strSettaggioMultiplexer, QStringLiteral("000F00870000"));
        QCOMPARE(area.carDatabase.strErrlist, QStringLiteral("087"));

        // The copies are gone, the key keeps its report; it was mounted
        // read-only, its first partition alone, and released.
        QVERIFY(!QFile::exists(QStringLiteral("REPORT.INF")));
        QVERIFY(!QFile::exists(QStringLiteral("REPORT_TPMS.INF")));
        const QString keyFolder = QDir(sourceRoot()).filePath(QStringLiteral("demo/usbkey"));
        QVERIFY(QFile::exists(QDir(keyFolder).filePath(QStringLiteral("REPORT.INF"))));
        const QString disk = QDir(m_install.path()).filePath(QStringLiteral("usbkey-disk"));
        const QStringList calls =
            QString::fromUtf8(testsupport::readFile(QStringLiteral("board.log"))).split('\n', Qt::SkipEmptyParts);
        QStringList mounts;
        for (const QString& call : calls)
            if (call.startsWith(QLatin1String("mount ")) || call.startsWith(QLatin1String("umount ")))
                mounts << call;
        QCOMPARE(mounts, QStringList({"mount -t vfat -o ro,nosuid,nodev,noexec " + disk + "1 " + keyFolder,
                                      "umount " + keyFolder}));
        QVERIFY(TTourPlayer::grabScreen(m_form).save(testsupport::screenshotPath(QStringLiteral("demo-menus-tpms"))));
        // The form the import ran on shows the makers.
        QVERIFY(selection() && selection()->isVisible());
        QCOMPARE(selection()->iStep, 0);
    }

    void functionMenusOfAVehicle()
    {
        TSelFendraForm* form = selection();
        QVERIFY(form && form->iStep == 0);
        key(Qt::Key_Down);
        key(Qt::Key_Return);   // VALTORO
        key(Qt::Key_Down);
        key(Qt::Key_Return);   // diesel
        key(Qt::Key_Return);   // MISTRAL
        key(Qt::Key_Return);   // 1.9 JTD: general and TPMS data, no ordinary maintenance
        QTRY_VERIFY(!form->lstbxSelectBoxFunction->isHidden());
        QCOMPARE(CommonArea->carDatabase.strIdVettura, QStringLiteral("VT00000000004001"));
        QCOMPARE(rows(form->lstbxSelectBoxFunction),
                 QStringList({"FUNZIONI DI SERVIZIO", "DATI TECNICI", "AIRBAG", "DIAGNOSI", "PROVA SU STRADA",
                              "INIEZIONE"}));
        QVERIFY(TTourPlayer::grabScreen(m_form).save(testsupport::screenshotPath(QStringLiteral("demo-menus-main"))));

        // The technical pages the data files offer, each opening the
        // technical-information form over the menu. The form closed, the
        // menu is as it was: one Left or Escape a level, after one page as
        // after three.
        const QStringList mainMenu = rows(form->lstbxSelectBoxFunction);
        const QStringList technical{"DATI GENERALI", "DATI TPMS"};
        struct Round
        {
            int pages;
            Qt::Key back;
        };
        for (const Round round : {Round{1, Qt::Key_Left}, Round{3, Qt::Key_Escape}}) {
            key(Qt::Key_Down);
            key(Qt::Key_Return);
            QCOMPARE(rows(form->lstbxSelectBoxFunction), technical);
            key(Qt::Key_Down);
            for (int page = 0; page < round.pages; ++page) {
                // The TPMS page, which this vehicle has no document for: the
                // form says so, and Esc leaves it again.
                m_asked.clear();
                key(Qt::Key_Return);
                QTRY_COMPARE(m_asked.size(), 1);
                QVERIFY(m_asked.at(0).contains(QStringLiteral("non disponibile")));
                QWidget* information = m_form->findChild<QWidget*>(QStringLiteral("InfotecnForm"));
                QVERIFY(information);
                keypad::keyClick(information, Qt::Key_Escape);
                QTRY_VERIFY(!m_form->findChild<QWidget*>(QStringLiteral("InfotecnForm")));
                QVERIFY(form->isVisible());
                QCOMPARE(rows(form->lstbxSelectBoxFunction), technical);
            }
            key(round.back);
            QVERIFY2(rows(form->lstbxSelectBoxFunction) == mainMenu,
                     qPrintable(QStringLiteral("after %1 pages: %2")
                                    .arg(round.pages)
                                    .arg(rows(form->lstbxSelectBoxFunction).join(QLatin1Char('|')))));
            QCOMPARE(iSequenceFunction, 0);
        }

        // "Airbag" shows its note first; Esc goes back to the menu.
        key(Qt::Key_Down, 2);
        key(Qt::Key_Return);
        QTRY_VERIFY(!form->txtedRE_AreaReport->isHidden());
        QVERIFY(form->txtedRE_AreaReport->toPlainText().startsWith(QStringLiteral("Prima di scegliere l'airbag")));
        QVERIFY(TTourPlayer::grabScreen(m_form).save(testsupport::screenshotPath(QStringLiteral("demo-menus-note"))));
        key(Qt::Key_Escape);
        QVERIFY(form->txtedRE_AreaReport->isHidden());
        QVERIFY(!form->lstbxSelectBoxFunction->isHidden());
        QCOMPARE(iSequenceFunction, 0);

        // One Left more leaves the menus for the versions of the model.
        key(Qt::Key_Left);
        QVERIFY(form->lstbxSelectBoxFunction->isHidden());
        QVERIFY(!form->lstbxSelectBox->isHidden());
        QVERIFY2(rows(form->lstbxSelectBox).join(QLatin1Char('|')).contains(QStringLiteral("1.9 JTD 85KW")),
                 qPrintable(rows(form->lstbxSelectBox).join(QLatin1Char('|'))));
    }
};

QTEST_MAIN(TestDemoMenus)
#include "tst_demomenus.moc"
