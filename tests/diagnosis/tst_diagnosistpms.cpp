// The TPMS sensor codes of a diagnosis launched by the TPMS import: the
// comparison of the control unit's codes with the imported ones, the
// question, the writes with the typed codes, the erase and the report rows
// that follow, on a virtual clock. Most cases run the link's own module
// thread with its worker not started (the test writes its tables and words)
// and play the user and the activation dialogs through the modal answerer;
// the last ones run the worker against the emulator, whose coding
// activations keep the typed codes as the control unit's own, and which can
// die half-way through the writing.

#include "core/globals.h"
#include "core/tclock.h"
#include "core/util.h"
#include "demo/packer/packer.h"
#include "diagnosis/tdiagnosiform.h"
#include "diagnosis/tdiagnosistipo.h"
#include "diagnosis/timagelabels.h"
#include "dialogs/modulesilence.h"
#include "dialogs/tactivationform.h"
#include "link/kvomcodes.h"
#include "link/kvomtestrig.h"
#include "link/kvomtiming.h"
#include "link/leggikvom1.h"
#include "services/last50index.h"
#include "shell/commonarea.h"
#include "shell/genericpluginform.h"
#include "shell/tourplayer.h"
#include "sim/simscenario.h"
#include "tests/dialogs/textfixture.h"
#include "tests/link/kvominstallation.h"
#include "tests/support/cataloguemodule.h"
#include "tests/support/keypad.h"
#include "tests/support/catalogues.h"
#include "tests/support/dialogfixture.h"
#include "tests/support/listrows.h"
#include "tests/support/moduledialog.h"
#include "tests/support/modulerig.h"
#include "widgets/tlabel.h"
#include "widgets/tlineedit.h"
#include "widgets/tbuttonimage.h"
#include "widgets/tmessagebox.h"
#include "widgets/tparameterlist.h"

#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <array>
#include <cstring>

using namespace linktest;
using testsupport::rowOf;
using testsupport::rowsHolding;

namespace {

const QString kDifferText = QStringLiteral("I codici identificativi dei sensori sono diversi da quelli memorizzati "
                                           "in centralina. Avviare procedura di scrittura dati in centralina?");
const QString kEqualText = QStringLiteral("I codici identificativi sono già memorizzati correttamente in centralina.");
const QString kEraseText =
    QStringLiteral("Procedura di scrittura terminata. Vuoi procedere con la cancellazione errori?");
const QString kNoLinkText = QStringLiteral("Comunicazione con l'impianto non disponibile. Premere il pulsante On/Off "
                                           "per riattivare la comunicazione.");

// The imported codes, front right, rear right, rear left, front left.
const QStringList kImported = {"1a2b3c01", "1a2b3c02", "1a2b3c03", "1a2b3c04"};

// Activation numbers of the demo catalogue below: 0 the erase, 41-44 the
// writes of the four wheels, 45 the single write.
constexpr int kWheelCodes[4] = {41, 42, 43, 44};

struct TipoSettings
{
    int kind = 4;
    QByteArray section = "info_tpms";
    bool erase = true;
};

} // namespace

class TestDiagnosisTpms : public QObject, protected CatalogueModuleBench
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void comparison_data();
    void comparison();
    void noSectionAsksTheQuestion();
    void equalCodesEndTheCheck();
    void codesReadBetweenTwoTicks();
    void perWheelWritingWithErase();
    void eraseRefusedAndNoErase();
    void singleWriteExaminesOneEntry();
    void unknownKindWritesNothing();
    void escapeAfterTheQuestionLeaves();
    void writesThatAreDropped();
    void storeField_data();
    void storeField();
    void emulatorKeepsTheTypedCodes_data();
    void emulatorKeepsTheTypedCodes();
    void moduleLostWhileWriting();
    void pauseDuringTheSecondWrite();
    void codesReadBackOutliveAskingAgain_data();
    void codesReadBackOutliveAskingAgain();
    void readBackWaitCountsFromTheEraseAnswer();
    void codesWaitLeavesOutTheModulesDialogue();

private:
    void writeTipo(const TipoSettings& settings);
    // The control unit holds other codes than the imported ones unless
    // infos says which.
    TDiagnosiForm* startLinked(const QList<int>& activations,
                               const QStringList& infos = {"0F3C5A01", "0F3C5A02", "0F3C5A03", "0F3C5A04"});
    void setInfos(const QStringList& texts);
    // A form in TPMS mode on the emulator, whose control unit holds other
    // codes than `codes`, the imported ones, in the infos (or parameters)
    // of the simple page; linked, its first values read.
    void startOnEmulator(bool infos, const QStringList& codes);
    // Keeps the dialog open while the clock moves on by ms, a refresh period
    // at a time, as it does while the mechanic thinks it over; then answers
    // it with result.
    void holdOpen(QDialog* dialog, int ms, int result);
    // The 20 s timer's slot, at once.
    void runCheck() { QMetaObject::invokeMethod(form, "grabValues", Qt::DirectConnection); }

    dialogtest::Environment env;
    std::shared_ptr<TVirtualClock> clock;
    TDiagnosiForm* form = nullptr;
    bool normalBefore = true;

    // What the answerer plays and what it saw.
    bool realDialogs = false;          // activation dialogs run against the module
    int differAnswer = 1;
    int eraseAnswer = 1;
    // How long (on the clock) the erase question, and the dialogue the
    // module asks for, stay open before their answer.
    int eraseOpenMs = 0;
    int askedDialogueOpenMs = 0;
    QList<int> activationIndexes;
    QStringList activationCaptions;
    QStringList typedCodes;
    QStringList boxTexts;
    // For each coding dialog run against the module, what the screen
    // showed of it once its activation started.
    QStringList codingShots;
};

namespace {

// What the screen shows of the dialog, once it shows its title, text and
// button: "whole" when every pixel of it is its own, else what covers it.
QString codingDialogShows(TActivationForm* dialog)
{
    const QString title = dialog->getCaptionLabel()->text().trimmed();
    const QString text = dialog->getTextLabel()->text().simplified();
    if (title.isEmpty() || text.isEmpty() || !dialog->button(TActivationForm::KeyCancel)->isVisible())
        return QStringLiteral("without title \"%1\", text \"%2\" or button").arg(title, text);
    QWidget* screen = dialog->parentWidget();
    const QImage shot = TTourPlayer::grabScreen(screen);
    const QImage own = dialog->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint at = dialog->geometry().topLeft() - screen->geometry().topLeft();
    const QRect seen = QRect(at, own.size()).intersected(shot.rect());
    int covered = 0;
    for (int y = seen.top(); y <= seen.bottom(); ++y) {
        for (int x = seen.left(); x <= seen.right(); ++x)
            covered += shot.pixel(x, y) != own.pixel(x - at.x(), y - at.y()) ? 1 : 0;
    }
    return covered == 0 ? QStringLiteral("whole") : QStringLiteral("%1 px covered").arg(covered);
}

} // namespace

void TestDiagnosisTpms::initTestCase()
{
    QVERIFY(env.setUp(1));
    subDirLanguage = QStringLiteral("ita");
    QGenericFormModal::setModalAnswerer([this](QGenericFormModal* d) -> TModalAnswer {
        if (auto* dialog = qobject_cast<TActivationForm*>(d)) {
            activationIndexes << dialog->activationCode();
            activationCaptions << dialog->getCaptionLabel()->text().trimmed();
            typedCodes << dialog->inputField()->text();
            if (realDialogs) {
                // The dialog runs; its wait before the start is on the clock.
                // The wait is there for the module to finish the stop of the
                // activation before: it is crossed once the module has.
                auto* crossing = new QTimer(dialog);
                connect(crossing, &QTimer::timeout, dialog, [this, crossing, dialog] {
                    if (t->blStopActivation.load() || t->iSubState.load() != 4)
                        return;
                    crossing->stop();
                    clock->advance(TActivationForm::kStartWaitMs);
                    codingShots << codingDialogShows(dialog);
                });
                crossing->start(10);
                return {};
            }
            // The dialogue the module asks for itself, left open a while.
            if (dialog->activationCode() == 255 && askedDialogueOpenMs > 0) {
                holdOpen(dialog, askedDialogueOpenMs, 0);
                return {};
            }
            // The module ends the activation (an erase is then done).
            dialog->activationEnded();
            return {true, 0, 0};
        }
        if (auto* box = qobject_cast<TMessageBox*>(d)) {
            const QString text = box->getTextLabel()->text().simplified();
            boxTexts << text;
            if (text == kDifferText)
                return {true, differAnswer, 0};
            if (text == kEraseText && eraseOpenMs > 0) {
                holdOpen(box, eraseOpenMs, eraseAnswer);
                return {};
            }
            if (text == kEraseText)
                return {true, eraseAnswer, 0};
        }
        return {true, 1, 0};
    });
}

void TestDiagnosisTpms::holdOpen(QDialog* dialog, int ms, int result)
{
    auto* waiting = new QTimer(dialog);
    connect(waiting, &QTimer::timeout, dialog, [this, dialog, waiting, result, left = ms]() mutable {
        const int step = std::min(left, form->refreshPeriod);
        clock->advance(step);
        left -= step;
        if (left <= 0) {
            waiting->stop();
            dialog->done(result);
        }
    });
    waiting->start(5);
}

void TestDiagnosisTpms::cleanupTestCase()
{
    QGenericFormModal::setModalAnswerer({});
    QGenericForm::destroyCommonParsers();
}

void TestDiagnosisTpms::init()
{
    const CatalogueSources sources = {
        {QStringLiteral("catalogues.list"),
         "languages ita\n"
         "parstates plain <lang>/attiva.txt plugins/diagnosi/text/<lang>/attiva.txt\n"
         "parstates plain <lang>/info.txt plugins/diagnosi/text/<lang>/info.txt\n"
         "tipoatt   plain tipoatt.txt plugins/diagnosi/text/tipoatt.txt\n"
         "codes10   plain tasti.txt   plugins/diagnosi/text/tasti.txt\n"},
        // Message 2 asks for the code and is confirmed with F3.
        {QStringLiteral("tasti.txt"),
         "0;#ESC=5#;\n2;#F3=4#;\n"},
        // The codings are on no page of activations or setups.
        {QStringLiteral("tipoatt.txt"),
         "41;9\n42;9\n43;9\n44;9\n45;9\n"},
        {QStringLiteral("ita/attiva.txt"),
         "0;Cancellazione errori;Cancella gli errori\n"
         "41;Codifica AD;Codice anteriore destro\n"
         "42;Codifica PD;Codice posteriore destro\n"
         "43;Codifica PS;Codice posteriore sinistro\n"
         "44;Codifica AS;Codice anteriore sinistro\n"
         "45;Codifica TPMS;Codici dei quattro sensori\n"},
        {QStringLiteral("ita/info.txt"),
         "301;ID AD;\n302;ID PD;\n303;ID PS;\n304;ID AS;\n"},
    };
    QString error;
    QVERIFY2(openModuleWithCatalogues(sources, error), qPrintable(error));

    realDialogs = false;
    differAnswer = 1;
    eraseAnswer = 1;
    eraseOpenMs = 0;
    askedDialogueOpenMs = 0;
    activationIndexes.clear();
    activationCaptions.clear();
    typedCodes.clear();
    boxTexts.clear();
    codingShots.clear();
    normalBefore = blDiagnosiNormal;
    blDiagnosiNormal = false;
    CommonArea->scanCarDatabase = TCarDatabase::null;
    CommonArea->carDatabase = TCarDatabase();
    CommonArea->carDatabase.iPlantCode = 87;
    CommonArea->carDatabase.strNumeroSistema = QStringLiteral("4701");
    CommonArea->blTpmsFlag = 1;
    CommonArea->strTpmsIdFrontRight = kImported[0];
    CommonArea->strTpmsIdRearRight = kImported[1];
    CommonArea->strTpmsIdRearLeft = kImported[2];
    CommonArea->strTpmsIdFrontLeft = kImported[3];
    CommonArea->pKvomThread = t;
    clock = std::make_shared<TVirtualClock>();
    TClock::setCurrent(clock);
}

void TestDiagnosisTpms::cleanup()
{
    dialogtest::dropPendingModalActions();
    delete form;
    form = nullptr;
    TClock::setCurrent(nullptr);
    clock.reset();
    blDiagnosiNormal = normalBefore;
    if (CommonArea) {
        CommonArea->pKvomThread = nullptr;
        CommonArea->blTpmsFlag = 0;
    }
    closeModule();
    TKvomTiming::setScale(1.0);
    TKvomTiming::setReplyFloor(0);
}

// The system's configuration: the four infos 301-304 (or the parameters
// 101-104) on the simple page as the wheels' cells, the erase and the
// writes on its activation list.
void TestDiagnosisTpms::writeTipo(const TipoSettings& settings)
{
    const QString archive = diagnosistipo::tipoArchiveFolder(strSubDirFiles + QStringLiteral("plugins/diagnosi"))
                            + QStringLiteral("0_87_4701.zip");
    QDir().mkpath(QFileInfo(archive).path());
    QByteArray ini = "[configuration]\nsimplep_page=true\n[tpms]\ntipo_codifica=" + QByteArray::number(settings.kind)
                     + "\nvalori_codici=" + settings.section + "\ncanc_errori=" + (settings.erase ? "true" : "false")
                     + "\n[attivazioni_tpms]\ncodifica_ad=41\ncodifica_pd=42\ncodifica_ps=43\ncodifica_as=44\n"
                       "codifica_unica=45\n[attivazioni]\n0=true\n41=true\n42=true\n43=true\n44=true\n45=true\n";
    for (const char* section : {"info_tpms", "parametri_tpms"}) {
        ini += QByteArray("[") + section + "]\n";
        const int base = QByteArray(section) == "info_tpms" ? 301 : 101;
        for (int i = 0; i < 4; ++i)
            ini += QByteArray::number(base + i) + "_x=" + QByteArray::number(1 + 10 * (i % 2)) + "\n"
                   + QByteArray::number(base + i) + "_y=" + QByteArray::number(1 + 2 * (i / 2)) + "\n";
    }
    const QString plain = data->path() + QStringLiteral("/tipo.ini");
    QVERIFY(testsupport::writeFile(plain, ini));
    QVERIFY(packer::runCommand(QStringLiteral("crypt"), {plain, archive}) == 0);
}

void TestDiagnosisTpms::setInfos(const QStringList& texts)
{
    QMutexLocker lock(&t->tableMutex());
    t->nInfo = int(texts.size());
    for (int i = 0; i < texts.size(); ++i) {
        t->info[i] = TinfoA();
        t->info[i].code = 301 + i;
        // The module keeps an info it has not read (nothing, or "#") to
        // read; one it read is done.
        t->info[i].enabled = texts[i].isEmpty() || texts[i] == QLatin1String("#") ? 1 : 0;
        const QByteArray text = texts[i].toLatin1().left(19);
        std::memcpy(t->info[i].text, text.constData(), size_t(text.size()));
    }
}

// A form in TPMS mode whose control unit answers, its lists built from the
// module's tables and an activation table of these codes.
TDiagnosiForm* TestDiagnosisTpms::startLinked(const QList<int>& activations, const QStringList& infos)
{
    KvomTestRig(*t).blSystemLoaded() = true;
    KvomTestRig(*t).iRunState() = TKvomTypes::RUN_COMMUNICATE;
    KvomTestRig(*t).iStatus() = TKvomStatus::LINKED;
    {
        QMutexLocker lock(&t->tableMutex());
        t->nPar = 4;
        for (int i = 0; i < 4; ++i) {
            t->parametri[i] = TparametriA();
            t->parametri[i].code = 101 + i;
            t->parametri[i].enabled = 1;
            t->parametri[i].value = float(500 + i);
        }
        t->nStati = 0;
        t->nErrors = 1;
        t->errori[0] = TerroriA();
        t->errori[0].code = 0x0420;
        t->nAtt = int(activations.size());
        for (int i = 0; i < activations.size(); ++i)
            t->attivazioni[i].code = activations[i];
    }
    setInfos(infos);
    auto* f = testsupport::withCatalogues(new TDiagnosiForm(nullptr, QByteArray("plugins/diagnosi")));
    if (!QTest::qWaitFor([f] { return !f->tipoReading(); }, 60000))
        qWarning("configuration not read");
    f->runMode = 0;
    f->setupOutputParameters(true, false);
    // The module has read the infos the form asked for.
    setInfos(infos);
    KvomTestRig(*t).blParamsApplying() = false;
    KvomTestRig(*t).blStatesApplying() = false;
    f->timerUpdateDati->setSingleShot(false);
    f->timerUpdateDati->start(f->refreshPeriod);
    return f;
}

// ---- The comparison ---------------------------------------------------------------

void TestDiagnosisTpms::comparison_data()
{
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<bool>("equal");
    const QStringList small = kImported;
    QStringList capitals;
    for (const QString& id : kImported)
        capitals << id.toUpper();
    QTest::newRow("infos, same codes in small letters") << QByteArray("info_tpms") << capitals << 0 << small << true;
    QTest::newRow("infos, codes stored in capitals") << QByteArray("info_tpms") << capitals << 0 << capitals << false;
    QTest::newRow("infos, one code differs")
        << QByteArray("info_tpms") << QStringList{"1A2B3C01", "1A2B3C02", "FFFFFFFF", "1A2B3C04"} << 0 << small
        << false;
    QTest::newRow("infos, a code still being read")
        << QByteArray("info_tpms") << QStringList{"1A2B3C01", "#", "1A2B3C03", "1A2B3C04"} << 0 << small << false;
    QTest::newRow("infos, an empty cell is skipped")
        << QByteArray("info_tpms") << QStringList{"", "1A2B3C02", "1A2B3C03", "1A2B3C04"} << 0 << small << true;
    // The cell is lower-cased, the placeholder's translation is not: only a
    // translation in small letters would let the cell be skipped.
    QTest::newRow("infos, the placeholder in capitals is a code")
        << QByteArray("info_tpms") << QStringList{"NON DISPONIBILE", "1A2B3C02", "1A2B3C03", "1A2B3C04"} << 0
        << small << false;
    QTest::newRow("infos, two cells placed: the others are skipped")
        << QByteArray("info_tpms") << QStringList{"1A2B3C01", "1A2B3C02"} << 0 << small << true;
    QTest::newRow("parameters, written with no decimals")
        << QByteArray("parametri_tpms") << QStringList() << 0 << QStringList{"500", "501", "502", "503"} << true;
    QTest::newRow("parameters, written with one decimal")
        << QByteArray("parametri_tpms") << QStringList() << 1 << QStringList{"500", "501", "502", "503"} << false;
    QTest::newRow("parameters, with the same decimals")
        << QByteArray("parametri_tpms") << QStringList() << 1 << QStringList{"500.0", "501.0", "502.0", "503.0"}
        << true;
    QTest::newRow("states: nothing compared") << QByteArray("stati_tpms") << capitals << 0 << capitals << true;
    QTest::newRow("no section: different") << QByteArray("") << capitals << 0 << small << false;
}

void TestDiagnosisTpms::comparison()
{
    QFETCH(QByteArray, section);
    QFETCH(QStringList, cells);
    QFETCH(int, decimals);
    QFETCH(QStringList, stored);
    QFETCH(bool, equal);
    TipoSettings settings;
    settings.section = section;
    writeTipo(settings);
    form = cells.isEmpty() ? startLinked({0, 41, 42, 43, 44}) : startLinked({0, 41, 42, 43, 44}, cells);
    QVERIFY(form->tpms.coding());
    QCOMPARE(sezione_codifiche_tpms, QString::fromLatin1(section));
    for (int i = 0; i < form->lists.numParametriSp; ++i)
        form->lists.parametriSp[size_t(i)].decimals = static_cast<unsigned char>(decimals);
    CommonArea->strTpmsIdFrontRight = stored[0];
    CommonArea->strTpmsIdRearRight = stored[1];
    CommonArea->strTpmsIdRearLeft = stored[2];
    CommonArea->strTpmsIdFrontLeft = stored[3];
    QCOMPARE(form->tpms.tpmsCodesEqual(), equal);
}

// ---- The check ----------------------------------------------------------------------

// No section for the codes: no table, the codes count as different and the
// question is asked; answered with other than its first button, nothing is
// written, the page is shown and the Escape's release is taken.
void TestDiagnosisTpms::noSectionAsksTheQuestion()
{
    TipoSettings settings;
    settings.section = "";
    writeTipo(settings);
    form = startLinked({0, 41, 42, 43, 44});
    QVERIFY(form->pages.prlistATS_AreaAttSimple->isHidden());
    differAnswer = 2;
    form->timerGrabValues->start(TDiagnosiForm::kFirstReadingMs);
    clock->advance(TDiagnosiForm::kFirstReadingMs);
    QCOMPARE(boxTexts, QStringList{kDifferText});
    QCOMPARE(rowsHolding(form->report.rows(), QStringLiteral("#*/?19")), 0);
    QCOMPARE(rowsHolding(form->report.rows(), QStringLiteral("#*/?21")), 1);
    // The error present, in the shared error row.
    QCOMPARE(rowsHolding(form->report.rows(), QStringLiteral("P0420")), 1);
    QCOMPARE(rowsHolding(form->report.rows(), QStringLiteral("#*/?04")), 0);
    QVERIFY(form->report.firstReadingDone());
    QVERIFY(activationIndexes.isEmpty());
    QVERIFY(!flag_disabilita_esc);
    QVERIFY(!form->pages.prlistATS_AreaAttSimple->isHidden());
    for (QWidget* label : form->pages.frmSimplePageFrame->labelItems())
        QVERIFY(!label->isHidden());
}

void TestDiagnosisTpms::equalCodesEndTheCheck()
{
    writeTipo(TipoSettings());
    form = startLinked({0, 41, 42, 43, 44}, {"1A2B3C01", "1A2B3C02", "1A2B3C03", "1A2B3C04"});
    {
        QMutexLocker lock(&t->tableMutex());
        t->nErrors = 0;
    }
    form->lists.numErrori = 0;
    QVERIFY(form->tpms.tpmsCodesEqual());
    form->timerGrabValues->start(TDiagnosiForm::kFirstReadingMs);
    clock->advance(TDiagnosiForm::kFirstReadingMs);
    QCOMPARE(boxTexts, QStringList{kEqualText});
    // The table before writing: its caption, one row per cell, the codes
    // in capitals, as the import shows them.
    const int table = rowOf(form->report.rows(), QStringLiteral("#*/?19"));
    QVERIFY(table > 0);
    QCOMPARE(rowsHolding(form->report.rows(), QStringLiteral(">1A2B3C0")), 4);
    QVERIFY(rowOf(form->report.rows(), QStringLiteral("#*/?21")) > table);
    QCOMPARE(rowsHolding(form->report.rows(), QStringLiteral("#*/?04")), 1);
    QVERIFY(activationIndexes.isEmpty());
    QVERIFY(!flag_disabilita_esc);
    QVERIFY(!form->pages.prlistATS_AreaAttSimple->isHidden());
}

// The module reads the codes after the refresh tick took its table, and the
// check falls due before the next tick: it compares and files the codes the
// module read, not the cells that still say they are being read.
void TestDiagnosisTpms::codesReadBetweenTwoTicks()
{
    writeTipo(TipoSettings());
    form = startLinked({0, 41, 42, 43, 44}, {"#", "#", "#", "#"});
    {
        QMutexLocker lock(&t->tableMutex());
        t->nErrors = 0;
    }
    clock->advance(form->refreshPeriod);
    setInfos({"1A2B3C01", "1A2B3C02", "1A2B3C03", "1A2B3C04"});
    runCheck();
    QTRY_VERIFY_WITH_TIMEOUT((clock->advance(form->refreshPeriod), !boxTexts.isEmpty()), 20000);
    QCOMPARE(boxTexts, QStringList{kEqualText});
    const int table = rowOf(form->report.rows(), QStringLiteral("#*/?19"));
    QVERIFY(table > 0);
    QCOMPARE(rowsHolding(form->report.rows(), QStringLiteral(">1A2B3C0")), 4);
    QCOMPARE(rowsHolding(form->report.rows(), QStringLiteral("#*/?16")), 0);
}

// Kind 4 with the erase: entries 1 to 4 written with the imported codes,
// the erase asked and run, the table after writing at the next tick, and
// 10 s after the erase the errors then present.
void TestDiagnosisTpms::perWheelWritingWithErase()
{
    writeTipo(TipoSettings());
    form = startLinked({0, 41, 42, 43, 44});
    QCOMPARE(form->lists.listAttSimple.count, 5);
    form->timerGrabValues->start(TDiagnosiForm::kFirstReadingMs);
    clock->advance(TDiagnosiForm::kFirstReadingMs);
    // One write a turn of the event loop.
    QVERIFY(form->tpms.writing());
    // A key between two writes is the wait box's, not the form's behind it:
    // Escape neither leaves the form nor stops the writes.
    QSignalSpy leaving(form, &TBaseWidget::requestActionEventToMainForm);
    QWidget* focus = form->focusWidget() ? form->focusWidget() : form;
    keypad::keyClick(focus, Qt::Key_Escape);
    QVERIFY(!form->blClosing);
    QTRY_VERIFY_WITH_TIMEOUT(!form->tpms.writing(), 60000);
    QVERIFY(!form->blClosing);
    QVERIFY(leaving.isEmpty());

    QCOMPARE(boxTexts, (QStringList{kDifferText, kEraseText}));
    QCOMPARE(activationIndexes, (QList<int>{1, 2, 3, 4, 0}));
    QCOMPARE(typedCodes.mid(0, 4), kImported);
    QCOMPARE(activationCaptions,
             (QStringList{"Scrittura anteriore destro: 1a2b3c01", "Scrittura posteriore destro: 1a2b3c02",
                          "Scrittura posteriore sinistro: 1a2b3c03", "Scrittura anteriore sinistro: 1a2b3c04",
                          "Cancellazione errori"}));
    // The module ended each dialog before a character of the code went
    // out: every write's rows say it was not written; the erase writes its
    // own.
    for (int index = 1; index <= 4; ++index)
        QCOMPARE(rowsHolding(form->report.rows(), QStringLiteral("#*/%%1@").arg(index)), 1);
    QCOMPARE(rowsHolding(form->report.rows(), QStringLiteral("<b>NON SCRITTO</b>")), 4);
    QCOMPARE(rowsHolding(form->report.rows(), QStringLiteral("#*/?09")), 1);
    QVERIFY(blSalvaReport);
    QVERIFY(form->tpms.eraseTimerActive());
    QVERIFY(form->timerUpdateDati->isActive());
    QVERIFY(!form->blActivationRunning);
    QVERIFY(!form->pages.prlistATS_AreaAttSimple->isHidden());

    // The control unit now holds the written codes; the next tick puts them
    // into the report.
    setInfos({"1A2B3C01", "1A2B3C02", "1A2B3C03", "1A2B3C04"});
    {
        QMutexLocker lock(&t->tableMutex());
        t->nErrors = 0;
    }
    // ... and the module has read the errors since the erase.
    ++KvomTestRig(*t).iErrorReadings();
    QCOMPARE(rowsHolding(form->report.rows(), QStringLiteral("#*/?20")), 0);
    clock->advance(form->refreshPeriod);
    QVERIFY(!blSalvaReport);
    const int after = rowOf(form->report.rows(), QStringLiteral("#*/?20"));
    QVERIFY(after > 0);
    int values = 0;
    int row = 0;
    for (const TList::Item* item = form->report.rows().head.get(); item; item = item->next.get(), ++row)
        values += row > after && item->text.contains(QLatin1String(">1A2B3C0")) ? 1 : 0;
    QCOMPARE(values, 4);
    // No character of a code went out: what is read back does not make a
    // write of it.
    QCOMPARE(rowsHolding(form->report.rows(), QStringLiteral("<b>NON SCRITTO</b>")), 4);
    QCOMPARE(rowsHolding(form->report.rows(), QStringLiteral("<b>OK</b>")), 0);
    QCOMPARE(rowsHolding(form->report.rows(), QStringLiteral("<b>NOK</b>")), 0);

    // The errors after the erase: not before 10 s, then at the next tick.
    clock->advance(TDiagnosiForm::kErrorTpmsMs - 2 * form->refreshPeriod);
    QCOMPARE(rowsHolding(form->report.rows(), QStringLiteral("#*/?22")), 0);
    clock->advance(2 * form->refreshPeriod);
    QCOMPARE(rowsHolding(form->report.rows(), QStringLiteral("#*/?22")), 1);
    QVERIFY(rowOf(form->report.rows(), QStringLiteral("#*/?04")) > rowOf(form->report.rows(), QStringLiteral("#*/?22")));
    QVERIFY(!flag_cancellazione_fatta);
    clock->advance(5 * form->refreshPeriod);
    QCOMPARE(rowsHolding(form->report.rows(), QStringLiteral("#*/?22")), 1);
    QCOMPARE(rowsHolding(form->report.rows(), QStringLiteral("#*/?20")), 1);
}

void TestDiagnosisTpms::eraseRefusedAndNoErase()
{
    // The erase refused: no erase, the next Escape the form's own, the
    // table after writing still due.
    writeTipo(TipoSettings());
    form = startLinked({0, 41, 42, 43, 44});
    eraseAnswer = 2;
    runCheck();
    QTRY_VERIFY_WITH_TIMEOUT(!form->tpms.writing(), 60000);
    QCOMPARE(activationIndexes, (QList<int>{1, 2, 3, 4}));
    QVERIFY(!flag_disabilita_esc);
    QVERIFY(blSalvaReport);
    QVERIFY(!form->tpms.eraseTimerActive());
    delete form;
    form = nullptr;

    // Without the erase entry: entries 0 to 3 are the writes, and the box
    // says the writing is over.
    activationIndexes.clear();
    boxTexts.clear();
    TipoSettings settings;
    settings.erase = false;
    writeTipo(settings);
    form = startLinked({41, 42, 43, 44});
    QVERIFY(!flag_disabilita_esc);
    runCheck();
    QTRY_VERIFY_WITH_TIMEOUT(!form->tpms.writing(), 60000);
    QCOMPARE(activationIndexes, (QList<int>{0, 1, 2, 3}));
    QCOMPARE(boxTexts, (QStringList{kDifferText, QStringLiteral("Procedura di scrittura terminata.")}));
    QVERIFY(!form->tpms.eraseTimerActive());

    // No code went out: the table after writing waits for no code read
    // back, and every write stays not written, whatever is read.
    setInfos({"1A2B3C01", "1a2b3c02", "00000A03", "#"});
    clock->advance(form->refreshPeriod);
    QVERIFY(!blSalvaReport);
    const auto resultOf = [this](int index) {
        const TList::Item* item = form->report.rows().at(rowOf(form->report.rows(), QStringLiteral("#*/%%1@").arg(index))
                                                       + 1);
        return item ? item->text : QString();
    };
    for (int index = 0; index < 4; ++index)
        QVERIFY2(resultOf(index).contains(QLatin1String("<b>NON SCRITTO</b>")), qPrintable(resultOf(index)));
    QCOMPARE(rowsHolding(form->report.rows(),
                         TInternationalizator::getAsciiUnicodedString(QStringLiteral("Non riletto dopo la scrittura"))),
             0);
}

// Kind 1 with the erase flag: only entry 1 is looked at, no erase is asked
// and no table after writing follows.
void TestDiagnosisTpms::singleWriteExaminesOneEntry()
{
    TipoSettings settings;
    settings.kind = 1;
    writeTipo(settings);
    form = startLinked({0, 45, 45});
    QCOMPARE(form->lists.listAttSimple.count, 3);
    runCheck();
    QCOMPARE(activationIndexes, QList<int>{1});
    QCOMPARE(activationCaptions, QStringList{"Memorizzazione codici identificativi"});
    QCOMPARE(typedCodes, QStringList{QString()});
    QCOMPARE(boxTexts, QStringList{kDifferText});
    QVERIFY(!blSalvaReport);
    QVERIFY(!form->tpms.eraseTimerActive());
    clock->advance(3 * form->refreshPeriod);
    QCOMPARE(rowsHolding(form->report.rows(), QStringLiteral("#*/?20")), 0);
    for (QWidget* label : form->pages.frmSimplePageFrame->labelItems())
        QVERIFY(!label->isHidden());
}

void TestDiagnosisTpms::unknownKindWritesNothing()
{
    TipoSettings settings;
    settings.kind = 2;
    writeTipo(settings);
    form = startLinked({0, 41, 42, 43, 44});
    QVERIFY(form->tpms.coding());
    runCheck();
    QCOMPARE(boxTexts, QStringList{kDifferText});
    QVERIFY(activationIndexes.isEmpty());
    QVERIFY(!form->pages.prlistATS_AreaAttSimple->isHidden());
    QVERIFY(!form->pages.frmSimplePageFrame->labelItems().isEmpty());
    for (QWidget* label : form->pages.frmSimplePageFrame->labelItems())
        QVERIFY(label->isHidden());
}

// The question's keys act on the press, and the key router keeps the rest
// of that stroke with the box: the next Escape on the form is the
// mechanic's own and leaves at once.
void TestDiagnosisTpms::escapeAfterTheQuestionLeaves()
{
    writeTipo(TipoSettings());
    form = startLinked({0, 41, 42, 43, 44});
    form->show();
    QSignalSpy leaving(form, &TBaseWidget::requestActionEventToMainForm);
    differAnswer = 2;
    runCheck();
    // The link is down by now, so leaving asks nothing of the module.
    KvomTestRig(*t).iRunState() = TKvomTypes::RUN_IDLE;
    QVERIFY(!flag_disabilita_esc);
    keypad::keyClick(form, Qt::Key_Escape);
    QVERIFY(form->blClosing);
    QCOMPARE(leaving.size(), 1);
    QVERIFY(leaving.first().first().toString().contains(QStringLiteral("onSelFendraForm_requestToClose")));
}

// What keeps a write from running: the link down (the box, nothing
// written), no system loaded (nothing at all), a list whose first entry
// stands for no activation, another activation still running. A full
// report drops the rows of a write that ran.
void TestDiagnosisTpms::writesThatAreDropped()
{
    writeTipo(TipoSettings());
    form = startLinked({0, 41, 42, 43, 44});
    form->report.setFirstReadingDone(true);

    KvomTestRig(*t).iRunState() = TKvomTypes::RUN_IDLE;
    form->executeSelectedActivationTPM(1, 1, kImported[0], QStringLiteral("Scrittura anteriore destro:"));
    QCOMPARE(boxTexts, QStringList{kNoLinkText});
    QVERIFY(activationIndexes.isEmpty());
    QCOMPARE(form->report.rows().count, 0);
    KvomTestRig(*t).iRunState() = TKvomTypes::RUN_COMMUNICATE;

    KvomTestRig(*t).blSystemLoaded() = false;
    form->executeSelectedActivationTPM(1, 1, kImported[0], QString());
    KvomTestRig(*t).blSystemLoaded() = true;
    QCOMPARE(boxTexts.size(), 1);
    QVERIFY(activationIndexes.isEmpty());

    // The activation page's list without activations holds the "-1" entry.
    QCOMPARE(form->lists.listAttivazioni.head->text2, QStringLiteral("-1"));
    form->executeSelectedActivationTPM(0, 0, kImported[0], QString());
    QVERIFY(activationIndexes.isEmpty());

    form->blActivationRunning = true;
    form->executeSelectedActivationTPM(1, 1, kImported[0], QString());
    QVERIFY(activationIndexes.isEmpty());
    form->blActivationRunning = false;

    // A control unit that does not answer: no dialog, the rows still come.
    KvomTestRig(*t).iStatus() = TKvomStatus::POLLING;
    form->executeSelectedActivationTPM(1, 1, kImported[0], QString());
    QVERIFY(activationIndexes.isEmpty());
    QCOMPARE(rowsHolding(form->report.rows(), QStringLiteral("#*/%1@")), 1);
    KvomTestRig(*t).iStatus() = TKvomStatus::LINKED;

    while (form->report.rows().count < TList::kMaxItems - 2)
        form->report.addRow(QStringLiteral("row"));
    form->executeSelectedActivationTPM(1, 2, kImported[1], QString());
    QCOMPARE(activationIndexes, QList<int>{2});
    QCOMPARE(activationCaptions, QStringList{"Codifica PD"});
    QCOMPARE(form->report.rows().count, TList::kMaxItems);
    QVERIFY(!form->blActivationRunning);
    QVERIFY(form->timerUpdateDati->isActive());
}

// ---- On the emulator ----------------------------------------------------------------

// The coding field of an activation script's step: where the string answer
// is kept.
void TestDiagnosisTpms::storeField_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("store");
    QTest::addColumn<int>("code");
    using S = TSimActivationStep::Store;
    QTest::newRow("info") << QByteArray("store=info:301") << true << int(S::Info) << 301;
    QTest::newRow("parameter, hexadecimal") << QByteArray("store=Parameter:0x65") << true << int(S::Parameter) << 101;
    QTest::newRow("no code") << QByteArray("store=info") << false << 0 << 0;
    QTest::newRow("a state") << QByteArray("store=state:3") << false << 0 << 0;
    QTest::newRow("code no number") << QByteArray("store=info:x") << false << 0 << 0;
    QTest::newRow("negative code") << QByteArray("store=info:-1") << false << 0 << 0;
}

void TestDiagnosisTpms::storeField()
{
    QFETCH(QByteArray, field);
    QFETCH(bool, valid);
    QFETCH(int, store);
    QFETCH(int, code);
    TSimScenario s;
    QString why;
    const bool parsed = TSimScenario::parse(
        "[activation 1]\nstep=message=1,0,0x22,0x21,8; texts=0:2; on=string:8; " + field + "\n", s, &why);
    QCOMPARE(parsed, valid);
    if (!valid) {
        QVERIFY(!why.isEmpty());
        return;
    }
    const TSimActivationScript* script = s.activationScript(1);
    QVERIFY(script && script->steps.size() == 1);
    QCOMPARE(int(script->steps.first().store), store);
    QCOMPARE(script->steps.first().storeCode, code);
}

void TestDiagnosisTpms::startOnEmulator(bool infos, const QStringList& codes)
{
    TKvomTiming::setScale(0.05);
    TKvomTiming::setReplyFloor(1000);
    QVERIFY(data->writePlain(fixture::SYSTEM, ".ini",
                             "[A]\nparametri=101;102;103;104\nstati=201\ninfo=301;302;303;304\n"));
    TipoSettings settings;
    settings.section = infos ? "info_tpms" : "parametri_tpms";
    writeTipo(settings);
    CommonArea->strTpmsIdFrontRight = codes[0];
    CommonArea->strTpmsIdRearRight = codes[1];
    CommonArea->strTpmsIdRearLeft = codes[2];
    CommonArea->strTpmsIdFrontLeft = codes[3];
    // The control unit holds other codes. Place 0 of the activation list is
    // the erase, places 1-4 the codings.
    QByteArray scenario = "[module]\nmux_ready_after=1\n"
                          "[parameters]\n101=1000001,0,0\n102=1000002,0,0\n103=1000003,0,0\n104=1000004,0,0\n"
                          "[states]\n201=1\n[state_values]\nlist=10,11,12\n"
                          "[infos]\n301=00000A01\n302=00000A02\n303=00000A03\n304=00000A04\n"
                          "[activations]\nlist=0,41,42,43,44\n[errors]\n1=0x0301,0x08,0x00\n"
                          "[activation 0]\nstep=message=1,0,0,0x21,0; texts=0:1; on=polls:3\n";
    for (int place = 1; place <= 4; ++place)
        scenario += "[activation " + QByteArray::number(place)
                    + "]\nstep=message=1,0,0x22,0x21,8; texts=0:2; on=string:8; store="
                    + (infos ? "info:" + QByteArray::number(300 + place) : "parameter:" + QByteArray::number(100 + place))
                    + "\n";
    QVERIFY(dialogtest::linkFixtureModule(*link, t, scenario));
    realDialogs = true;
    form = testsupport::withCatalogues(new TDiagnosiForm(nullptr, QByteArray("plugins/diagnosi")));
    QVERIFY(form->tpms.coding());
    form->runMode = 0;
    // The system of the import, whose infos are all read (an EOBD system's
    // are not).
    form->systemNumber = 4701;
    QVERIFY(form->setupOutputParameters(true, false));
    QCOMPARE(form->lists.listAttSimple.count, 5);
    QCOMPARE(infos ? form->lists.numRowsInfoSp : form->lists.numRowsParametriSp, 4);
    form->timerUpdateDati->setSingleShot(false);
    form->timerUpdateDati->start(form->refreshPeriod);
    // The form's cell of a wheel, as the tick keeps it.
    const auto cellHolds = [this, infos](int wheel, const QString& text) {
        if (infos) {
            const int index = form->lists.rowsInfoSp[size_t(wheel)].index;
            return QString::fromLatin1(form->lists.info[size_t(index)].text).startsWith(text);
        }
        const int index = form->lists.rowsParametriSp[size_t(wheel)].index;
        return QString::number(double(form->lists.parametriSp[size_t(index)].value), 'f', 0) == text;
    };
    // The check compares codes the module read: all four are in first.
    const auto allHeld = [&cellHolds, infos] {
        for (int wheel = 0; wheel < 4; ++wheel)
            if (!cellHolds(wheel, (infos ? QStringLiteral("00000A0%1") : QStringLiteral("100000%1")).arg(wheel + 1)))
                return false;
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT((clock->advance(form->refreshPeriod), allHeld()), 20000);
    QVERIFY(!form->tpms.tpmsCodesEqual());
}

// The worker runs against the emulator, whose coding activations take the
// typed code as a string answer and keep it as that wheel's info (or
// parameter): the codes written are the imported ones, and the table after
// writing shows them as the control unit then reports them.
void TestDiagnosisTpms::emulatorKeepsTheTypedCodes_data()
{
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QStringList>("codes");
    QTest::newRow("infos") << QByteArray("info_tpms") << kImported;
    QTest::newRow("parameters") << QByteArray("parametri_tpms")
                                << QStringList{"1234501", "1234502", "1234503", "1234504"};
}

void TestDiagnosisTpms::emulatorKeepsTheTypedCodes()
{
    QFETCH(QByteArray, section);
    QFETCH(QStringList, codes);
    const bool infos = section == "info_tpms";
    startOnEmulator(infos, codes);
    if (QTest::currentTestFailed())
        return;

    {
        dialogtest::ModalWatchdog watchdog;
        runCheck();
        QTRY_VERIFY_WITH_TIMEOUT(!form->tpms.writing(), 120000);
        QVERIFY(!watchdog.fired);
    }
    QCOMPARE(activationIndexes, (QList<int>{1, 2, 3, 4, 0}));
    // Each coding is in front of the writing's wait box, whose caption and
    // text are empty while a code is written.
    QCOMPARE(codingShots, QStringList(5, QStringLiteral("whole")));
    QStringList written;
    QList<int> places;
    for (const TSimStringAnswer& answer : link->sim.stringAnswersTaken()) {
        written << QString::fromLatin1(answer.text);
        places << answer.activation;
    }
    QCOMPARE(places, (QList<int>{1, 2, 3, 4}));
    QCOMPARE(written, codes);
    QTRY_COMPARE_WITH_TIMEOUT(link->sim.erasures(), 1, 20000);
    // The module took each code: each write is written from then on.
    QCOMPARE(rowsHolding(form->report.rows(), QStringLiteral("<b>OK</b>")), 4);

    // Once the module reports the typed codes, the next tick writes them as
    // the table after writing.
    const auto moduleHolds = [this, infos](int wheel, const QString& text) {
        if (infos) {
            std::array<TinfoA, TDiagnosiForm::kMaxInfos> items{};
            int count = 0;
            t->elencoInfo(items.data(), count);
            return wheel < count && QString::fromLatin1(items[size_t(wheel)].text).startsWith(text);
        }
        std::array<TparametriA, TDiagnosiForm::kMaxParameters> items{};
        int count = 0;
        t->elencoParametri(items.data(), count);
        return wheel < count && QString::number(double(items[size_t(wheel)].value), 'f', 0) == text;
    };
    QTRY_VERIFY_WITH_TIMEOUT(moduleHolds(0, codes[0]) && moduleHolds(1, codes[1]) && moduleHolds(2, codes[2])
                                 && moduleHolds(3, codes[3]),
                             20000);
    // The table after writing comes with the codes read back.
    QTRY_VERIFY_WITH_TIMEOUT(
        (clock->advance(form->refreshPeriod), rowOf(form->report.rows(), QStringLiteral("#*/?20")) >= 0), 20000);
    const int before = rowOf(form->report.rows(), QStringLiteral("#*/?19"));
    const int after = rowOf(form->report.rows(), QStringLiteral("#*/?20"));
    QVERIFY(before >= 0 && after > before);
    // The tables show the codes in capitals.
    for (const QString& code : codes) {
        const int row = rowOf(form->report.rows(), code.toUpper());
        QVERIFY2(row > after, qPrintable(code));
    }
    const int old = rowOf(form->report.rows(), infos ? QStringLiteral("00000A01") : QStringLiteral("1000001"));
    QVERIFY(old > before && old < after);
    // The codes read back are those written: every write reports success.
    QCOMPARE(rowsHolding(form->report.rows(), QStringLiteral("<b>OK</b>")), 4);
    QCOMPARE(rowsHolding(form->report.rows(), QStringLiteral("<b>NOK</b>")), 0);
}

// The module dies while the rear-right code is written, the second write
// (the emulator hangs up at the start of that coding). The report tells
// which wheels were written: the first, which the module took, is written;
// the second went out but was never taken; the two wheels left say they
// were not written. Neither the erase nor the
// end of the writing is offered, the refresh tick takes the lost module up
// as any other loss, and leaving the form files the report, with its entry
// in last50diagnosi.dat, as after any other lost link.
void TestDiagnosisTpms::moduleLostWhileWriting()
{
    QFile::remove(QStringLiteral("last50diagnosi.dat"));
    QDir(QStringLiteral("last50ad")).removeRecursively();
    startOnEmulator(true, kImported);
    if (QTest::currentTestFailed())
        return;
    // Set when the control-unit link came up.
    form->report.setPending(true);
    link->sim.hangUpAt(QStringLiteral("AX"), 2);
    {
        dialogtest::ModalWatchdog watchdog;
        runCheck();
        QTRY_VERIFY_WITH_TIMEOUT(!form->tpms.writing(), 120000);
        QVERIFY(!watchdog.fired);
    }
    QVERIFY(link->sim.hungUp());
    QCOMPARE(activationIndexes, (QList<int>{1, 2}));
    QVERIFY2(!boxTexts.contains(kEraseText), qPrintable(boxTexts.join(QLatin1Char('|'))));
    QVERIFY(!boxTexts.contains(QStringLiteral("Procedura di scrittura terminata.")));
    QVERIFY(!form->tpms.eraseTimerActive());
    QVERIFY(!blSalvaReport);
    QVERIFY(!form->blActivationRunning);
    const auto resultOf = [this](int index) {
        const TList::Item* item = form->report.rows().at(rowOf(form->report.rows(), QStringLiteral("#*/%%1@").arg(index))
                                                       + 1);
        return item ? item->text : QString();
    };
    // The first code went out and the module took it before it died; no
    // character of the second went out.
    QVERIFY(resultOf(1).contains(QLatin1String("<b>OK</b>")));
    QVERIFY2(resultOf(2).contains(QLatin1String("<b>NON SCRITTO</b>")), qPrintable(resultOf(2)));
    QVERIFY(resultOf(3).contains(QLatin1String("<b>NON SCRITTO</b>")));
    QVERIFY(resultOf(4).contains(QLatin1String("<b>NON SCRITTO</b>")));

    // The tick finds the module gone.
    QTRY_VERIFY_WITH_TIMEOUT((clock->advance(form->refreshPeriod),
                              rowsHolding(form->report.rows(), QStringLiteral("#*/?12")) == 1),
                             20000);

    form->show();
    QSignalSpy leaving(form, &TBaseWidget::requestActionEventToMainForm);
    keypad::keyClick(form->focusWidget() ? form->focusWidget() : form, Qt::Key_Escape);
    QTRY_COMPARE(leaving.size(), 1);
    QVERIFY(leaving.first().first().toString().contains(QStringLiteral("onSelFendraForm_requestToClose")));
    QVERIFY(form->report.written());
    QVERIFY(form->report.filed());
    QVERIFY(!form->report.pending());
    const QString saved = TLast50Index(TLast50Index::Diagnosis).entry(1).strFile;
    QVERIFY(!saved.isEmpty());
    const QString html = QString::fromUtf8(testsupport::readFile(saved));
    QCOMPARE(html.count(QStringLiteral("<b>NON SCRITTO</b>")), 3);
    QCOMPARE(html.count(QStringLiteral("<b>NOK</b>")), 0);
    QCOMPARE(html.count(QStringLiteral("<b>OK</b>")), 1);
    QVERIFY(html.contains(TInternationalizator::getAsciiUnicodedString(
        QStringLiteral("COMUNICAZIONE CON IL MODULO AUTODIAGNOSI INTERROTTA"))));
}

// The module stops (as a stopped process) when the rear-right code, the
// second, is to be written, long enough for the tester to give the link up.
// The front-right code went out and the module took it before: its row says
// so and the simple page shows it as the control unit's own; the rear-right
// write went out but was never taken, and the two wheels left were not
// written. Nothing is asked afterwards.
void TestDiagnosisTpms::pauseDuringTheSecondWrite()
{
    startOnEmulator(true, kImported);
    if (QTest::currentTestFailed())
        return;
    link->sim.pauseAt(QStringLiteral("AX"), 2, 20000);
    {
        dialogtest::ModalWatchdog watchdog;
        runCheck();
        QTRY_VERIFY_WITH_TIMEOUT(!form->tpms.writing(), 120000);
        QVERIFY(!watchdog.fired);
    }
    QCOMPARE(activationIndexes, (QList<int>{1, 2}));
    QVERIFY2(!boxTexts.contains(kEraseText), qPrintable(boxTexts.join(QLatin1Char('|'))));
    const auto resultOf = [this](int index) {
        const TList::Item* item = form->report.rows().at(rowOf(form->report.rows(), QStringLiteral("#*/%%1@").arg(index))
                                                       + 1);
        return item ? item->text : QString();
    };
    QVERIFY2(resultOf(1).contains(QLatin1String("<b>OK</b>")), qPrintable(resultOf(1)));
    // Nothing of the second code went out during the pause.
    QVERIFY2(resultOf(2).contains(QLatin1String("<b>NON SCRITTO</b>")), qPrintable(resultOf(2)));
    QVERIFY(resultOf(3).contains(QLatin1String("<b>NON SCRITTO</b>")));
    QVERIFY(resultOf(4).contains(QLatin1String("<b>NON SCRITTO</b>")));
    // The simple page shows the code the module took.
    const auto cell = [this](int wheel) {
        const int index = form->lists.rowsInfoSp[size_t(wheel)].index;
        return QString::fromLatin1(form->lists.info[size_t(index)].text).trimmed().toUpper();
    };
    QCOMPARE(cell(0), QStringLiteral("1A2B3C01"));
}

// How the form asks the module to read its infos again.
enum class AskedAgain { AfterAnActivation, AsTheSilenceEnds };
Q_DECLARE_METATYPE(AskedAgain)

// The module reads the four codes written back; the form asks it to read its
// infos again before it has looked (the form's clock stands still meanwhile,
// as a busy GUI thread's does), and the module dies before it reads them once
// more. The table after writing holds the codes the module read back, and no
// wheel says it was not read again. Asked again after an activation, as the
// form does at each activation's end; or as the module answers after a
// silence, in the same tick that looks for the codes read back.
void TestDiagnosisTpms::codesReadBackOutliveAskingAgain_data()
{
    QTest::addColumn<AskedAgain>("asked");
    QTest::newRow("after an activation") << AskedAgain::AfterAnActivation;
    QTest::newRow("as the module answers after a silence") << AskedAgain::AsTheSilenceEnds;
}

void TestDiagnosisTpms::codesReadBackOutliveAskingAgain()
{
    QFETCH(AskedAgain, asked);
    startOnEmulator(true, kImported);
    if (QTest::currentTestFailed())
        return;
    TModuleSimulator& sim = link->sim;
    // The control unit says it is still reading each code written until the
    // test lets it answer; no erase.
    sim.holdReadBack();
    eraseAnswer = 2;
    {
        dialogtest::ModalWatchdog watchdog;
        runCheck();
        QTRY_VERIFY_WITH_TIMEOUT(!form->tpms.writing(), 120000);
        QVERIFY(!watchdog.fired);
    }
    QCOMPARE(sim.stringAnswersTaken().size(), 4);
    QVERIFY(blSalvaReport);
    QVERIFY(sim.readBackWithheld() > 0);

    // From here on the form's clock moves only where the test moves it.
    if (asked == AskedAgain::AsTheSilenceEnds) {
        // The module stops answering long enough to be shown silent. Its
        // answers count as current for a while longer than the link's own
        // floor, so that a loaded machine between its last answer and the
        // tick below does not keep it silent.
        TKvomTiming::setReplyFloor(3000);
        sim.pauseNow(600000);
        QTRY_VERIFY_WITH_TIMEOUT(modulesilence::overdue(t, form->refreshPeriod), 20000);
        clock->advance(form->refreshPeriod);
        QVERIFY(form->silence.shown());
    }
    // The module reads the four codes back (its own table says so).
    sim.releaseReadBack();
    sim.endPause();
    const auto readBack = [this] {
        std::array<TinfoA, TKvomCapacity::INFOS> infos{};
        int count = 0;
        if (t->elencoInfoPolled(infos.data(), count) != 1)
            return false;
        for (int wheel = 0; wheel < 4; ++wheel) {
            const int index = form->lists.rowsInfoSp[size_t(wheel)].index;
            if (index < 0 || index >= count || infos[size_t(index)].enabled
                || QString::fromLatin1(infos[size_t(index)].text).trimmed().compare(kImported[wheel], Qt::CaseInsensitive))
                return false;
        }
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(readBack(), 20000);
    // It dies before it reads them again; the form asks for them again
    // before it looked.
    sim.hangUpAt(QString::fromLatin1(TModuleSimulator::kAnyRequest));
    if (asked == AskedAgain::AfterAnActivation) {
        form->reloadEcuInfos();
    } else {
        // The refresh tick comes before the watch over the codes read back
        // (a busy GUI thread serves the timers that fell due in any order).
        form->timerUpdateDati_timeout();
        QVERIFY(!form->silence.shown());
    }
    // The tick finds the module gone (or the wait for the codes over) and
    // the table after writing is filed.
    QTRY_VERIFY_WITH_TIMEOUT(
        (clock->advance(form->refreshPeriod), rowOf(form->report.rows(), QStringLiteral("#*/?20")) >= 0), 60000);
    QVERIFY(!blSalvaReport);
    const int after = rowOf(form->report.rows(), QStringLiteral("#*/?20"));
    QCOMPARE(rowsHolding(form->report.rows(),
                         TInternationalizator::getAsciiUnicodedString(QStringLiteral("Non riletto dopo la scrittura"))),
             0);
    for (const QString& code : kImported)
        QVERIFY2(rowOf(form->report.rows(), code.toUpper()) > after, qPrintable(code));
    QCOMPARE(rowsHolding(form->report.rows(), QStringLiteral("<b>OK</b>")), 4);
}

// The erase question stays open past the wait for the codes read back
// before the mechanic answers it. The wait counts from the answer: the
// table after writing still waits for the codes the module reads back
// afterwards, and holds them, as after a question answered at once.
void TestDiagnosisTpms::readBackWaitCountsFromTheEraseAnswer()
{
    startOnEmulator(true, kImported);
    if (QTest::currentTestFailed())
        return;
    TModuleSimulator& sim = link->sim;
    sim.holdReadBack();
    eraseAnswer = 2;
    eraseOpenMs = DiagnosisTpms::kReadBackWaitMs + 2 * form->refreshPeriod;
    {
        dialogtest::ModalWatchdog watchdog;
        runCheck();
        QTRY_VERIFY_WITH_TIMEOUT(!form->tpms.writing(), 120000);
        QVERIFY(!watchdog.fired);
    }
    QCOMPARE(sim.stringAnswersTaken().size(), 4);
    QVERIFY(blSalvaReport);
    clock->advance(form->refreshPeriod);
    QVERIFY(blSalvaReport);
    QCOMPARE(rowOf(form->report.rows(), QStringLiteral("#*/?20")), -1);

    sim.releaseReadBack();
    QTRY_VERIFY_WITH_TIMEOUT(
        (clock->advance(form->refreshPeriod), rowOf(form->report.rows(), QStringLiteral("#*/?20")) >= 0), 60000);
    const int after = rowOf(form->report.rows(), QStringLiteral("#*/?20"));
    QCOMPARE(rowsHolding(form->report.rows(),
                         TInternationalizator::getAsciiUnicodedString(QStringLiteral("Non riletto dopo la scrittura"))),
             0);
    for (const QString& code : kImported)
        QVERIFY2(rowOf(form->report.rows(), code.toUpper()) > after, qPrintable(code));
    QCOMPARE(rowsHolding(form->report.rows(), QStringLiteral("<b>OK</b>")), 4);
}

// While the check waits for the control unit's codes, the module asks for a
// dialogue of its own, which stays open past the wait before the mechanic
// ends it. The wait goes on after it: the codes the module reads then are
// compared, as if the dialogue had been ended at once.
void TestDiagnosisTpms::codesWaitLeavesOutTheModulesDialogue()
{
    writeTipo(TipoSettings());
    form = startLinked({0, 41, 42, 43, 44}, {"#", "#", "#", "#"});
    {
        QMutexLocker lock(&t->tableMutex());
        t->nErrors = 0;
    }
    runCheck();
    QVERIFY(form->timerGrabValues->isActive());
    askedDialogueOpenMs = DiagnosisTpms::kCodesWaitMs + 2 * form->refreshPeriod;
    KvomTestRig(*t).chInitialMessage() = 6;
    form->timerUpdateDati_timeout();
    QCOMPARE(activationIndexes, QList<int>{255});
    QVERIFY(boxTexts.isEmpty());

    setInfos({"1A2B3C01", "1A2B3C02", "1A2B3C03", "1A2B3C04"});
    QTRY_VERIFY_WITH_TIMEOUT((clock->advance(form->refreshPeriod), !boxTexts.isEmpty()), 20000);
    QCOMPARE(boxTexts, QStringList{kEqualText});
    QCOMPARE(rowsHolding(form->report.rows(), QStringLiteral(">1A2B3C0")), 4);
    QCOMPARE(rowsHolding(form->report.rows(), QStringLiteral("#*/?19")), 1);
    QCOMPARE(rowsHolding(form->report.rows(),
                         TInternationalizator::getAsciiUnicodedString(
                             QStringLiteral("Codici identificativi non letti: la centralina non li ha forniti"))),
             0);
}

QTEST_MAIN(TestDiagnosisTpms)
#include "tst_diagnosistpms.moc"
