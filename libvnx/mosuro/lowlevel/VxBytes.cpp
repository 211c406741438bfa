/*
 * Keeps a byte queue in one vector, where the live bytes run from readPos to the end and those
 * before readPos are already removed. Taking bytes from the front mostly just advances readPos,
 * and putting bytes in front moves it back into that gap, so neither shifts the whole content each
 * time. The string, append and insert calls come down to appendRaw and prependRaw. Compression and
 * decompression build their output in a separate vector and swap it in through assign only on
 * success, so a failure leaves the content as it was.
 */
#include "VxBytes.h"

#include <algorithm>
#include <cstring>
#include <vector>
#include <zlib.h>

namespace {

// Bytes of input handed to zlib at a time, and the size of the output block on the stack.
constexpr unsigned CHUNK = 1024;

} // namespace

[[gnu::hot]] VxBytes::VxBytes() : errMsg("AllOK") {}

[[gnu::hot]] VxBytes::~VxBytes() {}

// Copies the live bytes only, so the gap before readPos is not carried into the new object.
VxBytes::VxBytes(const VxBytes& other)
    : theData(other.data(), other.data() + other.size()), errMsg(other.errMsg) {}

VxBytes& VxBytes::operator=(const VxBytes& other) {
    if (this != &other) {
        theData.assign(other.data(), other.data() + other.size());
        readPos = 0;
        errMsg = other.errMsg;
    }
    return *this;
}

VxBytes::VxBytes(VxBytes&& other) noexcept
    : theData(std::move(other.theData)), readPos(other.readPos), errMsg(std::move(other.errMsg)) {
    // The source's readPos has to go back to 0 together with its vector; an old offset would point
    // beyond the end of an empty one.
    other.theData.clear();
    other.readPos = 0;
}

VxBytes& VxBytes::operator=(VxBytes&& other) noexcept {
    if (this != &other) {
        theData = std::move(other.theData);
        readPos = other.readPos;
        errMsg = std::move(other.errMsg);
        other.theData.clear();
        other.readPos = 0;
    }
    return *this;
}

void VxBytes::crcInit() {
    // zlib's CRC-32 needs no table set-up of ours.
}

[[gnu::hot]] void VxBytes::appendString(const std::string& source) {
    appendRaw(reinterpret_cast<const unsigned char*>(source.data()), source.size());
}

void VxBytes::insertString(const std::string& newString) {
    prependRaw(reinterpret_cast<const unsigned char*>(newString.data()), newString.size());
}

// The length is passed explicitly, so zero bytes inside the data do not end the string.
[[gnu::hot]] std::string VxBytes::getAsString() const {
    return std::string(reinterpret_cast<const char*>(data()), size());
}

// Positions count from the first live byte. Out of range gives 0, which cannot be told from a
// stored zero byte.
unsigned char VxBytes::getByte(long pos) const {
    if (pos < 0 || static_cast<unsigned long>(pos) >= size()) return 0;
    return data()[pos];
}

void VxBytes::setByte(long pos, unsigned char newByte) {
    if (pos < 0 || static_cast<unsigned long>(pos) >= size()) return;
    theData[readPos + size_t(pos)] = newByte;
}

[[gnu::hot]] bool VxBytes::removeFrontRest(long numRemovals) {
    if (numRemovals <= 0) return true;
    // Asking for more than there is empties the buffer and returns false: removing 12 from 10
    // bytes leaves none, not the old 10.
    if (static_cast<unsigned long>(numRemovals) > size()) {
        clear();
        return false;
    }
    readPos += size_t(numRemovals);
    if (readPos == theData.size()) {
        clear();
    } else if (readPos >= COMPACT_AT && readPos >= theData.size() / 2) {
        // Dead bytes outnumber live ones: move the live ones down, at a cost
        // the removals already paid for.
        theData.erase(theData.begin(), theData.begin() + long(readPos));
        readPos = 0;
    }
    return true;
}

bool VxBytes::splice(const VxBytes* source, long index, long length, bool atFront) {
    // The order matters: index is known to be below size before it is subtracted, so the
    // difference cannot wrap, and no sum index + length can overflow. With 10 bytes and index 4,
    // length 6 passes and 7 is refused. A length of 0 is refused too.
    if (!source || index < 0 || length <= 0 ||
        static_cast<unsigned long>(index) >= source->size() ||
        static_cast<unsigned long>(length) > source->size() - index) {
        errMsg = "Invalid index given";
        return false;
    }
    const unsigned char* first = source->data() + index;
    if (source == this) {
        // Growing may move the block the bytes come from: copy them first.
        std::vector<unsigned char> snapshot(first, first + length);
        if (atFront)
            prependRaw(snapshot.data(), snapshot.size());
        else
            appendRaw(snapshot.data(), snapshot.size());
    } else if (atFront) {
        prependRaw(first, static_cast<unsigned long>(length));
    } else {
        appendRaw(first, static_cast<unsigned long>(length));
    }
    return true;
}

bool VxBytes::append(const VxBytes* source, long index, long length) {
    return splice(source, index, length, false);
}

void VxBytes::append(const VxBytes* source) {
    if (source) append(source, 0, long(source->size()));
}

bool VxBytes::insert(const VxBytes* source, long index, long length) {
    return splice(source, index, length, true);
}

void VxBytes::insert(const VxBytes* source) {
    if (source) insert(source, 0, long(source->size()));
}

// The bytes must not lie in this buffer, since growing may free the block they are in; splice
// makes a copy for that case.
[[gnu::hot]] void VxBytes::appendRaw(const unsigned char* bytes, unsigned long length) {
    if (length == 0) return;
    if (theData.empty()) {
        // The usual case, a read or a message's text into an empty buffer:
        // filled, not grown, by the shorter way.
        theData.assign(bytes, bytes + length);
        readPos = 0;
    } else {
        theData.insert(theData.end(), bytes, bytes + length);
    }
}

void VxBytes::prependRaw(const unsigned char* bytes, unsigned long length) {
    if (length == 0) return;
    // When the gap is large enough the removed bytes are simply overwritten: after taking off a
    // 4-byte header, a new one of 4 bytes goes in without moving anything.
    if (readPos < length) {
        // Room before the bytes for this insertion and about as many again,
        // so a run of front insertions costs one move per doubling.
        const size_t live = size();
        // With 100 live bytes, no gap and 4 bytes to insert, room is max(4, 64, 50) = 64. The live
        // bytes then start at 64 and readPos ends at 60, enough for 15 more insertions of 4 before
        // the next move.
        const size_t room = std::max<size_t>(length, std::max<size_t>(64, live / 2));
        std::vector<unsigned char> grown(room + live);
        if (live > 0) std::memcpy(grown.data() + room, data(), live);
        theData.swap(grown);
        readPos = room;
    }
    readPos -= length;
    std::memcpy(theData.data() + readPos, bytes, length);
}

// Copies without consuming. The count returned is the smaller of maxLength and size, so a short
// result means the buffer held no more.
unsigned long VxBytes::copyFront(unsigned char* out, unsigned long maxLength) const {
    unsigned long n = std::min<unsigned long>(maxLength, size());
    if (n > 0) std::memcpy(out, data(), n);
    return n;
}

// Takes over the vector's storage. readPos has to restart at 0, as the old offset belongs to the
// replaced content.
void VxBytes::assign(std::vector<unsigned char>&& bytes) {
    theData = std::move(bytes);
    readPos = 0;
}

uint32_t VxBytes::crc32() const {
    uLong crc = ::crc32(0L, Z_NULL, 0);
    // zlib takes at most 4 GiB a call.
    const unsigned char* p = data();
    for (unsigned long left = size(); left > 0;) {
        // Each call continues from the running value, so slicing does not change the result: 3 GiB
        // takes three calls of 1 GiB. An empty buffer gives zlib's starting value.
        const uInt n = uInt(std::min<unsigned long>(left, 1UL << 30));
        crc = ::crc32(crc, p, n);
        p += n;
        left -= n;
    }
    return uint32_t(crc);
}

bool VxBytes::compress(int compressionLevel) {
    errMsg = "Compressing... ";
    if (size() == 0) {
        errMsg += "No data to compress.";
        return false;
    }
    // Zeroed so that zlib finds null allocator fields and uses its own allocation.
    z_stream strm{};
    int ret = deflateInit(&strm, compressionLevel);
    if (ret != Z_OK) {
        if (ret == Z_VERSION_ERROR)
            errMsg += "deflateInit(): incompatible library version";
        else if (ret == Z_MEM_ERROR)
            errMsg += "deflateInit(): Insufficient memory";
        else if (ret == Z_STREAM_ERROR)
            errMsg += "deflateInit(): invalid compression level";
        return false;
    }

    // This points into theData, which must not change until the stream has been closed.
    const unsigned char* input = data();
    const size_t inputSize = size();
    std::vector<unsigned char> result;
    unsigned char outChunk[CHUNK];
    bool ok = true;

    // Feed the input a chunk at a time, without flushing.
    size_t pos = 0;
    while (ok && pos < inputSize) {
        // For 2500 bytes the slices are 1024, 1024 and 452.
        unsigned n = unsigned(std::min<size_t>(CHUNK, inputSize - pos));
        strm.next_in = const_cast<unsigned char*>(input) + pos;
        strm.avail_in = n;
        pos += n;
        do {
            strm.next_out = outChunk;
            strm.avail_out = CHUNK;
            ret = deflate(&strm, Z_NO_FLUSH);
            if (ret == Z_STREAM_ERROR) {
                errMsg += "deflate(): Stream was inconsistent";
                ok = false;
                break;
            }
            // Z_BUF_ERROR alone is harmless here. When the previous call filled the output block
            // exactly, one more call is made, and it may find neither input nor pending output;
            // only with input and space both left is it a failure.
            if (ret == Z_BUF_ERROR && strm.avail_in > 0 && strm.avail_out > 0) {
                errMsg += "deflate(): No progress was possible. ";
                ok = false;
                break;
            }
            result.insert(result.end(), outChunk, outChunk + (CHUNK - strm.avail_out));
        } while (strm.avail_out == 0);
    }

    // Finish: no further input, collect until the stream's end.
    while (ok) {
        strm.next_out = outChunk;
        strm.avail_out = CHUNK;
        ret = deflate(&strm, Z_FINISH);
        // Stored before ret is examined, because the call that reports Z_STREAM_END usually
        // delivers the last bytes as well.
        result.insert(result.end(), outChunk, outChunk + (CHUNK - strm.avail_out));
        if (ret == Z_STREAM_END) break;
        // Z_OK under Z_FINISH means the output block was too small for the rest, so the same call
        // is repeated with an empty block.
        if (ret == Z_OK) continue;
        if (ret == Z_BUF_ERROR)
            errMsg += "deflate(): No progress was possible";
        else if (ret == Z_STREAM_ERROR)
            errMsg += "deflate(): Stream was inconsistent";
        ok = false;
    }

    if (!ok && strm.msg) errMsg += std::string(" ") + strm.msg;
    // Runs after failures too, since it releases zlib's state. Its own result counts only if all
    // went well before: ending an unfinished stream reports Z_DATA_ERROR anyway.
    ret = deflateEnd(&strm);
    if (ok && ret == Z_DATA_ERROR) {
        errMsg += "deflateEnd(): The stream was freed prematurely.  Some data may be lost.";
        ok = false;
    } else if (ok && ret == Z_STREAM_ERROR) {
        errMsg += "deflateEnd(): The stream state was inconsistent.";
        ok = false;
    }
    if (!ok) return false;

    assign(std::move(result));
    errMsg += "Success";
    return true;
}

// limit bounds the decompressed size, so a small input cannot grow without end in memory.
bool VxBytes::decompress(unsigned long limit) {
    errMsg = "Decompressing... ";
    if (size() == 0) {
        errMsg += "No data to compress.";
        return false;
    }
    z_stream strm{};
    int ret = inflateInit(&strm);
    if (ret != Z_OK) {
        if (ret == Z_VERSION_ERROR)
            errMsg += "inflateInit(): incompatible zlib version.";
        else if (ret == Z_MEM_ERROR)
            errMsg += "inflateInit(): Insufficient memory.";
        return false;
    }

    const unsigned char* input = data();
    const size_t inputSize = size();
    std::vector<unsigned char> result;
    unsigned char outChunk[CHUNK];
    size_t pos = 0;
    bool ok = false;
    bool failed = false;

    while (!ok && !failed) {
        // New input is supplied only when zlib has used up the last slice; otherwise next_in still
        // points at unread bytes.
        if (strm.avail_in == 0 && pos < inputSize) {
            unsigned n = unsigned(std::min<size_t>(CHUNK, inputSize - pos));
            strm.next_in = const_cast<unsigned char*>(input) + pos;
            strm.avail_in = n;
            pos += n;
        }
        strm.next_out = outChunk;
        strm.avail_out = CHUNK;
        ret = inflate(&strm, Z_NO_FLUSH);
        unsigned have = CHUNK - strm.avail_out;
        // Tested before the block is stored, so result never exceeds limit. With a limit of 2000
        // the first 1024 bytes are kept, and a second full block fails at 2048; exactly 2000 is
        // accepted.
        if (result.size() + have > limit) {
            errMsg += "inflate(): Decompressed data exceeds " + std::to_string(limit) + " bytes";
            failed = true;
            break;
        }
        result.insert(result.end(), outChunk, outChunk + have);
        // Being out of input is not yet an error: a full output block may mean that zlib holds
        // more output, so the loop goes round once more.
        const bool inputGone = strm.avail_in == 0 && pos >= inputSize;
        switch (ret) {
        case Z_STREAM_END:
            ok = true; // whatever follows the stream is ignored
            break;
        case Z_OK:
            // All input taken, output space left and no end: the stream was cut.
            if (inputGone && have < CHUNK) {
                errMsg += "inflate(): No progress was possible";
                failed = true;
            }
            break;
        case Z_BUF_ERROR:
            // Not fatal while input remains, as the top of the loop supplies the next slice.
            if (strm.avail_in == 0 && pos < inputSize) break;
            errMsg += "inflate(): No progress was possible";
            failed = true;
            break;
        case Z_NEED_DICT:
            errMsg += "inflate(): Preset dictionary is required.";
            failed = true;
            break;
        case Z_MEM_ERROR:
            errMsg += "inflate(): Insufficient memory";
            failed = true;
            break;
        case Z_DATA_ERROR:
            errMsg += "inflate(): Input data corrupted";
            failed = true;
            break;
        case Z_STREAM_ERROR:
            errMsg += "inflate(): Inflate stream structure was inconsistent.";
            failed = true;
            break;
        default:
            failed = true;
            break;
        }
    }
    if (failed && strm.msg) errMsg += std::string(" ") + strm.msg;
    if (inflateEnd(&strm) == Z_STREAM_ERROR) {
        errMsg += "inflateEnd(): Inconsistent inflate stream";
        if (strm.msg) errMsg += std::string(" ") + strm.msg;
        ok = false;
    }
    if (!ok) return false;
    // Reached only after Z_STREAM_END, so a truncated stream never replaces the compressed bytes
    // with partial output.
    assign(std::move(result));
    return true;
}
