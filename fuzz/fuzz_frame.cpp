// The module frame reader: the input fed in chunks whose sizes the input's
// first byte varies, into a buffer of exactly the largest frame.
#include "fuzz/fuzzsupport.h"
#include "link/kvomframe.h"

#include <vector>

TESTERUI_FUZZ_APP(QCoreApplication)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace fuzzsupport;
    if (size < 1)
        return 0;
    const int step = 1 + data[0] % 16;
    std::vector<unsigned char> buffer(TKvomFrame::MAX_LENGTH);
    TKvomFrame::TKvomFrameReader reader(buffer.data());
    for (size_t at = 1; at < size;) {
        const int n = int(std::min<size_t>(size - at, size_t(step)));
        const auto status = reader.feed(data + at, n);
        require(reader.stored() <= TKvomFrame::MAX_LENGTH, "frame stored beyond its buffer");
        if (status == TKvomFrame::TKvomFrameReader::Complete) {
            const int check = reader.check();
            require(check == 11 || check == 12, "odd frame check");
            reader.reset();
        } else if (status == TKvomFrame::TKvomFrameReader::BadLength) {
            reader.reset();
        }
        at += size_t(n);
    }
    return 0;
}
