/*
 * Finds leftover Italian on a screen by comparing the words its widgets show with a set taken from
 * a translation source. load() builds that set, the words of the source texts less those of the
 * translations, and has to succeed before findings() reports anything. findings() goes from the
 * screen and the other visible windows to their widgets, to each widget's texts and to the words
 * in them. Both sides are cut by the same words() and compared in lower case, so a change there
 * moves the set and the screen together.
 */
#include "shell/tourwords.h"

#include "widgets/paintedtexts.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QTreeView>
#include <QWidget>
#include <QXmlStreamReader>

namespace {

// Shorter words are mostly articles and prepositions, several of them
// English words as well ("per", "con", "ore").
constexpr int kShortestWord = 4;

// Whatever a text says, without its markup.
QString plainWords(const QString& text)
{
    // Text without markup goes back untouched: read as HTML, its line breaks would fold into
    // spaces, and findings() splits on them.
    if (!Qt::mightBeRichText(text))
        return text;
    QTextDocument doc;
    doc.setHtml(text);
    return doc.toPlainText();
}

// The texts a widget shows, each a piece of what the mechanic reads.
QStringList textsInSight(const QWidget* w)
{
    QStringList texts;
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
        if (label->pixmap().isNull())
            texts << plainWords(label->text());
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
        texts << button->text();
    } else if (const auto* field = qobject_cast<const QLineEdit*>(w)) {
        if (field->echoMode() == QLineEdit::Normal)
            texts << field->text();
    } else if (const auto* group = qobject_cast<const QGroupBox*>(w)) {
        texts << group->title();
    } else if (const auto* tabs = qobject_cast<const QTabBar*>(w)) {
        for (int i = 0; i < tabs->count(); ++i)
            texts << tabs->tabText(i);
    } else if (const auto* combo = qobject_cast<const QComboBox*>(w)) {
        texts << combo->currentText();
    } else if (const auto* page = qobject_cast<const QTextEdit*>(w)) {
        texts << page->document()->toPlainText();
    } else if (const auto* view = qobject_cast<const QAbstractItemView*>(w)) {
        // The rows in sight, of every column, the open branches of a tree too.
        const QAbstractItemModel* model = view->model();
        const QRect sight = view->viewport()->rect();
        const auto* tree = qobject_cast<const QTreeView*>(view);
        QList<QModelIndex> parents{QModelIndex()};
        int seen = 0;
        // Levels are walked breadth first, with seen counting cells and not rows. The limit is
        // tested before each row, so a row once begun is finished: with three columns the walk
        // stops after 667 rows, at 2001 cells.
        while (model && !parents.isEmpty() && seen < 2000) {
            const QModelIndex parent = parents.takeFirst();
            for (int row = 0; row < model->rowCount(parent) && seen < 2000; ++row) {
                for (int column = 0; column < model->columnCount(parent); ++column, ++seen) {
                    const QModelIndex index = model->index(row, column, parent);
                    if (view->visualRect(index).intersects(sight))
                        texts << index.data(Qt::DisplayRole).toString();
                }
                // Children hang below column 0 by Qt's convention, so the first cell of a row
                // stands for the whole branch. Without a tree view the top level is all that is
                // read.
                const QModelIndex first = model->index(row, 0, parent);
                if (tree && tree->isExpanded(first) && model->hasChildren(first))
                    parents << first;
            }
        }
    }
    // Not an else branch: a widget of a class handled above may paint texts of its own as well,
    // and then gives both.
    if (const auto* painter = dynamic_cast<const TPaintedTexts*>(w)) {
        for (const TPaintedText& t : painter->paintedTexts())
            texts << t.text;
    }
    return texts;
}

QList<QWidget*> windowsInSight(QWidget* screen)
{
    QList<QWidget*> windows{screen};
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w != screen && w->isVisible() && w->windowType() != Qt::ToolTip)
            windows.append(w);
    }
    return windows;
}

} // namespace

QStringList TTourWords::words(const QString& text)
{
    QStringList out;
    QString word;
    // The added space closes a word that ends the text. Anything but a letter separates, so
    // "dell'olio 5W40" gives dell, olio and W, in their own case.
    for (const QChar c : text + QLatin1Char(' ')) {
        if (c.isLetter()) {
            word += c;
        } else if (!word.isEmpty()) {
            out << word;
            word.clear();
        }
    }
    return out;
}

bool TTourWords::load(const QString& tsPath, QString* error)
{
    QFile file(tsPath);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read %1").arg(tsPath);
        return false;
    }
    // Two whole sets first, subtracted after the loop, because a translation further down may use
    // a word met in an earlier source.
    QSet<QString> italian;
    QSet<QString> translated;
    QXmlStreamReader xml(&file);
    QString source;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("source")) {
            source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            // Texts not translated yet, or no longer used, give no word.
            const QString type = xml.attributes().value(QLatin1String("type")).toString();
            const QString translation = xml.readElementText();
            if (!type.isEmpty() || translation.isEmpty() || source.isEmpty())
                continue;
            for (const QString& w : words(source))
                italian.insert(w.toLower());
            for (const QString& w : words(translation))
                translated.insert(w.toLower());
        }
    }
    if (xml.hasError()) {
        if (error)
            *error = QStringLiteral("%1: %2 at line %3").arg(tsPath, xml.errorString()).arg(xml.lineNumber());
        return false;
    }
    // Up to here an earlier set is untouched, so a file that cannot be read or parsed leaves it in
    // force. With "Test motore" given as "Engine test", motore enters and test does not, being on
    // both sides.
    m_words.clear();
    for (const QString& w : std::as_const(italian)) {
        if (w.size() >= kShortestWord && !translated.contains(w))
            m_words.insert(w);
    }
    // An empty set would let findings() pass any screen, so it counts as a failure.
    if (m_words.isEmpty()) {
        if (error)
            *error = QStringLiteral("%1 gives no Italian word").arg(tsPath);
        return false;
    }
    return true;
}

QStringList TTourWords::italianWordsIn(const QString& text) const
{
    QStringList found;
    for (const QString& w : words(text)) {
        const QString lower = w.toLower();
        if (m_words.contains(lower) && !found.contains(lower))
            found << lower;
    }
    return found;
}

QList<TTourPlayer::Finding> TTourWords::findings(QWidget* screen) const
{
    QList<TTourPlayer::Finding> found;
    if (m_words.isEmpty())
        return found;
    for (QWidget* window : windowsInSight(screen)) {
        QList<QWidget*> widgets{window};
        for (QWidget* child : window->findChildren<QWidget*>()) {
            // A dialog can be a child of this window and is listed by windowsInSight() itself;
            // taking it here too would report its words twice.
            if (child->isVisible() && !child->isWindow() && child->window() == window)
                widgets.append(child);
        }
        for (QWidget* w : std::as_const(widgets)) {
            if (w->width() <= 0 || w->height() <= 0)
                continue;
            // One list for the whole widget: a word on two tabs of a bar gives one finding,
            // quoting the first tab, while another widget showing it gives its own.
            QStringList named;
            for (const QString& text : textsInSight(w)) {
                for (const QString& word : italianWordsIn(text)) {
                    if (named.contains(word))
                        continue;
                    named << word;
                    // The line of the text that holds the word.
                    QString line;
                    for (const QString& l : text.split(QLatin1Char('\n'))) {
                        if (italianWordsIn(l).contains(word)) {
                            line = l.simplified();
                            break;
                        }
                    }
                    found.append({TTourPlayer::widgetPath(w), QStringLiteral("italian:") + word,
                                  QStringLiteral("\"%1\" is Italian in \"%2\"").arg(word, line.left(60))});
                }
            }
        }
    }
    return found;
}
