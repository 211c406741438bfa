// Decompression of arbitrary bytes: never a crash, never more than the cap,
// and a failure leaves the contents as they were.
#include "libvnx/mosuro/lowlevel/VxBytes.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VxBytes b;
    b.appendRaw(data, size);
    if (b.decompress()) {
        if (b.size() > VxBytes::MAX_DECOMPRESSED) abort();
        // What came out compresses and comes back the same.
        VxBytes again = b;
        if (again.size() > 0) {
            if (!again.compress(6) || !again.decompress()) abort();
            if (again.getAsString() != b.getAsString()) abort();
        }
    } else {
        std::string s = b.getAsString();
        if (s.size() != size || (size && std::memcmp(s.data(), data, size) != 0)) abort();
    }
    return 0;
}
