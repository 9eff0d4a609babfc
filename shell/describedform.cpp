/*
 * Builds a form from its UI description and routes its keys through a key cursor. The constructor
 * parses the description, creates the widgets and only then raises the event, so scripts run on a
 * complete form.
 */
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
    // A plain QWidget takes no focus; this lets the form itself receive keys.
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
    // The search covers nested children too, and a widget of that name but another type doesn't
    // match.
    auto* label = findChild<TLabel*>(name);
    if (!label)
        return false;
    label->setText(text);
    return true;
}

QList<TButtonImage*> TDescribedForm::navigableButtons() const
{
    return TKeyCursor::navigableButtons(this, enviromentList);
}

void TDescribedForm::showEvent(QShowEvent* event)
{
    QGenericForm::showEvent(event);
    m_keyCursor.refresh(enviromentList);
}

void TDescribedForm::keyPressEvent(QKeyEvent* event)
{
    // Keys the cursor doesn't use go on to the base class.
    if (m_keyCursor.handleKey(event, enviromentList))
        return;
    QGenericForm::keyPressEvent(event);
}
