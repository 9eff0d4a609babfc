#pragma once
// A small installation of module data in a temporary folder: system images,
// key tables and list masks under kvom/kvom/dgnNN/, scrambled with the
// packer's own crypt command, and a module emulator on a pty with a
// kvomThread whose port is open on it.

#include "demo/packer/packer.h"
#include "link/kvomtiming.h"
#include "link/leggikvom1.h"
#include "link/seriale1.h"
#include "core/globals.h"
#include "sim/modulesim.h"
#include "tests/support/offguithread.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

namespace linktest {

class ModuleData
{
public:
    ModuleData()
    {
        root = dir.path() + QStringLiteral("/installation/");
        QDir().mkpath(root);
        strSubDirFiles = root;
    }
    ~ModuleData() { strSubDirFiles.clear(); }

    bool valid() const { return dir.isValid(); }
    QString path() const { return dir.path(); }

    // Path of a module data file of the system, as the thread names it.
    QString file(int system, const char* suffix) const { return kvomThread::moduleDataFile(system, suffix); }

    bool writePlain(int system, const char* suffix, const QByteArray& bytes) const
    {
        const QString target = file(system, suffix);
        QDir().mkpath(QFileInfo(target).path());
        return testsupport::writeFile(target, bytes);
    }

    // Scrambled with the packer's crypt command, as the installation ships it.
    bool writeScrambled(int system, const char* suffix, const QByteArray& bytes) const
    {
        const QString plain = dir.path() + QStringLiteral("/plain.tmp");
        const QString target = file(system, suffix);
        QDir().mkpath(QFileInfo(target).path());
        const bool ok = testsupport::writeFile(plain, bytes)
                        && packer::runCommand(QStringLiteral("crypt"), {plain, target}) == 0;
        QFile::remove(plain);
        return ok;
    }

    // Bytes that show any misplaced block.
    static QByteArray image(int size, unsigned seed = 7)
    {
        QByteArray out(size, '\0');
        unsigned v = seed;
        for (int i = 0; i < size; ++i) {
            v = v * 1103515245u + 12345u;
            out[i] = static_cast<char>((v >> 16) & 0xFF);
        }
        return out;
    }

private:
    QTemporaryDir dir;
    QString root;
};

// The emulator and a thread talking to it, port open at 38400.
struct ModuleLink
{
    QTemporaryDir dir;
    TModuleSimulator sim;
    std::unique_ptr<kvomThread> thread;
    QString port;

    bool start(QString* error)
    {
        port = dir.filePath(QStringLiteral("ttyKVOM"));
        if (!sim.start(port, error))
            return false;
        thread = std::make_unique<kvomThread>(port, false);
        if (thread->getSeriale()->OpenRS232(38400, 'N', 8, 1, port) != 0) {
            *error = QStringLiteral("cannot open ") + port;
            return false;
        }
        return true;
    }
    ~ModuleLink()
    {
        thread.reset();
        sim.stop();
    }

    void setFault(TSimFault TSimFaults::*which, const QString& names, int count = -1)
    {
        TSimFaults f = sim.faults();
        (f.*which).set(names, count);
        sim.setFaults(f);
    }

    // Frames of the tester whose service and identifiers are these.
    QList<QByteArray> framesOf(unsigned char service, unsigned char id1, unsigned char id2) const
    {
        QList<QByteArray> out;
        for (const QByteArray& f : sim.receivedFrames()) {
            if (f.size() > 8 && static_cast<unsigned char>(f.at(6)) == service
                && static_cast<unsigned char>(f.at(7)) == id1 && static_cast<unsigned char>(f.at(8)) == id2)
                out.append(f);
        }
        return out;
    }

    // The two identifier bytes of every frame the tester sent, as text.
    QStringList requestIds() const
    {
        QStringList out;
        for (const QByteArray& f : sim.receivedFrames()) {
            if (f.size() > 8)
                out.append(QString::fromLatin1(f.mid(7, 2).toHex().toUpper()));
        }
        return out;
    }
};

// The installation and the emulated module of one test function, for test
// objects that make them in init() and drop them in cleanup().
class ModuleBench
{
protected:
    // Use as QVERIFY2(openModule(error), qPrintable(error)).
    bool openModule(QString& error)
    {
        data = new ModuleData;
        if (!data->valid()) {
            error = QStringLiteral("no temporary installation folder");
            return false;
        }
        link = new ModuleLink;
        if (!link->start(&error))
            return false;
        t = link->thread.get();
        return true;
    }
    // Stops the worker first, with time to end its exchange, so nothing
    // runs on what is freed next.
    void closeModule()
    {
        if (link && link->thread)
            testsupport::stopModuleOffGui(link->thread.get());
        t = nullptr;
        delete link;
        link = nullptr;
        delete data;
        data = nullptr;
    }

    ModuleData* data = nullptr;
    ModuleLink* link = nullptr;
    kvomThread* t = nullptr;
};

} // namespace linktest
