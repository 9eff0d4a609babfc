#pragma once
// Answers the boxes a screen asks while one of its calls waits on them, in
// turn, by keys as the keypad gives them: a prompt gets its text typed into
// the field (replacing a preset) and then its keys, a list or a message box
// its keys alone. Each box asked is noted. At the box numbered destroyAt
// (from 0) the screen is destroyed instead, as Inizio, the switch-off or the
// end of the program destroys it while the box waits; the box is noted in
// waiting, to be seen gone with the screen.

#include "tests/support/keypad.h"
#include "widgets/tinputdata.h"
#include "widgets/tlabel.h"
#include "widgets/tmessagebox.h"

#include <QApplication>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace boxkeys {

struct Answer
{
    QString text;                      // typed into a prompt's field
    QList<int> keys{Qt::Key_Return};   // pressed after it
};

class BoxKeys : public QObject
{
public:
    QList<Answer> answers;
    QStringList asked;   // objectName: text shown, of each box in turn
    int destroyAt = -1;
    std::function<void()> destroy;
    // When set, only the boxes it takes are noted and answered here.
    std::function<bool(QWidget*)> only;
    QPointer<QWidget> waiting;

    BoxKeys()
    {
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, [this] { answer(); });
        m_timer.start();
    }

private:
    static QString shownText(QWidget* box)
    {
        if (auto* input = qobject_cast<TInputData*>(box))
            return input->messageLabel() ? input->messageLabel()->text() : QString();
        if (auto* message = qobject_cast<TMessageBox*>(box))
            return (message->getCaptionLabel()->text() + QLatin1Char(' ') + message->getTextLabel()->text()).simplified();
        return box->windowTitle();
    }

    void answer()
    {
        QWidget* box = QApplication::activeModalWidget();
        // An answered box hides at once: a visible one is a new question,
        // also when one box is asked twice.
        if (!box || !box->isVisible() || box == m_last || (only && !only(box)))
            return;
        m_last = box;
        asked << box->objectName() + QStringLiteral(": ") + shownText(box);
        if (asked.size() - 1 == destroyAt && destroy) {
            waiting = box;
            destroy();
            return;
        }
        const Answer a = answers.isEmpty() ? Answer{QString(), {Qt::Key_Escape}} : answers.takeFirst();
        if (auto* input = qobject_cast<TInputData*>(box)) {
            input->field()->selectAll();
            keypad::keyClicks(input->field(), a.text);
        }
        const QPointer<QWidget> shown = box;
        for (int key : a.keys) {
            if (!shown || !shown->isVisible())
                break;
            keypad::keyClick(shown, key);
        }
        // A box shown again after this answer is a new question.
        if (shown && !shown->isVisible())
            m_last = nullptr;
    }

    QPointer<QWidget> m_last;
    QTimer m_timer;
};

} // namespace boxkeys
