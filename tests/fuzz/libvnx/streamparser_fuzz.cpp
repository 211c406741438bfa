// The stream parser against a small reference parser written from the frame
// format: the same frames must come out, wherever the stream is split.
#include "libvnx/mosuro/HeaderPro.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Frames = std::vector<std::pair<int, std::string>>;

// Scans for "MOS"; on a mismatch resumes one byte after the candidate's start.
Frames reference(const std::string& s) {
    Frames out;
    size_t i = 0;
    while (i + 6 <= s.size()) {
        if (s.compare(i, 3, "MOS") != 0) {
            ++i;
            continue;
        }
        size_t n = size_t(uint8_t(s[i + 4])) << 8 | uint8_t(s[i + 5]);
        if (i + 6 + n > s.size()) break;
        out.emplace_back(uint8_t(s[i + 3]), s.substr(i + 6, n));
        i += 6 + n;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // First byte: a seed for the split points; the rest is the stream.
    unsigned seed = data[0];
    std::string stream(reinterpret_cast<const char*>(data + 1), size - 1);
    libvnx::HeaderPro parser(nullptr);
    Frames got;
    size_t pos = 0;
    while (pos < stream.size()) {
        seed = seed * 1103515245u + 12345u;
        size_t len = 1 + (seed >> 16) % 97;
        VxBytes chunk;
        const bool take = seed & 0x100, oneFrame = seed & 0x200, whole = seed & 0x400,
                   inPlace = seed & 0x800;
        chunk.appendString(stream.substr(pos, len));
        pos += len;
        // A chunk that is exactly one frame may skip the parse, as a read
        // of one whole frame does; one of module 0 may become its body where
        // it lies, as a read of one application frame does.
        uint8_t wholeModule = 0;
        std::unique_ptr<VxBytes> taken =
            whole && !inPlace ? parser.takeWhole(chunk, wholeModule) : nullptr;
        if (taken)
            got.emplace_back(wholeModule, taken->getAsString());
        else if (whole && inPlace && parser.passWhole(chunk, 0))
            got.emplace_back(0, chunk.getAsString());
        else if (take)
            parser.takeData(chunk);
        else
            parser.addData(chunk);
        uint8_t module = 0;
        // Some rounds take a frame or none before more bytes come, leaving
        // parsed bytes at the buffer's front.
        while (auto m = parser.getMessage(module)) {
            got.emplace_back(module, m->getAsString());
            if (oneFrame && pos < stream.size()) break;
        }
    }
    uint8_t module = 0;
    while (auto m = parser.getMessage(module)) got.emplace_back(module, m->getAsString());
    // The reference stops at a frame cut off by the end; so must we (the
    // parser simply holds it). A partial "MOS" candidate that never
    // completes its header cannot hide a later frame, as both rescan.
    if (got != reference(stream)) abort();
    return 0;
}
