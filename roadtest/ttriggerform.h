#pragma once
// The dialogs of a road-test recording: the trigger dialog, in which the
// user chooses how a recording starts (at once, on a touch of the screen, on
// a parameter's value, on an error) with the recording and pre-trigger
// lengths. The full-screen touch dialog is in ttouchtrigger.h, the
// time-base dialog in tbasetempiform.h.

#include "widgets/qgenericformmodal.h"
#include "widgets/tmessagebox.h"

#include <QStringList>

#include <cstdint>

class QComboBox;
class QSpinBox;
class TLabel;

// How the next recording starts. Copied as a whole between the dialog and
// the road-test form.
struct TTriggerRecord
{
    enum Condition : std::uint8_t { AtOnce = 0, Touch = 1, Parameter = 2, Error = 3, FreeRun = 100 };
    enum Phase : std::uint8_t { Acquisition = 10, PreTrigger = 11, Complete = 12 };

    std::uint8_t condition = FreeRun;
    std::uint8_t phase = PreTrigger;
    int parameter = 0;          // chart position of the watched parameter
    float maxStart = 1000.0f;
    float minStart = -1000.0f;
    std::uint8_t errorFlag = 0;
    std::uint16_t recordingSamples = 0;
    std::uint16_t preTriggerSamples = 0;
};

class TTriggerForm : public TMessageBox
{
    Q_OBJECT
public:
    // The pre-trigger a length of 0 minutes still keeps.
    static constexpr std::uint16_t kShortestPreTrigger = 25;
    // Entries of the range arrays: one per charted parameter and the overall one.
    static constexpr int kMaxCharted = 4;

    // Samples of a length in minutes, cut to 16 bits.
    static std::uint16_t samplesOfMinutes(int minutes);

    TTriggerForm(QWidget* parent, const QString& imageDir, float scale, const QString& caption);
    ~TTriggerForm() override;

    void init() override;
    // Offers the parameter names in cmbxSelectPar, then runs the dialog:
    // 1 after OK, 0 after cancel.
    int exec() override;

    QStringList parameterNames;
    TTriggerRecord trigger;
    // Per charted parameter the limits of its value range, the fifth entry
    // the overall ones; owned by the caller, null until it hands them over.
    const double* lowerRange = nullptr;
    const double* upperRange = nullptr;

    QSpinBox* spboxDurata;
    QSpinBox* spboxPretr;
    QSpinBox* spboxLimiteMax1;
    QSpinBox* spboxLimiteMin1;
    TLabel* lblDurata;
    TLabel* lblPretr;
    TLabel* lblCondizione1;
    TLabel* SelectPar;
    TLabel* lblLimiteMax1;
    TLabel* lblLimiteMin1;
    QComboBox* cmbxCondizione1;
    QComboBox* cmbxSelectPar;

public slots:
    void cmbxCondizione1_activated(int index);
    void cmbxSelectPar_activated(int index);
    void Button1_clicked(QString name) override;
    void Button2_clicked(QString name) override;

private:
    // Both limit boxes to the value range of the entry index of the arrays.
    void setLimitRange(int index, bool parameterChange);
};
