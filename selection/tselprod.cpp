#include "selection/tselprod.h"

#include "core/globals.h"
#include "core/tinifiles.h"
#include "core/ttranslator.h"
#include "core/util.h"
#include "selection/startmenu.h"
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

const char kDescriptionFile[] = "/selprod_configuration.xml";
const char kProductFile[] = "les.ini";

int S(int value)
{
    return CalculateScale(static_cast<float>(value), scalefactory);
}

} // namespace

TSelProdForm::TSelProdForm(QWidget* parent, const QByteArray& pluginDirectory)
    : QGenericForm(parent, "SelProdForm", QString::fromLatin1(pluginDirectory))
{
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
    const tStyleSettings& style = widgetlook::style();

    // The form covers what lies under it.
    {
        QPalette pal = palette();
        pal.setColor(QPalette::Window, widgetlook::style().colorBackground1);
        setPalette(pal);
        setAutoFillBackground(true);
    }
    frmMainFrame = new QFrame(this);
    frmMainFrame->setObjectName(QStringLiteral("frmMainFrame"));
    frmMainFrame->setGeometry(0, 0, 580, 580);
    frmMainFrame->setAutoFillBackground(false);

    loLayout = new QVBoxLayout(frmMainFrame);
    loLayout->setObjectName(QStringLiteral("loLayout"));
    loLayout->setContentsMargins(2, 2, 2, 2);
    loLayout->setSpacing(2);

    lblSelection = new TLabel(frmMainFrame, "lblSelection", {}, 0);
    widgetlook::applyFont(lblSelection, QStringLiteral("Arial"), S(16), 75, false);
    lblSelection->setAlignment(Qt::AlignCenter);
    lblSelection->setText(QStringLiteral("Selezionare Prodotto"));
    // Hidden before the description is read, so that its scripts may show it.
    lblSelection->hide();

    lstbxSelect = new TKeySelectListBox(frmMainFrame, "lstbxSelect", 0, QString(), kPopupLength);
    widgetlook::applyFont(lstbxSelect, QStringLiteral("Arial"), S(18), 75, false);
    lstbxSelect->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lstbxSelect->setFocusPolicy(Qt::StrongFocus);
    {
        QPalette pal = lstbxSelect->palette();
        pal.setColor(QPalette::Text, style.colorText);
        pal.setColor(QPalette::WindowText, style.colorText);
        pal.setColor(QPalette::Base, style.colorBackground1);
        pal.setColor(QPalette::Window, style.colorBackground1);
        lstbxSelect->setPalette(pal);
    }

    loLayout->addWidget(lblSelection);
    loLayout->addWidget(lstbxSelect);

    readDescription();
    createlstbxSelect();
    startmenu::setListPicture(lstbxSelect, QStringLiteral("plugins/selprod/") + strImagesPath
                                               + QStringLiteral("/a_sv-s.png"));
}

void TSelProdForm::readDescription()
{
    TEnviromentList environments;
    QStringList characteristics;
    // A missing or damaged description leaves the table as far as it was
    // read (possibly empty): the list is then empty and Enter does nothing.
    readUiDescription(QString::fromLatin1(kDescriptionFile), &environments, &characteristics);
    readEnvList(&environments, this);
    executeActionForEvent(QStringLiteral("onPostInstance"), false);

    bool tableMade = false;
    for (const QString& c : std::as_const(characteristics)) {
        const QString key = startmenu::characteristicKey(c);
        const QString value = startmenu::characteristicValue(c);
        if (key == QLatin1String("items_count")) {
            iItemActions = startmenu::itemsCount(value);
            iaItemActions = QVector<TSelProdItem>(iItemActions);
            tableMade = true;
            continue;
        }
        if (!tableMade)
            continue;
        static const char* const words[] = {"caption", "action", "code", "configuration"};
        for (int w = 0; w < 4; ++w) {
            const int n = startmenu::itemNumber(key, QLatin1String(words[w]));
            if (n == 0)
                continue;
            if (n <= iItemActions) {
                TSelProdItem& item = iaItemActions[n - 1];
                QString* fields[] = {&item.caption, &item.action, &item.code, &item.configuration};
                *fields[w] = value;
            }
            break;
        }
    }
}

void TSelProdForm::createlstbxSelect(int)
{
    TTranslator* tr = TTranslator::getInstance();
    lstbxSelect->clear();
    for (int i = 0; i < iItemActions && i < iaItemActions.size(); ++i)
        lstbxSelect->addItem(tr->getTranslation(iaItemActions.at(i).caption));
}

void TSelProdForm::languageChange()
{
    QGenericForm::languageChange();
    if (lstbxSelect) {
        TTranslator* tr = TTranslator::getInstance();
        for (int r = 0; r < lstbxSelect->count() && r < iaItemActions.size(); ++r)
            lstbxSelect->item(r)->setText(tr->getTranslation(iaItemActions.at(r).caption));
    }
    executeActionForEvent(QStringLiteral("onLanguageChange"), false);
}

bool TSelProdForm::executeAction(QString action)
{
    // The form has no verbs of its own; what the interpreter does not know
    // is accepted without effect.
    QGenericForm::executeAction(action);
    return true;
}

void TSelProdForm::lstbxSelect_returnPressed(int row)
{
    if (row < 0 || row >= iItemActions || row >= iaItemActions.size())
        return;
    const TSelProdItem item = iaItemActions.at(row);
    {
        // Section-prefixed keys: "1_1" and "1_2". Written back (through a
        // temporary file) when the object goes; a failed write changes
        // nothing on disk and the action runs all the same.
        TIniFiles les(QString::fromLatin1(kProductFile), false);
        les.WriteStringValue(QStringLiteral("1"), QStringLiteral("1"), rot13(item.configuration));
        les.WriteStringValue(QStringLiteral("1"), QStringLiteral("2"), rot13(item.code));
    }
    // One line of the action language: a verb, or a function of the description.
    processInstruction(item.action);
}

bool TSelProdForm::queryClose()
{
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
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Left:
        createlstbxSelect();
        lstbxSelect->setCurrentRow(0);
        lblSelection->hide();
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Right:
        // The list acts on the release; the press must not reach the main
        // window's own keypad cursor under the form.
        event->accept();
        return;
    default:
        QGenericForm::keyPressEvent(event);
    }
}
