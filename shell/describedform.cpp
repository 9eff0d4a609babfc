#include "shell/describedform.h"

#include "shell/txmlparser.h"
#include "widgets/tbuttongroup.h"
#include "widgets/tbuttonimage.h"
#include "widgets/tlabel.h"

#include <QFrame>
#include <QKeyEvent>

TDescribedForm::TDescribedForm(QWidget* parent, const char* name, const QByteArray& pluginDirectory,
                               const QString& description)
    : QGenericForm(parent, name, QString::fromLatin1(pluginDirectory))
{
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    TEnviromentList environments;
    QStringList characteristics;
    readUiDescription(description, &environments, &characteristics);
    readEnvList(&environments, this);
    executeActionForEvent(QStringLiteral("onPostInstance"));
}

TDescribedForm::~TDescribedForm() = default;

bool TDescribedForm::setLabelText(const QString& name, const QString& text)
{
    auto* label = findChild<TLabel*>(name);
    if (!label)
        return false;
    label->setText(text);
    return true;
}

QList<TButtonImage*> TDescribedForm::navigableButtons() const
{
    QList<TButtonImage*> buttons;
    auto* self = const_cast<TDescribedForm*>(this);
    for (TButtonGroup* bar : enviromentList) {
        if (!bar || !bar->isVisibleTo(self))
            continue;
        for (int i = 0; TButtonGroupItem* item = bar->getGroupItem(i); ++i) {
            auto* button = qobject_cast<TButtonImage*>(item->widget);
            if (button && button->isEnabled() && button->isVisibleTo(self))
                buttons.append(button);
        }
    }
    return buttons;
}

void TDescribedForm::moveKeyCursor(int step)
{
    const QList<TButtonImage*> buttons = navigableButtons();
    if (buttons.isEmpty()) {
        m_keyCursor = nullptr;
        placeKeyCursor();
        return;
    }
    int index = buttons.indexOf(m_keyCursor.data());
    if (index < 0)
        index = 0;
    else
        index = (index + step + int(buttons.size())) % int(buttons.size());
    m_keyCursor = buttons.at(index);
    placeKeyCursor();
}

void TDescribedForm::placeKeyCursor()
{
    if (!m_keyCursor) {
        if (m_keyCursorFrame)
            m_keyCursorFrame->hide();
        return;
    }
    if (!m_keyCursorFrame) {
        m_keyCursorFrame = new QFrame(this);
        m_keyCursorFrame->setObjectName(QStringLiteral("keyCursor"));
        m_keyCursorFrame->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_keyCursorFrame->setFocusPolicy(Qt::NoFocus);
        m_keyCursorFrame->setStyleSheet(QStringLiteral("QFrame#keyCursor { border: 2px solid rgb(255, 200, 0); "
                                                       "border-radius: 4px; background: transparent; }"));
    }
    const QRect r(m_keyCursor->mapTo(this, QPoint(0, 0)), m_keyCursor->size());
    m_keyCursorFrame->setGeometry(r.adjusted(-2, -2, 2, 2));
    m_keyCursorFrame->show();
    m_keyCursorFrame->raise();
}

void TDescribedForm::showEvent(QShowEvent* event)
{
    QGenericForm::showEvent(event);
    if (!m_keyCursor || !navigableButtons().contains(m_keyCursor.data()))
        m_keyCursor = nullptr;
    moveKeyCursor(0);
}

void TDescribedForm::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        moveKeyCursor(-1);
        return;
    case Qt::Key_Right:
    case Qt::Key_Down:
        moveKeyCursor(1);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!event->isAutoRepeat()) {
            if (!m_keyCursor || !navigableButtons().contains(m_keyCursor.data()))
                moveKeyCursor(0);
            // The click may delete this form (a script that closes it).
            QPointer<TDescribedForm> self(this);
            if (TButtonImage* button = m_keyCursor.data())
                button->Click();
            if (self && (!m_keyCursor || !navigableButtons().contains(m_keyCursor.data()))) {
                m_keyCursor = nullptr;
                moveKeyCursor(0);
            }
        }
        return;
    default:
        break;
    }
    QGenericForm::keyPressEvent(event);
}
