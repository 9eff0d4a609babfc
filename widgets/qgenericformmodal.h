#pragma once
// The base of every dialog of the tester: a frameless, fixed-size window laid
// out in the 800x600 design space and scaled to the screen. It is always
// shown modally, also when shown without waiting, so a visible dialog alone
// takes the keypad.

#include <QByteArray>
#include <QDialog>
#include <QString>

class QGenericFormModal : public QDialog
{
    Q_OBJECT
public:
    // width and height are design units, scaled by scale.
    QGenericFormModal(QWidget* parent, const QString& imageDir, int width, int height, float scale,
                      bool modal);
    ~QGenericFormModal() override;

    // Lays out or re-arms a dialog; the base has nothing to do.
    virtual void init();

    float scale() const { return m_scale; }
    QString imageDir() const { return m_imageDir; }

protected:
    float m_scale;
    QString m_imageDir;
};
