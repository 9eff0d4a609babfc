#pragma once
// Plays a tour script on the screens of the running program: keys, waits
// and screen shots, one step a line, so a reviewer sees the screens without
// a display. Steps run from timers, so a key that opens a modal box does not
// stop the tour: the next steps run inside the box's own loop.
//
//   # comment                    blank lines and comments are skipped
//   autoclose <ms>               boxes still open after <ms> close as with their first button
//   wait <ms>                    lets the program run
//   key <name> [<count>]         presses and releases a key (Qt key names: Left, Return, Escape, F11)
//   shot <name> [caption...]     saves tour-NN-<name>.png of what the screen shows
//   type <text>                  types the text into the widget that has the focus
//   until <ms> text <words...>   waits until a shown widget shows the words (a label,
//                                a button, a field, a row of a list or tree); the tour
//                                fails when they do not show within <ms>
//   until <ms> widget <name>     the same for a shown widget of that object name

#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QWidget;
class QImage;

class TTourPlayer : public QObject
{
    Q_OBJECT
public:
    struct Step {
        enum Kind { Wait, Key, Shot, AutoClose, Type, UntilText, UntilWidget } kind = Wait;
        int value = 0;      // milliseconds, key code, or count
        int count = 1;
        QString name;       // key, shot, typed text, awaited words or widget
        QString caption;
        int line = 0;
    };
    struct Shot {
        QString file;
        QString caption;
    };

    explicit TTourPlayer(QWidget* screen, const QString& outputDir, QObject* parent = nullptr);
    ~TTourPlayer() override;

    // Reads a script; false with errorString() for a line it does not know.
    bool load(const QString& scriptPath);
    bool parse(const QString& text);
    // Starts playing; finished() follows the last step.
    void start();

    QString errorString() const { return m_error; }
    const QList<Shot>& shots() const { return m_shots; }
    // Indexes of the tours played beside this one (`link <folder> <caption>`).
    const QList<Shot>& links() const { return m_links; }
    QString indexPath() const;

    // What the screen shows: the main window with every shown box on top.
    static QImage grabScreen(QWidget* screen);
    // Whether a shown widget shows the words, or is named so.
    static bool screenShowsText(const QString& words);
    static bool screenShowsWidget(const QString& objectName);

signals:
    void finished(bool ok);

private:
    void runNext();
    void awaitStep(const Step& step);
    bool takeShot(const Step& step);
    bool writeIndex();
    static void pressKey(int key);
    static void typeText(const QString& text);

    QWidget* m_screen;
    QString m_outputDir;
    QList<Step> m_steps;
    QList<Shot> m_shots;
    QList<Shot> m_links;   // other tours' indexes, named by the script
    int m_next = 0;
    int m_autoCloseMs = 5000;
    // The deadline of the `until` step being played.
    QDeadlineTimer m_awaitDeadline;
    QString m_error;
};
