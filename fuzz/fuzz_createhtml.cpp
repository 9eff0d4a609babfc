// The page builder of the information pages: a page description
// (index.dat, the input's first part) and its four text lists (generici,
// paragrafi, parametri, unita_misura: the next parts) built into numbered
// pages, as information pages and as a step procedure. Both answer the
// first page, which is always written, and every page is Latin-1 text.
#include "fuzz/fuzzsupport.h"
#include "services/tcreatehtml.h"

#include <QDir>

TESTERUI_FUZZ_APP(QCoreApplication)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace fuzzsupport;
    const QList<QByteArray> parts = split(bytesOf(data, size));
    const QString doc = freshFolder(QStringLiteral("doc"));
    const QString text = freshFolder(QStringLiteral("text"));
    writeFile(doc + QStringLiteral("/index.dat"), parts.value(0));
    const char* lists[] = {"generici", "paragrafi", "parametri", "unita_misura"};
    for (int i = 0; i < 4; ++i)
        if (i + 1 < parts.size())
            writeFile(text + QLatin1Char('/') + QLatin1String(lists[i]) + QStringLiteral(".txt"), parts.at(i + 1));

    for (int variant = 0; variant < 2; ++variant) {
        TCreateHtml builder;
        const QString first = variant == 0 ? builder.create(doc, text) : builder.create_VQ_INSIDE(doc, text);
        require(first == doc + QStringLiteral("/index0.htm"), "the builder answers another first page");
        require(QFile::exists(first), "no first page");
        const QStringList pages = QDir(doc).entryList({QStringLiteral("index*.htm")}, QDir::Files);
        require(pages.size() <= TCreateHtml::kMaxCount + 1, "more pages than paragraphs");
        for (const QString& name : QDir(doc).entryList(QDir::Files))
            require(name == QLatin1String("index.dat") || pages.contains(name), "a copy left beside the pages");
    }
    return 0;
}
