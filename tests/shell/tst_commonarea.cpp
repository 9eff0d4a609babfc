// The shared record: its starting state and the vehicle comparison that the
// scan request relies on.

#include "shell/commonarea.h"

#include "tests/support/testsupport.h"

#include <QTemporaryDir>
#include <QtTest>

// Checks the shared record on its own, without a window or a module thread. Each test builds its
// own TCommonAreaA or vehicle record, so no state passes between them and their order does not
// matter. The comparison with TCarDatabase::null is tested directly because the later tests use it
// to tell whether a scan request is pending or cleared.
class TestCommonArea : public QObject
{
    Q_OBJECT

private slots:
    void startingState()
    {
        TCommonAreaA area;
        QCOMPARE(area.carDatabase, TCarDatabase::null);
        QCOMPARE(area.scanCarDatabase, TCarDatabase::null);
        QCOMPARE(area.iEcuScanIndex, -1);
        QVERIFY(!area.pKvomThread);
        QVERIFY(!area.pLogger);
        QVERIFY(!area.pFunctionThread);
        QCOMPARE(area.tpmsParamCodes[0], -1);
        QCOMPARE(area.iTpmsParamCount, 0);
        QCOMPARE(area.errorSettingCode.blSae, 0);
        QCOMPARE(area.styleSettings.colorText, QColor(0, 0, 0));
        QCOMPARE(area.userDatabase.iCarCarburante, -1);
    }

    void vehicleComparison()
    {
        TCarDatabase car;
        QVERIFY(car == TCarDatabase::null);
        // QString's own == treats a null and an empty text as equal, so the next check passes only
        // if the record's comparison tells the two apart itself.
        car.strVariante = QStringLiteral("");
        QVERIFY(car != TCarDatabase::null);   // an empty text is not a null one
        car = TCarDatabase::null;
        QVERIFY(!(car != TCarDatabase::null));
        car.blRoadTest = 1;
        QVERIFY(car != TCarDatabase::null);
        car = TCarDatabase::null;
        car.iPlantCode = 5;
        QVERIFY(!(car == TCarDatabase::null));

        TUserDatabase user;
        user.iCarCarburante = 3;
        // Assigning the null record must bring the 3 back to -1, the same value a fresh area
        // starts with.
        user = TUserDatabase::null;
        QCOMPARE(user.iCarCarburante, -1);
    }

    // A request depends on '@' being the first character: "@1" asks for a scan, while "A@" does
    // not.
    void scanRequestFollowsTheVariant_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<bool>("requested");
        QTest::newRow("@1") << QStringLiteral("@1") << true;
        QTest::newRow("dash") << QStringLiteral("-") << false;
        QTest::newRow("empty") << QStringLiteral("") << false;
        QTest::newRow("null") << QString() << false;
        QTest::newRow("@ later") << QStringLiteral("A@") << false;
    }

    void scanRequestFollowsTheVariant()
    {
        QFETCH(QString, variant);
        QFETCH(bool, requested);
        TCommonAreaA area;
        // Left-over content makes the negative rows meaningful: a fresh scanCarDatabase is already
        // null, so a rule that did nothing would otherwise pass them.
        area.scanCarDatabase.strMarca = QStringLiteral("stale request");
        area.carDatabase.strNumeroSistema = QStringLiteral("101");
        area.carDatabase.strVariante = variant;
        area.carDatabase.iSystemSelected = 1;
        area.applyScanRequestRule();
        QCOMPARE(area.scanRequested(), requested);
        // A request copies the whole vehicle record, not just the variant; otherwise the old
        // request is wiped.
        if (requested)
            QCOMPARE(area.scanCarDatabase, area.carDatabase);
        else
            QCOMPARE(area.scanCarDatabase, TCarDatabase::null);
    }

    void eobdSetUp()
    {
        QTemporaryDir dir;
        TCommonAreaA area;
        // Vehicle, scan index, ECU list and scan request are all filled first, so that the checks
        // below show setupEobd resetting them.
        area.carDatabase.strMarca = QStringLiteral("AURELIA");
        area.carDatabase.iCarSelected = 1;
        area.iEcuScanIndex = 2;
        area.ecuScanList.append(TEcuScanTypeA());
        area.scanCarDatabase.strVariante = QStringLiteral("@1");

        // Without the section: the generic system.
        QVERIFY(testsupport::writeFile(dir.filePath(QStringLiteral("eobdconfig.ini")), "[other]\nother_x=1\n"));
        area.setupEobd(dir.filePath(QStringLiteral("eobdconfig.ini")));
        QCOMPARE(area.carDatabase.strNumeroSistema, QStringLiteral("100"));
        QCOMPARE(area.carDatabase.strVariante, QStringLiteral("-"));
        QCOMPARE(area.carDatabase.strSettaggioMultiplexer, QStringLiteral("000F00100000"));
        QCOMPARE(area.carDatabase.strErrlist, QStringLiteral("0"));
        QCOMPARE(area.carDatabase.iPlantCode, 0);
        QVERIFY(area.carDatabase.strMarca.isNull());
        QCOMPARE(area.carDatabase.iCarSelected, 0);
        // The default variant "-" does not start with '@', so the earlier "@1" request is gone.
        QVERIFY(!area.scanRequested());
        QCOMPARE(area.iEcuScanIndex, -1);
        QVERIFY(area.ecuScanList.isEmpty());

        // A configured variant asking for a scan.
        QVERIFY(testsupport::writeFile(dir.filePath(QStringLiteral("eobdconfig.ini")),
                                       "[eobd]\neobd_numero_sistema=150\neobd_variante=@2\n"
                                       "eobd_errlist=7\neobd_plant_description=12\n"));
        // The same area is set up again from the rewritten file, so the values read must replace
        // the defaults of the first call.
        area.setupEobd(dir.filePath(QStringLiteral("eobdconfig.ini")));
        QCOMPARE(area.carDatabase.strNumeroSistema, QStringLiteral("150"));
        QCOMPARE(area.carDatabase.strErrlist, QStringLiteral("7"));
        QCOMPARE(area.carDatabase.iPlantCode, 12);
        // The test never calls applyScanRequestRule here: setupEobd itself has to turn "@2" into a
        // request.
        QVERIFY(area.scanRequested());
        QCOMPARE(area.scanCarDatabase.strVariante, QStringLiteral("@2"));
    }
};

QTEST_MAIN(TestCommonArea)
#include "tst_commonarea.moc"
