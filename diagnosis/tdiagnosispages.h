#pragma once
// The diagnosis form's pages: the widgets each page shows (their object
// names are the ones the UI description and the key handling know), which
// pages the system offers, the page on show and the state of a switch.

#include <QList>
#include <QString>

#include <array>
#include <initializer_list>

class QLabel;
class QListWidget;
class QWidget;
class TClockTimer;
class TImageLabels;
class TLabel;
class TMendaraTextBrowser;
class TParameterList;
class TTextBrowserMap;
class TTextEdit;

struct DiagnosisPages
{
    static constexpr int kPages = 9;

    // The enter glyph of the help texts.
    static QString enterGlyph();
    // The verb and argument of an action line: the verb before the first
    // "(", in lower case; the argument up to the first ")" (or the end)
    // and never past a second "(".
    static void splitVerb(const QString& line, QString* verb, QString* argument);

    // The page widgets every switch shows or hides.
    QList<QWidget*> widgets() const;
    // Hides every page widget on show but own.
    void hideOthers(std::initializer_list<QWidget*> own) const;
    // The enabled page nearest to page (0-8) in the direction of travel.
    int nearestEnabled(int page, bool right_or_left) const;

    std::array<bool, kPages> pageEnabled{};
    unsigned char currentPage = 6;
    int firstPageDiagnosi = 1;
    int firstPageFunction = 0;
    // Held for the whole of a page switch: a switch asked for meanwhile is dropped.
    bool blPageSwitching = false;
    bool blDocShifted = false;
    // The simple page's activation row shows its long description once
    // the delay after Up/Down has run.
    bool blLongDescPending = false;
    TClockTimer* timerActListLongDesc = nullptr;

    TLabel* lblDescrizioneCentralina = nullptr;
    // Page 0, the simple page.
    TImageLabels* frmSimplePageFrame = nullptr;
    TParameterList* prlistATS_AreaAttSimple = nullptr;
    QLabel* lblLongDescAttSimple = nullptr;
    // Page 1, parameters and states, with its choice lists.
    TParameterList* prlistPS_AreaText = nullptr;
    QLabel* lblPS_DescrizioneEstesa = nullptr;
    QLabel* lblPS_Save = nullptr;
    QListWidget* lstbxTextSelection = nullptr;
    QListWidget* lstbxTextErrSelection = nullptr;
    // Page 2, errors.
    QLabel* lblER_DescrizioneEstesa = nullptr;
    QLabel* lblER_Help = nullptr;
    TParameterList* prlistER_AreaErrori = nullptr;
    // The list has seven rows; with more errors stored, it shows them seven
    // at a time and this label says which of how many.
    QLabel* lblER_Count = nullptr;
    int errorsFirst = 0;    // place of the first error on show among those stored
    int errorsStored = 0;   // errors the module holds, as the last pass counted them
    // Pages 3 and 4, activations and setups.
    QLabel* lblAT_DescrizioneEstesa = nullptr;
    TParameterList* prlistAT_AreaAttivazioni = nullptr;
    // Page 5, infos.
    TParameterList* prlistIN_AreaInfo = nullptr;
    QLabel* lblIN_DescrizioneEstesa = nullptr;
    // Pages 6-8: the report, the fault-analysis step pages, the chosen bulletin.
    TTextEdit* txtBswReportDocum = nullptr;
    TTextBrowserMap* textBrowserDatiVQ = nullptr;
    TMendaraTextBrowser* txtbwsInfoservice = nullptr;
};
