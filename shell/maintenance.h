#pragma once
// The small duties that keep the tester in order, apart from the main window
// so each can be tried alone: the swap-file restore, the update reminder,
// the card clean-up, the update log, the PC-control poll and the choice of
// the default languages that frees the memory card of unused ones.

#include "widgets/tmessagebox.h"

#include <QDate>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace maintenance {

// A box of the maintenance duties, centred on the window, with every layout
// option on (buttons shown, keys on release, Right as Return, Esc only with
// a second button). buttonCode as TMessageBox's: 0 one button, 1 two,
// kNoButtons none. Owned by the caller.
constexpr int kNoButtons = 4;
TMessageBox* createBox(QWidget* window, int width, int height, int buttonCode, const QString& caption,
                       const QString& text);

// ---------------------------------------------------------------- swap file

// The board's swap file and the reference copy kept on the memory card.
inline const QString swapFileName() { return QStringLiteral("swapfile"); }
inline const QString swapCopyName() { return QStringLiteral("swap"); }
// The only right size of either: 32 MiB.
constexpr qint64 kSwapFileSize = 33554432;

enum class SwapRestore {
    NotNeeded,      // swapfile right-sized, or no reference copy beside it
    BadCopy,        // the reference copy has the wrong size: nothing touched
    CopyFailed,     // the copy could not be made
    Restored        // swapfile rebuilt from the copy, right-sized: reboot now
};

// What the swap restore has to do, without doing it.
bool swapRestoreNeeded(const QString& dir);
// Rebuilds dir/swapfile from dir/swap when it is missing or wrongly sized.
// A reference copy of the wrong size is never copied (a board rebooted on a
// bad swap file would only come back here); the answer is Restored only
// when the new swapfile has the right size.
SwapRestore restoreSwapFile(const QString& dir);
// As restoreSwapFile on a thread of its own (32 MiB copied and flushed to
// the card): returns at once; done(outcome) follows in context's thread,
// never when context goes first.
void restoreSwapFileAsync(const QString& dir, QObject* context, std::function<void(SwapRestore)> done);

// ---------------------------------------------------------- update reminder

// The data packs in reminder order: cars, motorbikes, trucks.
struct DataPack
{
    const char* key;       // in section "datapack" of syslang.ini
    int months;            // reminder after so many months
    const char* name;      // in the message, translated
};
extern const DataPack kDataPacks[3];

// Whether a pack dated packDate is due on today after months months.
bool packDue(const QDate& packDate, const QDate& today, int months);

// Names (untranslated) of the due packs, in order; every pack without the
// file. The file is read with section-prefixed keys.
QStringList duePacks(const QString& syslangFile, const QDate& today);

// The reminder text for the due packs (translated), or an empty text.
QString reminderText(const QStringList& due);

// --------------------------------------------------------------- card clean-up

// The argument of delete_card.sh: "swap" when the current or the reserve
// language of languageFile is "jap" or "cin"; none otherwise (and without
// the file).
QStringList cardCleanupArguments(const QString& languageFile);

// --------------------------------------------------------------- update log

// Replaces the file's text by one line "Update error <yyyy-MM-dd hh:mm>".
// False (nothing written) when it cannot be written.
bool writeUpdateErrorLine(const QString& path, const QDateTime& when);

// ----------------------------------------------------------- PC control poll

// Follows the PC relay every 500 ms: the relay may serve a PC only while one
// of the two start menus exists, and the box "PC CONTROL" covers the screen
// while it relays frames.
class TPcControlPoll
{
public:
    // status answers the relay's status (0 initial, 1 listening, 2
    // relaying, 3 report, 4 break); setMode(true) brings it back to its
    // initial state, setMode(false) puts it into its break state.
    TPcControlPoll(QWidget* window, std::function<int()> status, std::function<void(bool init)> setMode);
    ~TPcControlPoll();

    void tick(bool startMenuExists);
    TMessageBox* box() const { return m_box.data(); }

private:
    QWidget* m_window;
    std::function<int()> m_status;
    std::function<void(bool)> m_setMode;
    QPointer<TMessageBox> m_box;   // child of the window, ends with it
    int m_lastStatus = 0;
};

// ------------------------------------------------------ default languages

// Frees the memory card of the languages nobody uses: the user picks the
// display language, every other language but the reserve one is removed
// (elimina.sh per language, releases zeroed in syslang.ini, sections
// deleted and the rest renumbered in language.ini), then unifica.sh runs for
// the motorbike and truck data. Works in the current directory.
class TDefaultLanguageChoice
{
public:
    enum class Outcome {
        NothingToDo,     // two languages or fewer
        NoIdentifier,    // the chosen language has no identifier
        Incompatible,    // the selected vehicle cannot be shown in it
        Done
    };

    // languageNumber is the main window's language number, replaced by the
    // choice (and put back when it is abandoned).
    TDefaultLanguageChoice(QWidget* window, int* languageNumber);

    // The boxes of the choice are answered before run() returns; the
    // scripts then run one after the other on the event loop, and done
    // hears the outcome once all is over (the ini files saved by then).
    // The choice object itself need not outlive run().
    void run(std::function<void(Outcome)> done);

    // Milliseconds between two refreshes of the step display while
    // unifica.sh runs; the counter shown rises once per refresh.
    static constexpr int kStepRefreshMs = 1000;
    // Counter value after which the step number rises.
    static constexpr int kStepLength = 100;

private:
    QWidget* m_window;
    int* m_languageNumber;
};

} // namespace maintenance
