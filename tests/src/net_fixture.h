// Byte helpers shared by the tests of the game's messages.
#pragma once

#include "libvnx/mosuro/lowlevel/VxBytes.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qf_test {

inline std::vector<int> bytes_of(const VxBytes& m) {
    std::vector<int> v;
    for (unsigned long i = 0; i < m.size(); ++i) v.push_back(m.getByte(long(i)));
    return v;
}

// The message without its identifier, as a reader takes it.
inline VxBytes body_of(VxBytes m) {
    m.removeFront(1);
    return m;
}

inline VxBytes raw(const std::vector<int>& bytes) {
    VxBytes b;
    for (int x : bytes) b.appendByte(static_cast<unsigned char>(x));
    return b;
}

// A chat line or a token as its one message holds it.
inline VxBytes raw_text(const std::string& text) {
    VxBytes b;
    b.appendString(text);
    return b;
}

inline VxBytes zipped(VxBytes b) {
    EXPECT_TRUE(b.compress(9));
    return b;
}

} // namespace qf_test
