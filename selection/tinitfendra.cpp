/*
 * Builds a start menu of one list whose rows come from a table at file scope, and runs the action
 * of the row chosen. The constructor builds the widgets, table and rows first, then connects the
 * keys and applies the language, because the slots and languageChange work on that list. Enter
 * hands the row's action to processInstruction, while Left sends a close request only when
 * blMultiProd is set. The table outlives any one form, so the destructor empties it.
 */
#include "selection/tinitfendra.h"

#include "core/globals.h"
#include "core/ttranslator.h"
#include "core/util.h"
#include "widgets/style_types.h"
#include "widgets/tkeyselectlistbox.h"
#include "widgets/widgetlook.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>

int iItemActionsInitFendra = 0;
QVector<TStartMenuItem> iaItemActionsInitFendra;

namespace {

const char kDescriptionFile[] = "/initfendra_configuration.xml";
const char kCloseRequest[] = "requestActionEventToMainFormTimed(onInitFendraForm_requestToClose,false);";

} // namespace

TInitFendraForm::TInitFendraForm(QWidget* parent, const QByteArray& pluginDirectory)
    : QGenericForm(parent, "InitiFendraForm", QString::fromLatin1(pluginDirectory))
{
    initializeGraphics();
    connect(lstbxSelectBox, &TKeySelectListBox::enterKeyPressed, this, &TInitFendraForm::lstbxSelectBox_returnPressed);
    connect(lstbxSelectBox, &TKeySelectListBox::leftKeyPressed, this, &TInitFendraForm::lstbxSelectBox_leftPressed);
    languageChange();
}

TInitFendraForm::~TInitFendraForm()
{
    // Entries and count describe the same table and are reset together, so neither is left
    // speaking for the other.
    iaItemActionsInitFendra.clear();
    iItemActionsInitFendra = 0;
}

void TInitFendraForm::initializeGraphics()
{
    frmMainFrame = startmenu::makeMainFrame(this);
    loLayout = new QHBoxLayout(frmMainFrame);
    startmenu::setMenuLayout(loLayout, QStringLiteral("loLayout"));

    lstbxSelectBox = startmenu::makeList(frmMainFrame, "lstbxSelectBox", 18, kPopupLength);
    // This menu's list is black on white whatever the style.
    {
        QPalette pal = lstbxSelectBox->palette();
        pal.setColor(QPalette::Base, QColor(255, 255, 255));
        pal.setColor(QPalette::Window, QColor(255, 255, 255));
        pal.setColor(QPalette::Text, QColor(0, 0, 0));
        pal.setColor(QPalette::WindowText, QColor(0, 0, 0));
        lstbxSelectBox->setPalette(pal);
    }
    loLayout->addWidget(lstbxSelectBox);

    // A missing description leaves the table empty and the product
    // settings as they were.
    const QStringList characteristics = startmenu::readDescription(this, kDescriptionFile);
    // Fills the table, its count and the picture name through pointers, so it has to run before
    // the rows are made and the picture path is built.
    startmenu::applyCharacteristics(characteristics, &iaItemActionsInitFendra, &iItemActionsInitFendra,
                                    &m_pictureName);

    // Rows go in by table order, which makes the list row usable as the table index when Enter is
    // pressed.
    for (const TStartMenuItem& item : std::as_const(iaItemActionsInitFendra))
        lstbxSelectBox->addItem(item.caption);
    startmenu::setListPicture(lstbxSelectBox, startmenu::dataPicturePath(this, m_pictureName));
}

void TInitFendraForm::languageChange()
{
    QGenericForm::languageChange();
    startmenu::languageChanged(this, lstbxSelectBox, iaItemActionsInitFendra);
}

bool TInitFendraForm::executeAction(QString action)
{
    return startmenu::executeMenuAction(this, action);
}

// A null result from chosenEntry means there is nothing to run, and the key press is then dropped.
void TInitFendraForm::lstbxSelectBox_returnPressed(int row)
{
    // One line of the action language: a verb, or a function of the description.
    if (const TStartMenuItem* item = startmenu::chosenEntry(iaItemActionsInitFendra, iItemActionsInitFendra, row))
        processInstruction(item->action);
}

void TInitFendraForm::lstbxSelectBox_leftPressed(int)
{
    if (blMultiProd)
        executeAction(QString::fromLatin1(kCloseRequest));
}

bool TInitFendraForm::endScreen(TEndReason reason)
{
    // Only the rows go here; the table keeps its entries until the destructor. The result is true
    // for every reason, so this form never refuses to be left.
    if (reason == TEndReason::Back || reason == TEndReason::Script)
        lstbxSelectBox->clear();
    return true;
}

void TInitFendraForm::runPlugin(int)
{
    // Selects the first row before taking the focus, so that the keys have a current row to act
    // on.
    lstbxSelectBox->setCurrentRow(0);
    lstbxSelectBox->setFocus();
    startmenu::forgetProductUnderLock();
}

void TInitFendraForm::keyPressEvent(QKeyEvent* event)
{
    // Escape is swallowed: the menu is left by Left only.
    if (event->key() == Qt::Key_Escape)
        event->accept();
    else if (!startmenu::acceptListKey(event))
        QGenericForm::keyPressEvent(event);
}
