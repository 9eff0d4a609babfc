#pragma once
// Plays a tour script on the screens of the running program: keys, waits
// and screen shots, one step a line, so a reviewer sees the screens without
// a display. Steps run from timers, so a key that opens a modal box does not
// stop the tour: the next steps run inside the box's own loop.
//
//   # comment                    blank lines and comments are skipped
//   autoclose <ms>               boxes still open after <ms> close as with their first button
//   wait <ms>                    lets the program run
//   key <name> [<count>]         presses and releases a key (Qt key names: Left, Return, Escape, F11),
//                                each half through the window system to the window in front when
//                                it comes, which hands it to its keyboard widget, shown or not
//   shot <name> [caption...]     saves tour-NN-<name>.png of what the screen shows
//   type <text>                  types the text into the widget that has the focus
//   until <ms> text <words...>   waits until a shown widget shows the words (a label,
//                                a button, a field, a row of a list or tree, a text a
//                                list or chart paints as its last painting left it); the tour
//                                fails when they do not show within <ms>
//   until <ms> widget <name>     the same for a shown widget of that object name
//   until <ms> file <path> <words...>
//                                waits until a line of the file (a path inside the
//                                current directory, the installation) holds the words
//   until <ms> front <name> [<words...>]
//                                waits until the screen in front is the widget of that
//                                object name (or lies inside it): the box on top, else
//                                what shows at the middle of the screen; with words,
//                                that widget shows them too (a title, a page: what
//                                tells two screens of one form apart)
//   allow <shot> <widget> <rule> <reason...>
//                                a layout finding that is known and why it stays;
//                                shot and widget are patterns (* and ?) on the shot's
//                                name and the widget's path, rule one of outside,
//                                cut-text, small-text, see-through, overlap,
//                                small-heading, tall-text, cut-row, behind, key or *
//   include <file>               reads the steps of a file beside the script
//   words <file>                 the walk is in another language: a shot that shows an
//                                Italian word of the translation source <file> (beside
//                                the script) is a finding of rule italian:<word>
//
// Every shot is also looked over (the layout check, layoutFindings): a widget
// outside the screen or cut by its form, a text wider or higher than its
// widget, a text below 8 px, a line edit whose text is taller than the room
// inside its frame, a row of a list cut without a mark (a painted table's
// row behind its bottom frame too), a form that lets the screen behind show
// through, a widget of a lower screen or box showing beside the form in
// front; of the widgets that paint their own texts (charts, lists), a text
// below 6 px or lying over another; of a page, a heading or link below its
// body. Each shot also names the widget the next key reaches (keys go, as
// the window system's do, to the keyboard widget of the window in front): a
// hidden one, or one outside the box or form in front, is a finding of
// rule key.
// Findings not allowed make the walk fail at its end, after all its shots.

#include <QDeadlineTimer>
#include <QEvent>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QWidget;
class TTourWords;
class QImage;

class TTourPlayer : public QObject
{
    Q_OBJECT
public:
    struct Step {
        enum Kind { Wait, Key, Shot, AutoClose, Type, UntilText, UntilWidget, UntilFile, UntilFront } kind = Wait;
        int value = 0;      // milliseconds, key code, or count
        int count = 1;
        QString name;       // key, shot, typed text, awaited words or widget
        QString caption;
        QString file;       // the file of an `until ... file` step
        QString shows;      // the words the form of an `until ... front` step shows
        int line = 0;
    };
    struct Shot {
        QString file;
        QString caption;
        QStringList findings;   // layout findings not allowed
        QString nextKey;        // the widget the next key reaches, by its path
    };
    // One thing the layout check found on a screen.
    struct Finding {
        QString widget;   // object names from the window down, a class where a widget has none
        QString rule;     // outside, cut-text, small-text, see-through, overlap, small-heading, tall-text,
                          // cut-row, behind
        QString detail;
    };
    struct Allowance {
        QString shot;
        QString widget;
        QString rule;
        QString reason;
        int line = 0;
        mutable int used = 0;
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
    // Layout findings of the walk that no `allow` line covers.
    int findingCount() const;
    // The allowances of the script, with how many findings each covered.
    const QList<Allowance>& allowances() const { return m_allowances; }
    // Indexes of the tours played beside this one (`link <folder> <caption>`).
    const QList<Shot>& links() const { return m_links; }
    QString indexPath() const;

    // What the screen shows: the main window with every shown box on top,
    // stacked as they were shown and raised since the stack was watched
    // (from the first player or the first grab on).
    static QImage grabScreen(QWidget* screen);
    static void watchWindowStack();
    // The shown windows besides the screen (its boxes), from the bottom up.
    static QList<QWidget*> boxesBottomUp(QWidget* screen);
    // The shown widgets of every shown window, boxes included: what the
    // screen shows, for the tour's checks and the walker's.
    static QList<QWidget*> shownWidgets();
    // Whether a shown widget shows the words, or is named so.
    static bool screenShowsText(const QString& words);
    static bool screenShowsWidget(const QString& objectName);
    // Whether a line of the file holds the words.
    static bool fileShows(const QString& path, const QString& words);
    // Whether the screen in front is, or lies inside, the widget so named,
    // and that widget shows the words (any words when none are given).
    static bool frontIs(QWidget* screen, const QString& objectName, const QString& words = QString());
    // Whether the widget itself (a label, a button, a field, a row of a
    // list or tree, a page) shows the words; the second also looks at the
    // shown widgets inside it.
    static bool widgetShowsText(QWidget* w, const QString& words);
    static bool formShowsText(QWidget* form, const QString& words);
    static QString frontName(QWidget* screen);
    // The widget a key of the keypad reaches now: the keyboard's widget in
    // the window in front (a box on screen, else the active window), shown
    // or not, as Qt hands a key on; the screen's when no other is in front.
    static QWidget* keypadTarget(QWidget* screen = nullptr);
    // Object names from the window down to the widget.
    static QString widgetPath(const QWidget* w);
    // What the layout check finds on the screen as it shows now.
    static QList<Finding> layoutFindings(QWidget* screen);
    // The widget the next key reaches (its path; empty when no window takes
    // it), with a finding of rule key when that widget is hidden or lies
    // outside the screen in front (the box on top, else the form on top of
    // the main window, else the main window).
    static QString nextKeyFindings(QWidget* screen, QList<Finding>* findings);

signals:
    void finished(bool ok);

private:
    void runNext();
    void awaitStep(const Step& step);
    bool takeShot(const Step& step);
    bool writeIndex();
    bool parseLines(const QString& text, const QString& origin, int depth);
    bool allowed(const QString& shot, const Finding& finding) const;
    // Keys go to the window in front, else to the screen.
    void postKey(QEvent::Type type, int key, const QString& text);
    void pressKey(int key);
    void typeText(const QString& text);

    QWidget* m_screen;
    QString m_outputDir;
    QList<Step> m_steps;
    QList<Shot> m_shots;
    QList<Shot> m_links;   // other tours' indexes, named by the script
    QList<Allowance> m_allowances;
    QString m_scriptDir;   // where `include` looks
    std::shared_ptr<const TTourWords> m_italianWords;   // the walk's `words`, or none
    int m_next = 0;
    int m_autoCloseMs = 5000;
    // The deadline of the `until` step being played.
    QDeadlineTimer m_awaitDeadline;
    QString m_error;
};
