#include "widgets/qgenericformmodal.h"

#include "core/util.h"

#include <QCoreApplication>
#include <QHash>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

namespace {
TModalAnswerer& modalAnswerer()
{
    static TModalAnswerer answerer;
    return answerer;
}

// A key's release goes only to the window that had its press. A box that
// closes on a press would otherwise hand the release to the screen under it,
// whose lists act on release (Return on the start form opening the category
// menu, Return on an errors page clearing the errors), and a press that opens
// a box would hand its release to the box, which would act on a key the user
// gave the screen before it. One watch for the whole program, so that it
// also holds for boxes that do not derive from this class.
class TKeyPairing : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || !watched->isWidgetType())
            return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        QWidget* window = static_cast<QWidget*>(watched)->window();
        if (type == QEvent::KeyPress) {
            m_pressedIn.insert(key, window);
            return false;
        }
        const auto it = m_pressedIn.constFind(key);
        // A release without a press seen (a key held since before the
        // program ran) is the window's to judge.
        if (it == m_pressedIn.constEnd())
            return false;
        // A window gone since the press (the box it closed) is not this one.
        const bool sameWindow = it.value() == window;
        m_pressedIn.erase(it);
        if (sameWindow)
            return false;
        event->accept();
        return true;
    }

private:
    QHash<int, QPointer<QWidget>> m_pressedIn;
};

void installKeyPairing()
{
    static QPointer<TKeyPairing> pairing;
    QCoreApplication* app = QCoreApplication::instance();
    if (!pairing && app) {
        pairing = new TKeyPairing;
        pairing->setParent(app);
        app->installEventFilter(pairing);
    }
}
// From the application's start on: the press of the key that opens the
// first box counts as well.
Q_COREAPP_STARTUP_FUNCTION(installKeyPairing)
} // namespace

QGenericFormModal::QGenericFormModal(QWidget* parent, const QString& imageDir, int width, int height,
                                     float scale, bool modal)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::FramelessWindowHint)
    , m_scale(scale)
    , m_imageDir(imageDir)
{
    installKeyPairing();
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
