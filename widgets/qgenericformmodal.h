#pragma once
// The base of every dialog of the tester: a frameless, fixed-size window laid
// out in the 800x600 design space and scaled to the screen. It is always
// shown modally, also when shown without waiting, so a visible dialog alone
// takes the keypad.

#include <QByteArray>
#include <QDialog>
#include <QString>

#include <functional>

class QGenericFormModal;

// What the process-wide answerer says about a dialog about to run modally:
// nothing (the dialog waits for a person), or a result to end it with,
// after afterMs milliseconds of showing (0: as soon as its loop runs).
struct TModalAnswer
{
    bool answered = false;
    int result = 0;
    int afterMs = 0;
};
using TModalAnswerer = std::function<TModalAnswer(QGenericFormModal* dialog)>;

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

    // Runs the dialog modally. When an answerer is set (the tour player and
    // tests set one; the tester itself never does) it is asked first, so a
    // walk through the screens is not stopped by a box waiting for a key.
    int exec() override;

    // One answerer for the whole process; an empty one restores the plain
    // behaviour. GUI thread only.
    static void setModalAnswerer(TModalAnswerer answerer);
    static bool hasModalAnswerer();

    float scale() const { return m_scale; }
    QString imageDir() const { return m_imageDir; }

protected:
    float m_scale;
    QString m_imageDir;
};
