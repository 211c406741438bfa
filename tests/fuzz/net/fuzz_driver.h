// The one body of every fuzzer of the game protocol's readers. An input is a
// message, identifier first; a compressed kind is kept with its body plain
// and compressed here (at level 1: the level is no matter to a reader), so
// that mutations reach the reader and not only zlib. A first byte with the
// top bit set sends the rest as it is instead.
//
// A message a reader accepts is built again from its record; that message
// must be accepted too and build the same bytes again.
#pragma once

#include "net_reread.h"

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <vector>

namespace net_fuzz {

// A 12 by 10 map of 11 unit types: small enough that tiles off the map and
// types outside the table are easy to reach.
const net_bounds BOUNDS{12, 10, 11};

inline VxBytes message_of(const uint8_t* data, size_t size, const std::vector<int>& ids) {
    VxBytes m;
    if (size == 0) return m;
    const bool raw = (data[0] & 0x80) != 0;
    const int first = data[0] & 0x7f;
    int id = ids[size_t(first) % ids.size()];
    for (int known : ids)
        if (known == first) id = first;
    VxBytes body;
    body.appendRaw(data + 1, size - 1);
    if (!raw && net_inflate_cap(id) > 0 && body.size() > 0) body.compress(1);
    body.moveAllTo(m);
    m.insertByte(static_cast<unsigned char>(id));
    return m;
}

inline int run(const uint8_t* data, size_t size, const std::vector<int>& ids,
               std::initializer_list<net_direction> dirs, const net_bounds& b = BOUNDS) {
    const VxBytes msg = message_of(data, size, ids);
    for (net_direction dir : dirs) {
        VxBytes again;
        if (!net_reread::reread(dir, msg, b, again)) continue;
        VxBytes twice;
        if (!net_reread::reread(dir, again, b, twice)) abort();
        if (twice.getAsString() != again.getAsString()) abort();
    }
    return 0;
}

} // namespace net_fuzz
