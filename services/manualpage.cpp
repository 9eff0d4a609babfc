#include "services/manualpage.h"

#include <QFile>

namespace manualpage {

QString path(const QString& languageFolder, const QString& systemNumber, const QString& variant)
{
    bool ok = false;
    const int number = systemNumber.trimmed().toInt(&ok);
    if (!ok || number < 0)
        return QString();
    QString path = languageFolder + QLatin1Char('/') + QString::number(number);
    // Only a letter or digit names a variant page; anything else (a path
    // character among them) falls back to the system's own page.
    const QChar letter = variant.isEmpty() ? QLatin1Char('-') : variant.at(0);
    if (letter.isLetterOrNumber() && letter.unicode() < 128) {
        const QString withVariant = path + letter.toLower();
        if (QFile::exists(withVariant + QStringLiteral(".zip")))
            path = withVariant;
    }
    return path;
}

bool installed(const QString& languageFolder, const QString& systemNumber, const QString& variant)
{
    const QString page = path(languageFolder, systemNumber, variant);
    return !page.isEmpty() && QFile::exists(page + QStringLiteral(".zip"));
}

} // namespace manualpage
