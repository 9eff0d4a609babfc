/*
 * Decides and carries out the upkeep of the program's card: restoring the swap file, judging which
 * data packs are old, choosing clean-up arguments, logging a failed update, showing the PC-control
 * box and removing unused languages. The first parts are mostly plain functions that take paths
 * and dates and return a result, leaving the boxes and the flow to the caller. The language
 * removal is a chain: run() asks the user, then each board script's end callback starts the next
 * step. That chain shares one LanguageRemoval object, whose ini files are written when its last
 * holder lets go, so the result is reported only after it is released.
 */
#include "shell/maintenance.h"

#include "core/atomicfile.h"
#include "core/boardcommand.h"
#include "core/globals.h"
#include "core/offthread.h"
#include "core/tinifiles.h"
#include "core/ttranslator.h"
#include "shell/commonarea.h"
#include "shell/languagestate.h"
#include "shell/mainform.h"
#include "shell/shelllog.h"
#include "shell/startup.h"
#include "widgets/messageboxes.h"
#include "widgets/tfontcollector.h"
#include "widgets/tlinguabox.h"
#include "widgets/tmessagebox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextCodec>
#include <QTimer>

#include <memory>

namespace maintenance {

namespace {

// Translations are looked up by the Italian source text, which holds accented letters and
// therefore has to be read as UTF-8.
QString tr(const char* text)
{
    return TTranslator::getInstance()->getTranslation(QString::fromUtf8(text));
}

// Gives "lingua3" for 3. Numbers start at 1, which leaves 0 free to mean no language.
QString languageSection(int number)
{
    return QStringLiteral("lingua") + QString::number(number);
}

// Language sections of language.ini: those whose name holds "lingua".
int languageCount(const TIniFiles& ini)
{
    // The callers take this count N to mean that the sections are numbered lingua1 to linguaN; a
    // gap in the numbers would leave the last ones unread.
    int n = 0;
    for (unsigned i = 0; i < ini.sections(); ++i) {
        if (ini.sectionName(i).contains(QLatin1String("lingua"), Qt::CaseInsensitive))
            ++n;
    }
    return n;
}

// Identifier of the last of lingua1..linguaN marked as reserve, and its
// number (0 when none is).
int reserveLanguage(const TIniFiles& ini, int count, QString* identifier)
{
    int number = 0;
    // Cleared up front so that a caller's old text does not survive when no section is marked.
    identifier->clear();
    for (int k = 1; k <= count; ++k) {
        // The loop does not stop at a match: with lingua2 and lingua4 both marked, the result is 4
        // and the identifier of lingua4.
        if (ini.GetIntegerValue(languageSection(k), QStringLiteral("reserve"), 10, 0) == 1) {
            number = k;
            *identifier = ini.GetStringValue(languageSection(k), QStringLiteral("idlingua"), QString());
        }
    }
    return number;
}

} // namespace

// make() takes the height early and the width last, the reverse of the order here. release() gives
// up its ownership, so the caller has to delete the box, as the callers do through a QPointer.
TMessageBox* createBox(QWidget* window, int width, int height, int buttonCode, const QString& caption,
                       const QString& text)
{
    return messagebox::make(window, height, buttonCode, caption, text, width).release();
}

// -------------------------------------------------------------------------
// Swap file

bool swapRestoreNeeded(const QString& dir)
{
    // The size is what tells a good swap file from a damaged one; its content is not read.
    const QFileInfo swapfile(QDir(dir).filePath(swapFileName()));
    // Without a reference copy there is nothing to restore from, so even a missing swap file gives
    // false.
    if (!QFileInfo::exists(QDir(dir).filePath(swapCopyName())))
        return false;
    return !swapfile.exists() || swapfile.size() != kSwapFileSize;
}

// Works on files only and shows nothing, which lets restoreSwapFileAsync() run it away from the
// GUI thread. After a failed copy the target is missing or of the wrong size, so the next start
// finds the restore needed again.
SwapRestore restoreSwapFile(const QString& dir)
{
    if (!swapRestoreNeeded(dir))
        return SwapRestore::NotNeeded;
    const QString copy = QDir(dir).filePath(swapCopyName());
    const QString target = QDir(dir).filePath(swapFileName());
    const qint64 copySize = QFileInfo(copy).size();
    // Tested before the old file is removed: a copy of the wrong size must not cost the swap file
    // that is there.
    if (copySize != kSwapFileSize) {
        qCWarning(lcShell, "swap restore: the reference copy has %lld bytes instead of %lld; swapfile left as it is",
                  static_cast<long long>(copySize), static_cast<long long>(kSwapFileSize));
        return SwapRestore::BadCopy;
    }
    // Removed first: the card may not hold two swap files at once.
    QFile::remove(target);
    if (!startup::copyFile(copy, target)) {
        qCWarning(lcShell, "swap restore: the reference copy could not be copied");
        return SwapRestore::CopyFailed;
    }
    // A new QFileInfo is made because such an object can keep the size it read earlier. Only a
    // target of the full size counts as restored, and the caller reboots on that outcome alone.
    const qint64 written = QFileInfo(target).size();
    if (written != kSwapFileSize) {
        qCWarning(lcShell, "swap restore: the new swapfile has %lld bytes; no reboot", static_cast<long long>(written));
        return SwapRestore::CopyFailed;
    }
    return SwapRestore::Restored;
}

void restoreSwapFileAsync(const QString& dir, QObject* context, std::function<void(SwapRestore)> done)
{
    // The directory is captured by value, as the work goes on after the caller's string may have
    // gone.
    offthread::run(context, [dir] { return restoreSwapFile(dir); }, [done = std::move(done)](SwapRestore outcome) {
        if (done)
            done(outcome);
    });
}

// -------------------------------------------------------------------------
// Update reminder

const DataPack kDataPacks[3] = {
    {"", 2, "Auto"},
    {"moto_files", 8, "Moto"},
    {"truck_files", 5, "Camion"},
};

// Tells whether at least the given number of calendar months has passed. From 15 November 2023
// with 2 months, the elapsed count on 15 January 2024 is 1 - 11 + 12 = 2 and the day is reached,
// so the pack is due; on 14 January it is not.
bool packDue(const QDate& packDate, const QDate& today, int months)
{
    const int years = today.year() - packDate.year();
    // Two calendar years apart means more than twelve months, which is beyond every limit in
    // kDataPacks.
    if (years > 1)
        return true;
    if (years < 0)
        return false;
    // Within one year a pack dated in a later month gives a negative count, so a date in the
    // future is not due.
    const int elapsed = today.month() - packDate.month() + (years == 1 ? 12 : 0);
    return elapsed > months || (elapsed == months && today.day() >= packDate.day());
}

QStringList duePacks(const QString& syslangFile, const QDate& today)
{
    QStringList due;
    // With no file there are no dates to compare, and isDue keeps its starting value of true for
    // each pack.
    const bool present = QFileInfo::exists(syslangFile);
    const TIniFiles ini(syslangFile, false);
    // Stands in for a missing or unreadable date; it is so old that packDue() answers true through
    // its year test.
    const QDate unknown(1900, 1, 1);
    for (const DataPack& pack : kDataPacks) {
        bool isDue = true;
        if (present) {
            QDate date = QDate::fromString(
                ini.GetStringValue(QStringLiteral("datapack"), QLatin1String(pack.key), QString()).trimmed(),
                Qt::ISODate);
            if (!date.isValid())
                date = unknown;
            isDue = packDue(date, today, pack.months);
        }
        // The names are collected untranslated, in table order; reminderText() translates them.
        if (isDue)
            due.append(QLatin1String(pack.name));
    }
    return due;
}

QString reminderText(const QStringList& due)
{
    // An empty list gives an empty text, so the caller is expected to test the list before opening
    // a box.
    if (due.isEmpty())
        return QString();
    QStringList names;
    // Each name is translated on its own and then joined, so that "Auto" and "Camion" end up as
    // one bracket, "(Auto, Camion)" in Italian.
    for (const QString& name : due)
        names.append(TTranslator::getInstance()->getTranslation(name));
    return tr("Potrebbe essere disponibile un nuovo Aggiornamento ") + QLatin1Char('(')
        + names.join(QStringLiteral(", ")) + QStringLiteral(") ")
        + tr("per il Tuo Tester con nuovi Modelli, Centraline e Funzionalità.Eseguire la procedura di Aggiornamento.");
}

// -------------------------------------------------------------------------
// Card clean-up

QStringList cardCleanupArguments(const QString& languageFile)
{
    // Yields one argument, "swap", when the current or the reserve language is one of two
    // identifiers, and no arguments otherwise.
    const TIniFiles ini(languageFile, false);
    QString reserve;
    reserveLanguage(ini, languageCount(ini), &reserve);
    // Two lookups in one: currentLanguage in [selected] gives a number, say 2, and idlingua in
    // [lingua2] gives the identifier.
    const QString current =
        ini.GetStringValue(QStringLiteral("lingua")
                               + ini.GetStringValue(QStringLiteral("selected"), QStringLiteral("currentLanguage"), QString()),
                           QStringLiteral("idlingua"), QString());
    const auto wide = [](const QString& id) { return id == QLatin1String("jap") || id == QLatin1String("cin"); };
    if (wide(current) || wide(reserve))
        return {QStringLiteral("swap")};
    return {};
}

// -------------------------------------------------------------------------
// Update log

bool writeUpdateErrorLine(const QString& path, const QDateTime& when)
{
    // Produces a line such as "Update error 2024-03-05 14:07" with a line feed at its end.
    const QByteArray line = "Update error " + when.toString(QStringLiteral("yyyy-MM-dd hh:mm")).toLatin1() + '\n';
    return TAtomicFile::writeFile(path, line);
}

// -------------------------------------------------------------------------
// PC control

TPcControlPoll::TPcControlPoll(QWidget* window, std::function<int()> status, std::function<void(bool)> setMode)
    : m_window(window)
    , m_status(std::move(status))
    , m_setMode(std::move(setMode))
{
}

TPcControlPoll::~TPcControlPoll() = default;

// Called at each timeout; the box follows changes of status rather than the status itself. For 0,
// 2, 2, 1 it is shown at the first 2, left alone at the second and hidden at the 1.
void TPcControlPoll::tick(bool startMenuExists)
{
    // Read before the mode is set, so the box reflects the state the relay was in before this
    // tick. Without a status function the value is 0, which counts as box hidden.
    const int status = m_status ? m_status() : 0;
    if (m_setMode)
        m_setMode(startMenuExists);
    // Made on the first tick and reused; it stays hidden until a status asks for it.
    if (!m_box) {
        m_box = createBox(m_window, 750, 550, kNoButtons, tr("Attenzione"), tr("PC CONTROL"));
        m_box->setObjectName(QStringLiteral("pcControlBox"));
    }
    // If the box is closed some other way while the status stays 2, it is not forced open again.
    if (status != m_lastStatus) {
        if ((status == 0 || status == 1) && m_box->isVisible())
            m_box->hide();
        else if (status == 2 && !m_box->isVisible())
            m_box->show();
    }
    // Values other than 0, 1 and 2 leave the box alone but are remembered too, so a return to 2
    // counts as a change.
    m_lastStatus = status;
}

// -------------------------------------------------------------------------
// Default languages

TDefaultLanguageChoice::TDefaultLanguageChoice(QWidget* window, int* languageNumber)
    : m_window(window)
    , m_languageNumber(languageNumber)
{
}

namespace {

// What the removal needs between the ends of the board scripts. The ini
// files are saved when the last step lets go of it.
struct LanguageRemoval
{
    // Guarded, as the window can be destroyed while the scripts are still running.
    QPointer<QWidget> window;
    // Taken once at the start, so that all the scripts run in the same directory.
    QString workDir;
    // Destroyed in the reverse order: language.ini, syslang.ini, main.ini,
    // each saving its file when it was written to.
    TIniFiles mainIni{QStringLiteral("main.ini"), false};
    TIniFiles syslangIni{QStringLiteral("syslang.ini"), false};
    TIniFiles languageIni{QStringLiteral("language.ini"), false};
    // May hold empty identifiers; they keep their place in the "x of y" count but are skipped by
    // the script and by the release entries.
    QStringList removed;
    // Section numbers as they were before the removal; finishRemoval() works out the new one.
    int display = 0;
    int reserve = 0;
    // Counts all the sections of language.ini, not only the language ones.
    int sectionCount = 0;
    // Also the context object of the scripts and the parent of the step timer.
    QPointer<TMessageBox> progress;
    std::function<void(TDefaultLanguageChoice::Outcome)> done;
};

using Removal = std::shared_ptr<LanguageRemoval>;

void finishRemoval(const Removal& r);
void runUnifica(const Removal& r, const QString& argument, std::function<void(int)> then);

// elimina.sh for the language at index, then the next one.
void removeLanguage(const Removal& r, int index)
{
    // Each call starts at most one script and returns; the script's end calls in again with the
    // next index. For "eng", "", "fra" index 0 runs the script, index 1 is logged and passed over,
    // index 2 runs it again, and index 3 leads to finishRemoval(). An empty list goes there
    // directly.
    const int total = int(r->removed.size());
    for (; index < total; ++index) {
        r->progress->setText(tr("Lingua %1 di %2").arg(index + 1).arg(total), false);
        r->progress->show();
        // Painted before the language's files go.
        r->progress->repaint();
        const QString id = r->removed.at(index);
        if (!id.isEmpty()) {
            TBoardCommand::start(QStringLiteral("./elimina.sh"), {id}, r->workDir, r->progress,
                                 [r, index, id](int status) {
                                     if (status == TBoardCommand::notStarted)
                                         qCWarning(lcShell, "Processo non partito");
                                     else
                                         qCInfo(lcShell, "elimina.sh %s: exit code %d", qPrintable(id), status);
                                     // One language that fails does not stop the others; its exit
                                     // code is only logged.
                                     removeLanguage(r, index + 1);
                                 });
            return;
        }
        qCWarning(lcShell, "La variabile deleteLang e' vuota");
    }
    finishRemoval(r);
}

// The step display follows the clock: the counter rises once per refresh,
// the step number every kStepLength refreshes.
void runUnifica(const Removal& r, const QString& argument, std::function<void(int)> then)
{
    // Runs unifica.sh with one argument and keeps a moving display on the progress box meanwhile.
    // The numbers shown say nothing about the script's real progress, only that time passes.
    auto* timer = new QTimer(r->progress);
    timer->setInterval(TDefaultLanguageChoice::kStepRefreshMs);
    // Shared pointers, because the timer's function advances the same two numbers that the refresh
    // function prints, after this call has returned.
    auto step = std::make_shared<int>(1);
    auto counter = std::make_shared<int>(0);
    const QPointer<TMessageBox> progress = r->progress;
    const auto refresh = [progress, step, counter] {
        if (!progress)
            return;
        progress->setText(tr("Step %1").arg(*step) + QLatin1Char('\n') + tr("Caricamento dati\nin corso...")
                              + QLatin1Char('\n') + QString::number(*counter),
                          false);
        progress->show();
    };
    QObject::connect(timer, &QTimer::timeout, timer, [refresh, step, counter] {
        // The counter shows 0 up to kStepLength. If that were 3, the texts would count 0, 1, 2, 3
        // and then 0 again under step 2.
        if (++*counter > TDefaultLanguageChoice::kStepLength) {
            *counter = 0;
            ++*step;
        }
        refresh();
    });
    // A script that cannot be found gets no step display; the start below still reports it through
    // the callback.
    if (!TBoardCommand::resolveProgram(QStringLiteral("./unifica.sh"), r->workDir).isEmpty()) {
        refresh();
        timer->start();
    }
    TBoardCommand::start(QStringLiteral("./unifica.sh"), {argument}, r->workDir, r->progress,
                         [timer, argument, then = std::move(then)](int status) {
                             // The timer has to go before the continuation runs, since another
                             // refresh would show the progress box again after it was hidden.
                             delete timer;
                             if (status != TBoardCommand::notStarted)
                                 qCInfo(lcShell, "unifica.sh %s: exit code %d", qPrintable(argument), status);
                             // Called without a test and for every status, so the caller must pass
                             // a function and look for notStarted itself.
                             then(status);
                         });
}

} // namespace

// The boxes run inside this call, the scripts after it. Early outcomes are reported before it
// returns, Done only later from the event loop.
void TDefaultLanguageChoice::run(std::function<void(Outcome)> done)
{
    auto r = std::make_shared<LanguageRemoval>();
    r->window = m_window;
    r->done = std::move(done);
    // For early returns only, as it refers to the local pointer. The callback is moved out first
    // because the reset destroys the object that holds it.
    const auto finish = [&r](Outcome outcome) {
        const auto report = std::move(r->done);
        r.reset();   // the ini files are saved first
        if (report)
            report(outcome);
    };
    r->workDir = QDir::currentPath();
    const QString& workDir = r->workDir;
    TIniFiles& mainIni = r->mainIni;
    TIniFiles& languageIni = r->languageIni;

    const int count = languageCount(languageIni);
    QStringList identifiers;
    // Position k - 1 in this list belongs to section lingua k, which the lookup of displayId below
    // relies on.
    for (int k = 1; k <= count; ++k)
        identifiers.append(languageIni.GetStringValue(languageSection(k), QStringLiteral("idlingua"), QString()));
    QString reserveId;
    const int reserve = reserveLanguage(languageIni, count, &reserveId);
    const int sectionCount = int(languageIni.sections());
    // Two languages can be just the display and the reserve one, which are both kept, so nothing
    // is asked.
    if (count <= 2)
        return finish(Outcome::NothingToDo);

    int display = 0;
    for (;;) {
        QPointer<TLinguaBox> chooser =
            new TLinguaBox(m_window, a, QDir(workDir).absoluteFilePath(strImagesPath), scalefactory,
                           tr("Selezione lingua"), 0);
        // The chooser works on the shared ini object, so it is deleted before each finish() call
        // lets that object go.
        chooser->languageIni = &languageIni;
        chooser->moveCenterParentWidget(false);
        display = chooser->exec();
        // Leaving the chooser without a choice opens a new one; this step cannot be skipped.
        if (display == -1) {
            delete chooser.data();
            continue;
        }

        // Read on each pass before the new choice overwrites them, so putBack() returns to the
        // values of this pass's start.
        const int previousNumber = *m_languageNumber;
        const QString previousDbAd = strReleaseDbAd;
        const QString previousZorAd = strReleaseZorAd;
        const QString previousTpmAd = strReleaseTpmAd;
        const QString previousLanguage = subDirLanguage;
        const auto putBack = [&] {
            *m_languageNumber = previousNumber;
            strReleaseDbAd = previousDbAd;
            strReleaseZorAd = previousZorAd;
            strReleaseTpmAd = previousTpmAd;
            subDirLanguage = previousLanguage;
        };

        const QString section = languageSection(display);
        *m_languageNumber = display;
        // Set before the release lookups, which use the identifier as their key, with "0" for a
        // language that has no entry.
        subDirLanguage = languageIni.GetStringValue(section, QStringLiteral("idlingua"), QString());
        if (subDirLanguage.isEmpty()) {
            // Nothing names the language's files: the one in use stays.
            qCWarning(lcShell, "default languages: section %s has no idlingua; nothing removed", qPrintable(section));
            putBack();
            delete chooser.data();
            return finish(Outcome::NoIdentifier);
        }

        {
            const TIniFiles releases(strSubDirFiles + QStringLiteral("syslang.ini"), false);
            const QString zero = QStringLiteral("0");
            strReleaseDbAd = releases.GetStringValue(QStringLiteral("ad"), subDirLanguage, zero);
            strReleaseDbAdMoto = releases.GetStringValue(QStringLiteral("admoto_files"), subDirLanguage, zero);
            strReleaseDbAdTruck = releases.GetStringValue(QStringLiteral("adtruck_files"), subDirLanguage, zero);
            strReleaseZorAd = releases.GetStringValue(QStringLiteral("zor"), subDirLanguage, zero);
            strReleaseTpmAd = releases.GetStringValue(QStringLiteral("zor"), subDirLanguage, zero);
        }

        const TCarDatabase vehicle = CommonArea ? CommonArea->carDatabase : TCarDatabase();
        // The check comes after the language and release globals hold the new choice, and before
        // anything is written to the ini files, so a refusal leaves their settings as they were.
        if (!frmMainForm::checkLanguageSysCompatibility(m_window, vehicle)) {
            putBack();
            delete chooser.data();
            return finish(Outcome::Incompatible);
        }

        // The same two identifiers that make cardCleanupArguments() ask for "swap".
        bUnconditionalWrapString = subDirLanguage == QLatin1String("jap") || subDirLanguage == QLatin1String("cin");
        if (fc)
            fc->setLangId(subDirLanguage);
        strDateFormat = languageIni.GetStringValue(section, QStringLiteral("date_format"),
                                                   TLanguageState::defaultDateFormat());
        strCodecName = languageIni.GetStringValue(section, QStringLiteral("unicodeCodecName"), QString());
        // Written with the number valid now. Cancelling does not undo this, but the next pass
        // writes its own choice over it, and finishRemoval() writes the number valid after the
        // removal.
        mainIni.WriteIntegerValue(QStringLiteral("Public"), QStringLiteral("language"), display);
        languageIni.WriteIntegerValue(QStringLiteral("selected"), QStringLiteral("currentLanguage"), display);
        // Installed before the notice and the confirmation, so both appear in the language just
        // chosen.
        TTranslator::getInstance()->installTranslator(
            languageIni.GetStringValue(section, QStringLiteral("file"), QStringLiteral("italiano.qm")));

        QPointer<TMessageBox> notice =
            createBox(m_window, 750, 550, 0, tr("Attenzione"),
                    tr("Saranno cancellate le lingue inutilizzate per recuperare spazio sulla memory card.")
                        + QLatin1Char(' ') + tr("L'operazione potrebbe richiedere diversi minuti."));
        notice->exec();

        // Each description in its own language's script; one whose codec is
        // unknown is shown as read.
        const auto description = [&languageIni](int number) {
            // Number 0 means there is no reserve language; its line in the confirmation then stays
            // without a name.
            if (number <= 0)
                return QString();
            const QString s = languageSection(number);
            QTextCodec* codec = TLanguageState::codecForName(
                languageIni.GetStringValue(s, QStringLiteral("unicodeCodecName"), QString()));
            // The raw bytes are taken from the key because each description is encoded in its own
            // language's codec, not in the one of the current display.
            TIniKey* key = languageIni.getKey(s, QStringLiteral("description"));
            const QByteArray bytes = key ? key->value() : QByteArray();
            return codec ? codec->toUnicode(bytes) : QString::fromLatin1(bytes);
        };
        QPointer<TMessageBox> confirmation =
            createBox(m_window, 750, 550, 1, tr("Attenzione"),
                    tr("Lingua di visualizzazione") + QStringLiteral(" :") + description(display)
                        + QStringLiteral(".\n") + tr("Lingua di default") + QStringLiteral(" :")
                        + description(reserve) + QStringLiteral(".\n")
                        + tr("Premere invio per confermare, ESC per annullare."));
        const int answer = confirmation->exec();
        delete confirmation.data();
        delete notice.data();
        delete chooser.data();
        // ESC goes back to the chooser; any other answer confirms and is the only way out of the
        // loop towards the removal.
        if (answer != -1)
            break;
    }

    // Everything but the display and the reserve language goes.
    const QString displayId = display >= 1 && display <= count ? identifiers.at(display - 1) : subDirLanguage;
    QStringList removed = identifiers;
    // Compares identifiers, not positions. With ita, eng, fra, deu, display 2 and reserve 1, the
    // list left to remove is fra, deu; a second section with the identifier eng would be spared as
    // well.
    removed.removeAll(displayId);
    if (reserve != 0)
        removed.removeAll(reserveId);
    r->removed = removed;
    r->display = display;
    r->reserve = reserve;
    r->sectionCount = sectionCount;
    // Created hidden and without text; the script steps fill it and show it.
    r->progress = createBox(m_window, 750, 550, kNoButtons, tr("Attenzione"), QString());
    r->progress->setObjectName(QStringLiteral("languageProgress"));
    // The scripts run one after the other, each started when the one
    // before has ended; the screen stays live meanwhile.
    removeLanguage(r, 0);
}

namespace {

// Runs after the last elimina.sh: clears the removed languages from the ini objects, renews the
// current number, then runs unifica.sh twice and reports.
void finishRemoval(const Removal& r)
{
    TIniFiles& syslangIni = r->syslangIni;
    TIniFiles& languageIni = r->languageIni;
    const int display = r->display;
    const int reserve = r->reserve;
    static const char* const kReleaseSections[] = {"ad", "zor", "adtruck_files", "zortruck_files",
                                                    "admoto_files", "zormoto_files"};
    for (const QString& id : std::as_const(r->removed)) {
        // An empty identifier names no language: "ad_" would be another key.
        if (id.isEmpty())
            continue;
        // "0" is also the default run() uses for a missing entry, so a removed language reads as
        // having no release.
        for (const char* s : kReleaseSections)
            syslangIni.WriteStringValue(QLatin1String(s), id, QStringLiteral("0"));
    }

    for (int k = 1; k <= r->sectionCount; ++k) {
        // With no reserve language the number is 0, which no k equals, so only the display section
        // is kept.
        if (k != display && k != reserve)
            languageIni.removeHeader(languageSection(k));
    }
    languageIni.SortSectionIni();

    // The old numbers no longer serve after the sort, so the display language's place is worked
    // out afresh. If both languages were kept and lingua1 is now the marked reserve, the display
    // one is number 2. With no reserve, or with one language in both roles, it is 1.
    const int current = reserve != 0 && display != reserve
            && languageIni.GetIntegerValue(languageSection(1), QStringLiteral("reserve"), 10, 0) == 1
        ? 2
        : 1;
    r->mainIni.WriteIntegerValue(QStringLiteral("Public"), QStringLiteral("language"), current);
    languageIni.WriteIntegerValue(QStringLiteral("selected"), QStringLiteral("currentLanguage"), current);
    // Read again from the section under its new number, so that translator and stored number
    // agree.
    TTranslator::getInstance()->installTranslator(
        languageIni.GetStringValue(languageSection(current), QStringLiteral("file"), QStringLiteral("italiano.qm")));

    runUnifica(r, QStringLiteral("moto_files"), [r](int status) {
        // The box is hidden if the first run did not start; the second run shows it again only if
        // it finds the script.
        if (status == TBoardCommand::notStarted && r->progress)
            r->progress->hide();
        runUnifica(r, QStringLiteral("truck_files"), [r](int status) {
            if (status == TBoardCommand::notStarted)
                qCWarning(lcShell, "Processo non partito");
            // Posted: the end box's own loop does not run inside the
            // script's end signal.
            QMetaObject::invokeMethod(QCoreApplication::instance(), [held = std::make_shared<Removal>(r)] {
                // The captures of this lambda are const, so the reference sits behind a second
                // shared pointer and can be moved out. A copy left in the lambda would keep the
                // object alive past the reset below, and the ini files would be saved too late.
                Removal last = std::move(*held);
                QPointer<TMessageBox> end =
                    createBox(last->window, 750, 550, 0, tr("Attenzione"), tr("Procedura terminata correttamente."));
                end->exec();
                delete end.data();
                // Stays in place until the user has closed the end box; if it is already gone,
                // deleting null does nothing.
                delete last->progress.data();
                // Moved out before the reset, which destroys the stored function together with the
                // rest.
                const auto report = std::move(last->done);
                last.reset();   // the ini files are saved before anyone hears of the end
                if (report)
                    report(TDefaultLanguageChoice::Outcome::Done);
            }, Qt::QueuedConnection);
        });
    });
}

} // namespace

} // namespace maintenance
