// The error-code layout: flags read per system from the layout file, and
// one error formatted into its texts in each layout.

#include "core/globals.h"
#include "core/tparsestrings.h"
#include "shell/commonarea.h"

#include "tests/support/testsupport.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// One record of a fixed-width error catalogue (82 bytes).
QByteArray errorRecord(const QByteArray& hexCode, const QByteArray& text)
{
    // The record is 8 bytes of code, a separator, 70 bytes of text and a separator, so 80; padding
    // to 81 and the newline make the 82. Longer text is cut, but a code over 8 digits is not and
    // would break the fixed width.
    QByteArray r = hexCode.rightJustified(8, ' ') + ';' + text.leftJustified(70, ' ', true) + ';';
    return r.leftJustified(81, ' ') + '\n';
}

using Flags = QList<int>;  // blShift, blSae, blThreeByte

// The order shift, SAE, three-byte is the one every Flags literal in the data rows uses; codeTexts
// unpacks by the same positions.
Flags flagsOf(const TCommonAreaA::TErrorSettingCode& s)
{
    return {s.blShift, s.blSae, s.blThreeByte};
}

} // namespace

// The flag tests go through getSettingCodeError with a path, or setupForSystem with the global
// directory; codeTexts sets the flags by hand, so a formatting failure there does not depend on
// the layout file.
class TestErrorSettingCode : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void layoutFlags_data();
    void layoutFlags();
    void missingFileKeepsTheFlags();
    void codeTexts_data();
    void codeTexts();
    void negativeCodeChangesNothing();

private:
    // Declared before the two catalogues, so it is destroyed after them and their files outlast
    // them.
    QTemporaryDir dir;
    std::unique_ptr<TParseErrors> sae;
    std::unique_ptr<TParseErrors> system;
};

void TestErrorSettingCode::initTestCase()
{
    QVERIFY(dir.isValid());
    // The 3301 record is a trap: a row in codeTexts has this code and must not show this text.
    QVERIFY(testsupport::writeFile(dir.filePath("errsae.txt"),
                                   errorRecord("0420", "Efficienza catalizzatore")
                                       + errorRecord("3301", "Testo SAE da non usare")));
    // The second text has spaces around it on purpose: codeTexts expects it trimmed. Its code has
    // six digits, to be found by the full code and not by the shortened one.
    QVERIFY(testsupport::writeFile(dir.filePath("errlist.txt"),
                                   errorRecord("0123", "Sensore pressione")
                                       + errorRecord("4123C0", "  Sensore ruota anteriore  ")));
    sae = std::make_unique<TParseErrors>(dir.filePath("errsae.txt"), false);
    system = std::make_unique<TParseErrors>(dir.filePath("errlist.txt"), false);
}

void TestErrorSettingCode::layoutFlags_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<int>("errorList");
    QTest::addColumn<int>("systemNumber");
    QTest::addColumn<Flags>("flags");

    const QByteArray full = "[sys_nosae]\ncount=2\n1=300\n2=101\n"
                            "[errlist_shift]\ncount=1\n1=5\n"
                            "[errlist_trebyte]\ncount=1\n1=6\n"
                            "[errlist_nosae]\ncount=1\n1=7\n";
    // System 102 and list 1 are in no section, so this row shows the defaults: SAE on, the other
    // two off.
    QTest::newRow("nothing matches") << full << 1 << 102 << Flags{0, 1, 0};
    QTest::newRow("system without SAE") << full << 1 << 101 << Flags{0, 0, 0};
    QTest::newRow("shifted list") << full << 5 << 102 << Flags{1, 1, 0};
    // A three-byte list also loses SAE, although list 6 is not under errlist_nosae; a shifted list
    // keeps it.
    QTest::newRow("three-byte list") << full << 6 << 102 << Flags{0, 0, 1};
    QTest::newRow("list without SAE") << full << 7 << 102 << Flags{0, 0, 0};
    // The file's own list replaces the built-in one.
    QTest::newRow("built-in list unused") << full << 2 << 102 << Flags{0, 1, 0};
    // List 2 loses SAE here but keeps it in the row above, where the file has an errlist_nosae
    // section of its own.
    QTest::newRow("empty file, built-in list") << QByteArray() << 2 << 102 << Flags{0, 0, 0};
    QTest::newRow("empty file, other list") << QByteArray() << 3 << 102 << Flags{0, 1, 0};
    QTest::newRow("count 0 takes the built-in list") << QByteArray("[errlist_nosae]\ncount=0\n1=3\n") << 88 << 1
                                                     << Flags{0, 0, 0};
    // Entries past the count are not read.
    QTest::newRow("entry past count") << QByteArray("[errlist_shift]\ncount=1\n1=4\n2=9\n") << 9 << 1
                                      << Flags{0, 1, 0};
}

void TestErrorSettingCode::layoutFlags()
{
    QFETCH(QByteArray, ini);
    QFETCH(int, errorList);
    QFETCH(int, systemNumber);
    QFETCH(Flags, flags);
    const QString path = dir.filePath("sys_sae.ini");
    QVERIFY(testsupport::writeFile(path, ini));
    TCommonAreaA::TErrorSettingCode s;
    // Both flags start opposite to their defaults, so a call that only set flags and never cleared
    // them would fail the rows expecting 0.
    s.blShift = s.blThreeByte = 1;   // every call starts from the defaults
    s.getSettingCodeError(errorList, systemNumber, path);
    QCOMPARE(flagsOf(s), flags);
}

void TestErrorSettingCode::missingFileKeepsTheFlags()
{
    QTemporaryDir product;
    QVERIFY(product.isValid());
    // The trailing slash is needed, since the layout path is appended directly to this global.
    strSubDirFiles = product.path() + '/';
    QCOMPARE(TCommonAreaA::TErrorSettingCode::layoutFile(), strSubDirFiles + "plugins/text/sys_sae.ini");

    TCarDatabase car;
    car.strErrlist = QStringLiteral(" 1 5 ");
    car.strNumeroSistema = QStringLiteral("101");
    TCommonAreaA::TErrorSettingCode s;
    s.blShift = 1;
    s.blThreeByte = 1;
    // With no file the call returns false and leaves 1, 0, 1 alone. An empty file is different:
    // there the defaults and the built-in list apply.
    QVERIFY(!s.setupForSystem(car));
    QCOMPARE(flagsOf(s), (Flags{1, 0, 1}));

    QVERIFY(QDir().mkpath(strSubDirFiles + "plugins/text"));
    QVERIFY(testsupport::writeFile(s.layoutFile(), "[errlist_shift]\ncount=1\n1=15\n"));
    QVERIFY(s.setupForSystem(car));   // " 1 5 " is list type 15, which is also built in
    // The three-byte flag set above is now cleared, so a file that is found recomputes the flags
    // even when it has no section for them.
    QCOMPARE(flagsOf(s), (Flags{1, 0, 0}));
    // The temporary directory goes when this test returns, so the global must not keep pointing to
    // it.
    strSubDirFiles.clear();
}

void TestErrorSettingCode::codeTexts_data()
{
    QTest::addColumn<Flags>("flags");
    QTest::addColumn<int>("letterClass");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("raw");
    QTest::addColumn<int>("subCode");
    // Expected: codeText, fullCodeText, altCodeText, description, kindText.
    QTest::addColumn<QStringList>("texts");

    const QString stale = QStringLiteral("stale");
    // Shifting drops the last byte: 0x4123C0 gives 0x4123, whose top two bits 01 mean C and whose
    // low 14 bits are 0123. The text still comes from the full code 4123C0, not from the 0123
    // record.
    QTest::newRow("raw, shifted SAE") << Flags{1, 1, 0} << 0 << 0 << 0x4123C0 << 1 << 0
                                      << QStringList{"C0123", "4123C0", "C0123", "Sensore ruota anteriore", "ATT"};
    // With no text in either catalogue the description is the code shown, with a space in front.
    QTest::newRow("raw, no SAE, low bytes") << Flags{0, 0, 0} << 0 << 1 << 0x01A2B3 << 1 << 0
                                            << QStringList{"A2B3", "01A2B3", "A2B3", " A2B3", "MEM"};
    QTest::newRow("raw, three bytes") << Flags{0, 0, 1} << 0 << 4 << 0x01A2B3 << 1 << 0
                                      << QStringList{"01A2B3", "01A2B3", "A2B3", " 01A2B3", "NVE"};
    // The low two bytes are C123: top bits 11 give U, and the remaining 14 bits give 0123.
    QTest::newRow("raw, SAE, letter U") << Flags{0, 1, 0} << 0 << 2 << 0x00C123 << 1 << 0
                                        << QStringList{"U0123", "00C123", "U0123", " U0123", "ATT"};
    // With raw 0 the letter comes from the class, and the alternative text is not written, so it
    // keeps the value codeTexts put in.
    QTest::newRow("SAE generic from the SAE list") << Flags{0, 1, 0} << 0 << 3 << 0x0420 << 0 << 0
                                                   << QStringList{"P0420", "P0420", stale, "Efficienza catalizzatore",
                                                                  "FREEZE"};
    // The sub-code is printed in hex, 0x12 as 12, and does not disturb the search for the text.
    QTest::newRow("sub-code in front") << Flags{0, 1, 0} << 0 << 0 << 0x0420 << 0 << 0x12
                                       << QStringList{"12 P0420", "12 P0420", stale, "Efficienza catalizzatore",
                                                      "ATT"};
    // P3301 is the maker's range: no SAE text; the description is the code
    // the user sees, not a text left by an earlier call.
    QTest::newRow("P3 below 400 not generic") << Flags{0, 1, 0} << 0 << 0 << 0x3301 << 0 << 0
                                              << QStringList{"P3301", "P3301", stale, " P3301", "ATT"};
    QTest::newRow("system text wins") << Flags{0, 1, 0} << 4 << 0 << 0x0123 << 0 << 0
                                      << QStringList{"C0123", "C0123", stale, "Sensore pressione", "ATT"};
    // The top bits of 0x4123 would say C, but class 8 decides for B. Kind 7 has no text of its
    // own, so kindText stays as it was.
    QTest::newRow("class letter, low 14 bits") << Flags{0, 1, 0} << 8 << 7 << 0x4123 << 0 << 0
                                               << QStringList{"B0123", "B0123", stale, " B0123", "keep"};
    QTest::newRow("unknown class is P") << Flags{0, 1, 0} << 5 << 0 << 0x1234 << 0 << 0
                                        << QStringList{"P1234", "P1234", stale, " P1234", "ATT"};
}

void TestErrorSettingCode::codeTexts()
{
    QFETCH(Flags, flags);
    QFETCH(int, letterClass);
    QFETCH(int, kind);
    QFETCH(int, code);
    QFETCH(int, raw);
    QFETCH(int, subCode);
    QFETCH(QStringList, texts);

    TCommonAreaA::TErrorSettingCode s;
    s.blShift = static_cast<unsigned char>(flags[0]);
    s.blSae = static_cast<unsigned char>(flags[1]);
    s.blThreeByte = static_cast<unsigned char>(flags[2]);
    TerroriA e;
    e.letterClass = static_cast<unsigned char>(letterClass);
    e.status1 = static_cast<unsigned char>(kind);
    e.code = code;
    // The raw column travels in codeLength: 1 takes the letter from the code's own bits, 0 from
    // letterClass.
    e.codeLength = static_cast<unsigned char>(raw);
    e.status2 = static_cast<unsigned char>(subCode);

    // The starting values are markers: "keep" and "stale" reappear in the rows where an output
    // must stay untouched, while "old" must be replaced in every row.
    QString description = "old", copy = "old", codeText = "old", kindText = "keep", alt = "stale", full = "old";
    s.getCodeError(e, sae.get(), system.get(), description, copy, codeText, kindText, alt, full);
    QCOMPARE(codeText, texts[0]);
    QCOMPARE(full, texts[1]);
    QCOMPARE(alt, texts[2]);
    QCOMPARE(description, texts[3]);
    QCOMPARE(copy, description);
    QCOMPARE(kindText, texts[4]);
}

void TestErrorSettingCode::negativeCodeChangesNothing()
{
    TCommonAreaA::TErrorSettingCode s;
    TerroriA e;
    e.code = -1;
    // Six different values, so a write to any one output, or a swap of two, shows in the
    // comparison.
    QString texts[6] = {"a", "b", "c", "d", "e", "f"};
    s.getCodeError(e, sae.get(), nullptr, texts[0], texts[1], texts[2], texts[3], texts[4], texts[5]);
    QCOMPARE(QStringList(std::begin(texts), std::end(texts)), (QStringList{"a", "b", "c", "d", "e", "f"}));
}

// No widgets are used here, so the test runs on a QCoreApplication and needs no display.
QTEST_GUILESS_MAIN(TestErrorSettingCode)
#include "tst_errorsettingcode.moc"
