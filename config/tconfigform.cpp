// The configuration form's screen: construction, group and tab selection,
// protection levels, keys and closing.

#include "config/tconfigform.h"

#include "config/tconfigtarget.h"
#include "config/tlistconfigitem.h"
#include "config/tmodifyparameter.h"
#include "core/globals.h"
#include "core/tinifiles.h"
#include "core/ttranslator.h"
#include "core/util.h"
#include "widgets/messageboxes.h"
#include "widgets/sharedpixmap.h"
#include "widgets/style_types.h"
#include "widgets/tlabel.h"
#include "widgets/tmessagebox.h"
#include "widgets/widgetlook.h"

#include <QApplication>
#include <QFile>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListWidget>
#include <QPointer>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabBar>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>

const char TConfigForm::kGroupMessage[] =
    "Il gruppo di parametri che si vuole\nmodificare \xC3\xA8 riservato ad utenti\nautorizzati. Inserire la "
    "password\napposita per avere accesso alla\nmodifica del gruppo di parametri.";
const char TConfigForm::kItemMessage[] =
    "Il parametro che si vuole\nmodificare \xC3\xA8 riservato ad utenti\nautorizzati. Inserire la "
    "password\napposita per modificare il parametro.";
const char TConfigForm::kRestartMessage[] =
    "Uno o pi\xC3\xB9 parametri modificati necessitano il riavvio dell'applicativo. Alla pressione del tasto OK "
    "il programma sar\xC3\xA0 riavviato.";

namespace {

const QString kConfigGroupsSection = QStringLiteral("configurazioni");
constexpr int kHandleWidth = 15;
constexpr int kGroupRole = Qt::UserRole + 1;

void configListColours(QWidget* list)
{
    const tStyleSettings& style = widgetlook::style();
    QPalette pal = list->palette();
    pal.setColor(QPalette::Text, style.colorText);
    pal.setColor(QPalette::WindowText, style.colorText);
    pal.setColor(QPalette::Base, style.colorBackground1);
    list->setPalette(pal);
}

// Overwrites the characters of a secret before it is let go.
void wipeSecret(QString& secret)
{
    secret.fill(QLatin1Char('\0'));
    secret.clear();
}

} // namespace

TConfigForm::TConfigForm(QWidget* parent, const QByteArray& pluginDirectory)
    : QGenericForm(parent, "ConfigForm", QString::fromLatin1(pluginDirectory))
    , m_pluginDir(QString::fromLatin1(pluginDirectory))
{
    initCommon();
    initZelto();
    m_runArgument = -1;
    m_editor = nullptr;
    m_loginLevel = 0;
    m_currentGroup = -1;
    m_needReboot = false;
    languageChange();
}

TConfigForm::~TConfigForm()
{
    delete m_editor;
}

int TConfigForm::S(int value) const
{
    return CalculateScale(static_cast<float>(value), scalefactory);
}

QString TConfigForm::picturePath(const QString& name) const
{
    return m_pluginDir + QLatin1Char('/') + strImagesPath + name + imageType;
}

void TConfigForm::initCommon()
{
    setGeometry(0, 0, S(800), S(600));
    frmMainFrame = new QFrame(this);
    frmMainFrame->setObjectName(QStringLiteral("frmMainFrame"));
    frmMainFrame->setGeometry(0, 0, S(800), S(600));
    paintFrameBackground();

    splitter = new QSplitter(Qt::Vertical, frmMainFrame);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->setGeometry(S(10), S(10), S(780), S(560));
    splitter->setHandleWidth(S(kHandleWidth));
    splitter->setChildrenCollapsible(false);
}

void TConfigForm::paintFrameBackground()
{
    const QPixmap background = sharedPixmap(picturePath(QStringLiteral("/a_cf-s")));
    if (background.isNull())
        return;
    QPalette pal = frmMainFrame->palette();
    pal.setBrush(QPalette::Window, QBrush(background.scaled(frmMainFrame->size())));
    frmMainFrame->setPalette(pal);
    frmMainFrame->setAutoFillBackground(true);
}

// The main window places the form in its form area, narrower than the
// screen: the frame fills the form and the panes keep the design's margins
// (10 on three sides, 30 below) inside it, so that nothing runs past the
// form's edges.
void TConfigForm::resizeEvent(QResizeEvent* event)
{
    QGenericForm::resizeEvent(event);
    if (!frmMainFrame || frmMainFrame->size() == size())
        return;
    frmMainFrame->setGeometry(rect());
    paintFrameBackground();
    splitter->setGeometry(S(10), S(10), qMax(0, width() - 2 * S(10)), qMax(0, height() - S(10) - S(30)));
    const int half = splitter->height() / 2 - splitter->handleWidth();
    splitter->setSizes({half, half});
}

void TConfigForm::initZelto()
{
    listTipiFrame = new QFrame(splitter);
    listTipiFrame->setObjectName(QStringLiteral("listTipiFrame"));
    lstbxElencoTipiConfigurazioni = new QListWidget(listTipiFrame);
    lstbxElencoTipiConfigurazioni->setObjectName(QStringLiteral("lstbxElencoTipiConfigurazioni"));
    lstbxElencoTipiConfigurazioni->setGeometry(S(10), S(10), S(160), S(560));
    widgetlook::applyFont(lstbxElencoTipiConfigurazioni, QStringLiteral("Arial"), S(14), 50, false);
    configListColours(lstbxElencoTipiConfigurazioni);

    lblTitle = new TLabel(listTipiFrame, "lblTitle");
    lblTitle->setGeometry(S(10), S(514), S(80), S(56));
    lblTitle->setMinimumHeight(S(60));
    lblTitle->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    widgetlook::applyFont(lblTitle, QStringLiteral("Arial"), S(14), 75, false);
    lblTitle->setText(translated("Impostazioni"));
    lblTitle->setPaletteBackgroundPixmap(sharedPixmap(picturePath(QStringLiteral("/levpwd"))));
    QPalette titlePalette = lblTitle->palette();
    titlePalette.setColor(QPalette::WindowText, widgetlook::style().colorText);
    lblTitle->setPalette(titlePalette);

    layoutListTipiFrame = new QVBoxLayout(listTipiFrame);
    layoutListTipiFrame->setObjectName(QStringLiteral("layoutListTipiFrame"));
    layoutListTipiFrame->setContentsMargins(0, 0, 0, 0);
    layoutListTipiFrame->setSpacing(4);
    layoutListTipiFrame->addWidget(lblTitle);
    layoutListTipiFrame->addWidget(lstbxElencoTipiConfigurazioni);

    listFrame = new QFrame(splitter);
    listFrame->setObjectName(QStringLiteral("listFrame"));
    listFrame->setGeometry(S(400), 0, S(780), S(800));
    tabbar = new QTabBar(listFrame);
    tabbar->setObjectName(QStringLiteral("tabbar"));
    widgetlook::applyFont(tabbar, QStringLiteral("Arial"), S(14), 75, false);
    connect(tabbar, &QTabBar::currentChanged, this, &TConfigForm::selectedTab);

    lstviewElencoConfigurazioni = new QTreeWidget(listFrame);
    lstviewElencoConfigurazioni->setObjectName(QStringLiteral("lstviewElencoConfigurazioni"));
    widgetlook::applyFont(lstviewElencoConfigurazioni, QStringLiteral("Arial"), S(14), 50, false);
    configListColours(lstviewElencoConfigurazioni);
    lstviewElencoConfigurazioni->setColumnCount(5);
    lstviewElencoConfigurazioni->setRootIsDecorated(false);
    lstviewElencoConfigurazioni->setAllColumnsShowFocus(true);
    lstviewElencoConfigurazioni->setSelectionMode(QAbstractItemView::SingleSelection);
    lstviewElencoConfigurazioni->setItemDelegate(new TConfigRowDelegate(lstviewElencoConfigurazioni, scalefactory));
    QHeaderView* header = lstviewElencoConfigurazioni->header();
    header->setSectionsClickable(false);
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    for (int column = 2; column <= 4; ++column)
        lstviewElencoConfigurazioni->setColumnHidden(column, true);
    lstviewElencoConfigurazioni->setSortingEnabled(true);
    lstviewElencoConfigurazioni->sortByColumn(TListConfigItem::ColSortKey, Qt::AscendingOrder);

    layoutListFrame = new QVBoxLayout(listFrame);
    layoutListFrame->setObjectName(QStringLiteral("layoutListFrame"));
    layoutListFrame->setContentsMargins(0, 0, 0, 0);
    layoutListFrame->setSpacing(4);
    layoutListFrame->addWidget(tabbar);
    layoutListFrame->addWidget(lstviewElencoConfigurazioni);
    tabbar->hide();

    // Up and Down in the group list are the form's, on their press.
    lstbxElencoTipiConfigurazioni->installEventFilter(this);
    lstbxElencoTipiConfigurazioni->setFocus();
    m_loginLevel = 0;
}

// A closed editor goes at once: a hidden window left behind may still hold
// the keyboard on a window system that does not move it back by itself.
void TConfigForm::dropEditor()
{
    delete m_editor;
    m_editor = nullptr;
}

TModifyParameter* TConfigForm::getModifyParameterInstance()
{
    delete m_editor;
    m_editor = new TModifyParameter(this, strImagesPath, scalefactory);
    m_editor->init();
    return m_editor;
}

// ---------------------------------------------------------------------------
// Running and showing groups

QListWidgetItem* TConfigForm::groupEntry(int group) const
{
    for (int i = 0; i < lstbxElencoTipiConfigurazioni->count(); ++i) {
        QListWidgetItem* entry = lstbxElencoTipiConfigurazioni->item(i);
        if (entry->data(kGroupRole).toInt() == group)
            return entry;
    }
    return nullptr;
}

int TConfigForm::entryGroup(const QListWidgetItem* entry) const
{
    return entry ? entry->data(kGroupRole).toInt() : -1;
}

void TConfigForm::runPlugin(int argument)
{
    QString problem = loadModel();
    lstbxElencoTipiConfigurazioni->clear();
    lstviewElencoConfigurazioni->clear();
    m_currentGroup = -1;
    m_currentTab = -1;
    int shown = 0;
    const int groups = sectionCount(kConfigGroupsSection, QStringLiteral("count"));
    for (int g = 0; g < groups; ++g) {
        if (!m_model->existsKey(kConfigGroupsSection, QStringLiteral("tag_configurazione_") + QString::number(g)))
            continue;
        seedGroup(g);
        if (groupSection(g) == settings.lastActiveGroup)
            shown = lstbxElencoTipiConfigurazioni->count();
        auto* entry = new QListWidgetItem(groupText(g), lstbxElencoTipiConfigurazioni);
        entry->setData(kGroupRole, g);
    }
    QFile::remove(strSubDirFiles + m_pluginDir + QStringLiteral("/configs_embedded.ini"));
    if (problem.isEmpty() && lstbxElencoTipiConfigurazioni->count() == 0) {
        problem = translated("Il file %1 non contiene gruppi di parametri.")
                      .arg(strSubDirFiles + m_pluginDir + QStringLiteral("/configs_embedded.zip"));
    }
    // An editor without settings says why; the files stay as they are.
    if (!problem.isEmpty()
        && !showWarning(translated("Configurazione non disponibile.") + QLatin1Char('\n') + problem, false))
        return;
    if (lstbxElencoTipiConfigurazioni->count() > 0) {
        QListWidgetItem* entry = lstbxElencoTipiConfigurazioni->item(shown);
        lstbxElencoTipiConfigurazioni->setCurrentItem(entry);
        lstbxElencoTipiConfigurazioni_selection(entry, false);
    }
    lstbxElencoTipiConfigurazioni->setFocus();
    m_runArgument = argument;
}

void TConfigForm::lstbxElencoTipiConfigurazioni_selection(QListWidgetItem* entry, bool enter)
{
    const int count = m_model ? m_model->GetIntegerValue(kConfigGroupsSection, QStringLiteral("count"), 0, 0) : 0;
    if (!entry || entryGroup(entry) >= count) {
        lstbxElencoTipiConfigurazioni->clearSelection();
        lstbxElencoTipiConfigurazioni->setCurrentItem(nullptr);
        return;
    }
    // The form may go while the group's password is asked.
    const QPointer<TConfigForm> self = this;
    configurationGroupSelected(entry, true);
    if (!self || !enter)
        return;
    lstviewElencoConfigurazioni->setFocus();
    QTreeWidgetItem* row = lstviewElencoConfigurazioni->currentItem();
    if (!row)
        row = lstviewElencoConfigurazioni->topLevelItem(0);
    if (row) {
        lstviewElencoConfigurazioni->setCurrentItem(row);
        row->setSelected(true);
    }
    lstbxElencoTipiConfigurazioni->clearSelection();
}

void TConfigForm::configurationGroupSelected(QListWidgetItem* entry, bool check)
{
    if (!entry || !m_model)
        return;
    const int group = entryGroup(entry);
    if (group < 0 || group >= m_model->GetIntegerValue(kConfigGroupsSection, QStringLiteral("count"), 0, 0))
        return;
    getModifyParameterInstance();
    if (check) {
        const int level = m_model->GetIntegerValue(
            kConfigGroupsSection, QStringLiteral("livello_protezione_configurazione_") + QString::number(group), 0, 1);
        // The form may go while the password is asked.
        const QPointer<TConfigForm> self = this;
        if (!checkProtection(level, QString::fromUtf8(kGroupMessage))) {
            if (!self)
                return;
            entry->setSelected(false);
            if (QListWidgetItem* current = groupEntry(m_currentGroup)) {
                lstbxElencoTipiConfigurazioni->setCurrentItem(current);
                current->setSelected(true);
            }
            return;
        }
    }
    lstviewElencoConfigurazioni->clear();
    const QString section = groupSection(group);
    if (section.isEmpty())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    settings.lastActiveGroup = section;

    tabbar->hide();
    layoutListFrame->removeWidget(tabbar);
    disconnect(tabbar, nullptr, this, nullptr);
    delete tabbar;
    tabbar = new QTabBar(listFrame);
    tabbar->setObjectName(QStringLiteral("tabbar"));
    widgetlook::applyFont(tabbar, QStringLiteral("Arial"), S(14), 75, false);

    // Drawn plainly: the frame's picture would show through the tabs.
    tabbar->setStyleSheet(QStringLiteral(
        "QTabBar::tab { background: rgb(236, 252, 255); color: black; border: 1px solid rgb(127, 127, 127);"
        " padding: 1px 6px; }"
        "QTabBar::tab:selected { background: white; }"));
    const int tabs = m_model->GetIntegerValue(section, QStringLiteral("count_tabs"), 0, 0);
    for (int t = 0; t < tabs; ++t)
        tabbar->addTab(translated(modelText(section, QStringLiteral("tab_title_"), t)));
    // Connected once the tabs are in: adding the first would select it.
    connect(tabbar, &QTabBar::currentChanged, this, &TConfigForm::selectedTab);
    // Above the list, where it was built: the main window's bars lie over
    // the bottom of the form.
    layoutListFrame->insertWidget(0, tabbar);
    tabbar->setVisible(tabs >= 2);

    m_currentGroup = group;
    m_currentTab = -1;
    selectedTab(tabbar->count() > 0 ? 0 : -1);
    QApplication::restoreOverrideCursor();
}

void TConfigForm::selectedTab(int tab)
{
    lstviewElencoConfigurazioni->clear();
    const QString section = groupSection(m_currentGroup);
    if (section.isEmpty())
        return;
    const int level = m_model->GetStringValue(section, QStringLiteral("tab_livello_protezione_") + QString::number(tab),
                                              QStringLiteral("1"))
                          .toInt();
    if (level > 1 && level > m_loginLevel) {
        getModifyParameterInstance();
        // The form may go while the password is asked.
        const QPointer<TConfigForm> self = this;
        if (!checkProtection(level, QString::fromUtf8(kItemMessage))) {
            if (!self)
                return;
            const int previous = m_currentTab;
            selectedTab(previous);
            const QSignalBlocker block(tabbar);
            tabbar->setCurrentIndex(previous);
            return;
        }
    }
    fillRows(section, tab);
    m_currentTab = tab;
}

// ---------------------------------------------------------------------------
// Protection

bool TConfigForm::expectedPassword(int level, QString* password) const
{
    // Unscrambled in memory only: no plain copy of the passwords ever
    // reaches the disk. The scrambler hides them; it does not protect them.
    QFile in(strSubDirFiles + m_pluginDir + QStringLiteral("/passwd.zip"));
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QByteArray plain;
    const bool unpacked = uncompressCryptedData(in.readAll(), &plain, crypt_constants::contentMaskA);
    bool found = false;
    if (unpacked) {
        TIniFiles ini(false);
        ini.LoadFromData(plain);
        const QString section = QStringLiteral("password_") + QString::number(level);
        if (ini.existsKey(section, QStringLiteral("value"))) {
            *password = ini.GetStringValue(section, QStringLiteral("value"), QString()).toLower();
            found = !password->isEmpty();
        }
    }
    plain.fill('\0');
    return found;
}

bool TConfigForm::showWarning(const QString& message, bool translate)
{
    return messagebox::warn(this, 550, translate ? translated(message) : message).has_value();
}

bool TConfigForm::checkProtection(int level, const QString& message)
{
    if (level <= 1 || m_loginLevel >= level)
        return true;
    if (!m_editor)
        getModifyParameterInstance();
    m_editor->setLabelText(translated("Password richiesta"));
    m_editor->setParameterType(eParamPassword);
    m_editor->setDefaultParameterValue(QString());
    m_editor->setCurrentParameterValue(QString());
    m_editor->setCaption(translated("Inserire Password livello %1").arg(level));
    if (level < 2 || level > 4)
        return true;

    QString expected;
    if (!expectedPassword(level, &expected)) {
        // A level without a configured password opens to nobody.
        static_cast<void>(showWarning(message));
        return false;
    }
    m_editor->moveCenterParentWidget(false);
    // The editor is the form's child: Inizio or the end of the program may
    // destroy the form while it waits, and nothing of it is touched after.
    const QPointer<TConfigForm> self = this;
    const int answer = m_editor->exec();
    if (!self) {
        wipeSecret(expected);
        return false;
    }
    QString typed = m_editor->getParameterValue().toLower();
    m_editor->setCurrentParameterValue(QString());
    dropEditor();
    const bool matches = answer == 1 && typed == expected;
    wipeSecret(typed);
    wipeSecret(expected);
    if (answer != 1)
        return false;
    if (!matches) {
        static_cast<void>(showWarning(message));
        return false;
    }
    m_loginLevel = level;
    return true;
}

// ---------------------------------------------------------------------------
// Keys

void TConfigForm::lstviewElencoConfigurazioni_selection(QTreeWidgetItem* row)
{
    if (!row)
        return;
    // The form may go while the row's password or editor waits.
    const QPointer<TConfigForm> self = this;
    configurationSelected(row, true);
    if (!self)
        return;
    lstviewElencoConfigurazioni->setFocus();
    lstviewElencoConfigurazioni->setCurrentItem(row);
    row->setSelected(true);
}

void TConfigForm::lstviewElencoConfigurazioni_clicked(QTreeWidgetItem* row)
{
    lstviewElencoConfigurazioni_selection(row);
}

const std::map<int, TConfigForm::KeyHandler>& TConfigForm::keyTable()
{
    static const std::map<int, KeyHandler> table = {
        {Qt::Key_Escape, &TConfigForm::keyBack}, {Qt::Key_Left, &TConfigForm::keyBack},
        {Qt::Key_Return, &TConfigForm::keyEnter}, {Qt::Key_Enter, &TConfigForm::keyEnter},
        {Qt::Key_Right, &TConfigForm::keyEnter},
    };
    return table;
}

// Up and Down move the group list's cursor on their press, as every list
// does, and show the group they come to. Acting on the release instead would
// act once a pair of repeats when the window system is short of time and
// sends them as a plain release and press: a group's password would be asked
// in the middle of a held key, as the cursor passes the group. A held key's
// repeats show only the groups open to the level given; a group that asks a
// password is opened by a key that opens a group (Return, Enter, Right), or
// by a stroke of Up or Down of its own.
bool TConfigForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lstbxElencoTipiConfigurazioni && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
            key->accept();
            keyUpDown(key->key() == Qt::Key_Up ? -1 : 1, key->isAutoRepeat());
            return true;
        }
    }
    return QGenericForm::eventFilter(watched, event);
}

void TConfigForm::keyReleaseEvent(QKeyEvent* event)
{
    if (event->isAutoRepeat())
        return;
    const auto it = keyTable().find(event->key());
    if (it == keyTable().end()) {
        QGenericForm::keyReleaseEvent(event);
        return;
    }
    event->accept();
    (this->*(it->second))();
}

bool TConfigForm::itemListFocused() const
{
    // The form's own focus child: the application's focus may still sit in a
    // box that has just closed.
    return focusWidget() == lstviewElencoConfigurazioni;
}

void TConfigForm::keyBack()
{
    if (itemListFocused()) {
        if (QListWidgetItem* current = groupEntry(m_currentGroup)) {
            lstbxElencoTipiConfigurazioni->setCurrentItem(current);
            current->setSelected(true);
        }
        lstviewElencoConfigurazioni->clearSelection();
        lstbxElencoTipiConfigurazioni->setFocus();
        return;
    }
    // The screen behind comes back now: a key given right after this one is
    // its own, as it is when given later.
    executeAction(QStringLiteral("requestActionEventToMainForm(onConfigForm_requestToClose,false);"));
}

void TConfigForm::keyEnter()
{
    if (itemListFocused()) {
        QList<QTreeWidgetItem*> selected = lstviewElencoConfigurazioni->selectedItems();
        if (!selected.isEmpty())
            lstviewElencoConfigurazioni_selection(selected.first());
        return;
    }
    lstbxElencoTipiConfigurazioni_selection(lstbxElencoTipiConfigurazioni->currentItem(), true);
}

void TConfigForm::keyUpDown(int step, bool repeat)
{
    QListWidget* list = lstbxElencoTipiConfigurazioni;
    if (list->count() == 0)
        return;
    // Without a current entry the cursor comes to the first, as the list's
    // own keys bring it; it stops at either end.
    const int from = list->currentRow();
    const int row = from < 0 ? 0 : qBound(0, from + step, list->count() - 1);
    QListWidgetItem* entry = list->item(row);
    if (row != from)
        list->setCurrentItem(entry);
    if (repeat && (row == from || groupNeedsPassword(entryGroup(entry))))
        return;
    lstbxElencoTipiConfigurazioni_selection(entry, false);
}

// True when showing the group would ask a password: its own level, or that
// of its first tab, shown with it, is above the level given.
bool TConfigForm::groupNeedsPassword(int group) const
{
    if (!m_model)
        return false;
    const int level = m_model->GetIntegerValue(
        kConfigGroupsSection, QStringLiteral("livello_protezione_configurazione_") + QString::number(group), 0, 1);
    if (level > 1 && level > m_loginLevel)
        return true;
    const QString section = groupSection(group);
    if (section.isEmpty() || m_model->GetIntegerValue(section, QStringLiteral("count_tabs"), 0, 0) <= 0)
        return false;
    const int tabLevel =
        m_model->GetStringValue(section, QStringLiteral("tab_livello_protezione_0"), QStringLiteral("1")).toInt();
    return tabLevel > 1 && tabLevel > m_loginLevel;
}

// ---------------------------------------------------------------------------
// Showing, language, closing

void TConfigForm::showEvent(QShowEvent* event)
{
    QGenericForm::showEvent(event);
    const int half = splitter->height() / 2 - splitter->handleWidth();
    splitter->setSizes({half, half});
}

void TConfigForm::languageChange()
{
    QGenericForm::languageChange();
    lblTitle->setText(translated("Impostazioni"));
    lstviewElencoConfigurazioni->setHeaderLabels(
        {translated("Configurazione"), translated("Valore"), QString(), QString(), QString()});
    if (m_runArgument == -1 || !m_model)
        return;
    for (int i = 0; i < lstbxElencoTipiConfigurazioni->count(); ++i) {
        QListWidgetItem* entry = lstbxElencoTipiConfigurazioni->item(i);
        entry->setText(groupText(entryGroup(entry)));
    }
    if (QListWidgetItem* current = groupEntry(m_currentGroup)) {
        lstbxElencoTipiConfigurazioni->setCurrentItem(current);
        configurationGroupSelected(current, false);
    }
}

void TConfigForm::writeSettings()
{
    TIniFiles ini(QStringLiteral("config.ini"), false);
    saveSettings(&ini);
    ini.WriteToFile();
}

bool TConfigForm::endScreen(TEndReason reason)
{
    writeSettings();
    if (reason == TEndReason::SwitchOff || reason == TEndReason::ProgramEnd || !m_needReboot)
        return true;
    if (!showWarning(QString::fromUtf8(kRestartMessage)))
        return true;
    // A board supervisor starts the program again; quit() would ask the
    // main window, which refuses every close. The work in hand is filed
    // first.
    if (workFiledBeforeEnd(TEndReason::ProgramEnd))
        QCoreApplication::exit(0);
    return true;
}

void TConfigForm::SetTooltip(QListWidget* list, const QString& text)
{
    if (!list)
        return;
    QFont font = widgetlook::font(nullptr, QStringLiteral("Arial"), S(18), 75, false);
    QToolTip::setFont(font);
    QPalette pal = QToolTip::palette();
    pal.setColor(QPalette::ToolTipBase, QColor(0, 0, 122));
    pal.setColor(QPalette::ToolTipText, Qt::white);
    QToolTip::setPalette(pal);
    list->setToolTip(text);
}
