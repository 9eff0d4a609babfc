// The vehicle tree's level files (dati_<n>.xml): one piece read into the
// top list, then the next piece under the first node read, as the browser
// reads a chosen entry's children.
#include "fuzz/fuzzsupport.h"
#include "shell/vehiclelist.h"

TESTERUI_FUZZ_APP(QCoreApplication)

namespace {

int depthOf(const TIP_DataItemList& list)
{
    int depth = 0;
    for (const TIP_DataItemList* l = &list; !l->isEmpty(); l = &l->last()->children)
        ++depth;
    return depth;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace fuzzsupport;
    const QList<QByteArray> parts = split(bytesOf(data, size));
    TIP_DataItemList top;
    myXmlErrorHandler quiet;
    TXmlIpDataHandler first;
    first.rootList = &top;
    first.parse("<doc>" + parts.value(0) + "</doc>", &quiet);
    require(depthOf(top) <= TXmlIpDataHandler::kMaxNesting, "nesting beyond the bound");
    if (parts.size() > 1 && !top.isEmpty()) {
        TIP_DataItem* owner = top.first();
        TXmlIpDataHandler second;
        second.rootList = &owner->children;
        second.currentNode = owner;
        second.parse("<doc>" + parts.at(1) + "</doc>", &quiet);
        require(depthOf(top) <= 2 * TXmlIpDataHandler::kMaxNesting + 1, "nesting beyond the bound");
    }
    return 0;
}
