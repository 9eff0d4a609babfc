#pragma once
// The configuration form: the groups of settings in the upper pane, the tabs
// and items of the chosen group in the lower one. Everything it shows comes
// from the configuration model (configs_embedded.ini, shipped scrambled);
// every confirmed edit goes at once into the item's target file. Groups,
// tabs and items may be guarded by levels 2 to 4, whose passwords the
// installation keeps in passwd.zip; a level once unlocked stays so for the
// form's life. The form remembers in config.ini the group shown last.

#include "config/tconfig_types.h"
#include "shell/genericpluginform.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>

class QFrame;
class QListWidget;
class QListWidgetItem;
class QSplitter;
class QTabBar;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;
class TConfigTarget;
class TIniFiles;
class TLabel;
class TListConfigItem;
class TModifyParameter;

class TConfigForm : public QGenericForm
{
    Q_OBJECT
public:
    TConfigForm(QWidget* parent, const QByteArray& pluginDirectory);
    ~TConfigForm() override;

    // ---- Model operations ----------------------------------------------
    // Adds the rows of a nested section from sortOffset on; answers the
    // positions it takes.
    int insertSection(const QString& section, int sortOffset, int tab, TConfigTarget* groupTarget);
    // Applies a section-list row's value to the in-memory model.
    void expandSectionsFrom(QTreeWidgetItem* row);
    int updateSections(const QString& section, const QString& itemList, const QString& value);
    static int getValueIndex(const QString& list, const QString& value);
    static QString getValueAt(const QString& list, unsigned index);
    void saveSettings(TIniFiles* file);
    void loadSettings(TIniFiles* file);

    // ---- Screen ---------------------------------------------------------
    void lstbxElencoTipiConfigurazioni_selection(QListWidgetItem* entry, bool enter);
    void configurationGroupSelected(QListWidgetItem* entry, bool check);
    void configurationSelected(QTreeWidgetItem* row, bool check);
    void lstviewElencoConfigurazioni_selection(QTreeWidgetItem* row);
    void setLoginLevel(int level) { m_loginLevel = level; }
    int loginLevel() const { return m_loginLevel; }
    TModifyParameter* getModifyParameterInstance();
    void dropEditor();
    void SetTooltip(QListWidget* list, const QString& text);

    // What the screen holds, for whoever drives it.
    QListWidget* groupList() const { return lstbxElencoTipiConfigurazioni; }
    QTreeWidget* itemList() const { return lstviewElencoConfigurazioni; }
    QTabBar* tabBar() const { return tabbar; }
    TLabel* titleLabel() const { return lblTitle; }
    int currentGroup() const { return m_currentGroup; }
    int currentTab() const { return m_currentTab; }
    bool needReboot() const { return m_needReboot; }
    TIniFiles* model() const { return m_model.get(); }
    // The model section of a group, empty when it has none.
    QString groupSection(int group) const;

    tConfigSettings settings;

    // The texts of the protection refusals, before translation.
    static const char kGroupMessage[];
    static const char kItemMessage[];
    static const char kRestartMessage[];

public slots:
    // Whatever the way out, the settings edited are written once; a change
    // that needs a restart is told and restarts the program, unless the
    // program is ending anyway.
    bool endScreen(TEndReason reason) override;
    void runPlugin(int argument) override;
    void languageChange() override;
    void selectedTab(int tab);
    // Left unconnected: pointer clicks on the item list edit nothing.
    void lstviewElencoConfigurazioni_clicked(QTreeWidgetItem* row);

protected:
    void keyReleaseEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void writeSettings();
    void initCommon();
    void initZelto();
    void paintFrameBackground();
    int S(int value) const;
    QString picturePath(const QString& name) const;

    // Model reading.
    // Answers what keeps the model from being read, empty when it was.
    QString loadModel();
    QString modelText(const QString& section, const QString& key, int number) const;
    QString groupText(int group) const;
    tModifyParameterType itemType(const QString& section, int item) const;
    QString itemKey(const char* key, int item) const;
    QString sectionTarget(const QString& section) const;
    bool sectionScrambled(const QString& section) const;
    void seedGroup(int group);
    void fillRows(const QString& section, int tab);
    TListConfigItem* addRow(const QString& section, int item, const QString& description, const QString& value,
                            int position, tModifyParameterType type, bool readOnly);
    // path: the sections (lower case) whose nesting leads here, the group's first.
    int insertSectionAt(const QString& section, int sortOffset, int tab, TConfigTarget* groupTarget,
                        QStringList& path);
    // A count of the model, bounded.
    int sectionCount(const QString& section, const QString& key) const;

    // Protection.
    bool checkProtection(int level, const QString& message);
    bool expectedPassword(int level, QString* password) const;
    // False when the form went while the box waited.
    [[nodiscard]] bool showWarning(const QString& message, bool translate = true);

    // Keys.
    void keyBack();
    void keyEnter();
    void keyUpDown(int step, bool repeat);
    bool groupNeedsPassword(int group) const;
    bool itemListFocused() const;
    QListWidgetItem* groupEntry(int group) const;
    int entryGroup(const QListWidgetItem* entry) const;

    int m_currentGroup = -1;
    int m_runArgument = -1;
    int m_currentTab = -1;
    int m_loginLevel = 0;
    bool m_needReboot = false;
    int m_itemsWalked = 0;   // items walked to fill the current tab
    std::unique_ptr<TIniFiles> m_model;
    QString m_pluginDir;

    QFrame* frmMainFrame = nullptr;
    QSplitter* splitter = nullptr;
    QTabBar* tabbar = nullptr;
    QFrame* listTipiFrame = nullptr;
    QVBoxLayout* layoutListTipiFrame = nullptr;
    QListWidget* lstbxElencoTipiConfigurazioni = nullptr;
    TLabel* lblTitle = nullptr;
    QFrame* listFrame = nullptr;
    QVBoxLayout* layoutListFrame = nullptr;
    QTreeWidget* lstviewElencoConfigurazioni = nullptr;
    TModifyParameter* m_editor = nullptr;

    using KeyHandler = void (TConfigForm::*)();
    static const std::map<int, KeyHandler>& keyTable();
};
