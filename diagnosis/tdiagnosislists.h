#pragma once
// What the diagnosis form holds of the control unit's lists: the module's
// tables as its getters copy them (the text view's and the simple page's),
// the rows each view shows, the activation, setup and snapshot-group
// entries, and the shape of a reference value of the client firm (the
// reference part keeps the table).

#include "diagnosis/tlist.h"
#include "link/kvomtypes.h"

#include <QString>

class TParseStrings;

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

struct DiagnosisLists
{
    static constexpr int kMaxParameters = 160;
    static constexpr int kMaxStates = 160;
    static constexpr int kMaxErrors = 100;
    static constexpr int kMaxActivations = 100;
    static constexpr int kMaxInfos = 100;

    // A row of a page table: index into an element table, shown flag.
    struct RowPair
    {
        int index = 0;
        bool shown = false;
    };
    struct VqRefValue
    {
        int code = 0;
        bool present = false;
        QString min;
        QString minacc;
    };

    // The module's tables; the "Sp" ones belong to the simple page.
    std::array<TparametriA, kMaxParameters> parametri{};
    std::array<TparametriA, kMaxParameters> parametriSp{};
    std::array<TerroriA, kMaxErrors> errori{};
    std::array<TstatiA, kMaxStates> stati{};
    std::array<TstatiA, kMaxStates> statiSp{};
    std::array<TattivaA, kMaxActivations> attivazioni{};
    std::array<TinfoA, kMaxInfos> info{};
    std::array<TinfoA, kMaxInfos> infoSp{};
    int numErrori = 0, numStati = 0, numParametri = 0, numStatiSp = 0, numParametriSp = 0, numInfoSp = 0;
    int numAttivazioni = 0, numInfo = 0;

    // The rows on show, and how many of them.
    std::array<RowPair, kMaxParameters> rowsParametri{};
    std::array<RowPair, kMaxParameters> rowsParametriSp{};
    std::array<RowPair, kMaxStates> rowsStati{};
    std::array<RowPair, kMaxStates> rowsStatiSp{};
    std::array<RowPair, kMaxInfos> rowsInfoSp{};
    int numRowsStati = 2;
    int numRowsParametri = 4;
    int numRowsStatiSp = 2;
    int numRowsParametriSp = 9;
    int numRowsInfoSp = 0;
    // The tables in use: 0 the text view's, 1 the simple page's.
    int useSpLists = 0;

    // The text view's items the mechanic chose, by code, in the order
    // chosen. They stay the rows when the module renews its lists (after a
    // group change it reads them on its own time, after an activation it
    // may send them again): the items the new lists still hold are shown.
    bool choiceHeld = false;
    std::vector<int> chosenParameterCodes;
    std::vector<int> chosenStateCodes;
    void dropChoice()
    {
        choiceHeld = false;
        chosenParameterCodes.clear();
        chosenStateCodes.clear();
    }
    // The order of `count` items for the rows: the chosen codes first, in
    // the order chosen, then the others in the module's order. Answers how
    // many chosen codes the items hold.
    template <class Item>
    static int orderChosenFirst(const Item* items, int count, const std::vector<int>& chosen, std::vector<int>& order)
    {
        order.clear();
        std::vector<bool> taken(size_t(std::max(count, 0)), false);
        for (int code : chosen) {
            for (int i = 0; i < count; ++i) {
                if (!taken[size_t(i)] && items[i].code == code) {
                    taken[size_t(i)] = true;
                    order.push_back(i);
                    break;
                }
            }
        }
        const int found = int(order.size());
        for (int i = 0; i < count; ++i)
            if (!taken[size_t(i)])
                order.push_back(i);
        return found;
    }

    // Entries of the activation page, the setups and the simple page.
    TList listSnapGroups;
    TList listAttivazioni;
    TList listAttivazioniDesc;
    TList listImpostazioniDesc;
    TList listAttSimple;
    TList listImpostazioni;
    // The snapshot group in use and the one the simple page was built for.
    int lastSnapGroup = -1;
    int snapGroup = -1;

    // ---- Texts of the rows and entries ----------------------------------
    // Label texts of the simple page. A value that is not valid (not polled,
    // not available, not yet read, no code) reads "--------".
    static QString parameterValueText(const TparametriA& parameter);
    static QString composeParameterLabel(const QString& value, const QString& unit, bool showDescription,
                                         const QString& catalogueName, const QString& shortDescription);
    // States and infos alike.
    static QString composeStateLabel(const QString& value, bool showDescription, const QString& catalogueName,
                                     const QString& shortDescription);
    // The value texts of the text view, each after one blank.
    static QString textValueText(const TparametriA& parameter);
    static QString stateValueText(const TstatiA& state, TParseStrings* stateValues);
    // The info code a system expects first, 0 for a system without one.
    static int expectedFirstInfo(int system);
    static bool isSnapGroupCode(int code);
    // A name list whose first item is the "NON DISPONIBILE" placeholder.
    static bool countsAsEmpty(const TList& list);

    // Marks enabled exactly the items behind the rows of one view (the
    // simple page's tables or the text view's); with onlyShown, only those
    // behind a row on show. A row pointing outside its table is passed over.
    // Answers the view's two tables, to be handed to the module.
    std::pair<TparametriA*, TstatiA*> enableRowItems(bool simple, bool onlyShown)
    {
        auto& parameters = simple ? parametriSp : parametri;
        auto& states = simple ? statiSp : stati;
        markRowItems(parameters, simple ? rowsParametriSp : rowsParametri,
                     simple ? numRowsParametriSp : numRowsParametri, onlyShown);
        markRowItems(states, simple ? rowsStatiSp : rowsStati, simple ? numRowsStatiSp : numRowsStati, onlyShown);
        return {parameters.data(), states.data()};
    }
    template <class Table, class Rows>
    static void markRowItems(Table& table, const Rows& rows, int count, bool onlyShown)
    {
        for (auto& item : table)
            item.enabled = 0;
        for (int i = 0; i < count && i < int(rows.size()); ++i) {
            const RowPair& row = rows[size_t(i)];
            if ((!onlyShown || row.shown) && row.index >= 0 && row.index < int(table.size()))
                table[size_t(row.index)].enabled = 1;
        }
    }
};
