// Module message and key texts: the text of one reference in every
// catalogue, the key map that a message accumulates and the key signs it
// puts into texts, the button bindings of a key map, and the value formats.

#include "core/tparsestrings.h"
#include "core/globals.h"
#include "dialogs/tactivationform.h"
#include "tests/dialogs/textfixture.h"

#include <QFile>
#include <QtTest>

#include <cstring>

namespace {

const QString CONFIRM = QStringLiteral(" \"") + QChar(0x25C4) + QChar(0x2518) + QStringLiteral("\" ");
const QString CANCEL = QStringLiteral(" \"ESC/C\" ");

float fromBits(quint32 bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

} // namespace

class TestActivationTexts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void textOfOneReference_data();
    void textOfOneReference();
    void negativeCodeChangesNothing();
    void missingCataloguesGiveEmptyTexts();
    void givenCataloguesAreUsed();
    void saveKeyIsNamedByItsKey_data();
    void saveKeyIsNamedByItsKey();
    void packingAgainShowsTheNewTexts();
    void keyMapToButtons_data();
    void keyMapToButtons();
    void valueFormat_data();
    void valueFormat();
    void displayTypesShowTheirFields();

private:
    QTemporaryDir dir;
    QString dataDir;
};

void TestActivationTexts::initTestCase()
{
    QVERIFY(dir.isValid());
    QVERIFY(dialogtest::writeModuleTexts(dir.path()));
    dataDir = dir.path() + QStringLiteral("/plugins/diagnosi/text/ita");
    QVERIFY(!QFile::exists(dataDir + QStringLiteral("/messag.txt")));  // only the packed twin
}

void TestActivationTexts::textOfOneReference_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("table");
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("keysIn");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("keysOut");

    const QString up = QStringLiteral(" \"") + QChar(0x2191) + QStringLiteral("\" ");
    const QString down = QStringLiteral(" \"") + QChar(0x2193) + QStringLiteral("\" ");

    // The words after "@" go; the text is trimmed before the key signs.
    QTest::newRow("message, @ cut, key sign") << 2 << 0 << 0 << QString() << 0
                                             << QStringLiteral("Premere ") + CONFIRM << QStringLiteral("#F1=4#");
    QTest::newRow("key map accumulates") << 3 << 0 << 1 << QStringLiteral("#F1=4#") << 1
                                         << QStringLiteral("Uscire con ") + CANCEL
                                         << QStringLiteral("#F1=4#F2=5#");
    QTest::newRow("message text trimmed") << 7 << 9 << 2 << QString() << 2 << QStringLiteral("Spazi intorno")
                                          << QString();
    QTest::newRow("unknown code: text and key map of code 0")
        << 99 << 0 << 0 << QStringLiteral("#F1=4#") << 0 << QStringLiteral("Messaggio generico")
        << QStringLiteral("#F1=4#ESC=5#");
    QTest::newRow("table 0, code 0: empty, key map kept") << 0 << 0 << 1 << QStringLiteral("#F1=4#") << 1
                                                          << QString() << QStringLiteral("#F1=4#");
    QTest::newRow("parameter name from the packed twin, earlier key bound")
        << 101 << 1 << 0 << QStringLiteral("#F1=4#") << 0 << QStringLiteral("Giri ") + CONFIRM + QStringLiteral(" motore")
        << QStringLiteral("#F1=4#");
    QTest::newRow("state name, three signs") << 201 << 2 << 3 << QStringLiteral("#UP=1#DN=2#S=3#X=9#") << 3
                                             << up + QLatin1Char(' ') + down + QLatin1Char(' ') + QStringLiteral(" \"S\" ")
                                             << QStringLiteral("#UP=1#DN=2#S=3#X=9#");
    QTest::newRow("info name") << 301 << 3 << 0 << QString() << 0 << QStringLiteral("Telaio") << QString();
    QTest::newRow("unit line") << 1 << 10 << 0 << QString() << 0 << QStringLiteral("\u00B0C") << QString();
    QTest::newRow("code missing from a parameter table") << 555 << 1 << 0 << QString() << 0 << QString()
                                                         << QString();
    QTest::newRow("SAE error without a catalogue") << 16 << 5 << 0 << QString() << 0 << QString() << QString();
    QTest::newRow("slot 7 writes line 3") << 3 << 0 << 7 << QString() << 3 << QStringLiteral("Uscire con ") + CANCEL
                                          << QStringLiteral("#F2=5#");
    QTest::newRow("slot -1 writes line 3") << 3 << 0 << -1 << QString() << 3
                                           << QStringLiteral("Uscire con ") + CANCEL << QStringLiteral("#F2=5#");
}

void TestActivationTexts::textOfOneReference()
{
    QFETCH(int, code);
    QFETCH(int, table);
    QFETCH(int, slot);
    QFETCH(QString, keysIn);
    QFETCH(int, line);
    QFETCH(QString, text);
    QFETCH(QString, keysOut);

    QString out[4] = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")};
    const QString before[4] = {out[0], out[1], out[2], out[3]};
    QString keys = keysIn;
    TActivationForm::GetStringMessage(code, table, slot, out[0], out[1], out[2], out[3], keys, dataDir, nullptr,
                                      nullptr, nullptr, nullptr);
    QCOMPARE(out[line], text);
    for (int i = 0; i < 4; ++i) {
        if (i != line)
            QCOMPARE(out[i], before[i]);
    }
    QCOMPARE(keys, keysOut);
}

void TestActivationTexts::negativeCodeChangesNothing()
{
    QString a = QStringLiteral("a"), b = QStringLiteral("b"), c = QStringLiteral("c"), d = QStringLiteral("d");
    QString keys = QStringLiteral("#F1=4#");
    for (int table : {0, 1, 5, 10}) {
        TActivationForm::GetStringMessage(-1, table, 0, a, b, c, d, keys, dataDir, nullptr, nullptr, nullptr,
                                          nullptr);
        QCOMPARE(QStringList({a, b, c, d}), QStringList({"a", "b", "c", "d"}));
        QCOMPARE(keys, QStringLiteral("#F1=4#"));
    }
}

void TestActivationTexts::missingCataloguesGiveEmptyTexts()
{
    QTemporaryDir empty;
    const QString data = empty.path() + QStringLiteral("/text/ita");
    for (int table : {0, 1, 2, 3, 4, 10}) {
        QString a = QStringLiteral("x"), b, c, d;
        QString keys = QStringLiteral("#F1=4#");
        TActivationForm::GetStringMessage(2, table, 0, a, b, c, d, keys, data, nullptr, nullptr, nullptr, nullptr);
        QVERIFY2(a.isEmpty(), qPrintable(QString::number(table)));
        QCOMPARE(keys, QStringLiteral("#F1=4#"));
    }
    // A damaged twin unpacks to nothing and leaves no text file behind.
    QDir().mkpath(data);
    QVERIFY(testsupport::writeFile(data + QStringLiteral("/messag.zip"), QByteArray("\x00\x00\x10\x00garbage", 11)));
    QString a, b, c, d, keys;
    TActivationForm::GetStringMessage(2, 0, 0, a, b, c, d, keys, data, nullptr, nullptr, nullptr, nullptr);
    QVERIFY(a.isEmpty());
    QVERIFY(!QFile::exists(data + QStringLiteral("/messag.txt")));
}

void TestActivationTexts::givenCataloguesAreUsed()
{
    QTemporaryDir own;
    const QString messages = own.filePath(QStringLiteral("m.txt"));
    const QString keyMaps = own.filePath(QStringLiteral("k.txt"));
    const QString sae = own.filePath(QStringLiteral("s.txt"));
    QVERIFY(testsupport::writeFile(messages, "0;Altro;\n2;Conferma con F4;\n"));
    QVERIFY(testsupport::writeFile(keyMaps, "2;#F4=4#;\n"));
    QVERIFY(testsupport::writeFile(sae, "16;Errore F4;\n"));
    TParseStrings m(messages, false, 10, false), k(keyMaps, false, 10, false), s(sae, false, 10, false);

    QString a, b, c, d, keys;
    TActivationForm::GetStringMessage(2, 0, 0, a, b, c, d, keys, dataDir, &s, nullptr, &m, &k);
    QCOMPARE(a, QStringLiteral("Conferma con ") + CONFIRM);
    QCOMPARE(keys, QStringLiteral("#F4=4#"));
    // Catalogue 5 takes the SAE texts with the message's keys; 6 has none.
    TActivationForm::GetStringMessage(16, 5, 1, a, b, c, d, keys, dataDir, &s, nullptr, &m, &k);
    QCOMPARE(b, QStringLiteral("Errore ") + CONFIRM);
    TActivationForm::GetStringMessage(16, 6, 2, a, b, c, d, keys, dataDir, &s, nullptr, &m, &k);
    QCOMPARE(c, QString());
    // The text twin was unpacked although a catalogue was given.
    QVERIFY(QFile::exists(dataDir + QStringLiteral("/messag.txt")));
}

void TestActivationTexts::saveKeyIsNamedByItsKey_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("keyMap");
    QTest::addColumn<QString>("text");
    // The data copy of the demo's system 101: F3 confirms, F4 writes.
    QTest::newRow("save on F4 beside confirm on F3")
        << QByteArray("Premere F3 per salvare i dati della centralina, F4 per scriverli")
        << QByteArray("#F3=4#F4=3#ESC=5#")
        << QStringLiteral("Premere ") + CONFIRM + QStringLiteral(" per salvare i dati della centralina, ")
               + QStringLiteral(" \"F4\" ") + QStringLiteral(" per scriverli");
    QTest::newRow("save on F3") << QByteArray("Dati della centralina letti: premere F3") << QByteArray("#F3=3#")
                                << QStringLiteral("Dati della centralina letti: premere ") + QStringLiteral(" \"F3\" ");
}

// The save key has no sign of its own: the text names the very key to
// press, never a bare "F".
void TestActivationTexts::saveKeyIsNamedByItsKey()
{
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, keyMap);
    QFETCH(QString, text);
    QTemporaryDir own;
    const QString messages = own.filePath(QStringLiteral("m.txt"));
    const QString keyMaps = own.filePath(QStringLiteral("k.txt"));
    QVERIFY(testsupport::writeFile(messages, "24;" + message + ";\n"));
    QVERIFY(testsupport::writeFile(keyMaps, "24;" + keyMap + ";\n"));
    TParseStrings m(messages, false, 10, false), k(keyMaps, false, 10, false);
    QString a, b, c, d, keys;
    TActivationForm::GetStringMessage(24, 0, 0, a, b, c, d, keys, dataDir, nullptr, nullptr, &m, &k);
    QCOMPARE(a, text);
}

// An installation packed again over one the dialogs have read (the demo's,
// at each start of the tour) shows the messages as they are now, not the copy
// the first reading unpacked beside the packed twin.
void TestActivationTexts::packingAgainShowsTheNewTexts()
{
    QTemporaryDir src, install;
    QVERIFY(src.isValid() && install.isValid());
    const QString text = src.path() + QStringLiteral("/text/");
    QVERIFY(testsupport::writeFile(text + QStringLiteral("catalogues.list"),
                                   "languages ita\n"
                                   "codes10 zip   <lang>/messag.txt plugins/diagnosi/text/<lang>/messag.zip\n"
                                   "codes10 plain tasti.txt         plugins/diagnosi/text/tasti.txt\n"));
    QVERIFY(testsupport::writeFile(text + QStringLiteral("tasti.txt"), "0;#ESC=5#;\n"));
    const QString data = install.path() + QStringLiteral("/plugins/diagnosi/text/ita");
    const auto packAndRead = [&](const QByteArray& messages, int code) {
        QString a, b, c, d, keys;
        if (!testsupport::writeFile(text + QStringLiteral("ita/messag.txt"), messages)
            || packer::runCommand(QStringLiteral("catalogues"), {src.path(), install.path()}) != 0)
            return QStringLiteral("<not packed>");
        TActivationForm::GetStringMessage(code, 0, 0, a, b, c, d, keys, data, nullptr, nullptr, nullptr, nullptr);
        return a;
    };
    QCOMPARE(packAndRead("0;Generico;\n2;Premere F3 per avviare;\n", 2), QStringLiteral("Premere F3 per avviare"));
    QVERIFY(QFile::exists(data + QStringLiteral("/messag.txt")));
    QCOMPARE(packAndRead("0;Generico;\n2;Premere F3 per avviare;\n28;Avviare l'adattamento;\n", 28),
             QStringLiteral("Avviare l'adattamento"));
}

void TestActivationTexts::keyMapToButtons_data()
{
    QTest::addColumn<QString>("keyMap");
    QTest::addColumn<QStringList>("labels");   // buttons 1..5
    QTest::addColumn<QList<int>>("codes");

    QTest::newRow("two messages") << QStringLiteral("#F1=4#F2=5#")
                                  << QStringList({"", "", "", "F1", "F2"}) << QList<int>({1, 1, 1, 1, 2});
    QTest::newRow("later entry wins, others skipped")
        << QStringLiteral("#F3=4#F7=4##F9=9#ESC=5#") << QStringList({"", "", "", "F7", "ESC"})
        << QList<int>({1, 1, 1, 7, 0});
    QTest::newRow("all five") << QStringLiteral("#F5=1#F6=2#F8=3#F3=4#F2=5#")
                              << QStringList({"F5", "F6", "F8", "F3", "F2"}) << QList<int>({5, 6, 8, 3, 2});
    QTest::newRow("no leading # loses the first character")
        << QStringLiteral("F1=4#F2=5#") << QStringList({"", "", "", "1", "F2"}) << QList<int>({1, 1, 1, 0, 2});
    QTest::newRow("empty") << QString() << QStringList({"", "", "", "", ""}) << QList<int>({1, 1, 1, 1, 1});
}

void TestActivationTexts::keyMapToButtons()
{
    QFETCH(QString, keyMap);
    QFETCH(QStringList, labels);
    QFETCH(QList<int>, codes);
    const QList<TActivationForm::TButtonBinding> b = TActivationForm::buttonBindings(keyMap);
    QCOMPARE(b.size(), 5);
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(b[i].label, labels[i]);
        QCOMPARE(b[i].keyCode, codes[i]);
        QCOMPARE(b[i].named, !labels[i].isEmpty());
    }
}

void TestActivationTexts::valueFormat_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<float>("value");
    QTest::addColumn<int>("digits");
    QTest::addColumn<QString>("text");

    QTest::newRow("type 2, marker FE") << 2 << fromBits(0x4F7EFEFF) << 2 << QStringLiteral("0");
    QTest::newRow("type 3, marker FD") << 3 << fromBits(0x4F7DFDFE) << 1 << QStringLiteral(">><<");
    QTest::newRow("type 5, not available") << 5 << fromBits(0x4F800000) << 0 << QStringLiteral("---");
    QTest::newRow("type 4, number") << 4 << 12.5f << 2 << QStringLiteral("12.50");
    QTest::newRow("type 1 formats a marker as a number") << 1 << fromBits(0x4F7EFEFF) << 0
                                                         << QStringLiteral("4278124288");
    QTest::newRow("type 1, base 16") << 1 << 255.9f << 16 << QStringLiteral("ff");
    QTest::newRow("type 1, base 16, negative") << 1 << -255.9f << 16 << QStringLiteral("-ff");
    QTest::newRow("type 1, base 10") << 1 << 255.9f << 10 << QStringLiteral("255");
    QTest::newRow("type 1, fraction digits") << 1 << 3.25f << 3 << QStringLiteral("3.250");
    QTest::newRow("type 1, base 16, out of range") << 1 << fromBits(0x7F800000) << 16
                                                   << QStringLiteral("7fffffffffffffff");
}

void TestActivationTexts::valueFormat()
{
    QFETCH(int, type);
    QFETCH(float, value);
    QFETCH(int, digits);
    QFETCH(QString, text);
    QCOMPARE(TActivationForm::formatValue(type, value, digits), text);
}

void TestActivationTexts::displayTypesShowTheirFields()
{
    const char* expected[] = {"----", "xxx-", "-x-u", "xxxu", "xx-u", "-xxu", "----"};
    for (int type = 0; type <= 6; ++type) {
        QString shown;
        for (int f = 0; f < 3; ++f)
            shown += TActivationForm::showsValue(type, f) ? QLatin1Char('x') : QLatin1Char('-');
        shown += TActivationForm::showsUnit(type) ? QLatin1Char('u') : QLatin1Char('-');
        QCOMPARE(shown, QString::fromLatin1(expected[type]));
    }
    // The unit text comes unpacked from the twin; the file stays for the caller.
    QCOMPARE(TActivationForm::unitText(dataDir, 0), QStringLiteral("giri/min"));
    QVERIFY(QFile::exists(dataDir + QStringLiteral("/umis.txt")));
}

QTEST_GUILESS_MAIN(TestActivationTexts)
#include "tst_activationtexts.moc"
