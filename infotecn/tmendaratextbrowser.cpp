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
            setHtml(document.toHtml());
        }
    }
    mendaraDbPath = savedDbPath;
    return ok;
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
