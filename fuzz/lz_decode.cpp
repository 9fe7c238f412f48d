// The input as an LZ stream, decoded into output blocks of a few fixed sizes,
// each allocated exactly so that any write past its end is caught.
#include "platform/io/Lz.h"

#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const size_t kSizes[] = {0, 1, 3, 64, 4096, 65536};
    std::unique_ptr<uint8_t[]> in(new uint8_t[size == 0 ? 1 : size]);
    for (size_t i = 0; i < size; ++i)
        in[i] = data[i];
    for (size_t outSize : kSizes) {
        std::unique_ptr<uint8_t[]> out(new uint8_t[outSize == 0 ? 1 : outSize]);
        int written = -1;
        int consumed = -1;
        bool ok = nuvo::io::decompressLz(in.get(), size, out.get(), outSize, &written, &consumed);
        if (written < 0 || static_cast<size_t>(written) > outSize || consumed < 0 ||
            static_cast<size_t>(consumed) > size || (ok && consumed == 0))
            __builtin_trap();
    }
    return 0;
}
