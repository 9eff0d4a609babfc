#pragma once
// A walk over an open vehicle database that asks every count, getter and
// selection at every index a caller could reach, one past each list's end
// included: makers, fuels, models, versions, plants and the control-unit
// lists in both modes. For the tests that feed the engine good, cut and
// damaged files.

#include "core/tdbadengine.h"

#include <QList>
#include <QtGlobal>

#include <climits>

namespace vehiclewalk {

struct Result
{
    bool bounded = true;   // no list was longer than the bound
    int loaded = 0;        // control-unit records that could be loaded
};

// Visits the indexes 0 to `cap` of each list (at most); a list longer than
// `bound` ends the walk with bounded false.
inline Result walk(TDbAdEngine& db, unsigned long cap = ULONG_MAX, unsigned long bound = ULONG_MAX)
{
    Result r;
    const int intCap = int(qMin<unsigned long>(cap, INT_MAX));
    auto tooLong = [&](unsigned long size) {
        if (size > bound)
            r.bounded = false;
        return !r.bounded;
    };
    const unsigned long makers = db.getNumMarche();
    if (tooLong(makers))
        return r;
    for (unsigned long mk = 0; mk <= qMin(makers, cap); ++mk) {
        db.getMarca(mk);
        if (!db.selectMarca(mk))
            continue;
        const unsigned long fuels = db.getNumCarburanti();
        if (tooLong(fuels))
            return r;
        for (unsigned long f = 0; f <= qMin(fuels, cap); ++f) {
            db.getCarburante(f);
            if (!db.selectCarburante(f))
                continue;
            const unsigned long models = db.getNumModelli();
            if (tooLong(models))
                return r;
            for (unsigned long m = 0; m <= qMin(models, cap); ++m) {
                db.getModello(m);
                if (!db.selectModello(m))
                    continue;
                const unsigned long versions = db.getNumVersioni();
                if (tooLong(versions))
                    return r;
                for (unsigned long v = 0; v <= qMin(versions, cap); ++v) {
                    db.getVersione(v);
                    if (!db.selectVersione(v))
                        continue;
                    db.getCarId();
                    TVersioneA record;
                    db.getVersionDataRecord(record);
                    QList<TSchemiVeicoliA> schemes;
                    db.getDetailedCarData(schemes);
                    if (tooLong(static_cast<unsigned long>(schemes.size())))
                        return r;
                    const TPlantList* plants = db.getPlantList(true);
                    const int nPlants = plants ? plants->count() : 0;
                    if (tooLong(static_cast<unsigned long>(nPlants)))
                        return r;
                    for (int p = 0; p <= qMin(nPlants, intCap); ++p) {
                        db.getCable(p);
                        if (!db.selectPlant(p))
                            continue;
                        for (char mode : {0, 1}) {
                            db.setModeEcuList(mode);
                            const TEcuList* list = db.getEcuList(true, false, nullptr);
                            const int n = list ? list->count() : 0;
                            const int np = db.getPartNumberList()->count();
                            const int nm = db.getMotorCodeList()->count();
                            if (tooLong(static_cast<unsigned long>(n)) || tooLong(static_cast<unsigned long>(np))
                                || tooLong(static_cast<unsigned long>(nm)))
                                return r;
                            for (int u = 0; u <= qMin(n, intCap); ++u) {
                                int row = 0;
                                if (db.selectEcu(mode ? 0 : u, 0, mode ? u : 0, row)) {
                                    TEcuItemA item;
                                    if (db.getAdDataRecord(item))
                                        ++r.loaded;
                                    TSchemiVeicoliA scheme;
                                    db.getSchemeDataRecord(scheme);
                                }
                                db.selectEcu(u, np, nm, row);
                                db.selectEcu(u, np - 1, nm - 1, row);
                            }
                        }
                        db.setModeEcuList(0);
                    }
                }
            }
        }
    }
    return r;
}

} // namespace vehiclewalk
