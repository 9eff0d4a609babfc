#include "roadtest/tbasetempiform.h"

#include "core/globals.h"
#include "core/ttranslator.h"
#include "core/util.h"
#include "shell/commonarea.h"
#include "widgets/sharedpixmap.h"
#include "widgets/tfontcollector.h"
#include "widgets/tlabel.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QSpinBox>

#include <algorithm>

namespace {
QFont timeBaseFont(QWidget* widget, int size, int weight)
{
    return arialFontFor(widget, size, weight);
}
}

TBaseTempiForm::TBaseTempiForm(QWidget* parent, const QString& imageDir, float scale, const QString& caption,
                               int secondsNow)
    : TMessageBox(parent, imageDir, 400, 350, scale, 1, 0, true)
{
    setCaption(caption);
    const auto S = [scale](int v) { return CalculateScale(float(v), scale); };
    QWidget* area = getTextLabel();

    lblBaseTempi = new TLabel(area, "lblBaseTempi");
    // The caption's size of the trigger dialog: at 8 design units it would
    // be three pixels high on the 320-pixel screen.
    lblBaseTempi->setFont(timeBaseFont(lblBaseTempi, S(12), 75));
    lblBaseTempi->setAttribute(Qt::WA_TranslucentBackground);
    lblBaseTempi->setGeometry(S(20), S(30), S(360), QFontMetrics(lblBaseTempi->font()).height());
    lblBaseTempi->setText(translated(QStringLiteral("Base Tempi (in secondi)")));
    lblBaseTempi->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);

    spboxBaseTempi = new QSpinBox(area);
    spboxBaseTempi->setObjectName(QStringLiteral("spboxBaseTempi"));
    spboxBaseTempi->setGeometry(S(130), S(80), S(140), S(50));
    spboxBaseTempi->setRange(kShortest, kLongest);
    spboxBaseTempi->setSingleStep(kStep);
    spboxBaseTempi->setValue(secondsNow);
    spboxBaseTempi->setFont(timeBaseFont(spboxBaseTempi, S(12), 50));
    // The field has the keyboard and keeps the box's keys to itself.
    spboxBaseTempi->installEventFilter(this);
}

TBaseTempiForm::~TBaseTempiForm() = default;

void TBaseTempiForm::init()
{
    if (CommonArea && CommonArea->styleSettings.type != 0) {
        TMessageBox::init(true, true, true, true);
    } else {
        setTitlePixmap(sharedPixmap(m_imageDir + QStringLiteral("/f_m-t") + imageType));
        setTextPixmap(sharedPixmap(m_imageDir + QStringLiteral("/f_m-s") + imageType));
        setButtonAreaPixmap(sharedPixmap(m_imageDir + QStringLiteral("/f_m-bp") + imageType));
    }
    // The label is see-through: the text area's picture shows behind it.
    lblBaseTempi->setAutoFillBackground(false);
}

// Up and Down stay the field's; the keys that close the box are the box's,
// press and release alike: the field takes every release, so a box acting on
// release never saw one, and only a pointer closed it.
bool TBaseTempiForm::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched == spboxBaseTempi && (type == QEvent::KeyPress || type == QEvent::KeyRelease)) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Digits typed into the field count.
            spboxBaseTempi->interpretText();
            Q_FALLTHROUGH();
        case Qt::Key_Escape:
        case Qt::Key_F11:
            if (type == QEvent::KeyPress)
                keyPressEvent(key);
            else
                keyReleaseEvent(key);
            return true;
        default:
            break;
        }
    }
    return TMessageBox::eventFilter(watched, event);
}

std::uint16_t TBaseTempiForm::samplesOf(std::uint16_t s)
{
    return std::uint16_t(int(float(s) * 2.5f));
}

void TBaseTempiForm::Button1_clicked(QString)
{
    seconds = std::uint16_t(spboxBaseTempi->value());
    samples = samplesOf(seconds);
    done(1);
}

void TBaseTempiForm::Button2_clicked(QString)
{
    done(0);
}
