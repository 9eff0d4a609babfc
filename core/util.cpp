#include "core/util.h"

#include <QDir>
#include <QMutex>
#include <QCoreApplication>

#include <cmath>
#include <unistd.h>
#include <sys/stat.h>

int CalculateScale(float value, float scale)
{
    const float p = value * scale;
    const float f = std::floor(p);
    return (p - f > 0.5f) ? static_cast<int>(std::ceil(p)) : static_cast<int>(f);
}

QRect CalculateScale(QRect rect, float scale)
{
    return QRect(CalculateScale(rect.left(), scale), CalculateScale(rect.top(), scale),
                 CalculateScale(rect.width(), scale), CalculateScale(rect.height(), scale));
}

QString boolToString(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

bool stringToBool(const QString& text, bool defaultValue)
{
    const QString t = text.toLower();
    if (t == QLatin1String("true"))
        return true;
    if (t == QLatin1String("false"))
        return false;
    return defaultValue;
}

QString getTemporanyPath()
{
    // One folder per process under the system temporary directory, so two
    // programs (or a stranger) can never read or replace each other's copies.
    static QMutex lock;
    static QString path;
    QMutexLocker guard(&lock);
    if (path.isEmpty() || !QDir(path).exists()) {
        const QString base = QDir::tempPath();
        const QString candidate = base + QStringLiteral("/testerui-%1-%2")
                                             .arg(::getuid()).arg(::getpid());
        QDir().mkpath(candidate);
        ::chmod(QFile::encodeName(candidate).constData(), 0700);
        path = candidate;
    }
    return path;
}

QString rot13(const QString& text)
{
    QString out = text;
    for (QChar& c : out) {
        const ushort u = c.unicode();
        if ((u >= 'a' && u <= 'm') || (u >= 'A' && u <= 'M'))
            c = QChar(u + 13);
        else if ((u >= 'n' && u <= 'z') || (u >= 'N' && u <= 'Z'))
            c = QChar(u - 13);
    }
    return out;
}
