/*
 * Shows HTML pages read from files, with the logo cells cut from the markup before layout.
 * setSource reads and decodes through readPage, then sets the search path, then hands over the
 * HTML; the pictures that layout asks for come back through loadResource, which looks along that
 * same path. A page that cannot be read leaves text, path and pageFile as they were.
 */
#include "widgets/ttextedit.h"

#include "core/installedfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextDocument>
#include <QUrl>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStringDecoder>

namespace {
// Matched character for character, stray paragraph end included; this form also takes the row end
// with it.
const QString kLogoCellInRow = QStringLiteral(
    "<td width=\"30%\"><div align=\"right\"><img src=\"logopnt.png\"></img></p></div></td></tr>");
const QString kLogoCell = QStringLiteral(
    "<td width=\"30%\"><div align=\"right\"><img src=\"logopnt.png\"></img></div></td>");

QString decodePage(const QByteArray& bytes)
{
    // Pages are UTF-8; older ones were written in Latin-1.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    // A Latin-1 accented letter followed by plain ASCII is no valid UTF-8 and raises the error;
    // Latin-1 accepts every byte, so the second decoding cannot fail.
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
}
}

TTextEdit::TTextEdit(QWidget* parent, const char* name, const QString& context)
    : QTextBrowser(parent)
    , m_context(context)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    if (!context.isEmpty())
        setSearchPaths({context});
}

TTextEdit::~TTextEdit() = default;

QVariant TTextEdit::loadResource(int type, const QUrl& name)
{
    if (type != QTextDocument::ImageResource || (!name.scheme().isEmpty() && !name.isLocalFile()))
        return QTextBrowser::loadResource(type, name);
    // Where the browser would look for it: the name itself, the search
    // paths, the folder of the page on view.
    const QString file = name.isLocalFile() ? name.toLocalFile() : name.path();
    QStringList places;
    if (QDir::isAbsolutePath(file)) {
        places << file;
    } else {
        for (const QString& folder : searchPaths())
            places << QDir(folder).filePath(file);
        if (source().isLocalFile())
            places << QFileInfo(source().toLocalFile()).dir().filePath(file);
        places << file;
    }
    // The first place that exists decides: when its picture cannot be read the result is empty,
    // and later places are not tried.
    for (const QString& place : places) {
        if (QFileInfo::exists(place)) {
            const QImage picture = installedfile::picture(place);
            return picture.isNull() ? QVariant() : QVariant(picture);
        }
    }
    return QVariant();
}

QString TTextEdit::removeLogoCells(QString text)
{
    text.remove(kLogoCellInRow);
    text.remove(kLogoCell);
    return text;
}

bool TTextEdit::readPage(const QString& fileName, QString* text)
{
    QFile file(fileName);
    if (!installedfile::open(file))
        return false;
    *text = removeLogoCells(decodePage(file.readAll()));
    return true;
}

bool TTextEdit::setSource(const QString& fileName, const QString& context)
{
    QString text;
    if (!readPage(fileName, &text))
        return false;
    const QString where = context.isNull() ? m_context : context;
    // Must precede setHtml, whose layout loads pictures along this path. A null context falls back
    // to m_context, while an empty one that is not null clears the path.
    setSearchPaths(where.isEmpty() ? QStringList() : QStringList{where});
    setHtml(text);
    m_pageFile = fileName;
    return true;
}

void TTextEdit::zoomTo(int points)
{
    if (points <= 0)
        return;
    QFont f = font();
    if (f.pointSize() == points)
        return;
    f.setPointSize(points);
    setFont(f);
}

void TTextEdit::scrollBy(int dx, int dy)
{
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + dx);
    verticalScrollBar()->setValue(verticalScrollBar()->value() + dy);
}

void TTextEdit::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
        // An ignored key event goes on to the parent widget.
        event->ignore();
        return;
    default:
        QTextBrowser::keyPressEvent(event);
    }
}

