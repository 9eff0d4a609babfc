#pragma once
// The road test's widgets, made by the form from its UI description; their
// object names are the ones the description and the verbs know.

class QFrame;
class QScrollBar;
class TButtonImage;
class TLabel;
class TMovie;
class TOscilloscope;
class TParameterList;

struct RoadTestWidgets
{
    TLabel* lblDescrizioneCentralina = nullptr;
    // The two charts, each in its frame, with their lists.
    QFrame* frmVS_GraficiSingoli = nullptr;
    QFrame* frmVS_GraficoMultiplo = nullptr;
    TOscilloscope* frmGS_GraficiSingoli = nullptr;
    TOscilloscope* frmGM_GraficoMultiplo = nullptr;
    TParameterList* prlistGS_AreaStati = nullptr;
    TParameterList* prlistGS_AreaErrori = nullptr;
    TParameterList* prlistGM_AreaErrori = nullptr;
    QScrollBar* ScrollBar = nullptr;
    // The animations and blinking markers.
    TMovie* lblAnimEcu = nullptr;
    TMovie* lblAnimErrori = nullptr;
    TMovie* lblErrori = nullptr;
    TMovie* lblAnimTrigger = nullptr;
    TMovie* lblAnimAcq = nullptr;
    TMovie* lblPlay = nullptr;
    TMovie* movieBlinkStart = nullptr;
    TMovie* movieBlinkPlay = nullptr;
    // The buttons of the chart view and of the control panel.
    TButtonImage* btnVS_PF_single_multi = nullptr;
    TButtonImage* btnVS_PF_select_param = nullptr;
    TButtonImage* btnVS_PF_show_errors = nullptr;
    TButtonImage* btnVS_PF_base_tempi = nullptr;
    TButtonImage* btnTR_PC = nullptr;
    TButtonImage* btnRC_PC = nullptr;
    TButtonImage* btnST_PC = nullptr;
    TButtonImage* btnPL_PC = nullptr;
    TButtonImage* btnStart = nullptr;
    TButtonImage* btnPrint = nullptr;
};
