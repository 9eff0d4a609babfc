// Build step "ipdata": the level files of the technical-data browser of the
// start form, written from the one readable tree demo/ipdata/tree.txt.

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
    QStringList lines;   // text lines given in the tree
    QByteArray range;    // start="s" stop="e" of its children
};

// One entry as the browser reads it: its range (when it has children) and
// its text lines, each a text of its own (an empty element between two
// texts keeps them apart).
QByteArray element(const TreeEntry& entry)
{
    QByteArray text;
    QXmlStreamWriter xml(&text);
    xml.writeStartElement(entry.element);
    xml.writeAttribute(QStringLiteral("name"), entry.name);
    QStringList texts = entry.lines;
    if (!entry.range.isEmpty())
        texts.prepend(QString::fromLatin1(entry.range));
    for (int i = 0; i < texts.size(); ++i) {
        if (i > 0)
            xml.writeEmptyElement(QStringLiteral("br"));
        xml.writeCharacters(texts.at(i));
    }
    xml.writeEndElement();
    return text + '\n';
}

bool buildIpData(const QString& srcDir, const QString& installDir)
{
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
        if (!out.open(QIODevice::WriteOnly) || out.write(levels.at(n)) != levels.at(n).size() || !out.commit())
            return fail(QStringLiteral("cannot write %1").arg(out.fileName()));
    }
    return true;
}

const BuildStepRegistrar ipDataStep("ipdata", 17, buildIpData);

const CommandRegistrar ipDataCommand("ipdata", "<demo-dir> <install-dir>   writes the technical-data level files",
                                     [](const QStringList& args) {
    if (args.size() != 2)
        return 2;
    return buildIpData(args.at(0), args.at(1)) ? 0 : 1;
});

} // namespace

bool ipDataLevels(const QString& tree, QList<QByteArray>* levels, QString* error)
{
    std::vector<std::unique_ptr<TreeEntry>> entries;
    std::vector<TreeEntry*> top;
    std::vector<TreeEntry*> open;   // the last entry of each level
    int lineNumber = 0;
    int depth = 0;
    static const QRegularExpression leading(QStringLiteral("^ +"));
    for (const QString& line : tree.split(QLatin1Char('\n'))) {
        ++lineNumber;
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const int indent = int(line.size() - QString(line).remove(leading).size());
        const int level = indent / 2;
        const QString body = line.trimmed();
        if (body.startsWith(QLatin1String("- ")) || body == QLatin1String("-")) {
            // A text line belongs to the last entry of a level above it.
            if (open.empty() || level < int(open.size())) {
                *error = QStringLiteral("line %1: a text line must be indented below its entry").arg(lineNumber);
                return false;
            }
            open.back()->lines << body.mid(2).trimmed();
            continue;
        }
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
