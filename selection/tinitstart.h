#pragma once
// The start form: from it the user opens the vehicle selection, the
// histories and the technical data. One of five views is shown at a time:
// the main list (entries of the UI description; the first carries the
// edition of the product recorded in les.ini), the last-fifty list, the
// vehicle history, and the technical-data list and text, a browser over the
// ipdata level files that reads only the bytes of the chosen entry.

#include "services/startmenu.h"
#include "shell/genericpluginform.h"
#include "shell/verbtable.h"
#include "shell/vehiclelist.h"

#include <QEvent>
#include <QString>
#include <QVector>

class QFrame;
class QGridLayout;
class QKeyEvent;
class QTextEdit;
class TKeySelectListBox;
class TLabel;

// The main-list table of the description: created by "items_count", freed
// by the form's destructor.
extern int iItemActionsInitStart;
extern QVector<TStartMenuItem> iaItemActionsInitStart;

class TInitStartForm : public QGenericForm
{
    Q_OBJECT
public:
    static constexpr int kPopupLength = 27;
    // The browser's level that reads no file: its entries were loaded with
    // the chosen one.
    static constexpr int kTextLevel = 6;

    TInitStartForm(QWidget* parent, const QByteArray& pluginDirectory);
    ~TInitStartForm() override;

    // The form's one verb, "showipdata", is an entry's whole action written
    // exactly so; every action the base does not know is accepted.
    bool executeAction(QString action) override;
    static const TVerbTable<TInitStartForm>& formVerbs();

    // The change of product of the first main-list row and of a history
    // vehicle of the product "auto", and the edition shown, by product code
    // (1, 2, 8, 16; any other code counts as 1).
    static QString productAction(int code);
    static QString editionSuffix(int code);
    // The product code of les.ini in the working directory: 1 without the
    // file or for a code outside the table.
    static int readProductCode();

    // The caption of the technical-data level.
    void setLabel();
    // Fills the history list and the history table from last50cr.dat.
    void Last50();
    // Loads (unless back) and shows one level of the technical-data tree;
    // false when its level file is missing or unreadable.
    bool fillList(int level, bool back);
    // The level file n behind the plug-in directory.
    QString levelFile(int level) const;

    QString strEditionSuffix;
    int iProductCode = 0;
    int iIpDataLevel = 0;
    TIP_DataItemList ipDataRoot;
    TIP_DataItemList* pIpDataList = nullptr;

    QFrame* frmMainFrame = nullptr;
    QGridLayout* grdloLayout = nullptr;
    TKeySelectListBox* lstbxSelectBox = nullptr;
    TKeySelectListBox* lstbxSelectBoxLast = nullptr;
    TKeySelectListBox* lstbxSelectBoxHistory = nullptr;
    TKeySelectListBox* lstbxSelectBoxIpData = nullptr;
    // Null until an entry's text is first shown.
    QTextEdit* txtedIpData = nullptr;
    TLabel* lblSelectionType = nullptr;

public slots:
    void languageChange() override;
    void lstbxSelectBox_returnPressed(int row);
    void lstbxSelectBox_leftPressed(int row);
    void lstbxSelectBoxLast_returnPressed(int row);
    void lstbxSelectBoxLast_leftPressed(int row);
    void lstbxSelectBoxHistory_returnPressed(int row);
    void lstbxSelectBoxHistory_leftPressed(int row);
    void lstbxSelectBoxIpData_returnPressed(int row);
    void lstbxSelectBoxIpData_leftPressed(int row);
    // Back or the form's script event empties the list; the other ways out
    // leave the form as it is.
    bool endScreen(TEndReason reason) override;
    void runPlugin(int mode) override;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    bool verbShowIpData(const QString& arguments);

    void initializeGraphics();
    QTextEdit* ipDataText();
    static QEvent::Type buildLaterEvent();
    bool ipDataTextShown() const;
    void fillMainList(bool translate);
    void fillLastList();
    void showMainList();
    void showLastList();
    void openIpData();
    void ipDataUp();
    void closeIpData();
    bool readLevelBytes(int level, QByteArray* bytes) const;
    void requestEvent(const char* event);
    void runEntry(int row);

    QString m_pictureName = QStringLiteral("a_pvd-s.png");
};
