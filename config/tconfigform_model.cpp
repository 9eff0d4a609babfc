// The configuration form's model side: loading the model, seeding the target
// files, building the rows of a tab, nested sections and section lists, and
// storing an edited value.

#include "config/tconfigform.h"

#include "config/configlog.h"
#include "config/tconfigtarget.h"
#include "config/tlistconfigitem.h"
#include "config/tmodifyparameter.h"
#include "core/globals.h"
#include "core/tinifiles.h"
#include "core/ttranslator.h"
#include "core/util.h"
#include "link/seriale1.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTreeWidget>

namespace {

// Model section with the groups' own numbered entries: group 3 names its section under
// tag_configurazione_3 and keeps its texts under keys that end in _3.
const QString kGroupsSection = QStringLiteral("configurazioni");
// Language part of the text keys tried when the current language has no text; modelText puts it
// between the key and the number.
const QString kFallbackLanguage = QStringLiteral("ing");
// Nested sections nest no deeper than this.
constexpr int kMaxNesting = 8;
// A count of a damaged model (items of a section, positions of a nested
// section) is used up to this, as the other counted lists of the tester.
constexpr int kMaxConfigCount = 1000;
// Items walked to fill one tab, nested sections included: a model whose
// nested sections fan out (each naming several others) stops here instead of
// walking the product of their counts.
constexpr int kMaxItemsWalked = 10 * kMaxConfigCount;

// The match is exact and case-sensitive, so "True", "1" and a missing entry read as empty all
// count as false.
bool modelTrue(const QString& value)
{
    return value == QLatin1String("true");
}

// Keeps the length and hides the characters: "abcd" becomes "****". The result can't be turned
// back, which is why configurationSelected reads the old password from the file and not from the
// row.
QString maskedValue(const QString& value)
{
    return QString(value.size(), QLatin1Char('*'));
}

// At most one item-own target open beside the section's: kept while
// consecutive items name the same file, written back before another opens.
class OwnTargets
{
public:
    // The commit flag is handed to each target on closing. The passes that write (seedGroup,
    // configurationSelected) give true, those that read for display give false.
    explicit OwnTargets(bool commit)
        : m_commit(commit)
    {
    }
    // Closing here lets callers bound the life of the own target with a block, so it is closed
    // before the section's target is.
    ~OwnTargets() { close(); }

    // The file holding an item's value: its own target when it names one
    // other than the section's, else the section's (null: no file at all).
    TIniFiles* forItem(const QString& ownName, TConfigTarget* section)
    {
        // An own name equal to the section's open file shares that target, so the same file isn't
        // held open twice with separate contents. If the section has no ini open, the own name
        // gets its own target.
        if (ownName.isEmpty() || (section && section->ini() && ownName == section->path()))
            return section ? section->ini() : nullptr;
        // The pointer handed out stays valid until a call naming another own file, or close(),
        // destroys the target behind it. Items that name files A, A, B open A once and close it
        // before B is opened; A, B, A opens A twice.
        if (!m_own || m_own->path() != ownName) {
            close();
            m_own = std::make_unique<TConfigTarget>(ownName, false);
        }
        return m_own->ini();
    }
    void close()
    {
        if (m_own)
            m_own->close(m_commit);
        m_own.reset();
    }

private:
    bool m_commit;
    std::unique_ptr<TConfigTarget> m_own;
};

} // namespace

// ---------------------------------------------------------------------------
// Reading the model

QString TConfigForm::itemKey(const char* key, int item) const
{
    return QLatin1String(key) + QString::number(item);
}

// The language sits between key and number, so group 3 in the fallback language is read from
// testo_descrizione_configurazione_ing_3. An empty text in the current language counts as missing
// and leads to the fallback too; with neither, the answer is empty.
QString TConfigForm::modelText(const QString& section, const QString& key, int number) const
{
    if (!m_model)
        return QString();
    const QString suffix = QLatin1Char('_') + QString::number(number);
    const QString text = m_model->GetUtf8StringValue(section, key + subDirLanguage + suffix, QString());
    if (!text.isEmpty())
        return text;
    return m_model->GetUtf8StringValue(section, key + kFallbackLanguage + suffix, QString());
}

// A missing model gives the same empty answer as a group without a section, so callers that test
// for empty are covered for both.
QString TConfigForm::groupSection(int group) const
{
    if (!m_model)
        return QString();
    return m_model->GetStringValue(kGroupsSection, itemKey("tag_configurazione_", group), QString());
}

QString TConfigForm::groupText(int group) const
{
    return modelText(kGroupsSection, QStringLiteral("testo_descrizione_configurazione_"), group);
}

// Uses m_model unchecked, as do sectionTarget, sectionScrambled and sectionCount: callers must
// first make sure that a model exists.
tModifyParameterType TConfigForm::itemType(const QString& section, int item) const
{
    return TModifyParameter::getParameterTypeFromString(
        m_model->GetStringValue(section, itemKey("tipo_config_", item), QString()));
}

QString TConfigForm::sectionTarget(const QString& section) const
{
    return m_model->GetStringValue(section, QStringLiteral("file_destinazione_config"), QString());
}

bool TConfigForm::sectionScrambled(const QString& section) const
{
    return modelTrue(m_model->GetStringValue(section, QStringLiteral("file_crypted"), QString()));
}

// Brings the count into 0 to kMaxConfigCount: 1500 is used as 1000 with a warning, -3 as 0. Loops
// and row positions rely on the result not being negative.
int TConfigForm::sectionCount(const QString& section, const QString& key) const
{
    const int count = m_model->GetIntegerValue(section, key, 0, 0);
    if (count > kMaxConfigCount) {
        qCWarning(lcConfig, "configuration model: %s of section %s is %d; %d used", qPrintable(key),
                  qPrintable(section), count, kMaxConfigCount);
        return kMaxConfigCount;
    }
    return qMax(0, count);
}

// Unpacks the scrambled twin over the plain file when there is one, then reads the plain file into
// a fresh model. Without a twin, a readable plain file is enough. m_model is replaced before
// anything can fail, so after an error it still exists, and the returned text, not the pointer,
// tells whether loading worked.
QString TConfigForm::loadModel()
{
    m_model = std::make_unique<TIniFiles>(false);
    const QString plain = strSubDirFiles + m_pluginDir + QStringLiteral("/configs_embedded.ini");
    const QString twin = TConfigTarget::twinName(plain);
    const bool twinThere = QFileInfo::exists(twin);
    const bool unpacked = twinThere && uncompressCryptedFile(twin, plain, crypt_constants::contentMaskA);
    // Read into memory: the form changes the model (section lists) but never
    // writes it.
    QFile in(plain);
    const bool read = in.open(QIODevice::ReadOnly);
    if (read)
        m_model->LoadFromData(in.readAll());
    // Tested before the missing-file case, so a twin that can't be unpacked is reported as damaged
    // even when a plain file was there and could be read.
    if (twinThere && !unpacked) {
        qCWarning(lcConfig, "configuration model %s cannot be unpacked", qPrintable(twin));
        return translated("Il file %1 \xC3\xA8 danneggiato.").arg(twin);
    }
    if (!read) {
        qCWarning(lcConfig, "configuration model %s missing", qPrintable(twin));
        return translated("Manca il file %1.").arg(twin);
    }
    return QString();
}

// ---------------------------------------------------------------------------
// Seeding

void TConfigForm::seedGroup(int group)
{
    const QString section = groupSection(group);
    // Also covers a missing model, for which groupSection answers empty; the calls below need
    // m_model.
    if (section.isEmpty())
        return;
    TConfigTarget target(sectionTarget(section), sectionScrambled(section));
    {
        OwnTargets own(true);
        const int count = sectionCount(section, QStringLiteral("count_configs"));
        for (int n = 0; n < count; ++n) {
            const tModifyParameterType type = itemType(section, n);
            // Separators hold no value, and the default of a section item is the name of a nested
            // section, which must not end up in a target file.
            if (type == eParamSeparator || type == eParamSection)
                continue;
            const QString key = m_model->GetStringValue(section, itemKey("tag_config_", n), QString());
            if (key.isEmpty())
                continue;
            TIniFiles* file =
                own.forItem(m_model->GetStringValue(section, itemKey("file_destinazione_config_", n), QString()),
                            &target);
            if (!file)
                continue;
            // Latin-1 both ways keeps the bytes of UTF-8 values as they are.
            const QString place = m_model->GetStringValue(section, itemKey("sezione_config_", n), QString());
            const QString fallback =
                m_model->GetStringValue(section, itemKey("valore_default_config_", n), QString());
            // Only what is missing is written: a target that holds every
            // key stays untouched on the card.
            if (!file->existsKey(place, key))
                file->WriteStringValue(place, key, fallback);
        }
    }
    target.close(true);
}

// ---------------------------------------------------------------------------
// Rows

TListConfigItem* TConfigForm::addRow(const QString& section, int item, const QString& description,
                                     const QString& value, int position, tModifyParameterType type, bool readOnly)
{
    auto* row = new TListConfigItem(lstviewElencoConfigurazioni);
    row->setParameterType(type);
    row->setReadOnly(readOnly);
    row->setText(TListConfigItem::ColDescription, description);
    row->setText(TListConfigItem::ColValue, value);
    row->setText(TListConfigItem::ColItem, QString::number(item));
    row->setText(TListConfigItem::ColSection, section);
    // Padding with zeros makes text order follow the numbers: 9 becomes "009" and sorts before
    // "010", where "9" would sort after "10".
    row->setText(TListConfigItem::ColSortKey, QString::asprintf("%03d", position));
    return row;
}

// Builds the rows of one tab from the group's section, descending into nested sections where an
// item calls for one. It goes through insertSectionAt and not insertSection, because the latter
// would restart the walk count and the path on each nested section.
void TConfigForm::fillRows(const QString& section, int tab)
{
    if (!m_model)
        return;
    TConfigTarget target(sectionTarget(section), sectionScrambled(section));
    {
        OwnTargets own(false);
        int offset = 0;
        const int count = sectionCount(section, QStringLiteral("count_configs"));
        // The group's own section is the first on every path of nested ones.
        QStringList path{section.toLower()};
        m_itemsWalked = 0;
        for (int n = 0; n < count; ++n) {
            if (m_model->GetIntegerValue(section, itemKey("tag_title_config_", n), 0, -1) != tab)
                continue;
            const tModifyParameterType type = itemType(section, n);
            const QString keyName = itemKey("tag_config_", n);
            // An item that should hold a value but has no key entry is left out; sections and
            // separators need none.
            if (type != eParamSection && type != eParamSeparator && !m_model->existsKey(section, keyName))
                continue;
            const int level =
                m_model->GetStringValue(section, itemKey("livello_protezione_config_", n), QStringLiteral("1")).toInt();
            const QString key = m_model->GetStringValue(section, keyName, QString());
            const QString place = m_model->GetStringValue(section, itemKey("sezione_config_", n), QString());
            const bool utf8 = type == eParamUtf8;
            const QString defaultKey = itemKey("valore_default_config_", n);
            // For a section item this default is the nested section's name, used below. It is read
            // as the loop reaches the item, so a choice made by a section list earlier in the same
            // pass is already in it.
            const QString fallback = utf8 ? m_model->GetUtf8StringValue(section, defaultKey, QString())
                                          : m_model->GetStringValue(section, defaultKey, QString());
            QString value = fallback;
            if (type != eParamSection && type != eParamSeparator) {
                TIniFiles* file = own.forItem(
                    m_model->GetStringValue(section, itemKey("file_destinazione_config_", n), QString()), &target);
                if (file && !key.isEmpty())
                    value = utf8 ? file->GetUtf8StringValue(place, key, fallback)
                                 : file->GetStringValue(place, key, fallback);
            }
            const QString description = modelText(section, QStringLiteral("testo_descrizione_config_"), n);
            // Positions follow the model number, so items of other tabs leave gaps, plus the room
            // taken by nested sections so far. If item 2 nests a section that takes 3 positions,
            // its rows get 2, 3 and 4, and item 3 gets 3 + 3 = 6.
            const int position = n + offset;
            const bool readOnly = level == 100;
            switch (type) {
            case eParamSection:
                offset += insertSectionAt(fallback, position, tab, &target, path);
                break;
            case eParamSectionList:
                // The row must exist first, since the expansion reads section, item and value from
                // its columns. It changes the defaults of section items in the model; those with
                // higher numbers pick up the choice in this pass, those already handled are not
                // revisited.
                expandSectionsFrom(addRow(section, n, description, value, position, type, readOnly));
                break;
            case eParamPassword:
                addRow(section, n, description, maskedValue(value), position, type, readOnly);
                break;
            default:
                addRow(section, n, translated(description), value, position, type, readOnly);
                break;
            }
        }
    }
    target.close(true);
}

// Entry for inserting a nested section outside fillRows: it starts a new walk count and puts the
// current group's section on the path, so that a section leading back to the group is recognised.
int TConfigForm::insertSection(const QString& section, int sortOffset, int tab, TConfigTarget* groupTarget)
{
    QStringList path;
    const QString group = groupSection(m_currentGroup);
    if (!group.isEmpty())
        path << group.toLower();
    m_itemsWalked = 0;
    return insertSectionAt(section, sortOffset, tab, groupTarget, path);
}

// Adds the section's rows for the tab and answers how many positions the caller must reserve. The
// path holds the sections being walked at this moment; it is what stops a cycle and limits the
// depth.
int TConfigForm::insertSectionAt(const QString& section, int sortOffset, int tab, TConfigTarget* groupTarget,
                                 QStringList& path)
{
    if (!m_model)
        return 0;
    // Section names compare without regard to case.
    if (!section.isEmpty() && path.contains(section.toLower())) {
        qCWarning(lcConfig, "configuration model: section %s names itself through %s; left out",
                  qPrintable(section), qPrintable(path.join(QLatin1String(" > "))));
        return 0;
    }
    const int count = sectionCount(section, QStringLiteral("count_configs"));
    const QString tabCountKey = QStringLiteral("tab_count_configs_") + QString::number(tab);
    // With a tab given, the section may state how many of its items belong to it: 10 items with
    // tab_count_configs_2 at 4 take 4 positions on tab 2. Without that key, or with tab -1, the
    // whole item count is reserved.
    const int answer = (tab != -1 && m_model->existsKey(section, tabCountKey)) ? sectionCount(section, tabCountKey)
                                                                                : count;
    // The path already holds the group's section when the walk starts from fillRows, so eight
    // nested levels are walked and a ninth adds no rows. The positions are still answered, and an
    // unnamed section likewise adds none.
    if (section.isEmpty() || path.size() > kMaxNesting)
        return answer;
    path.append(section.toLower());

    // The nested section's own target, scrambled or not, is opened for
    // showing too; without one its items read the group's.
    const QString ownTargetName = sectionTarget(section);
    std::unique_ptr<TConfigTarget> nestedTarget;
    TConfigTarget* target = groupTarget;
    // A section that names the group's own file shares the open target instead of opening the file
    // a second time.
    if (!ownTargetName.isEmpty() && (!groupTarget || ownTargetName != groupTarget->path())) {
        nestedTarget = std::make_unique<TConfigTarget>(ownTargetName, sectionScrambled(section));
        target = nestedTarget.get();
    }

    {
        OwnTargets own(false);
        int c = 0;
        int offset = sortOffset;
        for (int k = 0; k < count; ++k) {
            // The count is shared by the whole recursion and includes items of other tabs. Once
            // past the limit, each enclosing nested loop also stops at its next item, while the
            // equality test lets the warning appear once.
            if (++m_itemsWalked > kMaxItemsWalked) {
                if (m_itemsWalked == kMaxItemsWalked + 1)
                    qCWarning(lcConfig, "configuration model: more than %d items in one tab; the rest left out",
                              kMaxItemsWalked);
                break;
            }
            if (tab != -1 && m_model->GetIntegerValue(section, itemKey("tag_title_config_", k), 0, -1) != tab)
                continue;
            const tModifyParameterType type = itemType(section, k);
            const bool utf8 = type == eParamUtf8;
            const QString defaultKey = itemKey("valore_default_config_", k);
            const QString fallback = utf8 ? m_model->GetUtf8StringValue(section, defaultKey, QString())
                                          : m_model->GetStringValue(section, defaultKey, QString());
            const QString key = m_model->GetStringValue(section, itemKey("tag_config_", k), QString());
            const QString place = m_model->GetStringValue(section, itemKey("sezione_config_", k), QString());
            QString value = fallback;
            if (type != eParamSection && type != eParamSeparator) {
                TIniFiles* file = own.forItem(
                    m_model->GetStringValue(section, itemKey("file_destinazione_config_", k), QString()), target);
                if (file && !key.isEmpty())
                    value = utf8 ? file->GetUtf8StringValue(place, key, fallback)
                                 : file->GetStringValue(place, key, fallback);
            }
            const int level =
                m_model->GetStringValue(section, itemKey("livello_protezione_config_", k), QStringLiteral("1")).toInt();
            const QString description = modelText(section, QStringLiteral("testo_descrizione_config_"), k);
            // Unlike fillRows, c counts the items shown on this tab, so skipped ones leave no gap:
            // items 0, 4 and 7 from offset 10 get 10, 11 and 12.
            const int position = c + offset;
            switch (type) {
            case eParamSection:
                // The group's target is passed down, not this section's. A deeper section naming
                // no file therefore reads the group's file, which is also where
                // configurationSelected stores its values.
                offset += insertSectionAt(fallback, position, tab, groupTarget, path);
                break;
            case eParamSectionList:
                expandSectionsFrom(addRow(section, k, description, value, position, type, level == 100));
                break;
            case eParamPassword:
                addRow(section, k, description, maskedValue(value), position, type, level == 100);
                break;
            default:
                addRow(section, k, description, value, position, type, level == 100);
                break;
            }
            ++c;
        }
    }
    // Taking the name off again lets the same section be nested twice side by side; it is refused
    // only inside itself.
    path.removeLast();
    if (nestedTarget)
        nestedTarget->close(true);
    return answer;
}

// Turns the chosen value into a nested section by position: if the value is at index 1 of
// listconfig_n, entry 1 of listsections_n is written as the default of each item listed in
// tag_section_n. A value not in the list leaves the model as it was.
void TConfigForm::expandSectionsFrom(QTreeWidgetItem* row)
{
    if (!row || !m_model)
        return;
    const QString section = row->text(TListConfigItem::ColSection);
    const int n = row->text(TListConfigItem::ColItem).toInt();
    if (itemType(section, n) != eParamSectionList)
        return;
    const int position = getValueIndex(m_model->GetStringValue(section, itemKey("listconfig_", n), QString()),
                                       row->text(TListConfigItem::ColValue));
    if (position < 0)
        return;
    const QString nested =
        getValueAt(m_model->GetStringValue(section, itemKey("listsections_", n), QString()), unsigned(position));
    // Null ends it here, but an empty entry goes on and is written as the default; insertSectionAt
    // then adds no rows for it.
    if (nested.isNull())
        return;
    updateSections(section, m_model->GetStringValue(section, itemKey("tag_section_", n), QString()), nested);
}

// Writes the value as default of each item numbered in the list and answers how many writes
// reported success. Entries that aren't numbers are skipped. The change is to the model in memory,
// so a target file isn't touched.
int TConfigForm::updateSections(const QString& section, const QString& itemList, const QString& value)
{
    if (!m_model)
        return 0;
    int changed = 0;
    for (const QString& entry : configlist::entries(itemList)) {
        bool ok = false;
        const int m = entry.trimmed().toInt(&ok);
        if (ok && m_model->WriteStringValue(section, itemKey("valore_default_config_", m), value))
            ++changed;
    }
    return changed;
}

int TConfigForm::getValueIndex(const QString& list, const QString& value)
{
    return configlist::indexOf(list, value);
}

QString TConfigForm::getValueAt(const QString& list, unsigned index)
{
    return configlist::at(list, index);
}

void TConfigForm::saveSettings(TIniFiles* file)
{
    settings.save(file);
}

void TConfigForm::loadSettings(TIniFiles* file)
{
    settings.load(file);
}

// ---------------------------------------------------------------------------
// Editing one item

void TConfigForm::configurationSelected(QTreeWidgetItem* item, bool check)
{
    auto* row = dynamic_cast<TListConfigItem*>(item);
    if (!row || !m_model || row->parameterType() == eParamSeparator || row->readOnly())
        return;
    const QString section = row->text(TListConfigItem::ColSection);
    const int n = row->text(TListConfigItem::ColItem).toInt();
    TModifyParameter* editor = getModifyParameterInstance();
    if (check) {
        const int level =
            m_model->GetStringValue(section, itemKey("livello_protezione_config_", n), QStringLiteral("1")).toInt();
        if (!checkProtection(level, QString::fromUtf8(kItemMessage)))
            return;
        // Asked for again so that the pointer used from here on isn't one taken before the
        // protection check ran.
        editor = getModifyParameterInstance();
    }

    // A row of a nested section naming no file of its own was read from the
    // group's target, and is stored there.
    QString targetName = sectionTarget(section);
    bool scrambled = sectionScrambled(section);
    const QString group = groupSection(m_currentGroup);
    if (targetName.isEmpty() && !group.isEmpty() && group != section) {
        targetName = sectionTarget(group);
        // The flag has to come from the same section as the file name, or the group's file would
        // be opened in the wrong form.
        scrambled = sectionScrambled(group);
    }
    TConfigTarget target(targetName, scrambled);
    OwnTargets own(true);
    TIniFiles* file =
        own.forItem(m_model->GetStringValue(section, itemKey("file_destinazione_config_", n), QString()), &target);

    const tModifyParameterType type = itemType(section, n);
    const QString key = m_model->GetStringValue(section, itemKey("tag_config_", n), QString());
    const QString place = m_model->GetStringValue(section, itemKey("sezione_config_", n), QString());
    const bool utf8 = type == eParamUtf8;

    editor->setLabelText(row->text(TListConfigItem::ColDescription));
    editor->setCaption(translated("Modifica valore"));
    editor->setParameterType(type);
    QString oldValue = row->text(TListConfigItem::ColValue);
    if (type == eParamPassword) {
        // The row shows asterisks, so the stored password is read for the editor and for the
        // comparison after it. With no file or key it starts empty.
        oldValue = file && !key.isEmpty() ? file->GetStringValue(place, key, QString()) : QString();
    } else {
        QString choices = m_model->GetStringValue(section, itemKey("listconfig_", n), QString());
        if (type == eParamSerialPort) {
            QStringList ports;
            TSeriale::enumerateComs(ports);
            // The choices for a serial port come from the machine, not the model, in the braced,
            // colon-separated form: ports a and b give {/dev/ttyS0:a:b}.
            choices = QStringLiteral("{/dev/ttyS0:") + ports.join(QLatin1Char(':')) + QLatin1Char('}');
        }
        editor->setConfigurationList(choices);
    }
    editor->setDefaultParameterValue(oldValue);
    editor->setCurrentParameterValue(oldValue);
    editor->moveCenterParentWidget(false);
    // The editor is the form's child: a form destroyed while it waits
    // (Inizio, the end of the program) writes nothing.
    const QPointer<TConfigForm> self = this;
    const int answer = editor->exec();
    // When the form is gone, its child editor and its members are gone too, so nothing below may
    // run; the targets are locals and close by themselves.
    if (!self)
        return;
    // Read before dropEditor, after which the editor must not be used.
    const QString value = editor->getParameterValue();
    dropEditor();
    if (answer != 1)
        return; // the targets close unchanged, a scrambled plain copy removed
    // Confirming an unchanged value writes nothing and asks for no restart.
    if (value == oldValue)
        return;
    row->setText(TListConfigItem::ColValue, type == eParamPassword ? maskedValue(value) : value);
    if (file && !key.isEmpty()) {
        if (utf8)
            file->WriteUtf8StringValue(place, key, value);
        else
            file->WriteStringValue(place, key, value);
    }
    // Set here and not cleared, so a later edit that needs no restart leaves an earlier request
    // standing.
    if (modelTrue(m_model->GetStringValue(section, itemKey("need_reboot_", n), QString())))
        m_needReboot = true;
    // The item's own file is closed, with commit, before the section's, the same order as in the
    // other passes; file must not be used after this.
    own.close();
    target.close(true);
}
