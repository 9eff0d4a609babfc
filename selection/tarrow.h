#pragma once
// The small arrows drawn on the connector and cable pictures of the
// selection form (Down brings the cable picture forward, Up goes back), and
// the label class of the cable picture.

#include "widgets/tfittedpicture.h"

#include <QColor>
#include <QLabel>
#include <QPixmap>

class TArrow : public QLabel
{
    Q_OBJECT
public:
    TArrow(QWidget* parent, const char* name, unsigned char direction, const QColor& normal,
           const QColor& alternative, bool useAlternative);

    // An arrow of the label's size: direction 0 up, 1 down (any other value
    // draws no arrow). Background in the style's second fill colour, masked
    // away.
    QPixmap drawArrow(unsigned char direction, const QColor& colour) const;

    QColor colorNormal;
    QColor colorAlt;
    bool blUseAlt;
    unsigned char cDirection;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

class TCableShow : public TFittedPicture
{
    Q_OBJECT
public:
    explicit TCableShow(QWidget* parent = nullptr, const char* name = nullptr);
};
