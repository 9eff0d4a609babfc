// The shared record: its starting state and the vehicle comparison that the
// scan request relies on.

#include "shell/commonarea.h"

#include <QtTest>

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
        user = TUserDatabase::null;
        QCOMPARE(user.iCarCarburante, -1);
    }
};

QTEST_MAIN(TestCommonArea)
#include "tst_commonarea.moc"
