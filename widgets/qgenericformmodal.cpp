#include "widgets/qgenericformmodal.h"

#include "core/util.h"

QGenericFormModal::QGenericFormModal(QWidget* parent, const QString& imageDir, int width, int height,
                                     float scale, bool modal)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::FramelessWindowHint)
    , m_scale(scale)
    , m_imageDir(imageDir)
{
    setObjectName(QString());
    setModal(modal);
    // Shown modally whatever the caller asked for: a box on screen must
    // keep the keypad to itself until it goes.
    setWindowModality(Qt::ApplicationModal);
    const int w = CalculateScale(static_cast<float>(width), scale);
    const int h = CalculateScale(static_cast<float>(height), scale);
    move(0, 0);
    resize(w, h);
    setMinimumSize(w, h);
    setMaximumSize(w, h);
}

QGenericFormModal::~QGenericFormModal() = default;

void QGenericFormModal::init()
{
}
