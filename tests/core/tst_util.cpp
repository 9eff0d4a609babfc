#include "core/util.h"

#include <QFileInfo>
#include <QtTest>

class TestUtil : public QObject
{
    Q_OBJECT
private slots:
    void calculateScale_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<float>("scale");
        QTest::addColumn<int>("expected");
        QTest::newRow("45*0.4") << 45.f << 0.4f << 18;
        QTest::newRow("125*0.4") << 125.f << 0.4f << 50;
        QTest::newRow("exact half rounds down") << 5.f << 0.5f << 2;
        QTest::newRow("2.55 rounds up") << 3.f << 0.85f << 3;
        QTest::newRow("negative half") << -5.f << 0.5f << -3;
    }
    void calculateScale()
    {
        QFETCH(float, value);
        QFETCH(float, scale);
        QFETCH(int, expected);
        QCOMPARE(CalculateScale(value, scale), expected);
    }

    void truthWords()
    {
        QVERIFY(stringToBool("TRUE", false));
        QVERIFY(!stringToBool("False", true));
        QVERIFY(stringToBool("yes", true));
        QVERIFY(!stringToBool("1", false));
        QCOMPARE(boolToString(true), QString("true"));
    }

    void rot13RoundTrip()
    {
        QCOMPARE(rot13("Abc-Xyz 9"), QString("Nop-Klm 9"));
        QCOMPARE(rot13(rot13("default_configuration")), QString("default_configuration"));
    }

    void temporaryFolderIsPrivate()
    {
        const QString dir = getTemporanyPath();
        QVERIFY(!dir.endsWith('/'));
        QFileInfo info(dir);
        QVERIFY(info.isDir());
        QCOMPARE(info.permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
                 QFile::Permissions());
        QCOMPARE(getTemporanyPath(), dir);
    }
};

QTEST_GUILESS_MAIN(TestUtil)
#include "tst_util.moc"
