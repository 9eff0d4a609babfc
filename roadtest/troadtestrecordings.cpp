#include "roadtest/troadtestrecordings.h"

#include "core/atomicfile.h"
#include "core/globals.h"
#include "core/ttranslator.h"
#include "core/util.h"
#include "services/last50index.h"
#include "services/savefailure.h"
#include "shell/commonarea.h"
#include "widgets/messageboxes.h"
#include "widgets/tmessagebox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSet>

#include <cstdint>
#include <utility>

namespace {
Q_LOGGING_CATEGORY(lcRecordingStore, "tester.roadtest.recording")


// An unpacked recording is never larger than its longest vehicle text allows;
// a header announcing more belongs to something else.
constexpr qint64 kLargestRecording = 4 * 1024 * 1024;

QString recordingFolder()
{
    return TLast50Index::recordingFolder();
}

// The compressed-file layout in memory: a big-endian length, then zlib.
bool unpackRecording(const QByteArray& packed, QByteArray* plain)
{
    if (packed.size() < 4)
        return false;
    const auto* h = reinterpret_cast<const unsigned char*>(packed.constData());
    const qint64 expected =
        (qint64(h[0]) << 24) | (qint64(h[1]) << 16) | (qint64(h[2]) << 8) | qint64(h[3]);
    if (expected <= 0 || expected > kLargestRecording || expected > (packed.size() - 4) * 1040 + 64)
        return false;
    *plain = qUncompress(packed);
    return plain->size() == expected;
}

// A recording's name as the index gives it: a plain file name.
bool isRecordingName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".")
           && name != QLatin1String("..");
}

// "rt" + date + time + ".dat"; a second recording saved in the same second
// (or one whose name is taken otherwise, on disk or in the index) gets
// "-2", "-3", ... before ".dat", so it neither replaces the first nor is
// refused by the index as the same recording.
QString freeRecordingName(const QDateTime& when)
{
    const QString stem = QStringLiteral("rt") + when.toString(QStringLiteral("yyyyMMdd"))
                         + when.toString(QStringLiteral("hhmmss"));
    const TLast50Index index(TLast50Index::RoadTest);
    QSet<QString> named;
    for (const TLast50Entry& e : index.entries())
        named.insert(e.strFile);
    const QString folder = recordingFolder() + QLatin1Char('/');
    const auto taken = [&](const QString& name) {
        for (const QString& file : {folder + name, folder + name + QStringLiteral(".zip")}) {
            if (QFileInfo::exists(file) || QFileInfo(file).isSymLink())
                return true;
        }
        return named.contains(name);
    };
    QString name = stem + QStringLiteral(".dat");
    for (int n = 2; taken(name); ++n)
        name = stem + QLatin1Char('-') + QString::number(n) + QStringLiteral(".dat");
    return name;
}
}

RoadTestRecordings::RoadTestRecordings(QWidget* boxParent, std::function<QDateTime()> clock)
    : m_boxParent(boxParent), m_clock(std::move(clock))
{
}

int RoadTestRecordings::save(const QByteArray& recording, const QString& comment)
{
    const QDateTime when = m_clock ? m_clock() : QDateTime::currentDateTime();
    const QString name = freeRecordingName(when);
    const QString folder = recordingFolder();
    const QString plain = folder + QLatin1Char('/') + name;

    const TCarDatabase car = CommonArea ? CommonArea->carDatabase : TCarDatabase();
    TLast50Entry entry;
    entry.strMarca = car.strMarca;
    entry.iCarburante = int(std::uint16_t(car.iCarburante));
    entry.strModello = car.strModello;
    entry.strVersione = car.strVersione;
    // The language's own date format, as the other histories write theirs.
    entry.strData = when.date().toString(strDateFormat);
    entry.strOra = when.toString(QStringLiteral("hh:mm:ss"));
    entry.iPlant = int(std::uint16_t(car.iPlantCode));
    entry.strFile = name;
    entry.strCommento = comment;

    // Noted before the recording is written, with the recordings its entry
    // drops: a kill anywhere from here on leaves it listed, or not there,
    // and the dropped ones gone, once the index is next opened.
    // Without the note the recording is not written: nothing would list it.
    const bool written = QDir().mkpath(folder) && TLast50Index::notePending(TLast50Index::RoadTest, entry)
                         && TAtomicFile::writeFile(plain + QStringLiteral(".zip"), qCompress(recording));
    if (!written) {
        qCWarning(lcRecordingStore) << "the recording" << plain << "cannot be written; nothing saved";
        // Nothing to list: opening the index completes the note.
        TLast50Index(TLast50Index::RoadTest).completePending();
        // Nothing follows the box, whether or not the form is still there.
        static_cast<void>(savefailure::tell(m_boxParent, translated(QStringLiteral("Impossibile salvare la prova.")),
                                            plain + QStringLiteral(".zip"), QStringLiteral("notSavedBox")));
        return 0;
    }
    // A plain copy of that name (an older save stopped half-way) would be
    // taken for the newer one when the recording is read.
    if (QFile::exists(plain))
        QFile::remove(plain);

    // The index removes the recordings whose entries leave it.
    TLast50Index index(TLast50Index::RoadTest);
    if (!index.fileReport(entry)) {
        // The recording stays: it is saved, only the lists lack it.
        qCWarning(lcRecordingStore) << "the road-test index" << index.path() << "cannot be written";
        static_cast<void>(savefailure::tell(m_boxParent, savefailure::notListedText(TLast50Index::RoadTest),
                                            index.path(), QStringLiteral("notListedBox")));
    }
    return 1;
}

bool RoadTestRecordings::read(const QString& name, QByteArray* data)
{
    if (!isRecordingName(name)) {
        qCWarning(lcRecordingStore) << "no recording is named" << name;
        return false;
    }
    const QString plain = recordingFolder() + QLatin1Char('/') + name;
    const QString packed = plain + QStringLiteral(".zip");
    if (QFile::exists(plain)) {
        if (compressFile(plain, packed))
            QFile::remove(plain);
        else
            qCWarning(lcRecordingStore) << "the plain recording" << plain << "cannot be packed";
    }
    QFile file(packed);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcRecordingStore) << "the recording" << packed << "cannot be opened";
        return false;
    }
    // Sized before it is read: packed, a recording cannot outgrow its
    // content by more than zlib's few bytes a block.
    constexpr qint64 kLargestPacked = 4 + kLargestRecording + kLargestRecording / 64 + 1024;
    if (file.size() > kLargestPacked) {
        qCWarning(lcRecordingStore) << "the recording" << packed << "has" << file.size()
                                   << "bytes, more than a recording may hold";
        return false;
    }
    const QByteArray content = file.readAll();
    file.close();
    if (!unpackRecording(content, data)) {
        qCWarning(lcRecordingStore) << "the recording" << packed << "is damaged; nothing loaded";
        return false;
    }
    return true;
}

bool RoadTestRecordings::tellUnreadable(const QString& name) const
{
    // The file is left as it is: it may be looked at, or copied off.
    const QString packed = isRecordingName(name) ? name + QStringLiteral(".zip") : name;
    const bool there = isRecordingName(name) && QFile::exists(recordingFolder() + QLatin1Char('/') + packed);
    const QString text = there ? translated(QStringLiteral("La registrazione\n%1\nè danneggiata."))
                               : translated(QStringLiteral("La registrazione\n%1\nnon è stata trovata."));
    auto box = messagebox::make(m_boxParent, 550, 0, translated(QStringLiteral("Attenzione")), text.arg(packed));
    box->setObjectName(QStringLiteral("recordingUnreadable"));
    return messagebox::ask(std::move(box)).has_value();
}
