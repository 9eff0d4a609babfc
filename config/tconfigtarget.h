#pragma once
// One target file of the configuration model, open for one operation.
//
// A plain target is read into memory and written back through a temporary
// file renamed into place. A scrambled target lives on disk only as its twin
// (the name with its last three characters replaced by "zip"): it is
// unscrambled in memory, read or written, and scrambled into a new twin, so
// no plain copy is made; one left by a stopped run is removed. The twin is
// only ever replaced by a complete new one; a twin that does not unpack is
// left as it was and the target reads as empty, so its items show their
// defaults and nothing is written over it.

#include "core/tinifiles.h"

#include <QString>

#include <memory>

class TConfigTarget
{
public:
    // An empty path is no target: ini() answers null.
    TConfigTarget(const QString& path, bool scrambled);
    // Closes without writing what was not written yet.
    ~TConfigTarget();
    TConfigTarget(const TConfigTarget&) = delete;
    TConfigTarget& operator=(const TConfigTarget&) = delete;

    TIniFiles* ini() const { return m_ini.get(); }
    QString path() const { return m_path; }
    bool scrambled() const { return m_scrambled; }
    // A scrambled twin was there but did not unpack: nothing is written.
    bool damaged() const { return m_damaged; }

    // Writes the changes (plain target: into place; scrambled: a new twin).
    // False when a write failed, the old file kept.
    bool writeBack();
    // Writes back when commit is set and something changed (or a scrambled
    // target was read from a plain copy without twin), then removes such a
    // plain copy once it is safe in the twin. Idempotent.
    bool close(bool commit);

    static QString twinName(const QString& path);

private:
    QString m_path;
    bool m_scrambled;
    bool m_damaged = false;
    bool m_closed = false;
    bool m_written = false;
    bool m_plainFound = false; // a plain copy was read (scrambled: left by a stopped run)
    std::unique_ptr<TIniFiles> m_ini;
};
