/*
 * Shows a list of products read from a description file and, when one is chosen, stores its
 * configuration and code in an ini file before running its action. The constructor builds the
 * widgets, reads the description into a table and fills the list from it, in that order. The table
 * and its count are globals rather than members, so a second form alive at the same time would
 * replace them and the first destructor to run would empty them for both.
 */
#include "selection/tselprod.h"

#include "core/globals.h"
#include "core/tinifiles.h"
#include "core/ttranslator.h"
#include "core/util.h"
#include "services/startmenu.h"
#include "widgets/style_types.h"
#include "widgets/tkeyselectlistbox.h"
#include "widgets/tlabel.h"
#include "widgets/widgetlook.h"

#include <QFrame>
#include <QKeyEvent>
#include <QVBoxLayout>

int iItemActions = 0;
QVector<TSelProdItem> iaItemActions;

namespace {

const char kSelProdDescription[] = "/selprod_configuration.xml";
const char kSelProdProductFile[] = "les.ini";
const char kSelProdCaption[] = "Selezionare Prodotto";

int sizeProd(int value)
{
    return CalculateScale(static_cast<float>(value), scalefactory);
}

} // namespace

TSelProdForm::TSelProdForm(QWidget* parent, const QByteArray& pluginDirectory)
    : QGenericForm(parent, "SelProdForm", QString::fromLatin1(pluginDirectory))
{
    // Creates lstbxSelect, so it must run before the connect below, which needs the list to exist.
    initializeGraphics();
    connect(lstbxSelect, &TKeySelectListBox::enterKeyPressed, this, &TSelProdForm::lstbxSelect_returnPressed);
    languageChange();
}

TSelProdForm::~TSelProdForm()
{
    iaItemActions.clear();
    iItemActions = 0;
}

void TSelProdForm::initializeGraphics()
{
    frmMainFrame = startmenu::makeMainFrame(this);
    loLayout = new QVBoxLayout(frmMainFrame);
    startmenu::setMenuLayout(loLayout, QStringLiteral("loLayout"));

    lblSelection = new TLabel(frmMainFrame, "lblSelection", {}, 0);
    widgetlook::applyFont(lblSelection, QStringLiteral("Arial"), sizeProd(16), 75, false);
    lblSelection->setAlignment(Qt::AlignCenter);
    lblSelection->setText(translated(kSelProdCaption));
    // Hidden before the description is read, so that its scripts may show it.
    lblSelection->hide();

    lstbxSelect = startmenu::makeList(frmMainFrame, "lstbxSelect", 18, kPopupLength);

    loLayout->addWidget(lblSelection);
    loLayout->addWidget(lstbxSelect);

    // The table must be read before the list is filled from it; the widgets come first because the
    // description's scripts may reach them.
    readDescription();
    createlstbxSelect();
    startmenu::setListPicture(lstbxSelect, QStringLiteral("plugins/selprod/") + strImagesPath
                                               + QStringLiteral("/a_sv-s.png"));
}

void TSelProdForm::readDescription()
{
    // A missing or damaged description leaves the table as far as it was
    // read (possibly empty): the list is then empty and Enter does nothing.
    const QStringList characteristics = startmenu::readDescription(this, kSelProdDescription);

    bool tableMade = false;
    for (const QString& c : std::as_const(characteristics)) {
        const QString key = startmenu::characteristicKey(c);
        const QString value = startmenu::characteristicValue(c);
        if (key == QLatin1String("items_count")) {
            iItemActions = startmenu::itemsCount(value);
            // Every row starts with empty fields, so a field the description leaves out stays
            // empty. A repeated items_count starts a fresh table and drops the fields read so far.
            iaItemActions = QVector<TSelProdItem>(iItemActions);
            tableMade = true;
            continue;
        }
        // Fields that come before items_count have no row to go to and are skipped.
        if (!tableMade)
            continue;
        static const QStringList words = {QStringLiteral("caption"), QStringLiteral("action"),
                                          QStringLiteral("code"), QStringLiteral("configuration")};
        int row = 0;
        const int w = startmenu::itemField(key, words, iItemActions, &row);
        if (w >= 0) {
            TSelProdItem& item = iaItemActions[row];
            // Same order as words, because w indexes both: for "code" w is 2, which picks
            // item.code. A new field must be added at the same place in each.
            QString* fields[] = {&item.caption, &item.action, &item.code, &item.configuration};
            *fields[w] = value;
        }
    }
}

void TSelProdForm::createlstbxSelect(int)
{
    TTranslator* tr = TTranslator::getInstance();
    lstbxSelect->clear();
    // Rows are added in table order, so the list row equals the table index. The count and the
    // vector are separate globals, and the loop stops at the smaller.
    for (int i = 0; i < iItemActions && i < iaItemActions.size(); ++i)
        lstbxSelect->addItem(tr->getTranslation(iaItemActions.at(i).caption));
}

void TSelProdForm::languageChange()
{
    QGenericForm::languageChange();
    // The base constructor calls this before the widgets exist.
    if (lblSelection)
        lblSelection->setText(translated(kSelProdCaption));
    startmenu::languageChanged(this, lstbxSelect, iaItemActions);
}

bool TSelProdForm::executeAction(QString action)
{
    return startmenu::executeMenuAction(this, action);
}

void TSelProdForm::lstbxSelect_returnPressed(int row)
{
    const TSelProdItem* chosen = startmenu::chosenEntry(iaItemActions, iItemActions, row);
    if (!chosen)
        return;
    // A copy, because the action may destroy this form, whose destructor clears the table that
    // chosen points into.
    const TSelProdItem item = *chosen;
    {
        // Section-prefixed keys: "1_1" and "1_2". Written back (through a
        // temporary file) when the object goes; a failed write changes
        // nothing on disk and the action runs all the same.
        TIniFiles les(QString::fromLatin1(kSelProdProductFile), false);
        // Key 1 takes the configuration and key 2 the code, both passed through rot13, so a reader
        // has to undo it. The enclosing block ends before processInstruction, so the write is
        // attempted before the action starts.
        les.WriteStringValue(QStringLiteral("1"), QStringLiteral("1"), rot13(item.configuration));
        les.WriteStringValue(QStringLiteral("1"), QStringLiteral("2"), rot13(item.code));
    }
    // One line of the action language: a verb, or a function of the description.
    processInstruction(item.action);
}

bool TSelProdForm::endScreen(TEndReason reason)
{
    // Only the widget is emptied; the table stays, and createlstbxSelect can fill the list again
    // from it.
    if (reason == TEndReason::Back || reason == TEndReason::Script)
        lstbxSelect->clear();
    return true;
}

void TSelProdForm::runPlugin(int)
{
    lstbxSelect->setCurrentRow(0);
    lstbxSelect->setFocus();
}

void TSelProdForm::keyPressEvent(QKeyEvent* event)
{
    // Escape and Left put the form back to its starting state instead of passing the key on: list
    // refilled, first row current, label hidden again in case a script showed it. The base class
    // sees only the keys that acceptListKey declines.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Left) {
        createlstbxSelect();
        lstbxSelect->setCurrentRow(0);
        lblSelection->hide();
        event->accept();
    } else if (!startmenu::acceptListKey(event)) {
        QGenericForm::keyPressEvent(event);
    }
}
