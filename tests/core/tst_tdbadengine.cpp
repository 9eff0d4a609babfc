/*
 * Writes small vehicle databases from text descriptions and checks what TDbAdEngine answers about
 * them, on whole files and on damaged ones. The usual path is makeDb, an engine opened on the
 * directory, a car chosen by browsing or by identifier, then getPlantList, selectPlant, getEcuList
 * and selectEcu; each step works on what the one before left in the engine, so the order matters.
 * Lists are compared as short texts, which show order, parent and flags at once. The unit index
 * tests also depend on the table's file time and on a separate thread that saves the index.
 */
#include "core/tdbadengine.h"
#include "core/tdbadengine_unitindex.h"
#include "demo/packer/packer.h"
#include "demo/packer/vehicledb_writer.h"
#include "tests/support/guigap.h"
#include "tests/support/testsupport.h"
#include "tests/support/vehiclewalk.h"

#include <QDir>
#include <QFile>
#include <QDateTime>
#include <QFileInfo>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

#include <algorithm>

namespace {

// Two makers; ALFA has fuels 1 and 2, BETA (the last maker) fuels 3 and 4.
// Car 1 holds systems 12, 3, 7 in that order and schemes for systems 7 and 40.
const char* const kMain = R"(
maker ALFA | code=A1
fuel 1
model M1
version V1 | id=CAR0000000000001 | n2=11 | n3=12
system 12 | text=Airbag | cable=#2
ecu maker=SEL | name=AIRBAG | version=S2 | pn=PA | motor=E1 | type=T1
system 3 | text=ABS | cable=K12
ecu maker=BRD | name=ABS | version=B8 | pn=PB1 | motor=E1
ecu maker=BRD | name=ABS | version=B8 | pn=PB2 | motor=E1
system 7 | text=Clima | cable=X#9
ecu maker=TRM | name=CLIMA | version=T3 | pn=PC | motor=E1
scheme system=7 | code=SC0007 | maker=TRM | name=CLIMA | version=T3 | motor=E1 | pn=PC
scheme system=40 | code=SC0040 | maker=KVX | name=LOCK | version=K1 | motor=E1 | pn=PL
version V2 | id=CAR0000000000002 | n2=21 | n3=22 | n4=23 | idvet=no
system 1
ecu maker=NTC | name=INJ | version=N4 | pn=PN | motor=E2 | type=T2
model M2
version V3 | id=CAR0000000000003
fuel 2
model M3
version V4 | id=CAR0000000000004
maker BETA
fuel 3
model M4
version V5 | id=CAR0000000000005
fuel 4
model M5
version V6 | id=CAR0000000000006
model M6
version V7 | id=CAR0000000000007
system 9
ecu maker=LST | name=LAST | version=L1 | pn=PZ | motor=E9
ecu maker=LST | name=LAST2 | version=L1 | pn=PZ2 | motor=E9
scan 501 | maker=SEL | name=AIRBAG | pn=PA
scan 777 | maker=TRM | name=CLIMA | pn=PC
)";

// One car whose systems exercise the control-unit lists; `type` is the
// engine code the lists group by.
const char* const kUnits = R"(
maker M
fuel 1
model X
version V | id=UNITS00000000001
system 2
ecu maker=Z | name=Z | version=Z | pn=Z
system 1
ecu maker=A | name=A | version=A | pn=p1 | type=X
ecu maker=A | name=A | version=A | pn=p2 | type=X
ecu maker=B | name=B | version=B | pn=p3 | type=Y
system 4
ecu maker=C | name=C | version=C | pn=q1 | type=X
ecu maker=C | name=C | version=C | pn=q1 | type=Y
system 5
ecu maker=D | name=D | version=D | pn=d1 | type=X
ecu maker=E | name=E | version=E | pn=e1 | type=X
ecu maker=D | name=D | version=D | pn=d2 | type=X
system 6
ecu maker=F | name=F | version=F | pn=p1 | type=X
ecu maker=F | name=F | version=F | pn=p1 | type=Y
ecu maker=F | name=F | version=F | pn=p2 | type=X
system 8
ecu maker=G | name=ALPHA | version=G | pn=g1
ecu maker=G | name=BETA | version=G | pn=g2
ecu maker=G | name=GAMMA | version=G | pn=g3
system 10
ecu maker=H | name=H | version=H | pn=h1
scheme system=10 | code=SC0010 | maker=H | name=H | version=H | pn=h1
scheme system=10 | code=SC0011 | maker=S | name=SCHEME ONLY | version=S1 | motor=SM | pn=sp
scheme system=30 | code=SC0030 | maker=W | name=WIRING | version=W1 | pn=wp
)";

// Lists the system numbers in list order, with an s after those known only from a scheme, so 40s
// means that the car has no record of its own for system 40.
QStringList plantNumbers(const TPlantList* list)
{
    QStringList out;
    for (const TPlantTyteA* p : *list)
        out << QString::number(p->iPlant) + (p->blSchemeOnly ? "s" : "");
    return out;
}

// "maker/pn/type:record>link" per entry, with flags P (part numbers),
// M (engine codes), E (control units), S (scheme), R (record).
template <class List>
QStringList describeEntries(const List& list)
{
    QStringList out;
    for (const TEcuTypeA* e : list) {
        QString flags;
        if (e->blHasPartNumbers) flags += 'P';
        if (e->blHasMotorCodes) flags += 'M';
        if (e->blHasEcus) flags += 'E';
        if (e->blHasScheme) flags += 'S';
        if (e->blHasRecord) flags += 'R';
        // The three texts go in through one call of arg, which fills %1 to %3 in one pass; the
        // numbers and flags follow in the order of their places. A result such as A/p2/X:1>0 PR is
        // the entry for part p2 with engine X, read from record 1 of the system, under entry 0 of
        // the step before; a parent of -1 marks the first step.
        out << QStringLiteral("%1/%2/%3:%4>%5 %6")
                   .arg(e->strMaker, e->strPartNumber, e->strMotorType)
                   .arg(e->lRecord)
                   .arg(e->lParent)
                   .arg(flags);
    }
    return out;
}

QStringList describe(const TEcuList* list)
{
    return describeEntries(*list);
}

// Turns a system number into its position in the list, which is what selectPlant and getCable
// take. The list is sorted by number and its length varies with the car, so tests ask for the
// position instead of fixing it. A system that is not listed gives -1.
int plantPosition(const TPlantList* list, int number)
{
    for (int i = 0; i < list->count(); ++i)
        if (list->at(i)->iPlant == number)
            return i;
    return -1;
}

// Overwrites bytes in place. ReadWrite matters, because opening for writing alone would empty the
// file first. The answer is true only when all bytes were taken, and the file is closed at the end
// of the function, before an engine opens it.
bool patch(const QString& path, qint64 offset, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::ReadWrite) && f.seek(offset) && f.write(bytes) == bytes.size();
}

bool cut(const QString& path, qint64 size)
{
    return QFile::resize(path, size);
}

// Goes through every operation over every index a caller could reach and
// checks that counts and getters agree. Answers how many control-unit
// records could be loaded, so callers can compare a damaged database with
// a good one.
int walk(TDbAdEngine& db)
{
    return vehiclewalk::walk(db).loaded;
}


// Sets a file's modification time, as an installation copied earlier has it.
bool setModified(const QString& path, const QDateTime& when)
{
    QFile f(path);
    return f.open(QIODevice::ReadWrite) && f.setFileTime(when, QFileDevice::FileModificationTime);
}

// Two systems whose units' records are interleaved: system 3 of nine units
// (names N0..N8) with one to three part numbers and one or two engine
// types each, system 4 of four units.
QByteArray interleavedUnits()
{
    QByteArray text = "maker M\nfuel 1\nmodel X\nversion V | id=UNITS00000000007\nsystem 3\n";
    for (int i = 0; i < 90; ++i) {
        // Since 7 and 9 share no factor, nine records in a row visit nine different units, in the
        // order 0, 7, 5, 3, 1, 8, 6, 4, 2. Unit 0 so gets records 0, 9, 18 and on, ten in all. The
        // tests that patch single records or count bytes in the index rely on this.
        const int u = (i * 7) % 9;
        text += "ecu maker=U" + QByteArray::number(u) + " | name=N" + QByteArray::number(u) + " | pn=P"
                + QByteArray::number(u) + "-" + QByteArray::number((i / 9) % (1 + u % 3)) + " | type=T"
                + QByteArray::number((i / 4) % (1 + u % 2)) + "\n";
    }
    text += "system 4\n";
    for (int i = 0; i < 20; ++i)
        text += "ecu maker=W" + QByteArray::number((i * 3) % 4) + " | name=W | pn=Q" + QByteArray::number(i % 3) + "\n";
    return text;
}

// Everything the lists of the chosen system offer: each unit, its part
// numbers and their engine types as the steps reach them, then the three
// lists whole.
QStringList unitTree(TDbAdEngine& db, bool filtered, const QStringList& names)
{
    // Mode 0 groups by unit, then part number, then engine type, which the two inner loops follow.
    // childRows answers positions in the next list, so j serves both to fetch an entry and as the
    // parent for the step below it. The units are described before the steps are walked, the two
    // other lists after.
    db.setModeEcuList(0);
    const TEcuList* units = db.getEcuList(false, filtered, &names);
    QStringList out = describe(units);
    for (int u = 0; u < units->count(); ++u)
        for (const int j : db.childRows(TDbAdEngine::ecuPartNumbers, u)) {
            out << "  " + describeEntries(QList<const TEcuTypeA*>{db.ecuEntry(TDbAdEngine::ecuPartNumbers, j)}).join("");
            for (const int m : db.childRows(TDbAdEngine::ecuMotorCodes, j))
                out << "    " + describeEntries(QList<const TEcuTypeA*>{db.ecuEntry(TDbAdEngine::ecuMotorCodes, m)}).join("");
        }
    out << describe(db.getPartNumberList()) << describe(db.getMotorCodeList());
    return out;
}
} // namespace

class TestDbAdEngine : public QObject
{
    Q_OBJECT

    QTemporaryDir tmp;
    int serial = 0;

    // Writes the description into a directory of its own under tmp and answers its path, or a null
    // text when the writer rejects it. Each call gives a fresh copy, which lets a test damage one
    // and keep another whole.
    QString makeDb(const char* description)
    {
        const QString dir = tmp.path() + QStringLiteral("/db%1").arg(++serial);
        QString error;
        if (!vehicledb::writeDatabase(QByteArray(description), dir, &error)) {
            qWarning() << error;
            return QString();
        }
        return dir;
    }

private slots:
    // Mode 0 is set again before each test, because setModeEcuList changes typeEcuList, which lies
    // outside the engine and keeps its value when the engine is gone. Tests that set no mode count
    // on this.
    void init() { typeEcuList = 0; }

    void browsingChain()
    {
        const QString dir = makeDb(kMain);
        QVERIFY(!dir.isEmpty());
        TDbAdEngine db(dir);
        QVERIFY(db.setDbDir(QString()));

        QCOMPARE(db.getNumMarche(), 2ul);
        // Names come back padded with blanks to the field's width, 18 for brands and versions and
        // 31 for models, so the expected texts are padded too.
        QCOMPARE(db.getMarca(0), QStringLiteral("ALFA").leftJustified(18));
        QVERIFY(db.getMarca(2).isNull());
        // Before any brand the fuel level is the whole file.
        QCOMPARE(db.getNumCarburanti(), 4ul);
        QCOMPARE(db.getCarburante(0), 1);
        QCOMPARE(db.getCarburante(3), 4);
        QCOMPARE(db.getCarburante(4), -1);
        QVERIFY(!db.marcaSelezionato());
        QVERIFY(!db.selectCarburante(0));

        // The last brand's fuel range runs to the end of tabCarb.dat.
        QVERIFY(db.selectMarca(1));
        QVERIFY(db.marcaSelezionato());
        QCOMPARE(db.getNumCarburanti(), 2ul);
        QCOMPARE(db.getCarburante(0), 3);
        QCOMPARE(db.getCarburante(1), 4);
        // A position past the end is refused and leaves the earlier choice in force, as the next
        // line shows.
        QVERIFY(!db.selectMarca(2));
        QVERIFY(db.marcaSelezionato());

        QVERIFY(db.selectMarca(0));
        QCOMPARE(db.getNumCarburanti(), 2ul);
        QVERIFY(db.selectCarburante(0));
        QVERIFY(db.carburanteSelezionato());
        QCOMPARE(db.getNumModelli(), 2ul);
        QCOMPARE(db.getModello(0), QStringLiteral("M1").leftJustified(31));
        QCOMPARE(db.getModello(1), QStringLiteral("M2").leftJustified(31));
        QVERIFY(db.selectModello(0));
        QVERIFY(db.modelloSelezionato());
        QCOMPARE(db.getNumVersioni(), 2ul);
        QCOMPARE(db.getVersione(1), QStringLiteral("V2").leftJustified(18));
        QVERIFY(db.getCarId().isNull());
        QVERIFY(db.selectVersione(1));
        QVERIFY(db.versioneSelezionato());
        QCOMPARE(db.getCarId(), QStringLiteral("CAR0000000000002"));
        TVersioneA rec;
        QVERIFY(db.getVersionDataRecord(rec));
        QCOMPARE(rec.strVersione, QStringLiteral("V2").leftJustified(18));
        QCOMPARE(rec.iTechDataRef, 21);
        QCOMPARE(rec.iTechDataRef2, 22);
        QCOMPARE(rec.iGuidedMeasureRef, 23);
        // The reference is a byte offset into tabVett.dat. V1 owns the first three system records,
        // so those of V2 begin after three record sizes, and V1's own begin at 0.
        QCOMPARE(rec.iPlantListRef, 3 * dbad::kVettSize);
        QVERIFY(db.selectVersione(0));
        QVERIFY(db.getVersionDataRecord(rec));
        QCOMPARE(rec.iGuidedMeasureRef, -1); // field left empty
        QCOMPARE(rec.iPlantListRef, 0);

        // Brand, fuel and model selections keep the version record.
        QVERIFY(db.selectMarca(1));
        QCOMPARE(db.getCarId(), QStringLiteral("CAR0000000000001"));
        QVERIFY(db.versioneSelezionato());

        // Last model (M6) starts at record 6 of 7: index 1 reaches the count.
        QVERIFY(db.selectCarburante(1));
        // Fuel 4 has M5 and M6. A model's versions run up to where the next model's begin; M6 has
        // no next one, so its range has to end with the file, which leaves just V7.
        QCOMPARE(db.getNumModelli(), 2ul);
        QVERIFY(db.selectModello(1));
        QCOMPARE(db.getNumVersioni(), 1ul);
        QVERIFY(db.selectVersione(0));
        QCOMPARE(db.getCarId(), QStringLiteral("CAR0000000000007"));
        QVERIFY(!db.selectVersione(1));
        QCOMPARE(db.getCarId(), QStringLiteral("CAR0000000000007"));

        db.closeDb();
        QVERIFY(!db.isOpen());
        QVERIFY(db.getMarca(0).isNull());
        QCOMPARE(db.getCarburante(0), -1);
        QCOMPARE(db.getNumMarche(), 0ul);
        QVERIFY(db.getCarId().isNull());
    }

    void openingRules()
    {
        const QString first = makeDb(kMain);
        const QString second = makeDb(kUnits);
        TDbAdEngine db;
        QVERIFY(!db.setDbDir(QString()));
        QVERIFY(!db.setDbDir(tmp.path() + "/missing"));
        QVERIFY(db.setDbDir(first));
        // An open database is never switched.
        QVERIFY(db.setDbDir(second));
        // The true answer above tells only that a database is open; the directory and brand count
        // show that it is still the first one.
        QCOMPARE(db.dbDir(), first);
        QCOMPARE(db.getNumMarche(), 2ul);

        // A missing file fails the open; nothing is answered from the files
        // that were opened before it, and a later call tries again.
        const QString broken = makeDb(kMain);
        QVERIFY(QFile::rename(broken + "/schemi.dat", broken + "/schemi.bak"));
        TDbAdEngine partial(broken);
        // A failed open is seen through isOpen, since the constructor gives no answer. The same
        // object can be opened later, once the file is back, without being made anew.
        QVERIFY(!partial.isOpen());
        QVERIFY(partial.getMarca(0).isNull());
        QCOMPARE(partial.getNumMarche(), 0ul);
        QVERIFY(!partial.selectMarca(0));
        QVERIFY(!partial.selectCarById("CAR0000000000001"));
        QVERIFY(QFile::rename(broken + "/schemi.bak", broken + "/schemi.dat"));
        QVERIFY(partial.setDbDir(broken));
        QCOMPARE(partial.getNumMarche(), 2ul);
    }

    void selectCarById()
    {
        TDbAdEngine db(makeDb(kMain));
        // The texts and the 99 are marks: they stay where the engine leaves an output alone, which
        // a car missing from TabIDVet.dat shows further down.
        QString marca = "keep", modello = "keep", versione = "keep";
        int carburante = 99;

        QVERIFY(db.selectCarById("CAR0000000000004", marca, carburante, modello, versione));
        QCOMPARE(marca, QStringLiteral("ALFA").leftJustified(18));
        QCOMPARE(carburante, 2);
        QCOMPARE(modello, QStringLiteral("M3").leftJustified(31));
        QCOMPARE(versione, QStringLiteral("V4").leftJustified(18));
        QCOMPARE(db.getCarId(), QStringLiteral("CAR0000000000004"));
        QVERIFY(!db.marcaSelezionato());
        QVERIFY(!db.carburanteSelezionato());
        // Browsing reads from the start of the files again.
        QCOMPARE(db.getCarburante(0), 1);
        QCOMPARE(db.getNumCarburanti(), 4ul);

        // Missing from TabIDVet.dat but present in tabVer.dat: selected, outputs untouched.
        marca = modello = versione = "keep";
        carburante = 99;
        QVERIFY(db.selectCarById("CAR0000000000002", marca, carburante, modello, versione));
        QCOMPARE(marca, QStringLiteral("keep"));
        QCOMPARE(carburante, 99);
        QCOMPARE(db.getCarId(), QStringLiteral("CAR0000000000002"));
        TVersioneA rec;
        QVERIFY(db.getVersionDataRecord(rec));
        QCOMPARE(rec.iTechDataRef, 21);

        QVERIFY(db.selectCarById("CAR0000000000001"));
        QList<TSchemiVeicoliA> schemes;
        QVERIFY(db.getDetailedCarData(schemes));
        QCOMPARE(schemes.size(), 2);
        QCOMPARE(schemes.at(1).text(169, 6), QStringLiteral("SC0040"));

        QVERIFY(!db.selectCarById("CAR000000000000"));   // a prefix is not the id
        QVERIFY(!db.selectCarById("CAR00000000000019")); // nor a longer text
        // A failed search also drops the car chosen before it, unlike a refused selectVersione,
        // which keeps it. The calls after it then have no car to read from.
        QVERIFY(db.getCarId().isNull());
        QVERIFY(!db.getVersionDataRecord(rec));
        QVERIFY(!db.getDetailedCarData(schemes));
        QVERIFY(!db.selectCarById(QString()));
    }

    void plantListMergesSchemes()
    {
        TDbAdEngine db(makeDb(kMain));
        QVERIFY(db.selectCarById("CAR0000000000001"));
        // Without schemes the list holds the car's own three systems, sorted by number though
        // stored as 12, 3, 7. With schemes, system 40 is added; system 7 has both a record and a
        // scheme and stays a single entry without the s.
        TPlantList* list = db.getPlantList(false);
        QVERIFY(list);
        QCOMPARE(plantNumbers(list), QStringList({"3", "7", "12"}));
        list = db.getPlantList(true);
        QCOMPARE(plantNumbers(list), QStringList({"3", "7", "12", "40s"}));
        // The index is the position in tabVett.dat, or in the scheme list.
        QCOMPARE(list->at(0)->iIndex, 1);
        // Position 2 shows system 12, which is the first record stored, hence index 0. System 40
        // has no record, so its index 1 counts within the car's schemes, after the one for system
        // 7. The same number thus means different things for the two kinds of entry.
        QCOMPARE(list->at(2)->iIndex, 0);
        QCOMPARE(list->at(3)->iIndex, 1);
        QCOMPARE(TPlantList::compareItems(list->at(0), list->at(1)), -1);
        QCOMPARE(TPlantList::compareItems(list->at(3), list->at(1)), 1);

        // getCable answers the cable text from its # on: #2 comes back whole, X#9 as #9, and K12,
        // which has no such sign, as null.
        QCOMPARE(db.getCable(2), QStringLiteral("#2"));
        QCOMPARE(db.getCable(1), QStringLiteral("#9"));
        QVERIFY(db.getCable(0).isNull()); // no "#"
        QVERIFY(db.getCable(3).isNull()); // scheme only
        QVERIFY(db.getCable(4).isNull());

        QVERIFY(db.selectPlant(0));
        // System 3 has two records that differ only in part number, so they make one unit with two
        // part numbers. getEcuList has to run first, since it builds the list that
        // getPartNumberList answers.
        QCOMPARE(db.getEcuList(false, false, nullptr)->count(), 1);
        QCOMPARE(db.getPartNumberList()->count(), 2);
        QVERIFY(db.selectPlant(3));
        QVERIFY(!db.selectPlant(4));

        // A car without schemes, and the last system of tabVett.dat whose
        // control units run to the end of tabCentr.dat.
        QVERIFY(db.selectCarById("CAR0000000000007"));
        QList<TSchemiVeicoliA> schemes;
        QVERIFY(!db.getDetailedCarData(schemes));
        list = db.getPlantList(true);
        QCOMPARE(plantNumbers(list), QStringList({"9"}));
        QVERIFY(db.selectPlant(0));
        // The maker, version and engine are the same but the names differ: LAST and LAST2 are two
        // units, each with one record and so without a further step.
        QCOMPARE(describe(db.getEcuList(true, false, nullptr)),
                 QStringList({"LST/PZ/- - -:0>-1 R", "LST/PZ2/- - -:1>-1 R"}));

        // A car without systems.
        QVERIFY(db.selectCarById("CAR0000000000003"));
        QCOMPARE(db.getPlantList(true)->count(), 0);
        QVERIFY(!db.selectPlant(0));
    }

    void ecuListMode0()
    {
        TDbAdEngine db(makeDb(kUnits));
        QVERIFY(db.selectCarById("UNITS00000000001"));
        TPlantList* plants = db.getPlantList(true);
        db.setModeEcuList(0);

        // Unit A with parts p1, p2 (engine X) and unit B with p3 (engine Y).
        QVERIFY(db.selectPlant(plantPosition(plants, 1)));
        TEcuList* list = db.getEcuList(true, false, nullptr);
        QCOMPARE(list, db.getMakerList());
        // Unit A has two records and so flags for part numbers and engine types; B has one record,
        // and R alone says that it can be loaded at once. The record number in each text counts
        // from the system's first record.
        QCOMPARE(describe(list), QStringList({"A/p1/X:0>-1 PMR", "B/p3/Y:2>-1 R"}));
        // The part numbers stand in the order in which they are found. Record 0 only opens unit A;
        // record 1 shows that A needs a split, so p2 is entered first and p1, from the first
        // record, after it. The engine types in the next list follow the same order, and their
        // parents 0 and 1 are positions in this list.
        QCOMPARE(describe(db.getPartNumberList()), QStringList({"A/p2/X:1>0 PR", "A/p1/X:0>0 PR"}));
        QCOMPARE(describe(db.getMotorCodeList()), QStringList({"A/p2/X:1>0 PMR", "A/p1/X:0>1 PMR"}));
        TEcuItemA item;
        QVERIFY(!db.getAdDataRecord(item)); // nothing chosen yet
        int row = -5;
        QVERIFY(db.selectEcu(0, 1, 1, row));
        QCOMPARE(row, 1); // one record of system 2 comes first in tabCentr.dat
        QVERIFY(db.getAdDataRecord(item));
        QCOMPARE(item.text(46, 15), QStringLiteral("p1"));
        TSchemiVeicoliA scheme;
        QVERIFY(!db.getSchemeDataRecord(scheme));
        QVERIFY(db.selectEcu(0, 0, 0, row));
        QCOMPARE(row, 2);
        QVERIFY(db.getAdDataRecord(item));
        QCOMPARE(item.text(46, 15), QStringLiteral("p2"));
        QVERIFY(db.selectEcu(1, 99, 99, row)); // B needs no later step
        QCOMPARE(row, 3);
        // One step at a time is out of range in these three calls, and each is refused as a whole,
        // so neither the choice nor the record read afterwards changes.
        QVERIFY(!db.selectEcu(2, 0, 0, row));
        QVERIFY(!db.selectEcu(0, 2, 0, row));
        QVERIFY(!db.selectEcu(0, 0, 2, row));
        QVERIFY(db.getAdDataRecord(item)); // the last good choice stays
        QCOMPARE(item.text(46, 15), QStringLiteral("p3"));

        // One unit and part number with engine codes X and Y.
        QVERIFY(db.selectPlant(plantPosition(plants, 4)));
        QCOMPARE(describe(db.getEcuList(true, false, nullptr)), QStringList({"C/q1/X:0>-1 PMR"}));
        // Both records share part number q1, so it is entered once, from record 1, the one that
        // caused the split. The two engine types hang under that single entry.
        QCOMPARE(describe(db.getPartNumberList()), QStringList({"C/q1/Y:1>0 PR"}));
        QCOMPARE(describe(db.getMotorCodeList()), QStringList({"C/q1/Y:1>0 PMR", "C/q1/X:0>0 PMR"}));

        // A unit whose part number p1 has engines X and Y and whose part p2
        // has X: p1 is listed once among the part numbers.
        QVERIFY(db.selectPlant(plantPosition(plants, 6)));
        QCOMPARE(describe(db.getEcuList(true, false, nullptr)), QStringList({"F/p1/X:0>-1 PMR"}));
        QCOMPARE(describe(db.getPartNumberList()), QStringList({"F/p1/Y:1>0 PR", "F/p2/X:2>0 PR"}));
        QCOMPARE(describe(db.getMotorCodeList()),
                 QStringList({"F/p1/Y:1>0 PMR", "F/p1/X:0>0 PMR", "F/p2/X:2>1 PMR"}));
    }

    // The units of a mid-size system, their records interleaved, split one
    // by one in any order: each unit's part numbers and each part number's
    // engine types are those a plain search through the lists would give,
    // in the same order, and each choice reads the record it names.
    void unitSplitsMatchAPlainBuild()
    {
        struct Rec { QString unit, pn, type; };
        QList<Rec> recs;
        QByteArray text = "maker M\nfuel 1\nmodel X\nversion V | id=UNITS00000000009\nsystem 3\n";
        for (int i = 0; i < 240; ++i) {
            const int u = (i * 7) % 12;          // units interleaved
            const int pn = (i / 12) % (1 + u % 4); // 1 to 4 part numbers
            const int type = (i / 5) % (1 + u % 3);
            Rec r{QStringLiteral("U%1").arg(u), QStringLiteral("P%1-%2").arg(u).arg(pn),
                  QStringLiteral("T%1").arg(type)};
            if (u == 11) // a unit of one record
                continue;
            recs << r;
            text += "ecu maker=" + r.unit.toLatin1() + " | name=N | version=V | pn=" + r.pn.toLatin1()
                    + " | type=" + r.type.toLatin1() + "\n";
        }
        // The plain build: keys searched through the lists in record order.
        struct Ref { int record, parent; };
        QStringList units;
        QList<int> firstOf;
        QList<Ref> numbers, types;
        auto pnKey = [&](int r) { return recs[r].unit + '|' + recs[r].pn; };
        auto typeKey = [&](int r) { return pnKey(r) + '|' + recs[r].type; };
        auto findIn = [](const QList<Ref>& list, const std::function<QString(int)>& key, const QString& k) {
            for (int i = 0; i < list.size(); ++i)
                if (key(list[i].record) == k)
                    return i;
            return -1;
        };
        // A unit's first record is only remembered in firstOf. Each later record enters its own
        // part number and then, if still absent, that of the first record, so the first one comes
        // second, as ecuListMode0 expects of the engine.
        for (int r = 0; r < recs.size(); ++r) {
            int u = units.indexOf(recs[r].unit);
            if (u < 0) {
                units << recs[r].unit;
                firstOf << r;
                continue;
            }
            int p = findIn(numbers, pnKey, pnKey(r));
            if (p < 0) {
                numbers << Ref{r, u};
                p = int(numbers.size()) - 1;
            }
            // The search comes after the entry for r is made. If both records have the same part
            // number, that entry is found here and the first record gets none of its own; the
            // entry then carries r.
            int q = findIn(numbers, pnKey, pnKey(firstOf[u]));
            if (q < 0) {
                numbers << Ref{firstOf[u], u};
                q = int(numbers.size()) - 1;
            }
            if (findIn(types, typeKey, typeKey(r)) < 0) {
                types << Ref{r, p};
                // The first record's engine type is looked at only when r brought a new one, and
                // goes under its own part number q, which may differ from p.
                if (findIn(types, typeKey, typeKey(firstOf[u])) < 0)
                    types << Ref{firstOf[u], q};
            }
        }
        // Writes out the branch of unit u in list order: each part number as number@record, and
        // under it, indented, its engine types in the same form. A unit with a single record has
        // no branch, so the result is empty.
        auto expected = [&](int u) {
            QStringList out;
            for (int j = 0; j < numbers.size(); ++j) {
                if (numbers[j].parent != u)
                    continue;
                out << recs[numbers[j].record].pn + '@' + QString::number(numbers[j].record);
                for (const Ref& t : types)
                    if (t.parent == j)
                        out << "  " + recs[t.record].type + '@' + QString::number(t.record);
            }
            return out;
        };

        const QString dir = makeDb(text.constData());
        for (const bool backwards : {false, true}) {
            // Each direction gets its own engine, because the lists are kept for the chosen system
            // and a second pass over the same ones would find the units already split.
            TDbAdEngine db(dir);
            QVERIFY(db.selectCarById("UNITS00000000009"));
            QVERIFY(db.selectPlant(plantPosition(db.getPlantList(true), 3)));
            db.setModeEcuList(0);
            const TEcuList* list = db.getEcuList(true, false, nullptr);
            QCOMPARE(list->count(), units.size());
            for (int k = 0; k < units.size(); ++k) {
                const int u = backwards ? int(units.size()) - 1 - k : k;
                QCOMPARE(list->at(u)->strMaker, units[u]);
                QStringList got;
                for (const int j : db.childRows(TDbAdEngine::ecuPartNumbers, u)) {
                    const TEcuTypeA* number = db.ecuEntry(TDbAdEngine::ecuPartNumbers, j);
                    got << number->strPartNumber + '@' + QString::number(number->lRecord);
                    for (const int m : db.childRows(TDbAdEngine::ecuMotorCodes, j)) {
                        const TEcuTypeA* type = db.ecuEntry(TDbAdEngine::ecuMotorCodes, m);
                        QCOMPARE(type->lParent, j);
                        got << "  " + type->strMotorType + '@' + QString::number(type->lRecord);
                        int row = -1;
                        TEcuItemA item;
                        // Choosing through all three positions must lead to the very record the
                        // entries describe: the part number is read from column 46 and the engine
                        // type from column 213.
                        QVERIFY(db.selectEcu(u, j, m, row));
                        QVERIFY(db.getAdDataRecord(item));
                        QCOMPARE(item.text(46, 15), number->strPartNumber);
                        QCOMPARE(item.text(213, 16), type->strMotorType);
                    }
                }
                QCOMPARE(got, expected(u));
                QCOMPARE(list->at(u)->blHasPartNumbers, !expected(u).isEmpty());
            }
            // With each unit split once, the whole lists must be as long as the plain ones, so no
            // entry was made twice or lost.
            QCOMPARE(db.getPartNumberList()->count(), numbers.size());
            QCOMPARE(db.getMotorCodeList()->count(), types.size());
        }
    }

    // The lists of the chosen system are built once and answered again
    // through the steps, with no unit chosen; another mode, system or car
    // builds them anew.
    void ecuListsKeptForTheSystem()
    {
        TDbAdEngine db(makeDb(kUnits));
        QVERIFY(db.selectCarById("UNITS00000000001"));
        TPlantList* plants = db.getPlantList(true);
        db.setModeEcuList(0);
        QVERIFY(db.selectPlant(plantPosition(plants, 1)));
        TEcuList* list = db.getEcuList(true, false, nullptr);
        // The entry's address is kept to tell a list that was answered again from one that was
        // rebuilt with equal texts.
        const TEcuTypeA* first = list->at(0);
        const QStringList units = describe(list);
        int row = -1;
        QVERIFY(db.selectEcu(0, 1, 1, row));
        TEcuItemA item;
        QVERIFY(db.getAdDataRecord(item));

        QCOMPARE(db.getEcuList(true, false, nullptr), list);
        QCOMPARE(list->at(0), first);   // the same entries, not built again
        QCOMPARE(describe(list), units);
        QVERIFY(!db.getAdDataRecord(item));   // as after a build: nothing chosen
        QVERIFY(db.selectEcu(0, 1, 1, row));
        QCOMPARE(row, 1);

        db.setModeEcuList(1);
        // Mode 1 groups the same records by engine type. The first step looks alike here, but the
        // flag E for control units stands where mode 0 has M.
        QCOMPARE(describe(db.getEcuList(true, false, nullptr)), QStringList({"A/p1/X:0>-1 PER", "B/p3/Y:2>-1 R"}));
        db.setModeEcuList(0);
        QCOMPARE(describe(db.getEcuList(true, false, nullptr)), units);
        // The first name is a title and is not compared, so only B can pass. The filtered list
        // comes after an unfiltered one for the same system, which shows that a kept list is not
        // answered for another filter.
        QStringList names = {"title", "B"};
        QCOMPARE(describe(db.getEcuList(true, true, &names)), QStringList({"B/p3/Y:2>-1 R"}));
        QVERIFY(db.selectPlant(plantPosition(plants, 4)));
        QCOMPARE(describe(db.getEcuList(true, false, nullptr)), QStringList({"C/q1/X:0>-1 PMR"}));
        QVERIFY(db.selectCarById("UNITS00000000001"));
        QVERIFY(db.getEcuList(true, false, nullptr)->isEmpty());   // no system chosen
    }


    // The units found through the table's unit index are those a scan
    // finds, for each system of the table and with the name filter; the
    // index is written only for a table whose time lies in the past.
    void unitIndexAgreesWithScan_data()
    {
        QTest::addColumn<int>("system");
        QTest::addColumn<bool>("filtered");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("interleaved units") << 3 << false << QStringList();
        QTest::newRow("name filter") << 3 << true << QStringList({"title", "N2", "N7", "N5"});
        QTest::newRow("second system") << 4 << false << QStringList();
    }
    void unitIndexAgreesWithScan()
    {
        QFETCH(int, system);
        QFETCH(bool, filtered);
        QFETCH(QStringList, names);
        const QString dir = makeDb(interleavedUnits().constData());
        const QString index = dir + "/tabCentr.units";
        auto enter = [&](TDbAdEngine& db, int number) {
            return db.selectCarById("UNITS00000000007") && db.selectPlant(plantPosition(db.getPlantList(false), number));
        };
        QStringList scanned;
        {
            // A table whose time is not yet past may still change within
            // its time stamp: no index for it.
            QVERIFY(setModified(dir + "/tabCentr.dat", QDateTime::currentDateTime().addSecs(3600)));
            TDbAdEngine db(dir);
            QVERIFY(enter(db, system));
            scanned = unitTree(db, filtered, names);
            QVERIFY(!db.unitsFromIndex());
            // Saves run on their own thread, so the missing file proves something only after that
            // thread has had time to finish.
            dbadunits::waitForSaves();
            QVERIFY(!QFileInfo::exists(index));
        }
        QVERIFY(setModified(dir + "/tabCentr.dat", QDateTime::currentDateTime().addSecs(-60)));
        // Pass 0 finds no index, scans and has it written; passes 1 and 2 open new engines, whose
        // units can then come only from the file. All three must give the tree scanned above, when
        // no index could exist.
        for (int pass = 0; pass < 3; ++pass) {
            TDbAdEngine db(dir);
            // The other system first, so the index holds both.
            QVERIFY(enter(db, system == 3 ? 4 : 3));
            db.setModeEcuList(0);
            QVERIFY(db.getEcuList(false, false, nullptr)->count() > 0);
            QVERIFY(enter(db, system));
            QCOMPARE(unitTree(db, filtered, names), scanned);
            QCOMPARE(db.unitsFromIndex(), pass > 0);
            dbadunits::waitForSaves();
            QVERIFY(QFileInfo::exists(index));
        }
    }

    // A table changed after its index was written is scanned again: by its
    // time stamp, or, where the time was kept, by the system's first record.
    void staleUnitIndexNotServed_data()
    {
        QTest::addColumn<bool>("keepTime");
        QTest::addColumn<int>("record"); // of the table, made a unit of its own
        // Record 9 is the second record of unit U0, so the first record of the system is unchanged
        // and only the file time can tell that the table differs.
        QTest::newRow("table time changed, a later record changed") << false << 9;
        QTest::newRow("same time, the system's first record changed") << true << 0;
    }
    void staleUnitIndexNotServed()
    {
        QFETCH(bool, keepTime);
        QFETCH(int, record);
        const QString dir = makeDb(interleavedUnits().constData());
        const QString table = dir + "/tabCentr.dat";
        // Two minutes back leaves room: the later time set in one row, 30 seconds on, still lies
        // in the past, so an index may be written for the changed table too.
        const QDateTime written = QDateTime::currentDateTime().addSecs(-120);
        QVERIFY(setModified(table, written));
        auto units = [&](bool* fromIndex) {
            // A new engine for each call keeps nothing from the one before, so units known without
            // a scan must have come from the file.
            TDbAdEngine db(dir);
            db.setModeEcuList(0);
            if (!db.selectCarById("UNITS00000000007") || !db.selectPlant(plantPosition(db.getPlantList(false), 3)))
                return QStringList();
            const QStringList tree = unitTree(db, false, {});
            *fromIndex = db.unitsFromIndex();
            // The index is written on its own thread.
            dbadunits::waitForSaves();
            return tree;
        };
        bool fromIndex = true;
        const QStringList before = units(&fromIndex);
        QVERIFY(!fromIndex);
        QCOMPARE(before.mid(0, 9).join(',').count("U"), 9);
        units(&fromIndex);
        QVERIFY(fromIndex);

        // A record of unit U0 (records 0, 9, 18, ... of system 3, the
        // table's first) gets a maker of its own, the same length as before.
        const QByteArray maker = "Z" + QByteArray::number(record);
        // Table records are 277 bytes long and begin with the maker, so this overwrites the two
        // characters of U0, with Z9 for record 9. The new maker makes that record a unit of its
        // own, which raises the unit rows from nine to ten.
        QVERIFY(patch(table, qint64(record) * 277, maker.leftJustified(2, '\0')));
        QVERIFY(setModified(table, keepTime ? written : written.addSecs(30)));
        const QStringList after = units(&fromIndex);
        QVERIFY(!fromIndex);
        const QStringList unitLines = after.mid(0, 10);
        QVERIFY2(unitLines.join(',').contains(maker + "/"), qPrintable(unitLines.join(',')));
        QCOMPARE(unitLines.join(',').count("U0/"), 1); // U0 keeps its other records
        units(&fromIndex);
        QVERIFY(fromIndex); // written again for the table as it is now
    }

    // An index damaged anywhere is not served; the scan's units are shown
    // and the index is written again. Damage in a unit's later records is
    // found when that unit is split, after its list came from the index.
    void damagedUnitIndexRebuilt_data()
    {
        QTest::addColumn<qint64>("at"); // a byte flipped there (from the end when below -2); -1 cut, -2 emptied
        QTest::addColumn<bool>("listServed");
        // System 3 alone: a 112-byte header and directory, then a head of
        // 2,918 bytes (the first records of its nine units and its last
        // record, then their numbers) and the units' later records (81 x 4).
        QTest::newRow("another layout") << qint64(3) << false;
        QTest::newRow("header") << qint64(10) << false;
        QTest::newRow("directory") << qint64(70) << false;
        QTest::newRow("a unit's first record") << qint64(120) << false;
        // The nine first records take 9 x 277 = 2493 bytes from byte 112, so the copy of the last
        // record runs from 2605 to 2881 and byte 2700 falls inside it. The unit numbers follow up
        // to byte 3029, after which the later records begin.
        QTest::newRow("copy of the last record") << qint64(2700) << false;
        QTest::newRow("unit numbers") << qint64(2890) << false;
        // Nine of the 90 records are the units' first, which leaves the 81 later ones with four
        // bytes each. Three bytes from the end lies in this last part, which the list of units
        // does not need.
        QTest::newRow("a unit's later records") << qint64(-3) << true;
        QTest::newRow("cut short") << qint64(-1) << false;
        QTest::newRow("empty") << qint64(-2) << false;
    }
    void damagedUnitIndexRebuilt()
    {
        QFETCH(qint64, at);
        QFETCH(bool, listServed);
        const QString dir = makeDb(interleavedUnits().constData());
        QVERIFY(setModified(dir + "/tabCentr.dat", QDateTime::currentDateTime().addSecs(-60)));
        const QString index = dir + "/tabCentr.units";
        bool listFromIndex = false;
        auto units = [&](bool* fromIndex) {
            TDbAdEngine db(dir);
            if (!db.selectCarById("UNITS00000000007") || !db.selectPlant(plantPosition(db.getPlantList(false), 3)))
                return QStringList();
            db.setModeEcuList(0);
            db.getEcuList(false, false, nullptr);
            // This is read before unitTree splits the units. A list can come from the index and
            // still be given up during the splits, so the two answers are kept apart.
            listFromIndex = db.unitsFromIndex();
            const QStringList tree = unitTree(db, false, {});
            *fromIndex = db.unitsFromIndex();
            // The index is written on its own thread.
            dbadunits::waitForSaves();
            return tree;
        };
        bool fromIndex = false;
        const QStringList scanned = units(&fromIndex);
        QVERIFY(!fromIndex);
        const QByteArray good = testsupport::readFile(index);
        QCOMPARE(good.size(), 112 + 2918 + 324);
        QByteArray bad = good;
        if (at == -1)
            bad.chop(5);
        else if (at == -2)
            bad.clear();
        else {
            // A negative place counts from the end: -3 in a file of 3354 bytes is byte 3351.
            // Flipping one bit there is the smallest change the index can suffer.
            const qint64 i = at >= 0 ? at : bad.size() + at;
            bad[i] = char(bad.at(i) ^ 0x01);
        }
        QVERIFY(testsupport::writeFile(index, bad));
        // Damage must not show in what is listed: the tree equals the scanned one even where the
        // list was first served. The engine then has the index written again, byte for byte as it
        // was.
        QCOMPARE(units(&fromIndex), scanned);
        QCOMPARE(listFromIndex, listServed);
        QVERIFY(!fromIndex);
        QCOMPARE(testsupport::readFile(index), good);
        QCOMPARE(units(&fromIndex), scanned);
        QVERIFY(fromIndex);
    }

    // Entering a system not yet indexed returns before its index is
    // written: the save waits its turn on a thread of its own, behind any
    // saves asked before it, and each lands. The longest turn of the event
    // loop meanwhile is printed.
    void enteringASystemDoesNotWaitForItsIndex()
    {
        const QString dir = makeDb(interleavedUnits().constData());
        QVERIFY(setModified(dir + "/tabCentr.dat", QDateTime::currentDateTime().addSecs(-60)));
        const QString index = dir + "/tabCentr.units";
        auto enter = [&](TDbAdEngine& db, int system) {
            if (!db.selectPlant(plantPosition(db.getPlantList(false), system)))
                return false;
            db.setModeEcuList(0);
            return db.getEcuList(false, false, nullptr)->count() > 0;
        };
        QSemaphore held;
        // The task blocks the save thread until held is released, so both saves asked for below
        // stay queued behind it for as long as the test wants.
        dbadunits::onSaveThread([&held] { held.acquire(); });
        TGuiGapProbe gaps;
        {
            // The engine is destroyed while its saves still wait, so a save has to carry what it
            // writes and cannot read it from the engine.
            TDbAdEngine db(dir);
            QVERIFY(db.selectCarById("UNITS00000000007"));
            QVERIFY(enter(db, 3));
            QVERIFY(!db.unitsFromIndex());
            QVERIFY(enter(db, 4));
            QVERIFY(!db.unitsFromIndex());
        }
        QTest::qWait(20);
        qInfo("entering a system not yet indexed: longest gap of the event loop %lld ms", gaps.longestMs());
        QVERIFY(!QFileInfo::exists(index));
        // The release must come before waitForSaves, which would otherwise wait for a thread that
        // is itself waiting for held.
        held.release();
        dbadunits::waitForSaves();
        TDbAdEngine db(dir);
        QVERIFY(db.selectCarById("UNITS00000000007"));
        // Both systems must be found in the index, so the second save kept what the first had
        // written.
        for (const int system : {3, 4}) {
            QVERIFY(enter(db, system));
            QVERIFY2(db.unitsFromIndex(), qPrintable(QString::number(system)));
        }
    }

    void ecuListMode1()
    {
        TDbAdEngine db(makeDb(kUnits));
        QVERIFY(db.selectCarById("UNITS00000000001"));
        TPlantList* plants = db.getPlantList(true);
        db.setModeEcuList(1);
        QCOMPARE(int(typeEcuList), 1);

        // Three records with engine X: units D, E, D.
        QVERIFY(db.selectPlant(plantPosition(plants, 5)));
        TEcuList* list = db.getEcuList(true, false, nullptr);
        // In mode 1 the engine types are the first step, then the units, then the part numbers, so
        // getEcuList answers the engine list.
        QCOMPARE(list, db.getMotorCodeList());
        QCOMPARE(describe(list), QStringList({"D/d1/X:0>-1 PER"}));
        QCOMPARE(describe(db.getMakerList()), QStringList({"E/e1/X:1>0 ER", "D/d1/X:0>0 ER"}));
        // E is entered before D because record 0 only opened the engine type and record 1 caused
        // the split, as in mode 0 for part numbers. Hence d1 and d2 have parent 1, the position of
        // D in the list of units.
        QCOMPARE(describe(db.getPartNumberList()),
                 QStringList({"E/e1/X:1>0 PER", "D/d1/X:0>1 PER", "D/d2/X:2>1 PER"}));
        QCOMPARE(int(pnBreak), 0);
        int row = 0;
        // The arguments keep their order in both modes: unit, part number, engine type. Unit 1 is
        // D, part number 2 is d2 and engine type 0 is X; the call refused below asks for an engine
        // type 1, which this system lacks.
        QVERIFY(db.selectEcu(1, 2, 0, row));
        TEcuItemA item;
        QVERIFY(db.getAdDataRecord(item));
        QCOMPARE(item.text(46, 15), QStringLiteral("d2"));
        QVERIFY(!db.selectEcu(0, 0, 1, row));

        // Engines X and Y: two first-step entries without split.
        QVERIFY(db.selectPlant(plantPosition(plants, 1)));
        QCOMPARE(describe(db.getEcuList(true, false, nullptr)),
                 QStringList({"A/p1/X:0>-1 PER", "B/p3/Y:2>-1 R"}));
        // Grouped lists never get scheme entries.
        QVERIFY(db.selectPlant(plantPosition(plants, 10)));
        QCOMPARE(db.getEcuList(true, false, nullptr)->count(), 1);
        QCOMPARE(db.getMakerList()->count(), 0);
    }

    void nameFilter_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("listed");
        // The filter skips the first name, so ALPHA is not listed here and BETA alone, in the next
        // row, lists nothing. An empty list of names filters nothing at all.
        QTest::newRow("second entry names one unit") << QStringList({"ALPHA", "BETA"}) << QStringList({"BETA"});
        QTest::newRow("title only") << QStringList({"BETA"}) << QStringList();
        QTest::newRow("empty list") << QStringList() << QStringList({"ALPHA", "BETA", "GAMMA"});
        // The units come in the order of the table and not of the names.
        QTest::newRow("several") << QStringList({"x", "GAMMA", "ALPHA"}) << QStringList({"ALPHA", "GAMMA"});
        QTest::newRow("blank-padded name") << QStringList({"x", "BETA "}) << QStringList();
    }
    void nameFilter()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, listed);
        TDbAdEngine db(makeDb(kUnits));
        QVERIFY(db.selectCarById("UNITS00000000001"));
        QVERIFY(db.selectPlant(plantPosition(db.getPlantList(true), 8)));
        const TEcuList* list = db.getEcuList(true, true, &names);
        QStringList got;
        for (const TEcuTypeA* e : *list)
            got << e->strName;
        QCOMPARE(got, listed);
        // Without the filter flag the names do not matter.
        QCOMPARE(db.getEcuList(true, false, &names)->count(), 3);
    }

    void schemeEntries()
    {
        TDbAdEngine db(makeDb(kUnits));
        QVERIFY(db.selectCarById("UNITS00000000001"));
        TPlantList* plants = db.getPlantList(true);
        QCOMPARE(plantNumbers(plants), QStringList({"1", "2", "4", "5", "6", "8", "10", "30s"}));

        QVERIFY(db.selectPlant(plantPosition(plants, 10)));
        TEcuList* list = db.getEcuList(true, false, nullptr);
        // SC0010 names the same maker, name, version and part number as the record of H, so it
        // joins that entry and adds the flag S. SC0011 matches no record and becomes an entry with
        // record -1, whose engine type field holds the scheme code followed by the system number
        // in three digits, SC0011 and 010.
        QCOMPARE(describe(list), QStringList({"H/h1/- - -:0>-1 SR", "S/sp/SC0011010:-1>-1 S"}));
        QCOMPARE(list->at(0)->lScheme, 0);
        QCOMPARE(list->at(1)->lScheme, 1);
        QCOMPARE(list->at(1)->strName, QStringLiteral("SCHEME ONLY"));
        QCOMPARE(list->at(1)->strMotorCode, QStringLiteral("SM"));
        QCOMPARE(describe(db.getEcuList(false, false, nullptr)), QStringList({"H/h1/- - -:0>-1 R"}));

        // The list is built with schemes again, because the call before left one without them and
        // selectEcu counts positions in the current list.
        db.getEcuList(true, false, nullptr);
        int row = 0;
        TEcuItemA item;
        TSchemiVeicoliA scheme;
        QVERIFY(db.selectEcu(0, 0, 0, row));
        QVERIFY(db.getAdDataRecord(item));
        QVERIFY(db.getSchemeDataRecord(scheme));
        QCOMPARE(scheme.text(169, 6), QStringLiteral("SC0010"));
        QVERIFY(db.selectEcu(1, 0, 0, row));
        // Without a record there is no table row, so row is -1; the choice still succeeds, and the
        // record of the unit chosen before is no longer answered.
        QCOMPARE(row, -1);
        QVERIFY(!db.getAdDataRecord(item));
        QVERIFY(db.getSchemeDataRecord(scheme));
        QCOMPARE(scheme.text(169, 6), QStringLiteral("SC0011"));

        // A system known only from a scheme lists its scheme units and not
        // the units of the system selected before it.
        QVERIFY(db.selectPlant(plantPosition(plants, 1)));
        QCOMPARE(db.getEcuList(true, false, nullptr)->count(), 2);
        QVERIFY(db.selectPlant(plantPosition(plants, 30)));
        QCOMPARE(describe(db.getEcuList(true, false, nullptr)), QStringList({"W/wp/SC0030030:-1>-1 S"}));
        QVERIFY(db.selectEcu(0, 0, 0, row));
        QVERIFY(!db.getAdDataRecord(item));
        QVERIFY(db.getSchemeDataRecord(scheme));
        QVERIFY(db.getCable(plantPosition(plants, 30)).isNull());
    }

    void selectionsEmptyTheLists()
    {
        TDbAdEngine db(makeDb(kUnits));
        QVERIFY(db.selectCarById("UNITS00000000001"));
        QVERIFY(db.selectPlant(plantPosition(db.getPlantList(true), 1)));
        QCOMPARE(db.getEcuList(true, false, nullptr)->count(), 2);
        int row = 0;
        QVERIFY(db.selectEcu(1, 0, 0, row));
        // Choosing a brand empties the lists of systems and units and drops the chosen unit, even
        // though browsingChain shows that the version record survives it. Positions taken from the
        // lists before this call no longer hold.
        QVERIFY(db.selectMarca(0));
        QCOMPARE(db.getMakerList()->count(), 0);
        QCOMPARE(db.getPartNumberList()->count(), 0);
        TEcuItemA item;
        QVERIFY(!db.getAdDataRecord(item));
        QVERIFY(!db.selectEcu(0, 0, 0, row));
        QVERIFY(!db.selectPlant(0)); // the system list is empty too
    }

    void scanRows()
    {
        const QString dir = makeDb(kMain);
        TEcuItemA item;
        QVERIFY(TDbAdEngine::getAdDataRecordFromScanEcu(777, dir, item));
        QCOMPARE(item.text(0, 14), QStringLiteral("TRM"));
        QVERIFY(TDbAdEngine::getAdDataRecordFromScanEcu(501, dir, item));
        QCOMPARE(item.text(46, 15), QStringLiteral("PA"));
        // A miss still leaves the last row it read in item, so callers must go by the answer and
        // not by item.
        QVERIFY(!TDbAdEngine::getAdDataRecordFromScanEcu(502, dir, item));
        QCOMPARE(item.text(0, 14), QStringLiteral("TRM")); // the last record read
        QVERIFY(!TDbAdEngine::getAdDataRecordFromScanEcu(501, tmp.path() + "/missing", item));

        // A row without an identifier is never found, not even as 0; a
        // record cut short is not read.
        QVERIFY(patch(dir + "/idRiga_Scan.dat", 245, QByteArray(16, '\0')));
        // The 16 zero bytes cover the identifier at column 245 of the first row, which was 501.
        // Looking for 0 must not match that empty field, and 501 is gone.
        QVERIFY(!TDbAdEngine::getAdDataRecordFromScanEcu(0, dir, item));
        QVERIFY(!TDbAdEngine::getAdDataRecordFromScanEcu(501, dir, item));
        // The first row of 277 bytes stays whole and the second, 777, keeps 250 bytes, which is
        // short of a full record.
        QVERIFY(cut(dir + "/idRiga_Scan.dat", 277 + 250));
        QVERIFY(!TDbAdEngine::getAdDataRecordFromScanEcu(777, dir, item));
    }

    void truncatedFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("recordSize");
        const QStringList files = vehicledb::databaseFileNames();
        // One record size per file, in the order of databaseFileNames; a file added there needs
        // its size here at the same place, since both are read with the same i.
        const int sizes[] = {48, 10, 39, 66, 85, 123, 277, 178, 277};
        for (int i = 0; i < files.size(); ++i)
            QTest::newRow(qPrintable(files.at(i))) << files.at(i) << sizes[i];
    }
    void truncatedFiles()
    {
        QFETCH(QString, file);
        QFETCH(int, recordSize);
        const QString good = makeDb(kMain);
        const qint64 full = QFileInfo(good + "/" + file).size();
        int goodLoaded = 0;
        {
            TDbAdEngine db(good);
            goodLoaded = walk(db);
            QVERIFY(goodLoaded > 0);
        }
        // The lengths fall on both sides of a record's end as well as at nothing, one byte, half
        // and one byte short. Those that would not shorten the file are skipped below, as
        // recordSize + 1 is for a file of a single record.
        const QList<qint64> lengths = {0, 1, recordSize - 1, recordSize + 1, full / 2, full - 1};
        for (qint64 length : lengths) {
            if (length < 0 || length >= full)
                continue;
            const QString dir = makeDb(kMain);
            QVERIFY(cut(dir + "/" + file, length));
            TDbAdEngine db(dir);
            // A short file does not stop the open, unlike a missing one. The walk then has to get
            // through, loading no more records than the whole database gives.
            QVERIFY(db.isOpen());
            const int loaded = walk(db);
            QVERIFY2(loaded <= goodLoaded, qPrintable(QString::number(length)));
            QString m, mo, v;
            int f = 0;
            db.selectCarById("CAR0000000000007", m, f, mo, v);
            TEcuItemA item;
            TDbAdEngine::getAdDataRecordFromScanEcu(777, dir, item);
        }
    }

    void cutShortFilesGiveEmptyLevels()
    {
        // tabCarb.dat cut inside BETA's first fuel record: BETA has no fuel left.
        QString dir = makeDb(kMain);
        // Fuel records are 10 bytes long: ALFA's two end at byte 20, so 25 leaves half of BETA's
        // first.
        QVERIFY(cut(dir + "/tabCarb.dat", 25));
        {
            TDbAdEngine db(dir);
            QVERIFY(db.selectMarca(1));
            QCOMPARE(db.getNumCarburanti(), 0ul);
            QCOMPARE(db.getCarburante(0), -1);
            QVERIFY(!db.selectCarburante(0));
        }
        // tabCentr.dat cut inside the last unit: the last system lists one unit.
        dir = makeDb(kMain);
        QVERIFY(cut(dir + "/tabCentr.dat", QFileInfo(dir + "/tabCentr.dat").size() - 100));
        {
            TDbAdEngine db(dir);
            QVERIFY(db.selectCarById("CAR0000000000007"));
            db.getPlantList(true);
            QVERIFY(db.selectPlant(0));
            QCOMPARE(describe(db.getEcuList(true, false, nullptr)), QStringList({"LST/PZ/- - -:0>-1 R"}));
        }
        // tabVett.dat cut inside car 1's second system: only its first is listed.
        dir = makeDb(kMain);
        QVERIFY(cut(dir + "/tabVett.dat", 123 + 60));
        {
            TDbAdEngine db(dir);
            QVERIFY(db.selectCarById("CAR0000000000001"));
            QCOMPARE(plantNumbers(db.getPlantList(false)), QStringList({"12"}));
            // Systems 3 and 7 lost their records. Number 7 comes back through its scheme, now
            // marked s, while 3 has no scheme and is gone.
            QCOMPARE(plantNumbers(db.getPlantList(true)), QStringList({"7s", "12", "40s"}));
        }
        // TabIDVet.dat cut inside the first record: the car is still found.
        dir = makeDb(kMain);
        QVERIFY(cut(dir + "/TabIDVet.dat", 40));
        {
            TDbAdEngine db(dir);
            QString m = "keep", mo, v;
            int f = -7;
            // The identifier is found in tabVer.dat instead, which gives the car but not the brand
            // and fuel, so m and f keep their marks.
            QVERIFY(db.selectCarById("CAR0000000000001", m, f, mo, v));
            QCOMPARE(m, QStringLiteral("keep"));
            QCOMPARE(f, -7);
        }
    }

    void badOffsets_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("check");
        QTest::newRow("fuel offset past the end") << "tabMarca.dat" << 40 << QByteArray("00099990") << "fuels";
        // Brand records have 48 bytes with the fuel offset as eight digits from byte 40. An offset
        // must fall on a multiple of the 10-byte fuel record, which 5 does not.
        QTest::newRow("fuel offset off a record") << "tabMarca.dat" << 40 << QByteArray("00000005") << "fuels";
        QTest::newRow("fuel offset empty") << "tabMarca.dat" << 40 << QByteArray(8, '\0') << "fuels";
        QTest::newRow("fuel offset negative") << "tabMarca.dat" << 40 << QByteArray("-0000010") << "fuels";
        // Byte 88 is the offset field of the second brand, BETA. ALFA's fuels run from its own
        // offset up to BETA's, so with both at 0 the range is empty.
        QTest::newRow("next brand before this one") << "tabMarca.dat" << 88 << QByteArray("00000000") << "fuelsEnd";
        QTest::newRow("model offset past the end") << "tabCarb.dat" << 2 << QByteArray("99999999") << "models";
        QTest::newRow("version offset past the end") << "tabModel.dat" << 31 << QByteArray("00009999") << "versions";
        QTest::newRow("system offset past the end") << "tabVer.dat" << 18 << QByteArray("00099999") << "systems";
        QTest::newRow("system offset off a record") << "tabVer.dat" << 18 << QByteArray("00000007") << "systems";
        QTest::newRow("unit offset past the end") << "tabVett.dat" << 115 << QByteArray("09999999") << "units";
        QTest::newRow("unit offset off a record") << "tabVett.dat" << 115 << QByteArray("00000013") << "units";
        // This is system 3's offset, in the second record; system 12 ends where it begins, so 0 to
        // 0 leaves no units.
        QTest::newRow("next system's units before these") << "tabVett.dat" << 123 + 115 << QByteArray("00000000") << "units";
        QTest::newRow("fuel code not a digit") << "tabCarb.dat" << 0 << QByteArray("x") << "fuelCode";
    }
    void badOffsets()
    {
        QFETCH(QString, file);
        QFETCH(int, offset);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, check);
        const QString dir = makeDb(kMain);
        QVERIFY(patch(dir + "/" + file, offset, bytes));
        // Offsets are not judged when the files are opened but when a level is entered, so the
        // open succeeds in each row.
        TDbAdEngine db(dir);
        QVERIFY(db.isOpen());
        if (check == "fuels") {
            QVERIFY(db.selectMarca(0));
            QVERIFY(db.marcaSelezionato());
            QCOMPARE(db.getNumCarburanti(), 0ul);
            QCOMPARE(db.getCarburante(0), -1);
            QVERIFY(!db.selectCarburante(0));
        } else if (check == "fuelsEnd") {
            QVERIFY(db.selectMarca(0));
            QCOMPARE(db.getNumCarburanti(), 0ul);
        } else if (check == "models") {
            QVERIFY(db.selectMarca(0));
            QVERIFY(db.selectCarburante(0));
            QVERIFY(db.carburanteSelezionato());
            QCOMPARE(db.getNumModelli(), 0ul);
            QVERIFY(db.getModello(0).isNull());
            QVERIFY(!db.selectModello(0));
        } else if (check == "versions") {
            QVERIFY(db.selectMarca(0));
            QVERIFY(db.selectCarburante(0));
            QVERIFY(db.selectModello(0));
            QCOMPARE(db.getNumVersioni(), 0ul);
            QVERIFY(db.getVersione(0).isNull());
            QVERIFY(!db.selectVersione(0));
        } else if (check == "systems") {
            QVERIFY(db.selectCarById("CAR0000000000001"));
            // None of the car's own systems can be reached, so the two that have schemes are all
            // that is left, with 7 now marked s.
            QCOMPARE(plantNumbers(db.getPlantList(true)), QStringList({"7s", "40s"}));
            QVERIFY(db.getCable(0).isNull());
        } else if (check == "units") {
            QVERIFY(db.selectCarById("CAR0000000000001"));
            db.getPlantList(true);
            QVERIFY(db.selectPlant(2)); // system 12, the first record of tabVett.dat
            QCOMPARE(db.getEcuList(false, false, nullptr)->count(), 0);
            int row = 0;
            QVERIFY(!db.selectEcu(0, 0, 0, row));
        } else if (check == "fuelCode") {
            // The bad code gives -1 for that one record, and the next record still gives its 2.
            QCOMPARE(db.getCarburante(0), -1);
            QCOMPARE(db.getCarburante(1), 2);
        }
        walk(db);
    }

    void writerRejectsBadDescriptions_data()
    {
        QTest::addColumn<QByteArray>("description");
        QTest::addColumn<QString>("message");
        QTest::newRow("fuel before maker") << QByteArray("fuel 1\n") << "line 1: fuel before any maker";
        QTest::newRow("two-digit fuel") << QByteArray("maker A\nfuel 12\n") << "line 2: a fuel code is one digit";
        QTest::newRow("long brand") << QByteArray("maker ABCDEFGHIJKLMNOPQRS\n") << "longer than 18";
        QTest::newRow("duplicate car")
            << QByteArray("maker A\nfuel 1\nmodel M\nversion V | id=X1\nversion W | id=X1\n") << "line 5: car id X1 used twice";
        QTest::newRow("unknown ecu field")
            << QByteArray("maker A\nfuel 1\nmodel M\nversion V | id=X1\nsystem 1\necu colour=red\n") << "unknown field colour";
        QTest::newRow("system number") << QByteArray("maker A\nfuel 1\nmodel M\nversion V | id=X1\nsystem 1000\n") << "3 digits";
        QTest::newRow("not single-byte") << QByteArray("maker \xe2\x82\xac\n") << "not a single-byte text";
        QTest::newRow("scheme motor too long")
            << QByteArray("maker A\nfuel 1\nmodel M\nversion V | id=X1\nscheme system=1 | motor=ABCDEF\n") << "longer than 5";
        QTest::newRow("unknown keyword") << QByteArray("brand A\n") << "unknown keyword brand";
    }
    void writerRejectsBadDescriptions()
    {
        QFETCH(QByteArray, description);
        QFETCH(QString, message);
        const QString dir = tmp.path() + "/rejected" + QString::number(++serial);
        QString error;
        QVERIFY(!vehicledb::writeDatabase(description, dir, &error));
        QVERIFY2(error.contains(message), qPrintable(error));
        // A rejected description must leave no tabMarca.dat behind, so nothing there could be
        // taken for a database.
        QVERIFY(!QFileInfo::exists(dir + "/tabMarca.dat"));
    }

    void demoDatabasePacksAndOpens()
    {
        const QString dir = tmp.path() + "/demo";
        QCOMPARE(packer::runCommand("vehicledb", {testsupport::sourcePath("demo/vehicledb/auto.txt"), dir}), 0);
        TDbAdEngine db(dir);
        QVERIFY(db.isOpen());
        QVERIFY(db.getNumMarche() >= 2);
        QList<unsigned long> fuelCounts;
        for (unsigned long b = 0; b < db.getNumMarche(); ++b) {
            QVERIFY(db.selectMarca(b));
            fuelCounts << db.getNumCarburanti();
        }
        QVERIFY(fuelCounts.contains(1));
        QVERIFY(fuelCounts.contains(2));

        // Each flag is raised once some car in the demo data shows the case, and all are checked
        // after the loops, so the cases may lie in different cars.
        bool grouped = false, partNumbers = false, schemeOnly = false, cable = false;
        int loaded = 0;
        for (unsigned long b = 0; b < db.getNumMarche(); ++b) {
            db.selectMarca(b);
            for (unsigned long f = 0; f < db.getNumCarburanti(); ++f) {
                db.selectCarburante(f);
                for (unsigned long m = 0; m < db.getNumModelli(); ++m) {
                    db.selectModello(m);
                    QVERIFY(db.getNumVersioni() > 0);
                    for (unsigned long v = 0; v < db.getNumVersioni(); ++v) {
                        QVERIFY(db.selectVersione(v));
                        const QString id = db.getCarId();
                        TPlantList* plants = db.getPlantList(true);
                        QVERIFY(plants && plants->count() > 0);
                        for (int p = 0; p < plants->count(); ++p) {
                            schemeOnly |= plants->at(p)->blSchemeOnly;
                            cable |= db.getCable(p) == QLatin1String("#2");
                            QVERIFY(db.selectPlant(p));
                            db.setModeEcuList(1);
                            const TEcuList* types = db.getEcuList(true, false, nullptr);
                            // This looks for a system 1 with several engine types, one of which
                            // covers more than one unit. The types must be read before the mode is
                            // switched, since the switch makes getEcuList build the lists anew.
                            if (plants->at(p)->iPlant == 1 && types->count() > 1
                                && std::any_of(types->begin(), types->end(),
                                               [](const TEcuTypeA* e) { return e->blHasEcus; }))
                                grouped = true;
                            db.setModeEcuList(0);
                            const TEcuList* units = db.getEcuList(true, false, nullptr);
                            for (int u = 0; u < units->count(); ++u) {
                                partNumbers |= units->at(u)->blHasPartNumbers;
                                int row = 0;
                                QVERIFY(db.selectEcu(u, 0, 0, row));
                                TEcuItemA item;
                                // Units known only from a scheme can be chosen but have no record,
                                // so they are passed over and not counted.
                                if (db.getAdDataRecord(item)) {
                                    ++loaded;
                                    QVERIFY(!item.text(76, 5).isEmpty());
                                }
                            }
                        }
                        // Every car is also reachable by its identifier.
                        QString mk, mo, ve;
                        int fu = -1;
                        QVERIFY(db.selectCarById(id, mk, fu, mo, ve));
                        QCOMPARE(mk, db.getMarca(b));
                        // selectCarById has unset the brand and fuel, and a model is chosen within
                        // them. All three are chosen again in this order before the loop goes on,
                        // as getNumVersioni and selectVersione would otherwise not work on model
                        // m.
                        db.selectMarca(b);
                        db.selectCarburante(f);
                        db.selectModello(m);
                    }
                }
            }
        }
        QVERIFY(grouped);
        QVERIFY(partNumbers);
        QVERIFY(schemeOnly);
        QVERIFY(cable);
        QVERIFY(loaded >= 10);
        TEcuItemA item;
        QVERIFY(TDbAdEngine::getAdDataRecordFromScanEcu(100201, dir, item));
        QCOMPARE(item.text(14, 16), QStringLiteral("ABS"));

        for (const char* other : {"moto.txt", "camion.txt"}) {
            const QString out = tmp.path() + "/demo_" + other;
            QCOMPARE(packer::runCommand("vehicledb", {testsupport::sourcePath("demo/vehicledb/") + other, out}), 0);
            TDbAdEngine product(out);
            QVERIFY(product.isOpen());
            QVERIFY(product.selectMarca(0));
        }
        // The command answers 0 for success, 2 for a wrong number of arguments and 1 when the
        // source file does not exist.
        QCOMPARE(packer::runCommand("vehicledb", {"only-one-argument"}), 2);
        QCOMPARE(packer::runCommand("vehicledb", {tmp.path() + "/none.txt", dir}), 1);
    }
};

QTEST_GUILESS_MAIN(TestDbAdEngine)
#include "tst_tdbadengine.moc"
