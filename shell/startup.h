#pragma once
// What the program does before and around its main window: the one-shot
// post-installation script, the command line, the settings file in the
// temporary folder, the palette colour, the idle screen blanker and the
// plain file copy. Kept apart from main() so each step can be tried alone.

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QKeyEvent;
class TClockTimer;

namespace startup {

// Text printed by -v / -V / --version.
QString applicationVersion();

// -v, -V or --version: the argument asking for the version.
bool isVersionArgument(const QString& arg);

// First pass over the command line (the program name included), before any
// window exists.
struct FirstPass
{
    bool printVersion = false;      // -v, -V or --version met; later arguments not looked at
    bool configGiven = false;       // -guiconfig= met
    QString configDirectory;        // text between the first and second "=" of the last one
};
FirstPass firstPass(const QStringList& arguments);

// Settles strConfigurationDirectory: the -guiconfig= directory, else the
// settings file's (see configurationFromSettingsFile).
void settleConfigurationDirectory(const FirstPass& pass, const QString& settingsFile);

// The intervals of every -scrensavertime= in order (0 for a number that
// does not parse).
QList<int> screenSaverIntervals(const QStringList& arguments);

// A settings or script file counts only when it is a regular file (not a
// link), owned by this user (or, where allowed, by root) and writable by
// no one else; anything else is left unread.
bool isTrustedFile(const QString& path, bool rootMayOwn);

// [configuration] interface_config of the settings file, or current when
// the file is missing, not trusted or lacks the key.
QString configurationFromSettingsFile(const QString& path, const QString& current);

// Highlight colour of the palette from groupc.ini of the configuration
// directory: [configuration] r, g, b, defaults 0, 0, 239.
QColor highlightColour(const QString& configurationDirectory);

// The one-shot post-installation script of the working directory.
enum class PostInstall {
    None,       // no script
    Refused,    // not a regular file of this user or root, or others may write it
    NotRun,     // could not be started: stays for the next start
    Crashed,    // ended by a signal: stays for the next start
    Archived    // ran to its end: copied into post_installation_scripts and removed
};
// Creates workingDir/post_installation_scripts when missing; runs
// workingDir/post_installation.sh through the board-command runner (no bound
// on its time, as an installation may take long) and archives it when it
// ended by itself, whatever its exit status. The program calls it only in
// an installation (isInstallation).
PostInstall runPostInstallation(const QString& workingDir);

// What marks a folder as an installation of the tester: its main settings
// file. Nothing is written into a folder without it.
extern const char* const kInstallationMarker;           // "main.ini"
extern const char* const kMainDescription;              // "/mainform_configuration.xml"

// Whether workingDir holds an installation (its main.ini is a regular file).
bool isInstallation(const QString& workingDir);

// The configuration directory the main window will read its description
// from: the product's one of les.ini when it names a product, else current.
QString productConfigurationDirectory(const QString& workingDir, const QString& current);

// Why the main screen cannot be built in workingDir, if it cannot.
struct InstallationState
{
    enum Problem {
        Usable,
        NotInstallation,      // no main.ini: not an installation at all
        DescriptionMissing,   // main.ini, but no main UI description
        DescriptionDamaged    // a description that does not unpack or read to its end
    };
    Problem problem = Usable;
    QString directory;    // the working directory, absolute
    QString file;         // what is missing or damaged, absolute
    QString detail;       // the reader's words, for the log

    bool usable() const { return problem == Usable; }
};
// Checks the installation the main window would start from.
InstallationState checkInstallation(const QString& workingDir, const QString& configurationDirectory);

// The text the screen shows for a problem: Italian, or English when the
// language= argument asks for "eng"; the log line is always English.
QString installationMessage(const InstallationState& state, bool english);
QString installationLogLine(const InstallationState& state);

// A full-screen page (the board's 320x240) that names the problem, in place
// of the main window. Escape or Return leaves: the page emits leave().
class TInstallationProblemPage : public QWidget
{
    Q_OBJECT
public:
    TInstallationProblemPage(const InstallationState& state, bool english, QWidget* parent = nullptr);
    QString message() const { return m_message; }

signals:
    void leave();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString m_message;
};

// Whether the command line asks for English (language=eng).
bool englishRequested(const QStringList& arguments);

// Copies source to destination in blocks through a temporary file renamed
// into place: a failure leaves an existing destination as it was.
bool copyFile(const QString& source, const QString& destination);

// The screen saver of the board: after the interval without a key or a
// pointer event the backlight goes off (./pinctl -backlight off) and a black
// cover hides the screen; the next key only wakes it (the key is eaten, the
// backlight comes back on). An interval of 0 or less switches it off. It is
// the key router's first stage, so nothing that takes the keys for a while
// keeps it from waking or from counting them; its timer is on the program's
// clock.
// The object name of the black cover of the dark screen: the key trace
// looks through it to the form under it.
inline constexpr char kScreenSaverCoverName[] = "screenSaverCover";

class TIdleBlanker : public QObject
{
    Q_OBJECT
public:
    using BacklightSwitch = std::function<void(bool on)>;

    explicit TIdleBlanker(QObject* parent = nullptr);
    ~TIdleBlanker() override;

    // Watches the whole application from now on.
    void setInterval(int ms);
    int interval() const { return m_interval; }
    void activate();
    bool isBlanked() const { return m_blanked; }
    // Tests replace the board command.
    void setBacklightSwitch(BacklightSwitch sw) { m_switch = std::move(sw); }

    // The time left before the screen goes dark; -1 when it is dark or the
    // blanker is off.
    qint64 msToBlank() const;

public slots:
    void blank();
    void wake();

private:
    // The key router's first stage (keys and touches); true when taken.
    bool takeInput(QObject* watched, QEvent* event);
    bool takeWakeKey(const QKeyEvent* key);
    void restart();
    // The longest gap between two events of a held key.
    static constexpr quint64 kWakeRepeatGapMs = 1500;

    TClockTimer* m_timer;
    QWidget* m_cover = nullptr;
    int m_interval = 0;
    bool m_installed = false;
    bool m_blanked = false;
    // The key that woke the screen, until it is pressed anew; whether its
    // last event was a plain release, and that event's timestamp.
    int m_wakeKey = 0;
    bool m_wakeReleased = false;
    quint64 m_wakeStamp = 0;
    BacklightSwitch m_switch;
};

} // namespace startup
