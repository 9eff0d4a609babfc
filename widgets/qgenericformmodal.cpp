#include "widgets/qgenericformmodal.h"

#include "core/util.h"
#include "widgets/messageboxes.h"
#include "widgets/tkeyrouter.h"

#include <QCoreApplication>
#include <QTimer>

namespace {
TModalAnswerer& modalAnswerer()
{
    static TModalAnswerer answerer;
    return answerer;
}

} // namespace

QGenericFormModal::QGenericFormModal(QWidget* parent, const QString& imageDir, int width, int height,
                                     float scale, bool modal)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::FramelessWindowHint)
    , m_scale(scale)
    , m_imageDir(imageDir)
{
    // The repeats and the release of a key that closes or opens a box stay
    // with the window of its first press (the router's held-key stage).
    TKeyRouter::instance();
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

int QGenericFormModal::exec()
{
    if (modalAnswerer()) {
        const TModalAnswer answer = modalAnswerer()(this);
        if (answer.answered) {
            const int result = answer.result;
            // Ends the loop this exec is about to run; a dialog closed
            // meanwhile by other means is left alone.
            QTimer::singleShot(qMax(0, answer.afterMs), this, [this, result] {
                if (isVisible())
                    done(result);
            });
        }
    }
    // While it waits for its answer, a box of another screen does not open
    // over it (messagebox::ask).
    const messagebox::DialogWaiting waiting(this);
    return QDialog::exec();
}

void QGenericFormModal::setModalAnswerer(TModalAnswerer answerer)
{
    modalAnswerer() = std::move(answerer);
}

bool QGenericFormModal::hasModalAnswerer()
{
    return bool(modalAnswerer());
}
