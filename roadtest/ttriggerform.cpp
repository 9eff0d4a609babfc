/*
 * Lays out the trigger dialog and turns its input into one TTriggerRecord. The constructor builds
 * the widgets, with the parameter choice and the limit boxes hidden; exec then fills the parameter
 * list from parameterNames and runs the dialog. The two activated slots show or hide the limit
 * widgets and fit the limit boxes to the caller's range arrays through setLimitRange.
 * Button1_clicked assembles the record and ends with 1; Button2_clicked ends with 0 and leaves the
 * earlier record as it was.
 */
#include "roadtest/ttriggerform.h"

#include "core/globals.h"
#include "core/ttranslator.h"
#include "core/util.h"
#include "shell/commonarea.h"
#include "widgets/tfontcollector.h"
#include "widgets/tlabel.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QResizeEvent>
#include <QSpinBox>

#include <algorithm>
#include <cmath>

namespace {
QFont triggerFont(QWidget* widget, int size, int weight)
{
    return arialFontFor(widget, size, weight);
}
}

TTriggerForm::TTriggerForm(QWidget* parent, const QString& imageDir, float scale, const QString& caption)
    : TMessageBox(parent, imageDir, 500, 480, scale, 1, 0, true)
{
    setCaption(caption);
    auto S = [scale](int v) { return CalculateScale(float(v), scale); };
    // The widgets are children of this area, so their coordinates count from its corner and Qt
    // deletes them along with it.
    QWidget* area = getTextLabel();

    auto makeLabel = [&](const char* name, int x, int y, int w, const char* text) {
        auto* label = new TLabel(area, name);
        // The font has to be set before the geometry, because the label's height is read from that
        // font's metrics.
        label->setFont(triggerFont(label, S(12), 75));
        label->setAttribute(Qt::WA_TranslucentBackground);
        label->setText(translated(text));
        label->setGeometry(S(x), S(y), S(w), QFontMetrics(label->font()).height());
        return label;
    };
    auto makeSpin = [&](const char* name, int x, int y, int lo, int hi, bool collected) {
        auto* box = new QSpinBox(area);
        box->setObjectName(QLatin1String(name));
        if (collected) {
            box->setFont(triggerFont(box, S(16), 50));
        } else {
            QFont f(QStringLiteral("Arial"));
            // Qt accepts only pixel sizes above 0, so a very small scale still gets 1.
            f.setPixelSize(std::max(S(16), 1));
            box->setFont(f);
        }
        box->setRange(lo, hi);
        box->setGeometry(S(x), S(y), S(100), S(38));
        return box;
    };
    auto makeCombo = [&](const char* name, int y, int h, int size) {
        auto* box = new QComboBox(area);
        box->setObjectName(QLatin1String(name));
        box->setFont(triggerFont(box, S(size), 50));
        box->setGeometry(S(100), S(y), S(320), S(h));
        return box;
    };

    lblDurata = makeLabel("lblDurata", 20, 10, 310, "Durata Acquisizione   (in minuti)");
    spboxDurata = makeSpin("spboxDurata", 200, 30, 1, 30, true);
    lblPretr = makeLabel("lblPretr", 20, 65, 310, "Durata Pretrigger   (in minuti)");
    spboxPretr = makeSpin("spboxPretr", 200, 85, 0, 25, false);
    lblCondizione1 = makeLabel("lblCondizione1", 20, 122, 310, "Condizione di avvio");
    cmbxCondizione1 = makeCombo("cmbxCondizione1", 145, 30, 14);
    // The order must match TTriggerRecord::Condition, 0 to 3: Button1_clicked stores the list
    // index as the condition.
    for (const char* item : {"Adesso", "Tocco", "Parametro", "Errore"})
        cmbxCondizione1->addItem(translated(item));
    SelectPar = makeLabel("SelectPar", 20, 180, 310, "Selezionare il parametro");
    cmbxSelectPar = makeCombo("cmbxSelectPar", 205, 28, 16);
    lblLimiteMax1 = makeLabel("lblLimiteMax1", 20, 235, 280, "Valore massimo di avvio");
    spboxLimiteMax1 = makeSpin("spboxLimiteMax1", 200, 250, 0, 20, true);
    lblLimiteMin1 = makeLabel("lblLimiteMin1", 20, 287, 230, "Valore minimo di avvio");
    spboxLimiteMin1 = makeSpin("spboxLimiteMin1", 200, 305, 0, 20, true);
    // The first entry, "Adesso", is current at the start and needs no parameter, so these six
    // begin hidden.
    for (QWidget* w : std::initializer_list<QWidget*>{SelectPar, cmbxSelectPar, lblLimiteMax1, spboxLimiteMax1,
                                                     lblLimiteMin1, spboxLimiteMin1})
        w->hide();

    // Qt emits activated only for a choice of the user; setting an index from code does not run
    // these slots.
    connect(cmbxCondizione1, qOverload<int>(&QComboBox::activated), this, &TTriggerForm::cmbxCondizione1_activated);
    connect(cmbxSelectPar, qOverload<int>(&QComboBox::activated), this, &TTriggerForm::cmbxSelectPar_activated);
}

TTriggerForm::~TTriggerForm() = default;

void TTriggerForm::init()
{
    // A painted look lays the box out as every box; a pictured one takes the
    // select-box pictures. The captions are transparent, so they show the
    // text area's picture behind them either way.
    if (CommonArea && CommonArea->styleSettings.type != 0)
        TMessageBox::init(true, true, true, true);
    else
        applyFormBackgrounds(false, m_imageDir);
}

int TTriggerForm::exec()
{
    // Without the clear, a second run of the same dialog would list every name twice. The refill
    // also puts the selection back on the first name.
    cmbxSelectPar->clear();
    cmbxSelectPar->addItems(parameterNames);
    return TMessageBox::exec();
}

namespace {
// The line step of a limit box for a value range d wide: on a change of the
// start condition a narrow range keeps the step it had (0 here); on a
// change of the parameter it gets 1.
int limitStep(double d, bool parameterChange)
{
    // Each bound belongs to the smaller step: a range of 50 gives 5, one of 51 gives 10. Above
    // 2000 the step is 500 on a change of the condition but stays 100 on a change of the
    // parameter.
    if (d <= 30.0)
        return parameterChange ? 1 : 0;
    if (d <= 50.0)
        return 5;
    if (d <= 100.0)
        return 10;
    if (d <= 500.0)
        return 50;
    if (d <= 2000.0)
        return 100;
    return parameterChange ? 100 : 500;
}

// The whole part of a range end, kept within what a spin box holds.
int wholePart(double v)
{
    if (!std::isfinite(v))
        return 0;
    // Cuts toward zero, so -3.7 becomes -3. The clamp comes before the conversion because a double
    // outside the range of int has no defined result.
    return int(std::clamp(std::trunc(v), -1.0e9, 1.0e9));
}
}

void TTriggerForm::setLimitRange(int index, bool parameterChange)
{
    // The ranges come from the caller; without them the boxes keep theirs.
    if (!lowerRange || !upperRange || index < 0 || index > kMaxCharted)
        return;
    // Index 4, the overall entry, is accepted too, so both arrays must hold five values.
    const double lo = lowerRange[index];
    const double hi = upperRange[index];
    // A difference that is not finite counts as 0, a narrow range. With 0.5 and 90.7 the
    // difference is 90.2: the step becomes 10 and the boxes run from 0 to 90.
    const int step = limitStep(std::isfinite(hi - lo) ? hi - lo : 0.0, parameterChange);
    for (QSpinBox* box : {spboxLimiteMax1, spboxLimiteMin1}) {
        // setRange also pulls a value now outside the range to the nearer end.
        box->setRange(wholePart(lo), wholePart(hi));
        if (step > 0)
            box->setSingleStep(step);
    }
}

void TTriggerForm::cmbxCondizione1_activated(int index)
{
    const bool parameter = index == TTriggerRecord::Parameter;
    if (parameter)
        setLimitRange(0, false);
    // Hiding keeps the entered values; Button1_clicked reads them only under the Parameter
    // condition.
    for (QWidget* w : std::initializer_list<QWidget*>{SelectPar, cmbxSelectPar, lblLimiteMax1, spboxLimiteMax1,
                                                     lblLimiteMin1, spboxLimiteMin1})
        w->setVisible(parameter);
}

void TTriggerForm::cmbxSelectPar_activated(int index)
{
    // The list position is used directly as the array index, so parameterNames must be in the
    // order of the range arrays.
    setLimitRange(index, true);
    for (QWidget* w : std::initializer_list<QWidget*>{lblLimiteMax1, spboxLimiteMax1, lblLimiteMin1, spboxLimiteMin1})
        w->show();
}

std::uint16_t TTriggerForm::samplesOfMinutes(int minutes)
{
    // 2.5 samples a second make 150 a minute. The longest choice, 30 minutes, gives 4500; from 437
    // minutes on the result would no longer fit 16 bits.
    return std::uint16_t(double(minutes * 60) * 2.5);
}

void TTriggerForm::Button1_clicked(QString)
{
    // Starting from a fresh record keeps nothing of an earlier choice, such as a set errorFlag.
    TTriggerRecord t;
    t.phase = TTriggerRecord::PreTrigger;
    t.maxStart = 1000.0f;
    t.minStart = -1000.0f;
    t.parameter = 0;
    t.recordingSamples = samplesOfMinutes(spboxDurata->value());
    t.preTriggerSamples = samplesOfMinutes(spboxPretr->value());
    // 25 samples are 10 seconds. This has to come before the condition is handled, since AtOnce
    // sets the length back to 0.
    if (t.preTriggerSamples == 0)
        t.preTriggerSamples = kShortestPreTrigger;
    // A list without a selection answers -1, which becomes 0, AtOnce.
    t.condition = std::uint8_t(std::clamp(cmbxCondizione1->currentIndex(), 0, 3));
    if (t.condition == TTriggerRecord::Parameter) {
        // With no parameter names the index is -1; the record then names parameter 0.
        t.parameter = std::max(cmbxSelectPar->currentIndex(), 0);
        t.maxStart = float(spboxLimiteMax1->value());
        t.minStart = float(spboxLimiteMin1->value());
    } else if (t.condition == TTriggerRecord::AtOnce) {
        // An immediate start has nothing to wait for, so it skips the PreTrigger phase.
        t.preTriggerSamples = 0;
        t.phase = TTriggerRecord::Acquisition;
    } else if (t.condition == TTriggerRecord::Error) {
        t.errorFlag = 1;
    }
    trigger = t;
    done(1);
}

void TTriggerForm::Button2_clicked(QString)
{
    done(0);
}

