#pragma once
// The product choice: a list of the products (editions) the installation
// offers. Choosing one records its configuration directory and its code in
// les.ini, which the main window reads at every start and the start form
// reads for its edition, then runs the product's action.

#include "shell/genericpluginform.h"

#include <QString>
#include <QVector>

class QFrame;
class QKeyEvent;
class QVBoxLayout;
class TKeySelectListBox;
class TLabel;

// One product of the choice.
struct TSelProdItem
{
    QString caption;         // Italian source text
    QString action;          // run when the product is chosen
    QString code;            // decimal, one bit set
    QString configuration;   // the product's configuration directory
};

// The product table of the description: created by "items_count", freed
// by the form's destructor.
extern int iItemActions;
extern QVector<TSelProdItem> iaItemActions;

class TSelProdForm : public QGenericForm
{
    Q_OBJECT
public:
    static constexpr int kPopupLength = 27;

    TSelProdForm(QWidget* parent, const QByteArray& pluginDirectory);
    ~TSelProdForm() override;

    bool executeAction(QString action) override;
    // (Re)fills the list from the product table; the argument is not used.
    void createlstbxSelect(int unused = 0);

    QFrame* frmMainFrame = nullptr;
    QVBoxLayout* loLayout = nullptr;
    TLabel* lblSelection = nullptr;
    TKeySelectListBox* lstbxSelect = nullptr;

public slots:
    void languageChange() override;
    void lstbxSelect_returnPressed(int row);
    // Back or the form's script event empties the list; the other ways out
    // leave the form as it is.
    bool endScreen(TEndReason reason) override;
    void runPlugin(int mode) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void initializeGraphics();
    void readDescription();
};
