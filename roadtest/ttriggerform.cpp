#include "roadtest/ttriggerform.h"

#include "core/globals.h"
#include "core/ttranslator.h"
#include "core/util.h"
#include "widgets/tfontcollector.h"
#include "widgets/tlabel.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QResizeEvent>
#include <QSpinBox>

#include <algorithm>
#include <cmath>

namespace {
QString trTrigger(const char* text)
{
    return TTranslator::getInstance()->getTranslation(QString::fromLatin1(text));
}

QFont triggerFont(QWidget* widget, int size, int weight)
{
    if (fc) {
        if (QFont* f = fc->getFont(widget, QStringLiteral("Arial"), std::max(size, 1), weight, false))
            return *f;
    }
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(std::max(size, 1));
    f.setWeight(weight >= 75 ? QFont::Bold : QFont::Normal);
    return f;
}
}

TTriggerForm::TTriggerForm(QWidget* parent, const QString& imageDir, float scale, const QString& caption)
    : TMessageBox(parent, imageDir, 500, 480, scale, 1, 0, true)
{
    setCaption(caption);
    auto S = [scale](int v) { return CalculateScale(float(v), scale); };
    QWidget* area = getTextLabel();

    auto makeLabel = [&](const char* name, int x, int y, int w, const char* text) {
        auto* label = new TLabel(area, name);
        label->setFont(triggerFont(label, S(12), 75));
        label->setAttribute(Qt::WA_TranslucentBackground);
        label->setText(trTrigger(text));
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
    for (const char* item : {"Adesso", "Tocco", "Parametro", "Errore"})
        cmbxCondizione1->addItem(trTrigger(item));
    SelectPar = makeLabel("SelectPar", 20, 180, 310, "Selezionare il parametro");
    cmbxSelectPar = makeCombo("cmbxSelectPar", 205, 28, 16);
    lblLimiteMax1 = makeLabel("lblLimiteMax1", 20, 235, 280, "Valore massimo di avvio");
    spboxLimiteMax1 = makeSpin("spboxLimiteMax1", 200, 250, 0, 20, true);
    lblLimiteMin1 = makeLabel("lblLimiteMin1", 20, 287, 230, "Valore minimo di avvio");
    spboxLimiteMin1 = makeSpin("spboxLimiteMin1", 200, 305, 0, 20, true);
    for (QWidget* w : std::initializer_list<QWidget*>{SelectPar, cmbxSelectPar, lblLimiteMax1, spboxLimiteMax1,
                                                     lblLimiteMin1, spboxLimiteMin1})
        w->hide();

    connect(cmbxCondizione1, qOverload<int>(&QComboBox::activated), this, &TTriggerForm::cmbxCondizione1_activated);
    connect(cmbxSelectPar, qOverload<int>(&QComboBox::activated), this, &TTriggerForm::cmbxSelectPar_activated);
}

TTriggerForm::~TTriggerForm() = default;

void TTriggerForm::init()
{
    TMessageBox::init(true, false, false, false);
}

int TTriggerForm::exec()
{
    cmbxSelectPar->clear();
    cmbxSelectPar->addItems(parameterNames);
    return TMessageBox::exec();
}

void TTriggerForm::cmbxCondizione1_activated(int index)
{
    const bool parameter = index == TTriggerRecord::Parameter;
    for (QWidget* w : std::initializer_list<QWidget*>{SelectPar, cmbxSelectPar, lblLimiteMax1, spboxLimiteMax1,
                                                     lblLimiteMin1, spboxLimiteMin1})
        w->setVisible(parameter);
    if (parameter)
        cmbxSelectPar_activated(cmbxSelectPar->currentIndex());
}

void TTriggerForm::cmbxSelectPar_activated(int index)
{
    // Bounds from the chosen parameter's range; the fifth entries hold the
    // overall range, used when the position has none.
    if (!lowerRange || !upperRange || index < 0 || index > 4)
        return;
    double lo = lowerRange[index];
    double hi = upperRange[index];
    if (!(hi > lo)) {
        lo = lowerRange[4];
        hi = upperRange[4];
    }
    if (!std::isfinite(lo) || !std::isfinite(hi) || !(hi > lo))
        return;
    const int low = int(std::clamp(std::floor(lo), -1.0e6, 1.0e6));
    const int high = int(std::clamp(std::ceil(hi), -1.0e6, 1.0e6));
    const int step = std::max(1, (high - low) / 20);
    for (QSpinBox* box : {spboxLimiteMax1, spboxLimiteMin1}) {
        box->setRange(low, high);
        box->setSingleStep(step);
    }
}

void TTriggerForm::Button1_clicked(QString)
{
    TTriggerRecord t;
    t.condition = std::uint8_t(std::clamp(cmbxCondizione1->currentIndex(), 0, 3));
    const bool atOnce = t.condition == TTriggerRecord::AtOnce;
    t.phase = atOnce ? TTriggerRecord::Acquisition : TTriggerRecord::PreTrigger;
    t.recordingSamples = std::uint16_t(spboxDurata->value() * kSamplesPerMinute);
    if (!atOnce) {
        const int minutes = spboxPretr->value();
        t.preTriggerSamples = minutes > 0 ? std::uint16_t(minutes * kSamplesPerMinute) : kShortestPreTrigger;
    }
    if (t.condition == TTriggerRecord::Parameter) {
        t.parameter = std::max(cmbxSelectPar->currentIndex(), 0);
        t.maxStart = float(spboxLimiteMax1->value());
        t.minStart = float(spboxLimiteMin1->value());
    }
    if (t.condition == TTriggerRecord::Error)
        t.errorFlag = 1;
    trigger = t;
    done(1);
}

void TTriggerForm::Button2_clicked(QString)
{
    done(0);
}

TTouchTrigger::TTouchTrigger(QWidget* parent, const char* name)
    : QGenericFormModal(parent, strImagesPath, 800, 600, scalefactory, true)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    lblCentrale = new TLabel(this, "lblCentrale");
    lblCentrale->setFont(triggerFont(lblCentrale, CalculateScale(22.0f, scalefactory), 75));
    lblCentrale->setAlignment(Qt::AlignCenter);
    lblCentrale->setWordWrap(true);
    lblCentrale->setText(trTrigger("Premere per inizio Acquisizione Dati"));
    lblCentrale->setGeometry(rect());
    connect(lblCentrale, qOverload<int>(&TLabel::clicked), this, &TTouchTrigger::lblCentrale_clicked);
}

TTouchTrigger::~TTouchTrigger() = default;

void TTouchTrigger::lblCentrale_clicked(int)
{
    done(1);
}

void TTouchTrigger::resizeEvent(QResizeEvent* event)
{
    QGenericFormModal::resizeEvent(event);
    lblCentrale->setGeometry(rect());
}

TBaseTempiForm::~TBaseTempiForm() = default;
