/*
 * Reads a line-based tour script into steps and plays them against the running program, leaving
 * its event loop free between steps. load or parse fills the steps; start then clears old
 * pictures, installs an automatic answer for modal boxes and queues runNext, which takes one step
 * and schedules itself again. Steps that wait for something go to awaitStep, which polls and hands
 * back to runNext. Shots paint the screen and the boxes above it into one picture and collect
 * layout findings. The last step is followed by an HTML index, and the finished signal carries
 * success or failure, with the reason for a failure in m_error.
 */
#include "shell/tourplayer.h"
#include "shell/tourwords.h"

#include "widgets/appmainwidget.h"
#include "widgets/paintedtexts.h"
#include "widgets/qgenericformmodal.h"
#include "widgets/tkeyrouter.h"
#include "widgets/windowkeys.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QTextStream>
#include <QImage>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>
#include <QWidget>

#include <algorithm>

TTourPlayer::TTourPlayer(QWidget* screen, const QString& outputDir, QObject* parent)
    : QObject(parent)
    , m_screen(screen)
    , m_outputDir(outputDir)
{
    // Started with the player, so that windows shown before the first shot already have their
    // place in the stack.
    watchWindowStack();
}

TTourPlayer::~TTourPlayer()
{
    // The answerer installed by start captures this player, so an empty one must replace it before
    // the player is gone.
    QGenericFormModal::setModalAnswerer(TModalAnswerer());
}

bool TTourPlayer::load(const QString& scriptPath)
{
    QFile file(scriptPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        m_error = QStringLiteral("cannot read %1").arg(scriptPath);
        return false;
    }
    // Set before parsing, because words and include lines look for their files in this folder.
    m_scriptDir = QFileInfo(scriptPath).absolutePath();
    return parse(QString::fromUtf8(file.readAll()));
}

bool TTourPlayer::parse(const QString& text)
{
    // Everything is reset here and not in parseLines, which only adds to the lists; that lets an
    // include call parseLines again without losing what was read before it.
    m_steps.clear();
    m_links.clear();
    m_allowances.clear();
    m_italianWords.reset();
    return parseLines(text, QString(), 0);
}

namespace {

// A name of a folder or a file beside the script: nothing that leads elsewhere.
bool plainName(const QString& name, bool dots)
{
    // Refusing a leading dot rules out "." and ".." even where dots are allowed; a slash is
    // refused by the loop below.
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        return false;
    for (const QChar c : name) {
        if (!(c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_') || (dots && c == QLatin1Char('.'))))
            return false;
    }
    return true;
}

// A path inside the current directory: relative, no step upwards.
bool insidePath(const QString& path)
{
    if (path.isEmpty() || QDir::isAbsolutePath(path))
        return false;
    // The split keeps empty parts, so "a//b" and "a/" are refused as well as "a/../b", while
    // "out/log.txt" passes.
    const QStringList parts = path.split(QLatin1Char('/'));
    return !parts.contains(QStringLiteral("..")) && !parts.contains(QString());
}

// The rule names an allow line may give, besides those starting with "italian:". Any other name
// makes the line an error, so a misspelt rule does not go unnoticed. "*" stands for every rule.
const QStringList kRules = {QStringLiteral("outside"),       QStringLiteral("cut-text"),  QStringLiteral("small-text"),
                            QStringLiteral("see-through"),   QStringLiteral("overlap"),   QStringLiteral("small-heading"),
                            QStringLiteral("tall-text"),     QStringLiteral("cut-row"),   QStringLiteral("behind"),
                            QStringLiteral("key"),           QStringLiteral("*")};

} // namespace

// Turns each line into a step, or, for link, words, allow and include, acts on it at once and goes
// on without one. The origin is empty for the main script and otherwise names the included file in
// error messages. Reading stops at the first bad line with m_error set.
bool TTourPlayer::parseLines(const QString& text, const QString& origin, int depth)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    const QString where = origin.isEmpty() ? QString() : origin + QLatin1Char(' ');
    for (int n = 0; n < lines.size(); ++n) {
        QString line = lines.at(n);
        // A comment runs from the first # to the end of the line, wherever it stands, so captions
        // and typed text cannot contain one.
        const int hash = line.indexOf(QLatin1Char('#'));
        if (hash >= 0)
            line.truncate(hash);
        // Runs of blanks collapse here, so texts joined again from the words have single blanks:
        // "type a   b" types "a b".
        const QStringList words = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.isEmpty())
            continue;
        Step step;
        step.line = n + 1;
        const QString verb = words.first().toLower();
        bool ok = true;
        if (verb == QLatin1String("wait") && words.size() == 2) {
            step.kind = Step::Wait;
            // A word that is no number clears ok; a negative number passes here and is caught by
            // the common check after the verbs.
            step.value = words.at(1).toInt(&ok);
        } else if (verb == QLatin1String("autoclose") && words.size() == 2) {
            step.kind = Step::AutoClose;
            step.value = words.at(1).toInt(&ok);
        } else if (verb == QLatin1String("key") && (words.size() == 2 || words.size() == 3)) {
            step.kind = Step::Key;
            const QKeySequence sequence = QKeySequence::fromString(words.at(1));
            // Exactly one stroke is accepted, and only its key code is kept; modifiers do not
            // reach the step.
            ok = sequence.count() == 1;
            if (ok)
                step.value = sequence[0].key();
            if (ok && words.size() == 3)
                step.count = words.at(2).toInt(&ok);
            step.name = words.at(1);
        } else if (verb == QLatin1String("type") && words.size() >= 2) {
            step.kind = Step::Type;
            step.name = words.mid(1).join(QLatin1Char(' '));
        } else if (verb == QLatin1String("until") && words.size() >= 4) {
            const QString what = words.at(2);
            // The number is the longest wait in milliseconds: "until 5000 text Ready now" gives
            // the words "Ready now" up to five seconds to appear.
            step.value = words.at(1).toInt(&ok);
            if (what == QLatin1String("text")) {
                step.kind = Step::UntilText;
                step.name = words.mid(3).join(QLatin1Char(' '));
            } else if (what == QLatin1String("widget")) {
                step.kind = Step::UntilWidget;
                step.name = words.at(3);
                // Object names are taken as one word, so anything after the name makes the line an
                // error.
                ok = ok && words.size() == 4;
            } else if (what == QLatin1String("front")) {
                // Screens of one form differ by what they show: a title,
                // a page's words.
                step.kind = Step::UntilFront;
                step.name = words.at(3);
                // Empty when nothing follows the name; the error text in awaitStep tells the two
                // cases apart.
                step.shows = words.mid(4).join(QLatin1Char(' '));
            } else if (what == QLatin1String("file") && words.size() >= 5) {
                step.kind = Step::UntilFile;
                step.file = words.at(3);
                step.name = words.mid(4).join(QLatin1Char(' '));
                // The path is kept as written and must stay inside the current directory, unlike
                // include and words files, which are found beside the script.
                ok = ok && insidePath(step.file);
            } else {
                ok = false;
            }
        } else if (verb == QLatin1String("link") && words.size() >= 2) {
            // A folder beside this tour's own screens, by name only.
            ok = plainName(words.at(1), false);
            if (ok) {
                // Links borrow the structure of a shot: its file holds the target and its caption
                // the label, which falls back to the folder name.
                m_links.append({words.at(1) + QStringLiteral("/index.html"),
                                words.size() > 2 ? words.mid(2).join(QLatin1Char(' ')) : words.at(1), {}, {}});
                continue;
            }
        } else if (verb == QLatin1String("words") && words.size() == 2 && insidePath(words.at(1))) {
            // Loaded while parsing, so an unreadable list stops the tour before it starts. A later
            // words line replaces the list of an earlier one.
            auto list = std::make_shared<TTourWords>();
            QString why;
            if (!list->load(QDir(m_scriptDir).filePath(words.at(1)), &why)) {
                m_error = QStringLiteral("%1line %2: %3").arg(where).arg(n + 1).arg(why);
                return false;
            }
            m_italianWords = list;
            continue;
        } else if (verb == QLatin1String("allow") && words.size() >= 5
                   && (kRules.contains(words.at(3)) || words.at(3).startsWith(QLatin1String("italian:")))) {
            // Shot pattern, widget pattern, rule and closing text, in that order. The minimum of
            // five words makes the closing text compulsory.
            m_allowances.append({words.at(1), words.at(2), words.at(3), words.mid(4).join(QLatin1Char(' ')),
                                 n + 1, 0});
            continue;
        } else if (verb == QLatin1String("include") && words.size() == 2 && depth == 0
                   && plainName(words.at(1), true)) {
            // Includes are taken only at depth 0, so an included file cannot include another and
            // the recursion ends after one level.
            QFile file(QDir(m_scriptDir).filePath(words.at(1)));
            if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
                m_error = QStringLiteral("%1line %2: cannot read %3").arg(where).arg(n + 1).arg(words.at(1));
                return false;
            }
            // The included steps land where the include line stands. On failure the inner call has
            // already set m_error with the file's name, so nothing is added here.
            if (!parseLines(QString::fromUtf8(file.readAll()), words.at(1), depth + 1))
                return false;
            continue;
        } else if (verb == QLatin1String("shot") && words.size() >= 2) {
            step.kind = Step::Shot;
            step.name = words.at(1);
            step.caption = words.mid(2).join(QLatin1Char(' '));
            // The name becomes part of the picture's file name, hence the restriction to letters,
            // digits, hyphens and underscores.
            ok = plainName(step.name, false);
        } else {
            ok = false;
        }
        // One check for all verbs: it refuses unknown verbs, bad numbers, negative times and a
        // repeat count below 1, such as "key Down 0".
        if (!ok || step.value < 0 || step.count < 1) {
            m_error = QStringLiteral("%1line %2: not a tour step: %3").arg(where).arg(n + 1).arg(lines.at(n).trimmed());
            return false;
        }
        m_steps.append(step);
    }
    return true;
}

QString TTourPlayer::indexPath() const
{
    return m_outputDir + QStringLiteral("/index.html");
}

void TTourPlayer::start()
{
    QDir().mkpath(m_outputDir);
    // Old shots of an earlier, longer tour would stay in the index folder.
    const QStringList old = QDir(m_outputDir).entryList({QStringLiteral("tour-*.png")}, QDir::Files);
    for (const QString& name : old)
        QFile::remove(m_outputDir + QLatin1Char('/') + name);
    // The time is read from the member on each call, so an autoclose step governs the answers
    // given after it.
    QGenericFormModal::setModalAnswerer([this](QGenericFormModal*) {
        TModalAnswer answer;
        answer.answered = true;
        answer.result = 1;
        answer.afterMs = m_autoCloseMs;
        return answer;
    });
    m_next = 0;
    // The first step runs from the event loop, after start has returned to its caller.
    QTimer::singleShot(0, this, &TTourPlayer::runNext);
}

void TTourPlayer::runNext()
{
    if (m_next >= m_steps.size()) {
        const bool ok = writeIndex();
        emit finished(ok);
        return;
    }
    // The step is copied and the index moved on before anything happens, so a later call, even
    // from inside the event loop of a modal box, continues with the following step.
    const Step step = m_steps.at(m_next++);
    int delay = 0;
    switch (step.kind) {
    case Step::Wait:
        delay = step.value;
        break;
    case Step::AutoClose:
        m_autoCloseMs = step.value;
        break;
    case Step::Key:
        // The strokes are only queued here: "key Down 3" queues three presses and three releases,
        // handled once this function has returned to the event loop.
        for (int i = 0; i < step.count; ++i)
            pressKey(step.value);
        delay = 150;   // lets the key's work show before the next step
        break;
    case Step::Shot:
        // A failed shot ends the tour at once, without writing an index.
        if (!takeShot(step)) {
            emit finished(false);
            return;
        }
        break;
    case Step::Type:
        typeText(step.name);
        delay = 150;
        break;
    case Step::UntilText:
    case Step::UntilWidget:
    case Step::UntilFile:
    case Step::UntilFront:
        // The deadline starts when the step is reached, not when the tour does. awaitStep
        // schedules runNext itself, so the return keeps the timer below from advancing the tour a
        // second time.
        m_awaitDeadline = QDeadlineTimer(step.value);
        awaitStep(step);
        return;
    }
    QTimer::singleShot(delay, this, &TTourPlayer::runNext);
}

// Polls the screen for what an `until` step waits for. The program keeps
// running meanwhile (modal boxes included), so a slow step of the program
// does not need a guessed wait.
void TTourPlayer::awaitStep(const Step& step)
{
    bool shown = false;
    switch (step.kind) {
    case Step::UntilText:
        shown = screenShowsText(step.name);
        break;
    case Step::UntilWidget:
        shown = screenShowsWidget(step.name);
        break;
    case Step::UntilFile:
        shown = fileShows(step.file, step.name);
        break;
    case Step::UntilFront:
        shown = frontIs(m_screen, step.name, step.shows);
        break;
    default:
        break;
    }
    if (shown) {
        // What shows has a moment to be painted before the next step.
        QTimer::singleShot(200, this, &TTourPlayer::runNext);
        return;
    }
    // Tested after the condition, so "until 0 ..." still looks once, and something that shows just
    // at the deadline counts as shown.
    if (m_awaitDeadline.hasExpired()) {
        QString what = QStringLiteral("\"%1\"").arg(step.name);
        if (step.kind == Step::UntilFile)
            what = QStringLiteral("%1 in %2").arg(what, step.file);
        else if (step.kind == Step::UntilFront && step.shows.isEmpty())
            what = QStringLiteral("%1 in front (it is %2)").arg(what, frontName(m_screen));
        else if (step.kind == Step::UntilFront)
            what = QStringLiteral("%1 showing \"%2\" in front (it is %3)").arg(what, step.shows, frontName(m_screen));
        m_error = QStringLiteral("line %1: %2 did not show within %3 ms").arg(step.line).arg(what).arg(step.value);
        emit finished(false);
        return;
    }
    // The step is captured by value because the reference belongs to a caller that is gone when
    // the timer fires. With this as context, the timer does nothing once the player is destroyed.
    QTimer::singleShot(50, this, [this, step] { awaitStep(step); });
}

namespace {

bool viewShows(QAbstractItemView* view, const QString& words)
{
    QAbstractItemModel* model = view->model();
    // Without a row there is no index (0, 0) from which the search could start.
    if (!model || model->rowCount() == 0)
        return false;
    // One hit is enough, and child rows are searched too. No case flag is given, so case is
    // ignored here, unlike for labels, buttons and fields.
    return !model->match(model->index(0, 0), Qt::DisplayRole, words, 1,
                         Qt::MatchContains | Qt::MatchRecursive | Qt::MatchWrap).isEmpty();
}

} // namespace

// Collects the visible windows and their visible descendants. A dialog with a shown parent window
// can appear twice, as a window and as a child; the searches stop at the first hit, so this does
// not matter to them.
QList<QWidget*> TTourPlayer::shownWidgets()
{
    QList<QWidget*> shown;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        shown.append(window);
        for (QWidget* child : window->findChildren<QWidget*>()) {
            if (child->isVisible())
                shown.append(child);
        }
    }
    return shown;
}

// Visible means shown, not uncovered: a label hidden behind a box in front still satisfies the
// search.
bool TTourPlayer::screenShowsText(const QString& words)
{
    for (QWidget* w : shownWidgets()) {
        if (widgetShowsText(w, words))
            return true;
    }
    return false;
}

// Picks the text by the kind of widget. Item views and widgets that paint their own texts answer
// directly; a kind not listed leaves the text empty and shows nothing. A label reading "Press" and
// "start" on two lines matches "Press start".
bool TTourPlayer::widgetShowsText(QWidget* w, const QString& words)
{
    QString text;
    if (auto* label = qobject_cast<QLabel*>(w))
        text = label->text();
    else if (auto* button = qobject_cast<QAbstractButton*>(w))
        text = button->text();
    else if (auto* field = qobject_cast<QLineEdit*>(w))
        text = field->text();
    else if (auto* page = qobject_cast<QTextEdit*>(w))
        text = page->toPlainText();
    else if (auto* view = qobject_cast<QAbstractItemView*>(w))
        return viewShows(view, words);
    else if (const auto* painted = dynamic_cast<const TPaintedTexts*>(w)) {
        // A list or chart that paints its own rows: what its last painting shows.
        const QList<TPaintedText> texts = painted->paintedTexts();
        return std::any_of(texts.begin(), texts.end(), [&words](const TPaintedText& t) {
            return t.text.simplified().contains(words, Qt::CaseSensitive);
        });
    }
    // Line breaks of a label read as blanks.
    return !text.isEmpty() && text.simplified().contains(words, Qt::CaseSensitive);
}

// Whether the widget or one of its shown widgets shows the words: the
// title or the page that tells one screen of a form from another.
bool TTourPlayer::formShowsText(QWidget* form, const QString& words)
{
    if (widgetShowsText(form, words))
        return true;
    // Descendants of every depth are searched, and hidden ones are skipped, so the words of a page
    // not being shown do not count.
    const QList<QWidget*> inside = form->findChildren<QWidget*>();
    return std::any_of(inside.begin(), inside.end(),
                       [&](QWidget* w) { return w->isVisible() && widgetShowsText(w, words); });
}

bool TTourPlayer::screenShowsWidget(const QString& objectName)
{
    for (QWidget* w : shownWidgets()) {
        if (w->objectName() == objectName)
            return true;
    }
    return false;
}

QWidget* TTourPlayer::keypadTarget(QWidget* screen)
{
    QObject* receiver = windowkeys::receiver(windowkeys::frontWindow(screen));
    // The receiver may be absent or an object other than a widget; both give null, and the type
    // check makes the static cast valid.
    return receiver && receiver->isWidgetType() ? static_cast<QWidget*>(receiver) : nullptr;
}

// Each half of a stroke goes to the window in front when it comes, through
// the window system's interface, as the keypad's do: a press that opens a
// box hands the release to the box, one that closes a box hands it to the
// screen under it. Queued, so that a press opening a box returns only when
// the box goes and the walk goes on inside its loop.
void TTourPlayer::postKey(QEvent::Type type, int key, const QString& text)
{
    // The screen may be destroyed before the queued call runs; the guarded pointer then yields
    // null instead of a dangling address.
    const QPointer<QWidget> screen(m_screen);
    // The call runs in the application's context and captures nothing of the player, so strokes
    // still queued when the player goes do not touch it.
    QMetaObject::invokeMethod(
        qApp, [type, key, text, screen] { windowkeys::send(type, key, Qt::NoModifier, text, false, 0, screen.data()); },
        Qt::QueuedConnection);
}

void TTourPlayer::pressKey(int key)
{
    const QString text = windowkeys::keyText(key);
    // Queued calls to one receiver run in the order they were made, so the press comes before its
    // release and repeated strokes do not mix.
    postKey(QEvent::KeyPress, key, text);
    postKey(QEvent::KeyRelease, key, text);
}

void TTourPlayer::typeText(const QString& text)
{
    for (const QChar c : text) {
        // For Latin letters and digits the Qt key code equals the upper-case character: "a" gives
        // 0x41 and "1" gives 0x31. Other characters go out with key 0, so only the text of the
        // event tells what was typed.
        const int key = c.isLetterOrNumber() ? c.toUpper().unicode() : (c == QLatin1Char(' ') ? int(Qt::Key_Space) : 0);
        postKey(QEvent::KeyPress, key, QString(c));
        postKey(QEvent::KeyRelease, key, QString(c));
    }
}

namespace {

// The windows as the window system stacks them: each one shown or raised
// goes on top. The offscreen platform keeps no such order and the
// application lists its windows in none, so a box could be drawn under the
// one it was opened behind (the TPMS writes' wait box over the coding).
class TWindowStack : public QObject
{
public:
    static TWindowStack* instance()
    {
        // The stack belongs to the application, and the guarded pointer falls back to null when
        // that goes. Without an application the function returns null, which callers must expect.
        static QPointer<TWindowStack> stack;
        if (!stack && qApp) {
            // The watch is set up only on creation, so the key router must exist by then for any
            // window to get a rank.
            stack = new TWindowStack(qApp);
            if (TKeyRouter* router = TKeyRouter::instance())
                router->watch(stack, [s = stack.data()](QObject* watched, QEvent* event) { s->seen(watched, event); });
        }
        return stack;
    }

    // The windows from the bottom up; those shown before the stack was
    // watched lie under the others, the box that takes the keys topmost
    // among them.
    QList<QWidget*> bottomUp(QList<QWidget*> windows) const
    {
        QWidget* modal = QApplication::activeModalWidget();
        const auto rank = [this, modal](QWidget* w) {
            // Rank 0 means never seen. The active modal box is lifted from 0 to 1, above the other
            // unseen windows but below those seen, whose ranks start at 2.
            const quint64 r = m_rank.value(w, 0);
            return r == 0 && w == modal ? quint64(1) : r;
        };
        // A stable sort, so windows of equal rank keep the order in which they were passed in.
        std::stable_sort(windows.begin(), windows.end(),
                         [&rank](QWidget* a, QWidget* b) { return rank(a) < rank(b); });
        return windows;
    }

private:
    void seen(QObject* watched, QEvent* event)
    {
        if ((event->type() == QEvent::Show || event->type() == QEvent::ZOrderChange) && watched->isWidgetType()
            && static_cast<QWidget*>(watched)->isWindow()) {
            // Connected only when a window gets its first rank, so showing it again adds no second
            // connection. Dropping the rank on destruction keeps a new widget at the same address
            // from inheriting it.
            if (!m_rank.contains(watched))
                connect(watched, &QObject::destroyed, this, [this](QObject* gone) { m_rank.remove(gone); });
            // Each show or raise takes a fresh highest number: A gets 2, B gets 3, and A raised
            // again gets 4, so the order becomes B, A.
            m_rank.insert(watched, ++m_top);
        }
    }

private:
    using QObject::QObject;
    QHash<const QObject*, quint64> m_rank;
    // Starts at 1 and is incremented before use, which leaves rank 1 free for the modal box in
    // bottomUp.
    quint64 m_top = 1;
};

} // namespace

void TTourPlayer::watchWindowStack()
{
    TWindowStack::instance();
}

QList<QWidget*> TTourPlayer::boxesBottomUp(QWidget* screen)
{
    QList<QWidget*> windows;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // The screen is left out because grabScreen uses it as the background on which these
        // windows are painted.
        if (w != screen && w->isVisible() && w->isWindow())
            windows.append(w);
    }
    TWindowStack* stack = TWindowStack::instance();
    return stack ? stack->bottomUp(windows) : windows;
}

QImage TTourPlayer::grabScreen(QWidget* screen)
{
    QImage canvas = screen->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QPainter painter(&canvas);
    const QPoint origin = screen->geometry().topLeft();
    // Painted from the bottom up, so the topmost box covers the rest. Positions are made relative
    // to the screen: with the screen at (100, 50), a box at (300, 200) is drawn at (200, 150).
    // What reaches beyond the screen is cut off.
    for (QWidget* w : boxesBottomUp(screen))
        painter.drawPixmap(w->geometry().topLeft() - origin, w->grab());
    return canvas;
}

bool TTourPlayer::takeShot(const Step& step)
{
    // Numbered from 1 with two digits, so a third shot called main becomes tour-03-main.png. The
    // number keeps shots of the same name apart, and the prefix is what start looks for when it
    // removes old pictures.
    const QString file = QStringLiteral("tour-%1-%2.png").arg(m_shots.size() + 1, 2, 10, QLatin1Char('0')).arg(step.name);
    const QImage image = grabScreen(m_screen);
    QSaveFile out(m_outputDir + QLatin1Char('/') + file);
    // The order matters: commit, which puts the finished file in place, is reached only if the
    // whole picture was written.
    if (!out.open(QIODevice::WriteOnly) || !image.save(&out, "PNG") || !out.commit()) {
        m_error = QStringLiteral("cannot write %1").arg(out.fileName());
        return false;
    }
    Shot shot{file, step.caption.isEmpty() ? step.name : step.caption, {}, {}};
    QList<Finding> findings = layoutFindings(m_screen);
    // Gets the list as well, so it can add findings of its own beside the text it returns for the
    // index.
    shot.nextKey = nextKeyFindings(m_screen, &findings);
    if (m_italianWords)
        findings += m_italianWords->findings(m_screen);
    // Allowed findings are dropped here, so neither the index nor findingCount sees them.
    for (const Finding& finding : std::as_const(findings)) {
        if (!allowed(step.name, finding))
            shot.findings.append(QStringLiteral("%1: %2: %3").arg(finding.widget, finding.rule, finding.detail));
    }
    for (const QString& finding : shot.findings)
        QTextStream(stderr) << file << ": " << finding << "\n";
    m_shots.append(shot);
    return true;
}

bool TTourPlayer::allowed(const QString& shot, const Finding& finding) const
{
    // * and ? of a pattern match any characters, the slashes of a path too.
    auto matches = [](const QString& pattern, const QString& text) {
        // Escaping comes first, so other special characters are taken literally and only the
        // escaped wildcards are turned back into patterns. The whole text must match: "list*" fits
        // "list/row" but not "mylist".
        QString expression = QRegularExpression::escape(pattern);
        expression.replace(QLatin1String("\\*"), QLatin1String(".*")).replace(QLatin1String("\\?"), QLatin1String("."));
        return QRegularExpression(QRegularExpression::anchoredPattern(expression)).match(text).hasMatch();
    };
    for (const Allowance& a : m_allowances) {
        if ((a.rule == QLatin1String("*") || a.rule == finding.rule) && matches(a.shot, shot)
            && matches(a.widget, finding.widget)) {
            // Only the first fitting allowance is credited, so where two overlap, the order of the
            // allow lines decides which one counts as used.
            ++a.used;
            return true;
        }
    }
    return false;
}

int TTourPlayer::findingCount() const
{
    int count = 0;
    for (const Shot& shot : m_shots)
        count += shot.findings.size();
    return count;
}

bool TTourPlayer::writeIndex()
{
    QString html = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>testerui tour</title>\n"
                                  "<style>body{font-family:sans-serif;background:#eee}figure{display:inline-block;"
                                  "margin:8px;background:#fff;padding:6px}img{width:640px;image-rendering:pixelated;"
                                  "border:1px solid #888}"
                                  "figcaption{max-width:640px}.finding{color:#b00;font-size:small}.key{color:#555;font-size:small}</style></head><body>\n<h1>testerui tour</h1>\n");
    // The link target goes in unescaped; parsing limited the folder name to characters with no
    // meaning in HTML.
    for (const Shot& link : m_links)
        html += QStringLiteral("<p><a href=\"%1\">%2</a></p>\n").arg(link.file, link.caption.toHtmlEscaped());
    for (const Shot& shot : m_shots) {
        QString findings;
        for (const QString& finding : shot.findings)
            findings += QStringLiteral("<br><span class=\"finding\">%1</span>").arg(finding.toHtmlEscaped());
        const QString nextKey = shot.nextKey.isEmpty() ? QStringLiteral("none") : shot.nextKey;
        // The four values are filled in by a single arg call, so a "%1" inside a caption is not
        // replaced in turn. The findings are already markup with their texts escaped, so they are
        // not escaped again.
        html += QStringLiteral("<figure><img src=\"%1\" alt=\"%2\"><figcaption>%2<br><span class=\"key\">next key: "
                               "%3</span>%4</figcaption></figure>\n")
                    .arg(shot.file, shot.caption.toHtmlEscaped(), nextKey.toHtmlEscaped(), findings);
    }
    html += QStringLiteral("</body></html>\n");
    QSaveFile out(indexPath());
    // The index replaces an earlier one only on commit, so a failed write leaves the earlier one
    // in place.
    if (!out.open(QIODevice::WriteOnly) || out.write(html.toUtf8()) < 0 || !out.commit()) {
        m_error = QStringLiteral("cannot write %1").arg(indexPath());
        return false;
    }
    return true;
}
