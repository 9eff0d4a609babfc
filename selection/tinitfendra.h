#pragma once
// The category start menu: one list whose entries (caption and action) come
// from the form's UI description, with the product settings the selection
// form reads later (database word, product folder, generic-systems file,
// separator rows). Choosing an entry runs its action.

#include "services/startmenu.h"
#include "shell/genericpluginform.h"

#include <QString>
#include <QVector>

class QFrame;
class QHBoxLayout;
class QKeyEvent;
class TKeySelectListBox;

// The menu table of the description: created by "items_count", freed by
// the form's destructor.
extern int iItemActionsInitFendra;
extern QVector<TStartMenuItem> iaItemActionsInitFendra;

class TInitFendraForm : public QGenericForm
{
    Q_OBJECT
public:
    static constexpr int kPopupLength = 27;

    TInitFendraForm(QWidget* parent, const QByteArray& pluginDirectory);
    ~TInitFendraForm() override;

    bool executeAction(QString action) override;

    // The name of the list's background picture ("img_bckg").
    QString pictureName() const { return m_pictureName; }

    QFrame* frmMainFrame = nullptr;
    QHBoxLayout* loLayout = nullptr;
    TKeySelectListBox* lstbxSelectBox = nullptr;

public slots:
    void languageChange() override;
    void lstbxSelectBox_returnPressed(int row);
    void lstbxSelectBox_leftPressed(int row);
    // Back or the form's script event empties the list; the other ways out
    // leave the form as it is.
    bool endScreen(TEndReason reason) override;
    void runPlugin(int mode) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void initializeGraphics();

    QString m_pictureName = QStringLiteral("a_pv-s.png");
};
