#pragma once
// A plug-in form drawn wholly from one UI description: its bars and scripts
// come from the description, "onPostInstance" is raised once they exist, and
// the arrows move a marked cursor over its enabled buttons while Return or
// Enter presses the marked one. Screens whose own widgets are still to come
// start from it.

#include "shell/genericpluginform.h"
#include "shell/keycursor.h"
#include "widgets/tbuttonimage.h"

#include <QByteArray>
#include <QPointer>
#include <QString>

class QFrame;
class QKeyEvent;

class TDescribedForm : public QGenericForm
{
    Q_OBJECT
public:
    // description: the file name under the configuration directory, with
    // its leading "/". A missing description leaves a bare form.
    TDescribedForm(QWidget* parent, const char* name, const QByteArray& pluginDirectory,
                   const QString& description);
    ~TDescribedForm() override;

    QList<TButtonImage*> navigableButtons() const;
    TButtonImage* keyCursorButton() const { return m_keyCursor.button(); }
    // Sets the text of a label of the description; false when there is none.
    bool setLabelText(const QString& name, const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    TKeyCursor m_keyCursor{this};
};
