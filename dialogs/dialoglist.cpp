/*
 * Sets frame, background, font and row colours on a parameter list, all held by the list itself.
 */
#include "dialogs/dialoglist.h"

#include "core/globals.h"
#include "widgets/tfontcollector.h"
#include "widgets/tparameterlist.h"

#include <QFont>
#include <QPalette>

void styleDialogList(TParameterList* list, const QColor& selectedFill)
{
    list->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    QPalette pal = list->palette();
    pal.setColor(QPalette::Window, Qt::white);
    list->setPalette(pal);
    // Without this Qt would not paint the white Window colour behind a child widget.
    list->setAutoFillBackground(true);
    QFont font(QStringLiteral("Arial"), 6, QFont::Bold, true);
    // The plain Arial stays when there is no collector or it answers null.
    if (fc) {
        if (QFont* f = fc->getFont(list, QStringLiteral("Arial"), 6, 75, true))
            font = *f;
    }
    list->setFont(font);
    list->setColorItems(QColor(255, 255, 255), selectedFill, QColor(0, 0, 0), QColor(255, 255, 255));
}
