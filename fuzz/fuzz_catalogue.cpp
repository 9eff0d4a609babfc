// Text catalogues of every kind: the first byte of the input chooses the
// kind, the rest is the catalogue's text; codes and lines are looked up.
#include "core/tparsestrings.h"
#include "fuzz/fuzzsupport.h"

#include <memory>

// Feeds one fuzz input to one catalogue parser per run. The text after the first byte goes into a
// fresh folder, the chosen parser loads it from there, and the record count and the descriptions
// are then held against the size of that text.
TESTERUI_FUZZ_APP(QCoreApplication)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace fuzzsupport;
    // Both data[0] and size - 1 need a byte to be there; with size 0 the unsigned subtraction
    // would wrap.
    if (size < 1)
        return 0;
    const QString dir = freshFolder(QStringLiteral("catalogue"));
    const QString file = dir + QStringLiteral("/in.txt");
    const QByteArray text = bytesOf(data + 1, size - 1);
    writeFile(file, text);
    std::unique_ptr<TParseStrings> cat;
    // The remainder picks the parser: a first byte of 11 gives 3, the TParseBollettini case, while
    // 7 or 15 falls to the default.
    switch (data[0] % 8) {
    case 0: cat = std::make_unique<TParseStrings>(file, false, 10, false); break;
    case 1: cat = std::make_unique<TParseStrings>(file, true, 10, false); break;
    case 2: cat = std::make_unique<TParseStrings>(file, false, 16, false); break;
    case 3: cat = std::make_unique<TParseBollettini>(file, false, 10, false); break;
    case 4: cat = std::make_unique<TParseErrors>(file, false); break;
    case 5: cat = std::make_unique<TParseParStates>(file, false); break;
    case 6: cat = std::make_unique<TParseTipoatt>(file, false); break;
    default: cat = std::make_unique<TParseEcu>(file, false); break;
    }
    // One more than the bytes, since n line breaks part a text into n + 1 lines.
    require(cat->numRecords() >= 0 && cat->numRecords() <= text.size() + 1, "record count beyond the text");
    for (int code : {0, 1, 13, 26, 255, 4096, 999999, -1, 0x7fffffff}) {
        cat->codeExists(code);
        require(cat->getShortDescription(code).size() <= text.size(), "description longer than the file");
        require(cat->getLongDescription(code).size() <= text.size(), "description longer than the file");
    }
    return 0;
}
