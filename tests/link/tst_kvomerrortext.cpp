// The module error word's one table: the message each screen shows for a
// code, the service thread's result, and what a code without a row gives.

#include "link/kvomcodes.h"
#include "link/kvomerrortext.h"
#include "tests/support/testsupport.h"

#include <QFile>
#include <QSet>
#include <QXmlStreamReader>
#include <QtTest>

using TKvomErrorText::Reader;

namespace {

// The expected texts are written out here and not fetched from the table under test, so a changed
// word, space or line break in it fails a comparison.
const QString kNoModule = QStringLiteral("Impossibile comunicare\ncon il modulo autodiagnosi.");
const QString kPort = QStringLiteral("Errore Aperura Porta Seriale");
const QString kCard = QStringLiteral("File su card\nmodulo autodiagnosi\ncorrotta.\nContattare service.");
const QString kTimeout =
    QStringLiteral("Comunicazione in timeout!\nImpossibile comunicare \ncon il modulo autodiagnosi.");
const QString kSpeed =
    QStringLiteral("Impossibile cambiare la velocità di comunicazione\ncon il modulo autodiagnosi.");
const QString kTesterRadio = QStringLiteral(
    "Impossibile comunicare con il modulo bluetooth collegato al visualizzatore: verificare che sia collegato "
    "allo strumento e che il led sia acceso.");
const QString kModuleRadio = QStringLiteral(
    "Il modulo bluetooth collegato al modulo autodiagnosi non risponde: verificare che sia collegato e che il "
    "led sia acceso.");
const QString kLoad = QStringLiteral("Errore durante il caricamento del sistema autodiagnosi");
// Stands for no message. QString compares a null and an empty string as equal, so either one
// returned by the table satisfies it.
const QString kNone;

} // namespace

// Two tables drive two readings of the same error word: the code alone, and the code together with
// the cause of a failed load. The last test then runs over codes, readers and causes and looks for
// the resulting texts in the translation catalogue.
class TestKvomErrorText : public QObject
{
    Q_OBJECT

private slots:
    void eachReaderHasItsText_data();
    void eachReaderHasItsText();
    void aFailedLoadByItsCause_data();
    void aFailedLoadByItsCause();
    void everyTextIsInTheEnglishCatalogue();
};

// One row holds everything a code gives without a cause: whether it is known, the service result
// and five texts, one per Reader.
void TestKvomErrorText::eachReaderHasItsText_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("known");
    QTest::addColumn<int>("service");
    QTest::addColumn<QString>("scan");
    QTest::addColumn<QString>("diagnosis");
    QTest::addColumn<QString>("roadLoad");
    QTest::addColumn<QString>("roadLink");
    QTest::addColumn<QString>("reopen");

    // The parameters fix the types, because a value streamed into a row must have exactly its
    // column's type. The five texts share one type, so two of them swapped would go unnoticed by
    // Qt: keep them in the order of the columns.
    auto row = [](const char* name, int code, bool known, int service, const QString& scan,
                  const QString& diagnosis, const QString& roadLoad, const QString& roadLink,
                  const QString& reopen) {
        QTest::newRow(name) << code << known << service << scan << diagnosis << roadLoad << roadLink << reopen;
    };
    // The diagnosis is the one reader that names the port here; the others speak of the module.
    // Besides the three radio codes, this is the only row with a text for PortReopen.
    row("port", TKvomError::PORT_OPEN, true, 0, kNoModule, kPort, kNoModule, kNoModule, kNoModule);
    // Reads like the port error for the diagnosis and the road test, but gives a time-out in the
    // scan dialog and nothing on reopening the port.
    row("-2", TKvomError::RESERVED_2, true, 0, kTimeout, kPort, kNoModule, kNoModule, kNone);
    row("-3", TKvomError::RESERVED_3, true, 0, kTimeout, kNone, kNone, kNone, kNone);
    row("card", TKvomError::CARD_FILE, true, 15, kCard, kCard, kCard, kCard, kNone);
    row("silent", TKvomError::MODULE_SILENT, true, 11, kTimeout, kLoad, kTimeout, kTimeout, kNone);
    row("-6", TKvomError::RESERVED_6, true, 0, kTimeout, kNone, kNone, kNone, kNone);
    row("speed", TKvomError::SPEED_CHANGE, true, 15, kSpeed, kSpeed, kSpeed, kSpeed, kNone);
    row("tester radio", TKvomError::TESTER_RADIO, true, 11, kTesterRadio, kTesterRadio, kTesterRadio,
        kTesterRadio, kTesterRadio);
    row("module radio", TKvomError::MODULE_RADIO, true, 11, kModuleRadio, kModuleRadio, kModuleRadio,
        kModuleRadio, kModuleRadio);
    row("no tester radio", TKvomError::TESTER_RADIO_MISSING, true, 11, kTesterRadio, kTesterRadio,
        kTesterRadio, kTesterRadio, kTesterRadio);
    // Must read exactly as a silent module does: service result 11 and the same five texts.
    row("link lost", TKvomError::LINK_LOST, true, 11, kTimeout, kLoad, kTimeout, kTimeout, kNone);
    row("-13", TKvomError::RESERVED_13, true, 0, kTimeout, kNone, kNone, kNone, kNone);
    // The only code with service result 13. The road test has a text for it while loading and none
    // for the link.
    row("upload", TKvomError::UPLOAD_FAILED, true, 13, kLoad, kLoad, kLoad, kNone, kNone);
    row("-15", TKvomError::RESERVED_15, true, 0, kTimeout, kNone, kNone, kNone, kNone);
    row("-16", TKvomError::RESERVED_16, true, 0, kTimeout, kNone, kNone, kNone, kNone);
    // Codes without a row: only the scan dialog says something.
    for (int code : {int(TKvomError::NONE), -12, -17, 1, int(TKvomError::UPDATE_PENDING)})
        row(qPrintable(QStringLiteral("other %1").arg(code)), code, false, 1, kTimeout, kNone, kNone, kNone,
            kNone);
}

// Calls the forms without a cause. The service result and known() are checked apart: a reserved
// code such as -3 is known and gives 0, while a code without a row gives 1.
void TestKvomErrorText::eachReaderHasItsText()
{
    QFETCH(int, code);
    QFETCH(bool, known);
    QFETCH(int, service);
    QCOMPARE(TKvomErrorText::known(code), known);
    QCOMPARE(TKvomErrorText::serviceResult(code), service);
    QFETCH(QString, scan);
    QFETCH(QString, diagnosis);
    QFETCH(QString, roadLoad);
    QFETCH(QString, roadLink);
    QFETCH(QString, reopen);
    QCOMPARE(TKvomErrorText::text(code, Reader::ScanDialog), scan);
    QCOMPARE(TKvomErrorText::text(code, Reader::Diagnosis), diagnosis);
    QCOMPARE(TKvomErrorText::text(code, Reader::RoadTestLoad), roadLoad);
    QCOMPARE(TKvomErrorText::text(code, Reader::RoadTestLink), roadLink);
    QCOMPARE(TKvomErrorText::text(code, Reader::PortReopen), reopen);
}

// The cause can override what the code alone gives. SPEED_CHANGE alone gives 15 and the speed
// text; with SILENT it gives 11 and the general load text, and the reason says that the module
// does not answer.
void TestKvomErrorText::aFailedLoadByItsCause_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("cause");
    QTest::addColumn<int>("service");
    QTest::addColumn<QString>("diagnosis");
    QTest::addColumn<QString>("reason");
    const QString silent = QStringLiteral("Il modulo autodiagnosi non risponde.");
    const QString refused = QStringLiteral("Il modulo autodiagnosi ha rifiutato il caricamento del sistema.");
    // Plain int copies, so that they can be streamed into the int column as they are.
    constexpr int kSilent = TKvomCause::SILENT;
    constexpr int kRefused = TKvomCause::REFUSED;
    constexpr int kUnknown = TKvomCause::NONE;
    // Whatever step a silent module stopped at, it reads as silent.
    QTest::newRow("speed change, silent") << int(TKvomError::SPEED_CHANGE) << kSilent << 11 << kLoad << silent;
    QTest::newRow("upload, silent") << int(TKvomError::UPLOAD_FAILED) << kSilent << 11 << kLoad << silent;
    QTest::newRow("card, silent") << int(TKvomError::CARD_FILE) << kSilent << 11 << kLoad << silent;
    QTest::newRow("initialisation, silent") << int(TKvomError::MODULE_SILENT) << kSilent << 11 << kLoad << silent;
    // Without a known cause, this code is still read as silence: 11, with the silent reason.
    QTest::newRow("initialisation, cause unknown")
        << int(TKvomError::MODULE_SILENT) << kUnknown << 11 << kLoad << silent;
    // A module that answers otherwise is at fault, with its own message or
    // its refusal; an image not taken is not recognised.
    QTest::newRow("initialisation, refused") << int(TKvomError::MODULE_SILENT) << kRefused << 15 << kLoad << refused;
    // Here the code has a message of its own, so the reason repeats the diagnosis text. A refused
    // initialisation has only the general load text, and its reason carries the refusal instead.
    QTest::newRow("speed change, refused") << int(TKvomError::SPEED_CHANGE) << kRefused << 15 << kSpeed << kSpeed;
    QTest::newRow("card, refused") << int(TKvomError::CARD_FILE) << kRefused << 15 << kCard << kCard;
    // The cause passed is NONE: the result stays 13, as without a cause, and there is no reason to
    // show.
    QTest::newRow("upload, refused") << int(TKvomError::UPLOAD_FAILED) << kUnknown << 13 << kLoad << kNone;
    // Codes of no load keep their reading.
    QTest::newRow("link lost") << int(TKvomError::LINK_LOST) << kSilent << 11 << kLoad << kNone;
    // SILENT changes nothing here: the result stays 0 and the text still names the port, where a
    // load error would have become 11.
    QTest::newRow("port") << int(TKvomError::PORT_OPEN) << kSilent << 0 << kPort << kNone;
}

// The diagnosis is the only reader checked with a cause; the other readers' texts with a cause are
// only looked up in the catalogue below.
void TestKvomErrorText::aFailedLoadByItsCause()
{
    QFETCH(int, code);
    QFETCH(int, cause);
    QFETCH(int, service);
    QFETCH(QString, diagnosis);
    QFETCH(QString, reason);
    QCOMPARE(TKvomErrorText::serviceResult(code, cause), service);
    QCOMPARE(TKvomErrorText::text(code, Reader::Diagnosis, cause), diagnosis);
    QCOMPARE(TKvomErrorText::reason(code, cause), reason);
}

// Each text a screen shows for a code, and each reason, has its English
// line: a box of the module's error says nothing in Italian on an English
// tester (the diagnosis's port error did).
void TestKvomErrorText::everyTextIsInTheEnglishCatalogue()
{
    // Read from the source tree, so the test needs no built translation file.
    QFile file(testsupport::sourcePath(QStringLiteral("demo/translations/english.ts")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QSet<QString> sources;
    // Only the source elements are collected: a text counts as covered once its Italian wording is
    // listed there, character for character.
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("source"))
            sources.insert(xml.readElementText());
    }
    // A parse error also ends the loop above, because atEnd() is then true. Without this check a
    // damaged file would pass for a short catalogue.
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    // Stops early when the file parses but holds too little, instead of reporting nearly every
    // text as missing.
    QVERIFY(sources.size() > 100);
    QStringList missing;
    // An empty text means that nothing is shown and needs no translation. Many codes share a text,
    // so each missing one is noted once.
    const auto look = [&](const QString& text) {
        if (!text.isEmpty() && !sources.contains(text) && !missing.contains(text))
            missing << text;
    };
    const int causes[] = {TKvomCause::NONE, TKvomCause::SILENT, TKvomCause::REFUSED};
    // Both ends, -17 and 1, are codes without a row, so the fallback texts are covered too. That
    // makes 19 codes with 23 lookups each, 437 in all: five readers by four calls, plus three
    // reasons.
    for (int code = -17; code <= 1; ++code) {
        for (Reader reader : {Reader::ScanDialog, Reader::Diagnosis, Reader::RoadTestLoad, Reader::RoadTestLink,
                              Reader::PortReopen}) {
            look(TKvomErrorText::text(code, reader));
            for (int cause : causes)
                look(TKvomErrorText::text(code, reader, cause));
        }
        for (int cause : causes)
            look(TKvomErrorText::reason(code, cause));
    }
    // Checked once at the end, so that a single run lists all the missing texts.
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1String(" | "))));
}

// No application object is created, so no translator is installed and the texts stay in the
// Italian they are compared with.
QTEST_APPLESS_MAIN(TestKvomErrorText)
#include "tst_kvomerrortext.moc"
