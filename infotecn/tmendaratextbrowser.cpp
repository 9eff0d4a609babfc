/*
 * Shows a repair bulletin by reading it into a temporary document, turning that into HTML and
 * handing it to the progressive page, while images load just from the bulletin image folder.
 */
#include "infotecn/tmendaratextbrowser.h"

#include "infotecn/tmendara_xmlparser.h"
#include "infotecn/tmendara_xmlparser_types.h"
#include "infotecn/tprogressivepage.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTextDocument>

QString mendaraDbPath = QStringLiteral("plugins/mendara/testi.db");

TMendaraTextBrowser::TMendaraTextBrowser(QWidget* parent)
    : TTextEdit(parent, nullptr, QString()), m_progress(new TProgressivePage(this))
{
    connect(m_progress, &TProgressivePage::pageComplete, this, &TMendaraTextBrowser::pageComplete);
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
        // Reading and conversion both run while the database path is switched, and the document is
        // gone before the path is put back. A return from inside would leave the switched path in
        // the global.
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

void TMendaraTextBrowser::setPageHtml(const QString& html)
{
    m_progress->show(html);
}

bool TMendaraTextBrowser::isPageComplete() const
{
    return m_progress->isComplete();
}

void TMendaraTextBrowser::completePage()
{
    m_progress->complete();
}

QVariant TMendaraTextBrowser::loadResource(int type, const QUrl& name)
{
    if (type != QTextDocument::ImageResource)
        return QVariant();
    const QString file = name.isLocalFile() ? name.toLocalFile() : name.path();
    if (!name.scheme().isEmpty() && !name.isLocalFile())
        return QVariant();
    // Cleaning resolves ".." before the comparison, so "img/../a.png" does not count as inside
    // "img". The slash added to the folder keeps "img2" from matching "img".
    const QString wanted = QDir::cleanPath(QFileInfo(file).absoluteFilePath());
    const QString folder = QDir::cleanPath(TImage::imagesFolder()) + QLatin1Char('/');
    if (!wanted.startsWith(folder))
        return QVariant();
    const QImage image(wanted);
    return image.isNull() ? QVariant() : QVariant(image);
}
