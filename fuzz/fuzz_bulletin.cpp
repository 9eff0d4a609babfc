// Repair bulletins: the input read by libxml2 and by the library's stream
// reader, libxml2 handing on the same tokens or leaving the text to the
// library's, as it is and with one of its names made as long as that
// reader reads and one character longer; then read as a bulletin file by
// the reader, shown by the bulletin viewer, its first screen and the pieces that follow
// on later turns, the rest completed at once, and a second bulletin (the
// demo's smallest) shown over it. A bulletin the reader refuses is replaced
// by the page that says why.
#include "fuzz/formsupport.h"
#include "services/tmendara_xmlparser.h"
#include "services/tmendara_xmlparser_types.h"
#include "services/tmendaratextbrowser.h"
#include "tests/support/xmltokens.h"

TESTERUI_FUZZ_APP(QApplication)

namespace {

const QByteArray kSmall = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<doc>\n"
                          "<titolo tipo=\"valore\" costante=\"Small\"/>\n"
                          "<paragrafo tipo=\"valore\" costante=\"One\">\n"
                          "  <valore tipo=\"valore\" costante=\"Check the hoses.\"/>\n"
                          "</paragrafo>\n</doc>\n";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace fuzzsupport;
    setUpForms();
    const QString folder = freshFolder(QStringLiteral("plugins/diagnosi/infoservice"));
    const QString path = folder + QStringLiteral("/b.xml");
    const QString small = folder + QStringLiteral("/small.xml");
    const QByteArray bytes = bytesOf(data, size);
    QString why;
    if (!xmltokens::agree(bytes, &why))
        require(false, qPrintable(QStringLiteral("libxml2 read the text otherwise than the library's reader\n") + why));
    // One of its names as long as the library's reader reads one, and a
    // character longer, which that reader cuts.
    for (const int length : {TBulletinXmlReader::kMaxNameChars, TBulletinXmlReader::kMaxNameChars + 1}) {
        if (!xmltokens::agree(xmltokens::withLongName(bytes, int(size % 8), length), &why))
            require(false, qPrintable(QStringLiteral("libxml2 read a long name otherwise than the library's reader\n") + why));
    }
    writeFile(path, bytes);
    writeFile(small, kSmall);

    TDocument doc;
    QString error;
    const bool read = readBulletin(path, &doc, &error);
    require(read || !error.isEmpty(), "a refused bulletin without a reason");

    TMendaraTextBrowser viewer;
    viewer.resize(320, 200);
    require(viewer.setSource(small), "the small bulletin does not read");
    const QString before = viewer.toHtml();
    const bool shown = viewer.setSource(path);
    require(shown == read, "the viewer and the reader disagree");
    if (!shown) {
        // A refused bulletin is replaced by the page that says why.
        require(!viewer.lastError().isEmpty(), "a refused bulletin without a reason on the page");
        require(viewer.isPageComplete(), "the page of a refused bulletin is still coming");
        require(viewer.toHtml() != before, "a refused bulletin left the bulletin before on view");
        return 0;
    }
    settle(3);
    viewer.grab();
    viewer.completePage();
    require(viewer.isPageComplete(), "a completed page is still coming");
    viewer.setSource(small);
    settle(2);
    return 0;
}
