// Build step "menu": what the function menu and the technical-data browser
// read: the help pages of each language, the board game stand-in, sample
// diagnosis reports, stand-ins of the board commands for the demo runs,
// and the level files of the vehicle tree.

#include "demo/packer/menudata.h"
#include "demo/packer/packer.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QXmlStreamWriter>

#include <memory>
#include <vector>

namespace packer {
namespace {

struct TreeEntry {
    QString element;
    QString name;
    int level = 0;
    std::vector<TreeEntry*> children;
    QByteArray range;   // start="s" stop="e" of its children
};

bool copyTree(const QString& from, const QString& to, bool executable)
{
    const QDir source(from);
    if (!source.exists())
        return fail(QStringLiteral("missing %1").arg(from));
    if (!QDir().mkpath(to))
        return fail(QStringLiteral("cannot create %1").arg(to));
    for (const QFileInfo& info : source.entryInfoList(QDir::Files, QDir::Name)) {
        QFile in(info.filePath());
        const QString target = to + QLatin1Char('/') + info.fileName();
        QSaveFile out(target);
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly) || out.write(in.readAll()) < 0
            || !out.commit())
            return fail(QStringLiteral("cannot copy %1").arg(info.filePath()));
        if (executable)
            QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                              | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    }
    return true;
}

QByteArray element(const TreeEntry& entry)
{
    QByteArray text;
    QXmlStreamWriter xml(&text);
    xml.writeStartElement(entry.element);
    xml.writeAttribute(QStringLiteral("name"), entry.name);
    xml.writeCharacters(QString::fromLatin1(entry.range));
    xml.writeEndElement();
    return text + '\n';
}

bool buildMenu(const QString& srcDir, const QString& installDir)
{
    for (const char* lang : {"ita", "eng"}) {
        if (!copyTree(srcDir + QStringLiteral("/help/") + QLatin1String(lang),
                      installDir + QStringLiteral("/plugins/help/") + QLatin1String(lang), false))
            return false;
    }
    if (!copyTree(srcDir + QStringLiteral("/board"), installDir, true)
        || !copyTree(srcDir + QStringLiteral("/board/stubs"), installDir + QStringLiteral("/board-stubs"), true)
        || !copyTree(srcDir + QStringLiteral("/reports/last50ad"), installDir + QStringLiteral("/last50ad"), false))
        return false;

    QFile treeFile(srcDir + QStringLiteral("/ipdata/tree.txt"));
    if (!treeFile.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1").arg(treeFile.fileName()));
    QList<QByteArray> levels;
    QString error;
    if (!ipDataLevels(QString::fromUtf8(treeFile.readAll()), &levels, &error))
        return fail(treeFile.fileName() + QStringLiteral(": ") + error);
    const QString folder = installDir + QStringLiteral("/plugins/initfendra/ipdata");
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("cannot create %1").arg(folder));
    for (int n = 0; n < levels.size(); ++n) {
        QSaveFile out(folder + QStringLiteral("/dati_%1.xml").arg(n));
        if (!out.open(QIODevice::WriteOnly) || out.write(levels.at(n)) < 0 || !out.commit())
            return fail(QStringLiteral("cannot write %1").arg(out.fileName()));
    }
    return true;
}

const BuildStepRegistrar menuStep("menu", 16, buildMenu);

} // namespace

bool ipDataLevels(const QString& tree, QList<QByteArray>* levels, QString* error)
{
    std::vector<std::unique_ptr<TreeEntry>> entries;
    std::vector<TreeEntry*> top;
    std::vector<TreeEntry*> open;   // the last entry of each level
    int lineNumber = 0;
    int depth = 0;
    for (const QString& line : tree.split(QLatin1Char('\n'))) {
        ++lineNumber;
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const int indent = int(line.size() - QString(line).remove(QRegularExpression(QStringLiteral("^ +"))).size());
        const int level = indent / 2;
        const QString body = line.trimmed();
        const qsizetype blank = body.indexOf(QLatin1Char(' '));
        if (indent % 2 || level > int(open.size()) || blank <= 0) {
            *error = QStringLiteral("line %1: bad indent or no element").arg(lineNumber);
            return false;
        }
        auto entry = std::make_unique<TreeEntry>();
        entry->element = body.left(blank);
        entry->name = body.mid(blank + 1);
        entry->level = level;
        open.resize(level);
        if (level == 0)
            top.push_back(entry.get());
        else
            open.back()->children.push_back(entry.get());
        open.push_back(entry.get());
        depth = qMax(depth, level + 1);
        entries.push_back(std::move(entry));
    }

    // Deepest level first: a level's ranges are known before its parents
    // are written.
    QList<QByteArray> files(depth);
    for (int level = depth - 1; level >= 1; --level) {
        for (const auto& parent : entries) {
            if (parent->level != level - 1 || parent->children.empty())
                continue;
            const qsizetype start = files[level].size() + 1;
            for (const TreeEntry* child : parent->children)
                files[level] += element(*child);
            parent->range = "start=\"" + QByteArray::number(start) + "\" stop=\""
                + QByteArray::number(files[level].size() + 1) + "\"";
        }
    }
    for (const TreeEntry* entry : top)
        files[0] += element(*entry);
    *levels = files;
    return true;
}

} // namespace packer
