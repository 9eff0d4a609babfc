#include "infotecn/tmendaratextbrowser.h"

#include "infotecn/tmendara_xmlparser.h"
#include "infotecn/tmendara_xmlparser_types.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTextDocument>

QString mendaraDbPath = QStringLiteral("plugins/mendara/testi.db");

TMendaraTextBrowser::TMendaraTextBrowser(QWidget* parent)
    : TTextEdit(parent, nullptr, QString())
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

bool TMendaraTextBrowser::setSource(const QString& path)
{
    savedDbPath = mendaraDbPath;
    if (!translationsDbPath.isEmpty())
        mendaraDbPath = translationsDbPath;
    bool ok = false;
    {
        TDocument document;
        ok = readBulletin(path, &document, &m_lastError);
        if (ok) {
            m_lastError.clear();
            setPageHtml(document.toHtml());
        }
    }
    mendaraDbPath = savedDbPath;
    return ok;
}

// A bulletin longer than the view would be laid out a second time when the
// vertical scroll bar it brings narrows the view; the bar is held on while
// the page is set, and a page that fits loses it again right after.
void TMendaraTextBrowser::setPageHtml(const QString& html)
{
    const Qt::ScrollBarPolicy policy = verticalScrollBarPolicy();
    if (policy == Qt::ScrollBarAsNeeded)
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHtml(html);
    setVerticalScrollBarPolicy(policy);
}

QVariant TMendaraTextBrowser::loadResource(int type, const QUrl& name)
{
    if (type != QTextDocument::ImageResource)
        return QVariant();
    const QString file = name.isLocalFile() ? name.toLocalFile() : name.path();
    if (!name.scheme().isEmpty() && !name.isLocalFile())
        return QVariant();
    const QString wanted = QDir::cleanPath(QFileInfo(file).absoluteFilePath());
    const QString folder = QDir::cleanPath(TImage::imagesFolder()) + QLatin1Char('/');
    if (!wanted.startsWith(folder))
        return QVariant();
    const QImage image(wanted);
    return image.isNull() ? QVariant() : QVariant(image);
}
