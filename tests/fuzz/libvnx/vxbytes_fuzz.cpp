// Runs a sequence of byte-buffer operations from the fuzzer's input and checks
// every result against a plain std::vector model.
#include "libvnx/mosuro/lowlevel/VxBytes.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Turns the fuzzer's bytes into a run of operations, applies each one to a VxBytes and to a vector
// model, and aborts when they differ. The pair b and m is compared after every operation; other
// and om grow separately and serve as a second source for append and insert. Operands come from
// the same input as the operation codes, and reads past its end give 0, so an operation cut short
// still runs.
struct Input {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    bool empty() const { return pos >= size; }
    uint8_t byte() { return pos < size ? data[pos++] : 0; }
    long number() {
        // Mostly small values, sometimes extreme ones, to hit the checks.
        uint8_t kind = byte();
        // The low byte comes first: kind 0 with bytes 5 and 1 gives v = 261 and returns -261.
        long v = long(byte()) | long(byte()) << 8;
        switch (kind % 5) {
        case 0:
            return -v;
        case 1:
            // v & 7 is 0 to 7, so neither extreme case can overflow.
            return long(0x7FFFFFFFFFFFFFFFL) - (v & 7);
        case 2:
            return long(-0x7FFFFFFFFFFFFFFFL) + (v & 7);
        default:
            return v % 300;
        }
    }
};

void check(bool ok) {
    if (!ok) abort();
}

void same(const VxBytes& b, const std::vector<uint8_t>& m) {
    check(b.size() == m.size());
    for (size_t i = 0; i < m.size(); ++i) check(b.getByte(long(i)) == m[i]);
}

// The sign test comes before the casts, and the subtraction cannot wrap as index + length could.
// With size 5 and index 3, length 2 fits and 3 does not; a zero length is refused.
bool rangeOk(long index, long length, size_t size) {
    return index >= 0 && length > 0 && uint64_t(index) < size &&
           uint64_t(length) <= size - uint64_t(index);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in{data, size};
    VxBytes b, other;
    std::vector<uint8_t> m, om;
    // The limit is tested between operations only, so one append of b to itself can pass 65536.
    while (!in.empty() && b.size() < 1 << 16) {
        switch (in.byte() % 12) {
        case 0: {
            uint8_t v = in.byte();
            b.appendByte(v);
            m.push_back(v);
            break;
        }
        case 1: {
            uint8_t v = in.byte();
            b.insertByte(v);
            m.insert(m.begin(), v);
            break;
        }
        case 2: {
            long n = in.number();
            bool r = b.removeFront(n);
            if (n <= 0) {
                check(r);
            } else if (uint64_t(n) > m.size()) {
                check(!r);
                // Asking for more than is there must fail and still leave the buffer empty.
                m.clear();
            } else {
                check(r);
                m.erase(m.begin(), m.begin() + n);
            }
            break;
        }
        case 3:
        case 4: {
            bool self = in.byte() & 1;
            const VxBytes& src = self ? b : other;
            // A copy, because a vector must not insert a range of its own elements.
            const std::vector<uint8_t> sm = self ? m : om;
            long index = in.number(), length = in.number();
            bool appended = in.byte() & 1;
            bool r = appended ? b.append(src, index, length) : b.insert(src, index, length);
            check(r == rangeOk(index, length, sm.size()));
            if (r) {
                auto first = sm.begin() + index;
                if (appended)
                    m.insert(m.end(), first, first + length);
                else
                    m.insert(m.begin(), first, first + length);
            }
            break;
        }
        case 5: {
            uint8_t v = in.byte();
            other.appendByte(v);
            om.push_back(v);
            break;
        }
        case 6: {
            int v = int(in.number());
            b.appendVariable<int>(v);
            // The highest byte goes first: 300 adds 0, 0, 1, 44.
            for (int s = 24; s >= 0; s -= 8) m.push_back(uint8_t(uint32_t(v) >> s));
            break;
        }
        case 7: {
            long index = in.number();
            // Starts at 1 so that a failed read is seen to set it to 0.
            unsigned short v = 1;
            bool ok = index >= 0 && uint64_t(index) + 2 <= m.size();
            check(b.extractVariable<unsigned short>(index, v) == ok);
            check(v == (ok ? unsigned(m[size_t(index)] << 8 | m[size_t(index) + 1]) : 0u));
            break;
        }
        case 8: {
            long pos = in.number();
            uint8_t v = in.byte();
            b.setByte(pos, v);
            if (pos >= 0 && uint64_t(pos) < m.size()) m[size_t(pos)] = v;
            break;
        }
        case 9: {
            VxBytes copy = b;
            if (copy.compress(1 + in.byte() % 9)) {
                check(copy.decompress());
                same(copy, m);
            } else {
                // Compression may fail only on an empty buffer.
                check(m.empty());
            }
            break;
        }
        case 10: {
            std::string s = b.getAsString();
            // The empty test keeps a possibly null data() away from memcmp.
            check(s.size() == m.size() &&
                  (m.empty() || std::memcmp(s.data(), m.data(), m.size()) == 0));
            break;
        }
        case 11:
            if (in.byte() % 8 == 0) {
                b.clear();
                m.clear();
            }
            break;
        }
        same(b, m);
    }
    return 0;
}
