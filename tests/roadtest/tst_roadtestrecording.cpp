// The road test's recording file and its index entry: what a save writes
// (only the packed file, its bytes laid out as the reader expects, the
// comment typed in the input dialog), what it refuses (five samples or fewer,
// a folder that cannot take the file), the round trip, the index kept by
// last50road.dat (an entry without a file, two saves in one second, the
// recording of the entry that leaves it, a bracketed vehicle text, a missing
// index), damaged recordings, the question on closing and the list of the
// last recordings.

#include "core/globals.h"
#include "core/tclock.h"
#include "core/ttavixlogger.h"
#include "core/util.h"
#include "demo/packer/packer.h"
#include "link/kvomtestrig.h"
#include "link/leggikvom1.h"
#include "roadtest/toscilloscope.h"
#include "roadtest/troadtestform.h"
#include "services/last50index.h"
#include "shell/commonarea.h"
#include "shell/genericpluginform.h"
#include "tests/support/boxkeys.h"
#include "tests/support/catalogues.h"
#include "tests/support/keypad.h"
#include "tests/support/dialogfixture.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/foldersyncfailure.h"
#include "tests/support/roadform.h"
#include "widgets/tbuttonimage.h"
#include "widgets/tinputdata.h"
#include "widgets/tlabel.h"
#include "widgets/tmessagebox.h"
#include "widgets/tparameterlist.h"
#include "widgets/tselectbox.h"

#include <QDir>
#include <QPointer>
#include <QScopeGuard>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <cstring>
#include <functional>
#include <memory>

namespace {
const QString kFolder = QStringLiteral("plugins/last10road/");

// A form that saves at the time the test says.
class ClockedRoadTestForm : public TRoadTestForm
{
public:
    using TRoadTestForm::TRoadTestForm;
    QDateTime when = QDateTime(QDate(2026, 3, 9), QTime(10, 30, 5));

protected:
    QDateTime savingTime() const override { return when; }
};

float floatAt(const QByteArray& data, int at)
{
    const quint32 bits = qFromLittleEndian<quint32>(data.constData() + at);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

QByteArray unpacked(const QString& packed)
{
    return qUncompress(testsupport::readFile(packed));
}

QByteArray le16(int v)
{
    return QByteArray(1, char(v & 0xFF)) + QByteArray(1, char((v >> 8) & 0xFF));
}

QByteArray le32(quint32 v)
{
    return le16(int(v & 0xFFFF)) + le16(int(v >> 16));
}

// A recording as an older save wrote it: an empty vehicle text, n samples
// of one parameter (code 100, values 0, 1, 2 ...), no states, no error slots.
QByteArray olderRecording(int n)
{
    QByteArray out(12, '\0');
    for (int count : {n, 1, 0, 0})
        out += le16(count);
    out += le16(100) + le16(0) + le16(0);
    for (int j = 0; j < n; ++j) {
        const float v = float(j);
        quint32 bits;
        std::memcpy(&bits, &v, sizeof bits);
        out += le32(bits);
    }
    return out;
}

// The gap list: the tag, the count (as given, or the entries'), the entries.
QByteArray gapList(const QList<QPair<int, quint32>>& gaps, int count = -1)
{
    QByteArray out = QByteArray("GAPS") + le16(count < 0 ? int(gaps.size()) : count);
    for (const auto& gap : gaps)
        out += le16(gap.first) + le32(gap.second);
    return out;
}

QList<quint32> gapMarks(const RoadTestSampleChain& chain)
{
    QList<quint32> marks;
    for (const RoadTestSampleChain::SampleNode* s = chain.first(); s; s = s->next)
        marks.append(s->missedBefore);
    return marks;
}
}

class TestRoadTestRecording : public QObject
{
    Q_OBJECT
    roadtest::FormEnvironment env;
    std::unique_ptr<ClockedRoadTestForm> form;
    std::shared_ptr<TVirtualClock> clock;
    // What the boxes asked, and how the next ones are answered.
    QStringList asked;
    int boxAnswer = 1;
    std::function<int(TSelectBox*)> listAnswer;
    int inputDialogs = 0;
    // The boxes wait for keys instead.
    bool byKeys = false;

    // The recording as the form saves it.
    static QByteArray encoded(const TRoadTestForm& f)
    {
        return f.channels.encode(f.chain, {f.loadedSystemCode, f.loadedMakerCode, f.strVehicle});
    }

    // A live form with `samples` samples of 3 parameters (i, i/2, not
    // available at sample 2), 2 states (70000 and -1 at sample 1) and errors.
    ClockedRoadTestForm& makeForm(int samples, int parameters = 3, int states = 2)
    {
        form = std::make_unique<ClockedRoadTestForm>(nullptr, QByteArray("plugins/roadtest"));
        testsupport::withCatalogues(form.get());
        form->resize(320, 240);
        form->runMode = 0;
        form->strVehicle = QStringLiteral("Iniezione MPI 1.4");
        form->loadedSystemCode = 204;
        form->loadedMakerCode = 7;
        form->lists.numParametri = parameters;
        form->lists.numStati = states;
        for (int i = 0; i < parameters; ++i) {
            form->lists.parametri[size_t(i)].code = 100 + i;
            form->lists.parametri[size_t(i)].unit = 10 + i;
            form->lists.parametri[size_t(i)].decimals = std::uint8_t(i);
        }
        for (int j = 0; j < states; ++j)
            form->lists.stati[size_t(j)].code = 200 + j;
        form->channels.setShownCounts(parameters, states);
        form->dettaglioParametriStatiGrafico(false);
        for (int s = 0; s < samples; ++s) {
            for (int i = 0; i < parameters; ++i)
                form->lists.parametri[size_t(i)].value = s == 2 && i == 0 ? 4294967296.0f : float(s) / float(i + 1);
            for (int j = 0; j < states; ++j)
                form->lists.stati[size_t(j)].value = s == 1 ? (j == 0 ? 70000 : -1) : s + j;
            form->lists.numErrori = s % 3;
            for (int k = 0; k < form->lists.numErrori; ++k) {
                form->lists.errori[size_t(k)].code = 0x300 + s;
                form->lists.errori[size_t(k)].letterClass = 4;
                form->lists.errori[size_t(k)].status1 = 1;
            }
            form->samplingStep();
        }
        form->timerUpdateDati->stop();
        return *form;
    }

    // Types the comment into the next input dialog and confirms it by keys;
    // the boxes before it are let by.
    void typeComment(const QString& text)
    {
        auto* poll = new QTimer(dialogtest::pendingModalActions().data());
        poll->setInterval(5);
        connect(poll, &QTimer::timeout, this, [this, poll, text] {
            auto* input = qobject_cast<TInputData*>(QApplication::activeModalWidget());
            if (!input || !input->isVisible())
                return;
            poll->stop();
            poll->deleteLater();
            ++inputDialogs;
            asked << input->objectName() + QLatin1Char('|') + input->messageLabel()->text();
            keypad::keyClicks(input->field(), text);
            if (inputDialogs == 1)
                dialogtest::saveScreen(input, QStringLiteral("roadtest-comment"));
            keypad::keyClick(input->field(), Qt::Key_Return);
        });
        poll->start();
    }

    static QString recordingPath(const QString& name) { return kFolder + name; }

    // Every item of every sample: kind and bits.
    static QList<QPair<int, quint32>> itemsOf(const TRoadTestForm& f)
    {
        QList<QPair<int, quint32>> out;
        for (const TRoadTestForm::SampleNode* s = f.chain.first(); s; s = s->next) {
            for (const TRoadTestForm::ValueNode* v : RoadTestSampleChain::itemsOf(s)) {
                quint32 bits = v->word;
                if (v->kind != 2)
                    std::memcpy(&bits, &v->value, sizeof bits);
                out.append({v->kind, bits});
            }
        }
        return out;
    }

private slots:
    void initTestCase()
    {
        const bool ready = env.setUp([this](QGenericFormModal* d) -> TModalAnswer {
            if (byKeys)
                return {};
            if (auto* list = qobject_cast<TSelectBox*>(d)) {
                asked << list->getCaptionLabel()->text();
                return {true, listAnswer ? listAnswer(list) : -1, 0};
            }
            if (auto* box = qobject_cast<TMessageBox*>(d)) {
                asked << box->getTextLabel()->text().simplified();
                return {true, boxAnswer, 0};
            }
            return {};
        });
        QVERIFY(ready);
    }

    void init()
    {
        clock = std::make_shared<TVirtualClock>();
        TClock::setCurrent(clock);
        QVERIFY(testsupport::writeFile(QStringLiteral("plugins/diagnosi/text/isto.txt"), "100;Giri;1\n102;Lambda;2\n"));
        CommonArea->carDatabase = TCarDatabase();
        CommonArea->carDatabase.strMarca = QStringLiteral("ZENIT");
        CommonArea->carDatabase.strModello = QStringLiteral("Corsa");
        CommonArea->carDatabase.strVersione = QStringLiteral("1.4 16V");
        CommonArea->carDatabase.iPlantCode = 204;
        asked.clear();
        boxAnswer = 1;
        listAnswer = nullptr;
        inputDialogs = 0;
        byKeys = false;
    }

    void cleanup()
    {
        form.reset();
        dialogtest::dropPendingModalActions();
        CommonArea->pKvomThread = nullptr;
        QDir(QStringLiteral("plugins")).removeRecursively();
        QFile::remove(QStringLiteral("last50road.dat"));
        QDir(QStringLiteral("last50road.dat")).removeRecursively();
        // A save whose index could not be written leaves its filing noted.
        QFile::remove(TLast50Index::pendingPath(TLast50Index::RoadTest));
        TClock::setCurrent(nullptr);
        clock.reset();
    }

    void cleanupTestCase() { env.tearDown(); }

    void saveWritesOnlyThePackedFile_data()
    {
        QTest::addColumn<int>("samples");
        QTest::newRow("six samples") << 6;
        QTest::newRow("five samples") << 5;
    }

    void saveWritesOnlyThePackedFile()
    {
        QFETCH(int, samples);
        ClockedRoadTestForm& f = makeForm(samples);
        const bool saved = samples > 5;
        if (saved)
            typeComment(QStringLiteral("giro prova"));
        QCOMPARE(f.writeDatiRoad(), saved ? 1 : 0);
        QCOMPARE(inputDialogs, saved ? 1 : 0);
        const QString name = QStringLiteral("rt20260309103005.dat");
        QCOMPARE(QFile::exists(recordingPath(name) + QStringLiteral(".zip")), saved);
        QVERIFY(!QFile::exists(recordingPath(name)));
        QCOMPARE(QFile::exists(QStringLiteral("last50road.dat")), saved);
        if (!saved)
            return;
        QCOMPARE(asked, QStringList{QStringLiteral("inputData|Inserisci un commento.")});
        const TLast50Entry e = TLast50Index(TLast50Index::RoadTest).entry(1);
        QCOMPARE(e.strFile, name);
        QCOMPARE(e.strCommento, QStringLiteral("giro prova"));
        QCOMPARE(e.strMarca, QStringLiteral("ZENIT"));
        QCOMPARE(e.strVersione, QStringLiteral("1.4 16V"));
        QCOMPARE(e.iCarburante, 65535);   // none chosen: -1 travels as 16 bits
        QCOMPARE(e.iPlant, 204);
        QCOMPARE(e.strOra, QStringLiteral("10:30:05"));
        QCOMPARE(e.strData, QDate(2026, 3, 9).toString(strDateFormat));
        QCOMPARE(int(f.channels.layout().samples), 6);
    }

    void commentHolds255Characters()
    {
        ClockedRoadTestForm& f = makeForm(6);
        typeComment(QString(300, QLatin1Char('x')));
        QCOMPARE(f.writeDatiRoad(), 1);
        QCOMPARE(TLast50Index(TLast50Index::RoadTest).entry(1).strCommento, QString(255, QLatin1Char('x')));
    }

    void fileLayout()
    {
        ClockedRoadTestForm& f = makeForm(6);
        typeComment(QString());
        QCOMPARE(f.writeDatiRoad(), 1);
        const QByteArray file = unpacked(recordingPath(QStringLiteral("rt20260309103005.dat.zip")));
        const int L = f.strVehicle.size();
        const int n = 6;
        QCOMPARE(file.size(), 20 + L + 3 * (6 + 4 * n) + 2 * (2 + 4 * n) + 5 * 8 * n);
        QCOMPARE(qFromLittleEndian<qint32>(file.constData()), 204);
        QCOMPARE(qFromLittleEndian<qint32>(file.constData() + 4), 7);
        QCOMPARE(qFromLittleEndian<qint32>(file.constData() + 8), L);
        QCOMPARE(file.mid(12, L), f.strVehicle.toLatin1());
        const int counts = 12 + L;
        QCOMPARE(qFromLittleEndian<quint16>(file.constData() + counts), quint16(n));
        QCOMPARE(qFromLittleEndian<quint16>(file.constData() + counts + 2), quint16(3));
        QCOMPARE(qFromLittleEndian<quint16>(file.constData() + counts + 4), quint16(2));
        QCOMPARE(qFromLittleEndian<quint16>(file.constData() + counts + 6), quint16(5));
        // Parameter 1: code, unit, decimals, then its values.
        const int p1 = counts + 8 + (6 + 4 * n);
        QCOMPARE(qFromLittleEndian<quint16>(file.constData() + p1), quint16(101));
        QCOMPARE(qFromLittleEndian<quint16>(file.constData() + p1 + 2), quint16(11));
        QCOMPARE(qFromLittleEndian<quint16>(file.constData() + p1 + 4), quint16(1));
        QCOMPARE(floatAt(file, p1 + 6 + 4 * 5), 2.5f);
        QCOMPARE(floatAt(file, counts + 8 + 6 + 4 * 2), -1000.0f);   // not available
        // State 0: 70000 as 4464, state 1: -1 as 65535; then 2N bytes of 0.
        const int s0 = counts + 8 + 3 * (6 + 4 * n);
        QCOMPARE(qFromLittleEndian<quint16>(file.constData() + s0), quint16(200));
        QCOMPARE(qFromLittleEndian<quint16>(file.constData() + s0 + 2 + 2 * 1), quint16(4464));
        QCOMPARE(file.mid(s0 + 2 + 2 * n, 2 * n), QByteArray(2 * n, '\0'));
        const int s1 = s0 + 2 + 4 * n;
        QCOMPARE(qFromLittleEndian<quint16>(file.constData() + s1 + 2 + 2 * 1), quint16(65535));
        // Error slot 0: first words, then second words; sample 1 has one error.
        const int e0 = s1 + 2 + 4 * n;
        QCOMPARE(qFromLittleEndian<quint32>(file.constData() + e0 + 4 * 1), quint32(0x301));
        QCOMPARE(qFromLittleEndian<quint32>(file.constData() + e0 + 4 * n + 4 * 1), quint32(0x01040000));
        QCOMPARE(qFromLittleEndian<quint32>(file.constData() + e0), quint32(0));

        // Nothing recorded: the header alone.
        f.channels.m_layout.parameterCount = 0;
        f.channels.m_layout.stateCount = 0;
        f.channels.m_layout.errorSlots = 0;
        QCOMPARE(encoded(f).size(), 20 + L);
    }

    void roundTrip()
    {
        ClockedRoadTestForm& f = makeForm(9);
        // A sample that holds nothing: its values read back as missing.
        f.chain.append();
        typeComment(QStringLiteral("andata"));
        QCOMPARE(f.writeDatiRoad(), 1);
        QList<QPair<int, quint32>> before = itemsOf(f);
        const TRoadTestForm::ChannelLayout layout = f.channels.layout();

        form = std::make_unique<ClockedRoadTestForm>(nullptr, QByteArray("plugins/roadtest"));
        testsupport::withCatalogues(form.get());
        TRoadTestForm& g = *form;
        g.readDatiRoad(QStringLiteral("rt20260309103005.dat"));
        QCOMPARE(g.chain.count(), 10);
        QCOMPARE(g.chain.cursor(), g.chain.first());
        QCOMPARE(g.strVehicle, QStringLiteral("Iniezione MPI 1.4"));
        QCOMPARE(g.loadedSystemCode, 204);
        QCOMPARE(g.loadedMakerCode, 7);
        QCOMPARE(int(g.channels.layout().parameterCount), 3);
        QCOMPARE(int(g.channels.layout().stateCount), 2);
        QCOMPARE(int(g.channels.layout().parameters[2].unit), int(layout.parameters[2].unit));
        QCOMPARE(int(g.channels.layout().states[1]), 201);
        // isto.txt: 100 is a curve, 101 (missing) and 102 ("2") are listed.
        QCOMPARE(int(g.channels.layout().parameters[0].curve), 1);
        QCOMPARE(int(g.channels.layout().parameters[1].curve), 0);
        QCOMPARE(int(g.channels.layout().parameters[2].curve), 0);
        QCOMPARE(int(g.channels.layout().listedParameters), 2);
        QVERIFY(!QFile::exists(recordingPath(QStringLiteral("rt20260309103005.dat"))));

        // Identical but where the file cannot say more: the state cut to
        // 16 bits, and the empty sample's items now present as missing.
        const QList<QPair<int, quint32>> after = itemsOf(g);
        QCOMPARE(after.size(), 10 * 15);
        const auto bitsOf = [](float v) {
            quint32 b;
            std::memcpy(&b, &v, sizeof b);
            return b;
        };
        before[15 + 3] = {1, bitsOf(4464.0f)};
        before[15 + 4] = {1, bitsOf(65535.0f)};
        for (int k = 0; k < 15; ++k)
            before.append({k < 3 ? 0 : k < 5 ? 1 : 2, k < 3 ? bitsOf(-1000000.0f) : k < 5 ? bitsOf(65535.0f) : 0xC9742400u});
        QCOMPARE(after, before);
    }

    // The ticks the module left unanswered before a sample: saved as the
    // gap list behind the blocks (a mark on the first sample kept separates
    // it from nothing and is left out), read back onto the samples they came
    // before, which stand that many ticks later on the time axis: the
    // columns between are empty, and the curves break there.
    void gapsRoundTrip()
    {
        ClockedRoadTestForm& f = makeForm(9);
        QVector<TRoadTestForm::SampleNode*> samples;
        for (TRoadTestForm::SampleNode* s = f.chain.first(); s; s = s->next)
            samples.append(s);
        samples[0]->missedBefore = 2;
        samples[3]->missedBefore = 6;
        samples[7]->missedBefore = 70000;
        typeComment(QString());
        QCOMPARE(f.writeDatiRoad(), 1);
        const QByteArray file = unpacked(recordingPath(QStringLiteral("rt20260309103005.dat.zip")));
        const int n = 9;
        const int blocks = 20 + f.strVehicle.size() + 3 * (6 + 4 * n) + 2 * (2 + 4 * n) + 5 * 8 * n;
        QCOMPARE(file.mid(blocks), gapList({{3, 6}, {7, 70000}}));

        form = std::make_unique<ClockedRoadTestForm>(nullptr, QByteArray("plugins/roadtest"));
        testsupport::withCatalogues(form.get());
        TRoadTestForm& g = *form;
        QVERIFY(g.readDatiRoad(QStringLiteral("rt20260309103005.dat")));
        QCOMPARE(gapMarks(g.chain), (QList<quint32>{0, 0, 0, 6, 0, 0, 0, 70000, 0}));
        g.posizionaGraficiSingoli();
        g.aggiornaTitoloScalaGrafico(false);
        g.visualizzaGrafico(0);
        TOscilloscope* chart = g.widgets.frmVS_GraficoMultiplo->isHidden() ? g.widgets.frmGS_GraficiSingoli
                                                                           : g.widgets.frmGM_GraficoMultiplo;
        // Sample 3 stands 6 ticks late, sample 7 past the window.
        QString columns;
        for (int column = 0; column < 16; ++column) {
            QCOMPARE(chart->breakBefore(column), column == 9);
            columns += chart->emptyColumn(column) ? QLatin1Char('.') : QLatin1Char('x');
        }
        QCOMPARE(columns, QStringLiteral("xxx......xxxx..."));
        QCOMPARE(g.chain.timeOf(g.chain.last()), 2 + 1 + 6 + 4 + 70000 + 1);
    }

    // Recordings of older saves, without a gap list (some with bytes after
    // their blocks that are none): every sample opens, no gap anywhere.
    void olderRecordingsOpenWithoutGaps_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("blocks only") << olderRecording(7);
        QTest::newRow("bytes after the blocks") << olderRecording(7) + QByteArray(6, '\0');
        QTest::newRow("other tag after the blocks") << olderRecording(7) + QByteArray("GAPX\1\0\1\0\1\0\0\0", 12);
    }

    void olderRecordingsOpenWithoutGaps()
    {
        QFETCH(QByteArray, content);
        QDir().mkpath(kFolder);
        QVERIFY(testsupport::writeFile(recordingPath(QStringLiteral("rtold.dat.zip")), qCompress(content)));
        ClockedRoadTestForm& f = makeForm(0);
        QVERIFY(f.readDatiRoad(QStringLiteral("rtold.dat")));
        QCOMPARE(gapMarks(f.chain), QList<quint32>(7, 0));
        QCOMPARE(f.chain.last()->values->value, 6.0f);
        // Saved again, it is the same file: no gap list is added.
        QCOMPARE(encoded(f), olderRecording(7));
    }

    void indexEntries()
    {
        QVERIFY(testsupport::writeFile(QStringLiteral("last50road.dat"),
                                       "[diagnosi1]\ndiagnosi1_file=r1.dat\ndiagnosi1_versione=V1\n"
                                       "[diagnosi2]\ndiagnosi2_file=r2.dat\ndiagnosi2_versione=V2\n"
                                       "[diagnosi3]\ndiagnosi3_versione=senza file\n"
                                       "[diagnosi4]\ndiagnosi4_file=r4.dat\ndiagnosi4_versione=V4\n"));
        ClockedRoadTestForm& f = makeForm(6);
        typeComment(QStringLiteral("primo"));
        QCOMPARE(f.writeDatiRoad(), 1);
        {
            const TLast50Index index(TLast50Index::RoadTest);
            QCOMPARE(index.entry(1).strFile, QStringLiteral("rt20260309103005.dat"));
            QCOMPARE(index.entry(2).strFile, QStringLiteral("r1.dat"));
            QCOMPARE(index.entry(3).strFile, QStringLiteral("r2.dat"));   // the entry without a file is overwritten
            QCOMPARE(index.entry(4).strFile, QStringLiteral("r4.dat"));   // behind it nothing moves
        }
        // A second save in the same second, of a vehicle as the database
        // pads it: a name of its own, the first recording kept, both listed.
        const QByteArray first = testsupport::readFile(recordingPath(QStringLiteral("rt20260309103005.dat.zip")));
        CommonArea->carDatabase.strMarca = QStringLiteral("AURELIA           ");
        f.chain.last()->values->value = 77.0f;
        typeComment(QStringLiteral("secondo"));
        QCOMPARE(f.writeDatiRoad(), 1);
        QCOMPARE(testsupport::readFile(recordingPath(QStringLiteral("rt20260309103005.dat.zip"))), first);
        const QByteArray file = unpacked(recordingPath(QStringLiteral("rt20260309103005-2.dat.zip")));
        QCOMPARE(floatAt(file, 12 + f.strVehicle.size() + 8 + 6 + 4 * 5), 77.0f);
        const TLast50Index index(TLast50Index::RoadTest);
        QCOMPARE(index.entry(1).strFile, QStringLiteral("rt20260309103005-2.dat"));
        QCOMPARE(index.entry(1).strCommento, QStringLiteral("secondo"));
        QCOMPARE(index.entry(2).strFile, QStringLiteral("rt20260309103005.dat"));
        QCOMPARE(index.entry(3).strFile, QStringLiteral("r1.dat"));
        QVERIFY(testsupport::readFile(QStringLiteral("last50road.dat")).contains("diagnosi1_marca=AURELIA\n"));
    }

    // A recording or an entry that could not be written is said so, with
    // the reason; a recording written stays. The tests may run as root,
    // which permissions do not stop: a file in the folder's place, a folder
    // in the index's place, and a limit on the size of what this process
    // writes stand for a write-protected folder or index and a full disk.
    void failedSaveSaysWhy_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("box");
        const QString notSaved = QStringLiteral("Impossibile salvare la prova. ");
        const QString notListed = QStringLiteral("La prova è salvata, ma non compare in \"Ultimi 50 road\". ");
        QTest::newRow("folder taken by a file")
            << "folder" << 0 << notSaved + QStringLiteral("La cartella plugins/last10road non è scrivibile.");
        QTest::newRow("disk full for the recording") << "full" << 0 << notSaved + QStringLiteral("Il disco è pieno.");
        QTest::newRow("index not writable")
            << "index" << 1 << notListed + QStringLiteral("Il file last50road.dat non è scrivibile.");
        QTest::newRow("disk full for the index") << "indexfull" << 1 << notListed + QStringLiteral("Il disco è pieno.");
    }

    void failedSaveSaysWhy()
    {
        QFETCH(QString, damage);
        QFETCH(int, result);
        QFETCH(QString, box);
        if (damage == QLatin1String("folder"))
            QVERIFY(testsupport::writeFile(QStringLiteral("plugins/last10road"), "no folder"));
        if (damage == QLatin1String("index"))
            QVERIFY(QDir().mkpath(QStringLiteral("last50road.dat")));
        QByteArray indexBefore;
        if (damage == QLatin1String("indexfull")) {
            // An index larger than the room left, the recording smaller.
            TLast50Index index(TLast50Index::RoadTest);
            for (int n = TLast50Index::kEntries; n >= 1; --n) {
                TLast50Entry old;
                old.strVersione = QStringLiteral("V");
                old.strCommento = QString(255, QLatin1Char('c'));
                old.strFile = QStringLiteral("rt%1.dat").arg(n);
                QVERIFY(index.addRoadTest(old));
            }
            QVERIFY(index.save());
            indexBefore = testsupport::readFile(index.path());
            QVERIFY(indexBefore.size() > 12 * 1024);
        }
        ClockedRoadTestForm& f = makeForm(6);
        typeComment(QStringLiteral("giro"));
        {
            const bool full = damage.endsWith(QLatin1String("full"));
            std::unique_ptr<testsupport::FileSizeLimit> limit(
                full ? new testsupport::FileSizeLimit(damage == QLatin1String("full") ? 16 : 6 * 1024) : nullptr);
            QVERIFY(!limit || limit->ok());
            QCOMPARE(f.writeDatiRoad(), result);
        }
        QCOMPARE(asked.last(), box);
        const QString packed = recordingPath(QStringLiteral("rt20260309103005.dat.zip"));
        QCOMPARE(QFileInfo(packed).isFile(), result == 1);
        if (result == 1)
            QCOMPARE(unpacked(packed), encoded(f));
        if (damage == QLatin1String("folder"))
            QVERIFY(!QFile::exists(QStringLiteral("last50road.dat")));
        if (damage == QLatin1String("index"))
            QVERIFY(QFileInfo(QStringLiteral("last50road.dat")).isDir());
        if (!indexBefore.isEmpty())
            QCOMPARE(testsupport::readFile(QStringLiteral("last50road.dat")), indexBefore);
    }

    // A folder that cannot be synced after the rename leaves the recording
    // and its entry written: the save counts, and nothing is told.
    void unsyncedFolderStillSavesTheRecording()
    {
        ClockedRoadTestForm& f = makeForm(6);
        typeComment(QStringLiteral("giro"));
        {
            testsupport::FolderSyncFailure unsynced;
            QCOMPARE(f.writeDatiRoad(), 1);
        }
        QCOMPARE(asked, QStringList{QStringLiteral("inputData|Inserisci un commento.")});
        const QString packed = recordingPath(QStringLiteral("rt20260309103005.dat.zip"));
        QCOMPARE(unpacked(packed), encoded(f));
        QCOMPARE(TLast50Index(TLast50Index::RoadTest).entry(1).strFile, QStringLiteral("rt20260309103005.dat"));
    }

    void damagedRecordings_data()
    {
        QTest::addColumn<QByteArray>("content");   // unpacked; empty: the packed file as it is
        QTest::addColumn<bool>("packed");
        const auto header = [](int n, int p, int s, int e) {
            QByteArray h(12, '\0');
            for (int v : {n, p, s, e}) {
                h.append(char(v & 0xFF));
                h.append(char(v >> 8));
            }
            return h;
        };
        QTest::newRow("short header") << QByteArray(10, '\1') << true;
        QTest::newRow("vehicle text past the end") << QByteArray("\0\0\0\0\0\0\0\0\xff\xff\0\0", 12) << true;
        QTest::newRow("negative text length") << QByteArray("\0\0\0\0\0\0\0\0\xff\xff\xff\xff", 12) + QByteArray(8, '\0') << true;
        QTest::newRow("4501 samples") << header(4501, 0, 0, 0) << true;
        QTest::newRow("5 parameters") << header(1, 5, 0, 0) + QByteArray(200, '\0') << true;
        QTest::newRow("5 states") << header(1, 0, 5, 0) + QByteArray(200, '\0') << true;
        QTest::newRow("6 error slots") << header(1, 0, 0, 6) + QByteArray(200, '\0') << true;
        QTest::newRow("ends early") << header(10, 1, 0, 0) + QByteArray(20, '\0') << true;
        QTest::newRow("gap list cut short") << olderRecording(3) + gapList({{1, 2}}, 2) << true;
        QTest::newRow("gap list tag alone") << olderRecording(3) + QByteArray("GAPS\1") << true;
        QTest::newRow("gap before the first sample") << olderRecording(3) + gapList({{0, 2}}) << true;
        QTest::newRow("gap past the last sample") << olderRecording(3) + gapList({{3, 2}}) << true;
        QTest::newRow("gaps out of order") << olderRecording(3) + gapList({{2, 1}, {1, 1}}) << true;
        QTest::newRow("gap of no ticks") << olderRecording(3) + gapList({{1, 0}}) << true;
        QTest::newRow("not packed") << QByteArray("rt plain text that is no zlib stream") << false;
    }

    void damagedRecordings()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, packed);
        QDir().mkpath(kFolder);
        QVERIFY(testsupport::writeFile(recordingPath(QStringLiteral("rtbad.dat.zip")),
                                       packed ? qCompress(content) : content));
        ClockedRoadTestForm& f = makeForm(8);
        f.readDatiRoad(QStringLiteral("rtbad.dat"));
        QCOMPARE(f.chain.count(), 0);
        QVERIFY(!f.chain.first() && !f.chain.last() && !f.chain.cursor());
    }

    // The fuzzer's damaged recordings (a packed stream cut short, 4500
    // samples announced and none there) reopened from the report history
    // and from the form's own list: a box names the file, the history is
    // asked back, nothing is drawn of it and the file stays as it was.
    void damagedRecordingReopened_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::newRow("packed stream cut") << QStringLiteral("rec-packed-cut.zip");
        QTest::newRow("4500 samples announced, none there") << QStringLiteral("rec-n4500-short.zip");
    }

    void damagedRecordingReopened()
    {
        QFETCH(QString, fixture);
        const QByteArray damaged =
            testsupport::readFile(testsupport::sourcePath(QStringLiteral("tests/data/damaged/recording/") + fixture));
        QVERIFY(!damaged.isEmpty());
        const QString name = QStringLiteral("rt20260101120000.dat");
        QDir().mkpath(kFolder);
        QVERIFY(testsupport::writeFile(recordingPath(name + QStringLiteral(".zip")), damaged));

        ClockedRoadTestForm& f = makeForm(8);
        f.setNomeFile(name);
        f.runPlugin(1);
        QCOMPARE(asked, QStringList{QStringLiteral("La registrazione %1 è danneggiata.").arg(name + QStringLiteral(".zip"))});
        QVERIFY(f.raisedEvents().endsWith(QStringLiteral("onRecordingUnreadable")));
        QCOMPARE(f.chain.count(), 0);
        QVERIFY(f.widgets.ScrollBar->isHidden());
        QVERIFY(!f.widgets.btnPL_PC->isEnabled());
        QCOMPARE(testsupport::readFile(recordingPath(name + QStringLiteral(".zip"))), damaged);

        // From the form's list of the last recordings: the same box.
        TLast50Entry entry;
        entry.strVersione = QStringLiteral("danneggiata");
        entry.strFile = name;
        {
            TLast50Index index(TLast50Index::RoadTest);
            QVERIFY(index.addRoadTest(entry));
            QVERIFY(index.save());
        }
        // The box closed, the list is offered again.
        asked.clear();
        int lists = 0;
        listAnswer = [&lists](TSelectBox*) { return lists++ == 0 ? 0 : -1; };
        f.Last10Road();
        listAnswer = nullptr;
        const QString title = QStringLiteral("Ultimi 10 Road Test");
        QCOMPARE(asked, QStringList({title, QStringLiteral("La registrazione %1 è danneggiata.").arg(name + QStringLiteral(".zip")),
                                     title}));
        QCOMPARE(f.chain.count(), 0);
        QCOMPARE(testsupport::readFile(recordingPath(name + QStringLiteral(".zip"))), damaged);

        // A recording the history names but the folder lacks is said so
        // (once the lists the opening asked for are in: a run waits for them).
        QVERIFY(testsupport::cataloguesIn(&f));
        asked.clear();
        f.setNomeFile(QStringLiteral("rt20260101120001.dat"));
        f.runPlugin(1);
        QCOMPARE(asked, QStringList{QStringLiteral("La registrazione rt20260101120001.dat.zip non è stata trovata.")});
    }

    // A save removes the recording of the entry that leaves the fifty, by
    // the name that entry gave; a file no entry names stays (a stop between
    // file and entry, an index that cannot be read), as does everything
    // else of the folder.
    void onlyTheDroppedRecordingIsRemoved()
    {
        QDir().mkpath(kFolder);
        QVERIFY(testsupport::writeFile(QStringLiteral("last50road.dat"),
                                       "[diagnosi1]\ndiagnosi1_file=rt20250101000000.dat\ndiagnosi1_versione=V1\n"));
        const QStringList kept = {QStringLiteral("notes.txt"), QStringLiteral("rt2025.dat.zip"),
                                  QStringLiteral("rt20250101000000.dat.zip.bak"), QStringLiteral("rt20240101000000.dat.zip"),
                                  QStringLiteral("rt20240101000001.dat")};
        for (const QString& file : kept + QStringList{QStringLiteral("rt20250101000000.dat.zip")})
            QVERIFY(testsupport::writeFile(recordingPath(file), "x"));

        ClockedRoadTestForm& f = makeForm(6);
        typeComment(QStringLiteral("nuova"));
        QCOMPARE(f.writeDatiRoad(), 1);
        for (const QString& file : kept + QStringList{QStringLiteral("rt20250101000000.dat.zip")})
            QVERIFY2(QFile::exists(recordingPath(file)), qPrintable(file));
        QVERIFY(QFile::exists(recordingPath(QStringLiteral("rt20260309103005.dat.zip"))));

        // Fifty saves later the first two have left the index, and the folder.
        for (int i = 1; i <= TLast50Index::kEntries; ++i) {
            f.when = f.when.addSecs(1);
            typeComment(QString());
            QCOMPARE(f.writeDatiRoad(), 1);
        }
        QVERIFY(!QFile::exists(recordingPath(QStringLiteral("rt20250101000000.dat.zip"))));
        QVERIFY(!QFile::exists(recordingPath(QStringLiteral("rt20260309103005.dat.zip"))));
        QVERIFY(QFile::exists(recordingPath(QStringLiteral("rt20260309103006.dat.zip"))));
        QCOMPARE(QDir(kFolder).entryList({QStringLiteral("rt2026*")}, QDir::Files).size(), TLast50Index::kEntries);
        for (const QString& file : kept)
            QVERIFY2(QFile::exists(recordingPath(file)), qPrintable(file));

        // An index that cannot be read names nothing: nothing is removed.
        QVERIFY(testsupport::writeFile(QStringLiteral("last50road.dat"), QByteArray("\0\0\0", 3)));
        f.when = f.when.addSecs(1);
        typeComment(QString());
        QCOMPARE(f.writeDatiRoad(), 1);
        QVERIFY(QFile::exists(recordingPath(QStringLiteral("rt20260309103006.dat.zip"))));
        QCOMPARE(QDir(kFolder).entryList({QStringLiteral("rt2026*")}, QDir::Files).size(), TLast50Index::kEntries + 1);
    }

    // The demo's index with a vehicle text in brackets (its line would read
    // as a section line), and no index at all: a save keeps every recording
    // on disk, and the bracketed entry keeps its text and its recording.
    void saveKeepsTheOtherRecordings_data()
    {
        QTest::addColumn<QString>("index");
        QTest::newRow("bracketed vehicle text") << QStringLiteral("tests/data/damaged/index/last50road-bracket.dat");
        QTest::newRow("missing index") << QString();
    }
    void saveKeepsTheOtherRecordings()
    {
        QFETCH(QString, index);
        if (!index.isEmpty())
            QVERIFY(QFile::copy(testsupport::sourcePath(index), QStringLiteral("last50road.dat")));
        QDir().mkpath(kFolder);
        const QStringList recordings = {QStringLiteral("rt20261105170541.dat"), QStringLiteral("rt20261028093015.dat"),
                                        QStringLiteral("rt20261020154220.dat")};
        for (const QString& name : recordings)
            QVERIFY(testsupport::writeFile(recordingPath(name + QStringLiteral(".zip")), qCompress(QByteArray("x"))));

        ClockedRoadTestForm& f = makeForm(6);
        typeComment(QStringLiteral("dopo"));
        QCOMPARE(f.writeDatiRoad(), 1);
        for (const QString& name : recordings)
            QVERIFY2(QFile::exists(recordingPath(name + QStringLiteral(".zip"))), qPrintable(name));

        const TLast50Index read(TLast50Index::RoadTest);
        QCOMPARE(read.entry(1).strFile, QStringLiteral("rt20260309103005.dat"));
        if (index.isEmpty()) {
            QCOMPARE(read.listedEntries().size(), 1);
            return;
        }
        QStringList files;
        for (const TLast50Entry& e : read.listedEntries())
            files << e.strFile;
        QCOMPARE(files, QStringList{QStringLiteral("rt20260309103005.dat")} + recordings);
        QCOMPARE(read.entry(3).strVersione, QStringLiteral("1.9 JTD [85KW]"));
        QCOMPARE(read.entry(3).strOra, QStringLiteral("09:30:15"));
        QCOMPARE(read.entry(3).strCommento, QStringLiteral("Giro in citta"));
        QCOMPARE(read.entry(3).iPlant, 1);
    }

    // The entry's date follows the language's date format, as the other
    // histories' entries do.
    void entryDateInTheLanguagesFormat()
    {
        const QString previous = strDateFormat;
        strDateFormat = QStringLiteral("dd/MM/yyyy");
        ClockedRoadTestForm& f = makeForm(6);
        typeComment(QStringLiteral("data"));
        QCOMPARE(f.writeDatiRoad(), 1);
        strDateFormat = QStringLiteral("yyyy-MM-dd");
        f.when = f.when.addSecs(1);
        typeComment(QStringLiteral("data"));
        QCOMPARE(f.writeDatiRoad(), 1);
        strDateFormat = previous;
        const TLast50Index index(TLast50Index::RoadTest);
        QCOMPARE(index.entry(2).strData, QStringLiteral("09/03/2026"));
        QCOMPARE(index.entry(1).strData, QStringLiteral("2026-03-09"));
    }

    void missingAndLeftoverFiles()
    {
        ClockedRoadTestForm& f = makeForm(7);
        f.readDatiRoad(QStringLiteral("rtmissing.dat"));
        QCOMPARE(f.chain.count(), 0);
        f.readDatiRoad(QStringLiteral("../last50road.dat"));
        QCOMPARE(f.chain.count(), 0);

        // A plain file left beside an older packed one is packed first.
        ClockedRoadTestForm& g = makeForm(7);
        const QByteArray plain = encoded(g);
        QDir().mkpath(kFolder);
        QVERIFY(testsupport::writeFile(recordingPath(QStringLiteral("rtleft.dat")), plain));
        QVERIFY(testsupport::writeFile(recordingPath(QStringLiteral("rtleft.dat.zip")), qCompress(QByteArray(30, 'x'))));
        g.readDatiRoad(QStringLiteral("rtleft.dat"));
        QCOMPARE(g.chain.count(), 7);
        QVERIFY(!QFile::exists(recordingPath(QStringLiteral("rtleft.dat"))));
        QCOMPARE(unpacked(recordingPath(QStringLiteral("rtleft.dat.zip"))), plain);
    }

    void closingAsksToSave_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("save") << 1;
        QTest::newRow("do not save") << -1;
    }

    void closingAsksToSave()
    {
        QFETCH(int, answer);
        ClockedRoadTestForm& f = makeForm(6);
        boxAnswer = answer;
        if (answer == 1)
            typeComment(QStringLiteral("alla chiusura"));
        QVERIFY(f.endScreen(TEndReason::Back));
        QCOMPARE(asked.first(), QStringLiteral("Vuoi salvare la prova?"));
        QCOMPARE(QFile::exists(recordingPath(QStringLiteral("rt20260309103005.dat.zip"))), answer == 1);
        // Answered once: a second way out asks nothing and saves nothing more.
        asked.clear();
        QVERIFY(f.endScreen(TEndReason::SwitchOff));
        QVERIFY(asked.isEmpty());
        // Too few samples to be saved: nothing to ask about.
        ClockedRoadTestForm& g = makeForm(3);
        QVERIFY(g.endScreen(TEndReason::Home));
        QVERIFY(asked.isEmpty());
    }

    // A recording saved, or a saved one loaded for a replay, is not offered
    // for saving; samples taken after the save are.
    void closingAsksOnlyForTheUnsaved_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("asks");
        QTest::newRow("saved") << "saved" << false;
        QTest::newRow("saved, then a few samples") << "few" << false;
        QTest::newRow("saved, then sampled on") << "sampled" << true;
        QTest::newRow("replay of a saved one") << "replay" << false;
    }
    void closingAsksOnlyForTheUnsaved()
    {
        QFETCH(QString, way);
        QFETCH(bool, asks);
        ClockedRoadTestForm& f = makeForm(7);
        typeComment(QStringLiteral("salvata"));
        QCOMPARE(f.writeDatiRoad(), 1);
        const QString saved = TLast50Index(TLast50Index::RoadTest).entry(1).strFile;
        if (way == QLatin1String("sampled") || way == QLatin1String("few")) {
            const int more = way == QLatin1String("few") ? TRoadTestForm::kTooFewToSave
                                                         : TRoadTestForm::kTooFewToSave + 1;
            for (int i = 0; i < more; ++i)
                f.samplingStep();
            f.timerUpdateDati->stop();
        } else if (way == QLatin1String("replay")) {
            ClockedRoadTestForm& g = makeForm(9);
            QVERIFY(g.readDatiRoad(saved));
            QCOMPARE(g.chain.count(), 7);
        }
        asked.clear();
        boxAnswer = -1;
        QVERIFY(form->endScreen(TEndReason::Back));
        QCOMPARE(asked, asks ? QStringList{QStringLiteral("Vuoi salvare la prova?")} : QStringList());
        QCOMPARE(TLast50Index(TLast50Index::RoadTest).entry(1).strFile, saved);
    }

    void closingALinkedSessionCanBeRefused()
    {
        kvomThread module(QStringLiteral("/nonexistent/ttyKVOM"));
        KvomTestRig(module).blSystemLoaded() = true;
        KvomTestRig(module).iRunState() = 1;
        CommonArea->pKvomThread = &module;
        ClockedRoadTestForm& f = makeForm(6);
        boxAnswer = -1;
        QVERIFY(!f.endScreen(TEndReason::Home));
        QCOMPARE(asked, QStringList{QStringLiteral("Il sistema è in comunicazione con la centralina. Interrompere la comunicazione?")});
        CommonArea->pKvomThread = nullptr;
    }

    // The form destroyed while one of its boxes waits (the switch-off, the
    // end of the program) takes the box along: nothing of the form is
    // touched after it, the box is not deleted twice, and nothing is saved
    // or loaded. Answered by keys, the same boxes save and load.
    void formDestroyedWhileABoxWaits_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<int>("at");   // the box the form goes at; -1: all answered
        QTest::newRow("SALVA, comment") << "save" << 0;
        QTest::newRow("SALVA answered") << "save" << -1;
        QTest::newRow("closing, save question") << "close" << 0;
        QTest::newRow("closing, comment") << "close" << 1;
        QTest::newRow("closing answered") << "close" << -1;
        QTest::newRow("closing linked, stop question") << "linked" << 0;
        QTest::newRow("last recordings, list") << "list" << 0;
        QTest::newRow("last recordings answered") << "list" << -1;
    }
    void formDestroyedWhileABoxWaits()
    {
        QFETCH(QString, way);
        QFETCH(int, at);
        const QString file = recordingPath(QStringLiteral("rt20260309103005.dat.zip"));
        if (way == QLatin1String("list")) {
            makeForm(8);
            typeComment(QStringLiteral("prima"));
            QCOMPARE(form->writeDatiRoad(), 1);
        }
        kvomThread module(QStringLiteral("/nonexistent/ttyKVOM"));
        if (way == QLatin1String("linked")) {
            KvomTestRig(module).blSystemLoaded() = true;
            KvomTestRig(module).iRunState() = 1;
            CommonArea->pKvomThread = &module;
        }
        const auto unlink = qScopeGuard([] { CommonArea->pKvomThread = nullptr; });
        ClockedRoadTestForm& f = makeForm(way == QLatin1String("list") ? 0 : 7);
        const QPointer<TRoadTestForm> alive = &f;
        byKeys = true;
        boxkeys::BoxKeys boxes;
        // Return on each question, the comment typed.
        if (way == QLatin1String("linked"))
            boxes.answers.append(boxkeys::Answer());
        if (way != QLatin1String("save"))
            boxes.answers.append(boxkeys::Answer());
        if (way != QLatin1String("list"))
            boxes.answers.append(boxkeys::Answer{QStringLiteral("salvata")});
        boxes.destroyAt = at;
        boxes.destroy = [this] { form.reset(); };

        bool closed = true;
        if (way == QLatin1String("save")) {
            QVERIFY(f.widgets.btnST_PC->isEnabled());
            f.btnST_PC_clicked(QString());
        } else if (way == QLatin1String("list")) {
            f.Last10Road();
        } else {
            closed = f.endScreen(TEndReason::SwitchOff);
        }
        QVERIFY(closed);
        if (at >= 0) {
            QVERIFY(!alive);
            QVERIFY(!boxes.waiting);
            QCOMPARE(boxes.asked.size(), at + 1);
            QCOMPARE(QFile::exists(file), way == QLatin1String("list"));
            return;
        }
        QVERIFY(alive);
        if (way == QLatin1String("list")) {
            QCOMPARE(boxes.asked.size(), 1);
            QCOMPARE(f.chain.count(), 8);
            return;
        }
        QVERIFY(QFile::exists(file));
        QCOMPARE(TLast50Index(TLast50Index::RoadTest).entry(1).strFile, QStringLiteral("rt20260309103005.dat"));
    }

    // The link lost while "Interrompere la comunicazione?" waits (the module
    // silent): the question no longer holds and goes by itself, and leaving
    // goes on to the save question; it is not asked again after.
    void aStopQuestionGoesWhenTheLinkIsLost()
    {
        kvomThread module(QStringLiteral("/nonexistent/ttyKVOM"));
        // The stop closes the link on a thread of its own: the module
        // outlives it, as the main window lets its module go only then.
        const auto callsEnd = qScopeGuard([&module] {
            while (module.callerOperationsRunning() > 0)
                QTest::qWait(10);
        });
        KvomTestRig(module).blSystemLoaded() = true;
        KvomTestRig(module).iRunState() = 1;
        CommonArea->pKvomThread = &module;
        const auto unlink = qScopeGuard([] { CommonArea->pKvomThread = nullptr; });
        ClockedRoadTestForm& f = makeForm(7);
        byKeys = true;
        boxkeys::BoxKeys boxes;
        boxes.answers.append(boxkeys::Answer{QString(), {}});   // the stop question: left waiting
        boxes.answers.append(boxkeys::Answer{QString(), {Qt::Key_Escape}});   // not saved
        QTimer lost;
        lost.setSingleShot(true);
        connect(&lost, &QTimer::timeout, this, [&module] { KvomTestRig(module).iRunState() = 0; });
        lost.start(100);
        // A question that stayed would be answered by Escape, calling the end off.
        QTimer stayed;
        stayed.setSingleShot(true);
        connect(&stayed, &QTimer::timeout, this, [] {
            QWidget* box = QApplication::activeModalWidget();
            if (box && box->isVisible())
                keypad::keyClick(box, Qt::Key_Escape);
        });
        stayed.start(5000);
        QVERIFY(f.endScreen(TEndReason::Back));
        QCOMPARE(boxes.asked.size(), 2);
        QVERIFY2(boxes.asked.at(0).contains(QStringLiteral("Interrompere")), qPrintable(boxes.asked.at(0)));
        QVERIFY2(boxes.asked.at(1).contains(QStringLiteral("Vuoi salvare")), qPrintable(boxes.asked.at(1)));
    }

    // The demo's recordings, packed from their readable sources, load for
    // every entry of its index, and show the unit of the vehicle their
    // entry names (VALTORO MISTRAL 1.9 JTD 85KW, its diesel injection) as
    // the road test itself writes it: the unit's version, then its name.
    void demoRecordings()
    {
        QTemporaryDir install;
        QVERIFY(install.isValid());
        QVERIFY(packer::buildInstallation(testsupport::sourcePath(QStringLiteral("demo")), install.path()));
        const TLast50Index index(TLast50Index::RoadTest, install.path());
        const QString previous = strSubDirFiles;
        strSubDirFiles = install.path() + QLatin1Char('/');
        ClockedRoadTestForm& f = makeForm(0);
        QList<int> counts;
        QStringList shown;
        // The town drive's module was silent for 15 ticks before sample 90;
        // the two others are as older saves wrote them, with no gap list.
        QList<QList<quint32>> gaps;
        QList<QList<quint32>> expectedGaps;
        for (const TLast50Entry& e : index.listedEntries()) {
            f.readDatiRoad(e.strFile);
            counts << f.chain.count();
            gaps << gapMarks(f.chain);
            expectedGaps << QList<quint32>(f.chain.count(), 0);
            if (e.strFile == QLatin1String("rt20261028093015.dat") && f.chain.count() > 90)
                expectedGaps.last()[90] = 15;
            QCOMPARE(f.loadedSystemCode, e.iPlant);
            shown << e.strMarca + QLatin1Char(' ') + e.strModello + QLatin1Char(' ') + e.strVersione + QStringLiteral(": ")
                         + f.strVehicle;
        }
        strSubDirFiles = previous;
        QCOMPARE(counts, (QList<int>{450, 150, 2250}));
        QCOMPARE(gaps, expectedGaps);
        QCOMPARE(int(f.channels.layout().parameterCount), 4);
        QCOMPARE(shown, QStringList(3, QStringLiteral("VALTORO MISTRAL 1.9 JTD 85KW: DT 15C INIEZIONE EDC")));
    }

    void lastRecordings()
    {
        ClockedRoadTestForm& saved = makeForm(80);
        typeComment(QStringLiteral("lungo"));
        QCOMPARE(saved.writeDatiRoad(), 1);
        // Entry 2 names no file.
        {
            QByteArray text = testsupport::readFile(QStringLiteral("last50road.dat"));
            text += "[diagnosi2]\ndiagnosi2_marca=VUOTO\n";
            QVERIFY(testsupport::writeFile(QStringLiteral("last50road.dat"), text));
        }
        QStringList rows;
        ClockedRoadTestForm& f = makeForm(0);
        f.runMode = 1;
        listAnswer = [&rows](TSelectBox* list) {
            for (int r = 0; r < list->count(); ++r)
                rows << list->lstbxItems->GetDescription(r);
            dialogtest::saveScreen(list, QStringLiteral("roadtest-last10road"));
            return 1;
        };
        asked.clear();
        f.Last10Road();
        QCOMPARE(asked, QStringList{QStringLiteral("Ultimi 10 Road Test")});
        QCOMPARE(rows.size(), 50);
        QVERIFY(rows[0].startsWith(QDate(2026, 3, 9).toString(strDateFormat)
                                   + QStringLiteral(" 10:30:05 ZENIT Corsa 1.4 16V")));
        QCOMPARE(f.chain.count(), 0); // entry 2 loads nothing

        listAnswer = [](TSelectBox*) { return 0; };
        f.Last10Road();
        QCOMPARE(f.chain.count(), 80);
        QVERIFY(!f.widgets.ScrollBar->isHidden() && f.widgets.ScrollBar->isEnabled());
        QCOMPARE(f.widgets.ScrollBar->maximum(), 5);
        QCOMPARE(f.widgets.ScrollBar->value(), 0);
        QVERIFY(f.widgets.btnPL_PC->isEnabled());
        QVERIFY(!f.widgets.btnTR_PC->isEnabled() && !f.widgets.btnST_PC->isEnabled());
        QCOMPARE(int(f.trigger.condition), 100);
        QVERIFY(f.scrollBarConnected);

        listAnswer = [](TSelectBox*) { return -1; };
        f.Last10Road();
        QCOMPARE(f.chain.count(), 80);
    }
};

QTEST_MAIN(TestRoadTestRecording)
#include "tst_roadtestrecording.moc"
