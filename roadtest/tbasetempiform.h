#pragma once
// The time-base dialog of the road test: the width of the charts' window in
// seconds, 10 to 60 in steps of 10. After OK it holds the seconds and the
// samples they make at one sample every 400 ms.

#include "widgets/tmessagebox.h"

#include <cstdint>

class QSpinBox;
class TLabel;

class TBaseTempiForm : public TMessageBox
{
    Q_OBJECT
public:
    static constexpr int kShortest = 10;
    static constexpr int kLongest = 60;
    static constexpr int kStep = 10;

    TBaseTempiForm(QWidget* parent, const QString& imageDir, float scale, const QString& caption, int seconds);
    ~TBaseTempiForm() override;

    using TMessageBox::init;
    void init() override;

    // Samples of a time base in seconds: 2.5 a second.
    static std::uint16_t samplesOf(std::uint16_t seconds);

    std::uint16_t seconds = 0;
    std::uint16_t samples = 0;

    TLabel* lblBaseTempi;
    QSpinBox* spboxBaseTempi;

public slots:
    void Button1_clicked(QString name) override;
    void Button2_clicked(QString name) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
