/*
 * Shows a modal form wholly covered by one raised label, so that a press anywhere on it ends the
 * form with result 1. The constructor sets up the label's font, text and click; each later resize
 * stretches the label again to keep the whole area pressable.
 */
#include "roadtest/ttouchtrigger.h"

#include "core/globals.h"
#include "core/ttranslator.h"
#include "core/util.h"
#include "widgets/tfontcollector.h"
#include "widgets/tlabel.h"

#include <QFrame>
#include <QResizeEvent>

#include <algorithm>

TTouchTrigger::TTouchTrigger(QWidget* parent, const char* name)
    : QGenericFormModal(parent, strImagesPath, 800, 600, scalefactory, true)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    lblCentrale = new TLabel(this, "lblCentrale");
    // At least 1, since Qt refuses a pixel size of 0.
    const int size = std::max(CalculateScale(22.0f, scalefactory), 1);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(size);
    font.setWeight(QFont::Bold);
    // Without a collector, or when it returns null, the plain bold Arial above stays in use.
    if (fc) {
        if (QFont* collected = fc->getFont(lblCentrale, QStringLiteral("Arial"), size, 75, false))
            font = *collected;
    }
    lblCentrale->setFont(font);
    lblCentrale->setFrameStyle(QFrame::WinPanel | QFrame::Raised);
    lblCentrale->setLineWidth(4);
    lblCentrale->setAlignment(Qt::AlignCenter);
    lblCentrale->setWordWrap(true);
    lblCentrale->setText(translated(QStringLiteral("Premere per inizio Acquisizione Dati")));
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
    lblCentrale->setGeometry(QRect(QPoint(0, 0), event->size()));
}
