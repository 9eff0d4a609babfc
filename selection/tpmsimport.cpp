#include "selection/tpmsimport.h"

#include "core/atomicfile.h"
#include "core/tinifiles.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

QString TTpmsVehicle::row() const
{
    return strMarca + QLatin1Char(' ') + strModello + QLatin1Char(' ') + strAnno + QStringLiteral(" > ") + strDataOra;
}

namespace tpmsreport {

namespace {

bool isSeparator(const QString& line)
{
    return line.startsWith(QLatin1String("*****"));
}

} // namespace

bool copyReport(const QString& from, const QString& target, qint64 maxBytes)
{
    // Only a plain file: a pipe or a device on the key would hold the
    // import or hand it endless bytes.
    if (!QFileInfo(from).isFile())
        return false;
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    TAtomicFile copy(target);
    if (!copy.open())
        return false;
    qint64 left = qMax<qint64>(0, maxBytes);
    while (left > 0) {
        const QByteArray chunk = source.read(qMin<qint64>(left, 64 * 1024));
        if (chunk.isEmpty())
            break;
        if (!copy.write(chunk))
            return false;
        left -= chunk.size();
    }
    return copy.commit();
}

QStringList readLines(const QString& path, bool* ok)
{
    QStringList lines;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (ok)
            *ok = false;
        return lines;
    }
    if (ok)
        *ok = true;
    while (lines.size() < kMaxLines && !file.atEnd()) {
        QByteArray line = file.readLine(kMaxLineLength + 2);
        const bool whole = line.endsWith('\n');
        if (!whole) {
            // The rest of an over-long line is dropped.
            while (!file.atEnd()) {
                const QByteArray more = file.readLine(kMaxLineLength + 2);
                if (more.endsWith('\n'))
                    break;
            }
        }
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        lines << QString::fromLatin1(line.left(kMaxLineLength));
    }
    return lines;
}

QByteArray numberedText(const QStringList& lines, int* vehicles)
{
    QByteArray out;
    int n = 0;
    for (int s = lines.size() - 1; s >= 0; --s) {
        if (!isSeparator(lines.at(s)))
            continue;
        for (int t = s + 1; t < lines.size() && !isSeparator(lines.at(t)); ++t) {
            QString line = lines.at(t);
            if (line.endsWith(QLatin1Char(']'))) {
                if (line.contains(QLatin1String("INFO_CAR")))
                    ++n;
                line.insert(line.size() - 1, QLatin1Char('_') + QString::number(n));
            }
            out += line.toLatin1();
            out += '\n';
        }
    }
    if (vehicles)
        *vehicles = n;
    return out;
}

int writeNumbered(const QString& report, const QString& target)
{
    bool ok = false;
    const QStringList lines = readLines(report, &ok);
    if (!ok)
        return -1;
    int n = 0;
    const QByteArray text = numberedText(lines, &n);
    if (!TAtomicFile::writeFile(target, text))
        return -1;
    return n;
}

TTpmsVehicle vehicle(const TIniFiles& numbered, int k)
{
    const QString info = QStringLiteral("INFO_CAR_%1").arg(k);
    const QString ids = QStringLiteral("TPM_ID_%1").arg(k);
    const auto value = [&numbered](const QString& section, const char* key) {
        return numbered.GetStringValue(section, QString::fromLatin1(key), QString()).left(kMaxValueLength);
    };
    TTpmsVehicle v;
    v.strMarca = value(info, "MARCA");
    v.strModello = value(info, "MODELLO");
    v.strAnno = value(info, "ANNO");
    v.strDataOra = value(info, "DATAORA");
    v.strIdSistema = value(info, "IDSISTEMA");
    v.strIdAD = value(ids, "AD");
    v.strIdPD = value(ids, "PD");
    v.strIdPS = value(ids, "PS");
    v.strIdAS = value(ids, "AS");
    return v;
}

bool isValidSystemId(const QString& id)
{
    return id.size() >= 1 && id.size() <= 5
           && std::all_of(id.cbegin(), id.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace tpmsreport
