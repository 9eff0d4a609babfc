// The vehicle database: its fixed-length files are the input's parts, in
// the order the packer names them; every maker, fuel, model and version
// within reach is selected and read.
#include "core/tdbadengine.h"
#include "demo/packer/vehicledb_writer.h"
#include "fuzz/fuzzsupport.h"

// Fills a folder with the database files and descends four nested levels, where each selection
// sets the context for the counts and reads below it. A refused selection skips its whole branch.
TESTERUI_FUZZ_APP(QCoreApplication)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace fuzzsupport;
    const QList<QByteArray> parts = split(bytesOf(data, size));
    const QString dir = freshFolder(QStringLiteral("vehicles"));
    const QStringList files = vehicledb::databaseFileNames();
    // Files without a matching part are written empty.
    for (int i = 0; i < files.size(); ++i)
        writeFile(dir + QLatin1Char('/') + files[i], parts.value(i));
    TDbAdEngine db;
    if (!db.setDbDir(dir))
        return 0;
    // Indexes 0 to 6 at four levels give at most 7 * 7 * 7 * 7 = 2401 innermost passes.
    const unsigned long cap = 6;
    // The end is inclusive: with 2 makers, indexes 0, 1 and 2 are tried, so one lies outside the
    // range whether counting starts at 0 or 1.
    for (unsigned long mk = 0; mk <= qMin(db.getNumMarche(), cap); ++mk) {
        // Read before the selection, so an index that is then refused is also passed to the
        // getter.
        db.getMarca(mk);
        if (!db.selectMarca(mk))
            continue;
        for (unsigned long f = 0; f <= qMin(db.getNumCarburanti(), cap); ++f) {
            db.getCarburante(f);
            if (!db.selectCarburante(f))
                continue;
            for (unsigned long m = 0; m <= qMin(db.getNumModelli(), cap); ++m) {
                db.getModello(m);
                if (!db.selectModello(m))
                    continue;
                for (unsigned long v = 0; v <= qMin(db.getNumVersioni(), cap); ++v) {
                    db.getVersione(v);
                    if (!db.selectVersione(v))
                        continue;
                    // Reached only with all four levels selected.
                    db.getCarId();
                    TVersioneA record;
                    db.getVersionDataRecord(record);
                    QList<TSchemiVeicoliA> schemes;
                    db.getDetailedCarData(schemes);
                }
            }
        }
    }
    return 0;
}
