#pragma once
// A filing of a report stopped at each of its steps: the hook of
// TLast50Index takes a copy of the working folder's indexes and report
// folders (or of a whole folder) at every step, which is what a kill there
// leaves on the disk; the tests then start from each copy.

#include "services/last50index.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <thread>

namespace testsupport {

// Lets a started child that prints the number of each filing it completes
// file one or two, then kills it at a moment drawn within the next one.
// next becomes the number after the last one printed. Whether the child was
// still running when killed.
inline bool killWithinAFiling(QProcess& child, int& next)
{
    const int filings = 1 + int(QRandomGenerator::global()->bounded(2));
    int seen = 0;
    while (seen < filings && child.state() == QProcess::Running) {
        if (!child.canReadLine() && !child.waitForReadyRead(-1))
            break;
        while (child.canReadLine()) {
            next = child.readLine().trimmed().toInt() + 1;
            ++seen;
        }
    }
    const bool running = child.state() == QProcess::Running;
    std::this_thread::sleep_for(std::chrono::microseconds(QRandomGenerator::global()->bounded(3000)));
    child.kill();
    return child.waitForFinished(-1) && running;
}

// Copies the files and folders under from (hidden ones as well) to to.
inline bool copyTree(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return false;
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + QLatin1Char('/') + it.fileName();
        if (it.fileInfo().isDir() ? !copyTree(path, target) : !QFile::copy(path, target))
            return false;
    }
    return true;
}

// The reports in a kind's folder under dir, as the index names them
// ("last50td/x.htm"), sorted.
inline QStringList reportsIn(const QString& dir, TLast50Index::Kind kind)
{
    const QString folder = TLast50Index::reportFolder(kind);
    QStringList out;
    for (const QString& name : QDir(dir + QLatin1Char('/') + folder).entryList({QStringLiteral("*.htm")}, QDir::Files))
        out << folder + name;
    out.sort();
    return out;
}

// The files the listed entries name, sorted.
inline QStringList listedFiles(const TLast50Index& index)
{
    QStringList out;
    for (const TLast50Entry& e : index.listedEntries())
        out << e.strFile;
    out.sort();
    return out;
}

// Until stopped, every step of a filing copies what a kill there would
// leave (the copies last as long as this): the kind's index, its note and
// its report (or recording) folder, from folder
// (the working folder when empty).
class FilingSteps
{
public:
    explicit FilingSteps(TLast50Index::Kind kind, const QString& folder = QString())
    {
        s_self = this;
        m_kind = kind;
        m_folder = folder.isEmpty() ? QDir::currentPath() : folder;
        TLast50Index::setStepHook(&FilingSteps::step);
    }
    ~FilingSteps() { stop(); }
    // No copies from now on; those taken stay while this lives.
    void stop()
    {
        TLast50Index::setStepHook(nullptr);
        s_self = nullptr;
    }
    FilingSteps(const FilingSteps&) = delete;
    FilingSteps& operator=(const FilingSteps&) = delete;

    // Takes a copy now, as a step does.
    void take()
    {
        const QString to = m_root.filePath(QString::number(m_copies.size()));
        const QDir from(m_folder);
        bool ok = QDir().mkpath(to);
        // The road test's recordings lie in their own folder.
        const QString folder = m_kind == TLast50Index::RoadTest ? TLast50Index::recordingFolder()
                                                                : TLast50Index::reportFolder(m_kind);
        if (ok && from.exists(folder))
            ok = copyTree(from.filePath(folder), to + QLatin1Char('/') + folder);
        for (const QString& name : {TLast50Index::fileName(m_kind), TLast50Index::pendingPath(m_kind)}) {
            if (ok && QFile::exists(from.filePath(name)))
                ok = QFile::copy(from.filePath(name), to + QLatin1Char('/') + name);
        }
        if (ok)
            m_copies << to;
        else
            m_failed = true;
    }
    QStringList copies() const { return m_copies; }
    bool failed() const { return m_failed; }

private:
    static void step(TLast50Index::Step, const QString&)
    {
        if (s_self)
            s_self->take();
    }

    static inline FilingSteps* s_self = nullptr;
    TLast50Index::Kind m_kind;
    QString m_folder;
    QTemporaryDir m_root;
    QStringList m_copies;
    bool m_failed = false;
};

} // namespace testsupport
