#include "VxBytes.h"

#include <algorithm>
#include <array>
#include <vector>
#include <zlib.h>

namespace {

constexpr unsigned CHUNK = 1024;

} // namespace

VxBytes::VxBytes() : errMsg("AllOK") {}

VxBytes::~VxBytes() {}

void VxBytes::crcInit() {
    // zlib's CRC-32 needs no table set-up of ours.
}

void VxBytes::appendString(const std::string& source) {
    theData.insert(theData.end(), source.begin(), source.end());
}

void VxBytes::insertString(const std::string& newString) {
    theData.insert(theData.begin(), newString.begin(), newString.end());
}

std::string VxBytes::getAsString() const {
    return std::string(theData.begin(), theData.end());
}

unsigned char VxBytes::getByte(long pos) const {
    if (pos < 0 || static_cast<unsigned long>(pos) >= theData.size()) return 0;
    return theData[static_cast<size_t>(pos)];
}

void VxBytes::setByte(long pos, unsigned char newByte) {
    if (pos < 0 || static_cast<unsigned long>(pos) >= theData.size()) return;
    theData[static_cast<size_t>(pos)] = newByte;
}

bool VxBytes::removeFront(long numRemovals) {
    if (numRemovals <= 0) return true;
    if (static_cast<unsigned long>(numRemovals) > theData.size()) {
        theData.clear();
        return false;
    }
    theData.erase(theData.begin(), theData.begin() + numRemovals);
    return true;
}

bool VxBytes::splice(const VxBytes* source, long index, long length, bool atFront) {
    if (!source || index < 0 || length <= 0 ||
        static_cast<unsigned long>(index) >= source->theData.size() ||
        static_cast<unsigned long>(length) > source->theData.size() - index) {
        errMsg = "Invalid index given";
        return false;
    }
    auto first = source->theData.begin() + index;
    auto at = atFront ? theData.begin() : theData.end();
    if (source == this) {
        // Growing a deque invalidates its iterators: copy from a snapshot.
        std::vector<unsigned char> snapshot(first, first + length);
        at = atFront ? theData.begin() : theData.end();
        theData.insert(at, snapshot.begin(), snapshot.end());
    } else {
        theData.insert(at, first, first + length);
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

void VxBytes::appendRaw(const unsigned char* data, unsigned long length) {
    if (length > 0) theData.insert(theData.end(), data, data + length);
}

unsigned long VxBytes::copyFront(unsigned char* out, unsigned long maxLength) const {
    unsigned long n = std::min<unsigned long>(maxLength, theData.size());
    std::copy_n(theData.begin(), n, out);
    return n;
}

void VxBytes::moveAllTo(VxBytes& dest) {
    if (dest.theData.empty()) {
        dest.theData.swap(theData);
    } else {
        dest.theData.insert(dest.theData.end(), theData.begin(), theData.end());
    }
    theData.clear();
}

uint32_t VxBytes::crc32() const {
    uLong crc = ::crc32(0L, Z_NULL, 0);
    // A deque is stored in blocks: feed zlib a chunk at a time.
    unsigned char chunk[4096];
    unsigned long done = 0;
    while (done < theData.size()) {
        unsigned long n = std::min<unsigned long>(sizeof chunk, theData.size() - done);
        std::copy_n(theData.begin() + long(done), n, chunk);
        crc = ::crc32(crc, chunk, uInt(n));
        done += n;
    }
    return uint32_t(crc);
}

bool VxBytes::compress(int compressionLevel) {
    errMsg = "Compressing... ";
    if (theData.empty()) {
        errMsg += "No data to compress.";
        return false;
    }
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

    std::vector<unsigned char> input(theData.begin(), theData.end());
    std::vector<unsigned char> result;
    unsigned char outChunk[CHUNK];
    bool ok = true;

    // Feed the input a chunk at a time, without flushing.
    size_t pos = 0;
    while (ok && pos < input.size()) {
        unsigned n = unsigned(std::min<size_t>(CHUNK, input.size() - pos));
        strm.next_in = input.data() + pos;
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
        result.insert(result.end(), outChunk, outChunk + (CHUNK - strm.avail_out));
        if (ret == Z_STREAM_END) break;
        if (ret == Z_OK) continue;
        if (ret == Z_BUF_ERROR)
            errMsg += "deflate(): No progress was possible";
        else if (ret == Z_STREAM_ERROR)
            errMsg += "deflate(): Stream was inconsistent";
        ok = false;
    }

    if (!ok && strm.msg) errMsg += std::string(" ") + strm.msg;
    ret = deflateEnd(&strm);
    if (ok && ret == Z_DATA_ERROR) {
        errMsg += "deflateEnd(): The stream was freed prematurely.  Some data may be lost.";
        ok = false;
    } else if (ok && ret == Z_STREAM_ERROR) {
        errMsg += "deflateEnd(): The stream state was inconsistent.";
        ok = false;
    }
    if (!ok) return false;

    theData.assign(result.begin(), result.end());
    errMsg += "Success";
    return true;
}

bool VxBytes::decompress(unsigned long limit) {
    errMsg = "Decompressing... ";
    if (theData.empty()) {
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

    std::vector<unsigned char> input(theData.begin(), theData.end());
    std::vector<unsigned char> result;
    unsigned char outChunk[CHUNK];
    size_t pos = 0;
    bool ok = false;
    bool failed = false;

    while (!ok && !failed) {
        if (strm.avail_in == 0 && pos < input.size()) {
            unsigned n = unsigned(std::min<size_t>(CHUNK, input.size() - pos));
            strm.next_in = input.data() + pos;
            strm.avail_in = n;
            pos += n;
        }
        strm.next_out = outChunk;
        strm.avail_out = CHUNK;
        ret = inflate(&strm, Z_NO_FLUSH);
        unsigned have = CHUNK - strm.avail_out;
        if (result.size() + have > limit) {
            errMsg += "inflate(): Decompressed data exceeds " + std::to_string(limit) + " bytes";
            failed = true;
            break;
        }
        result.insert(result.end(), outChunk, outChunk + have);
        const bool inputGone = strm.avail_in == 0 && pos >= input.size();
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
            if (strm.avail_in == 0 && pos < input.size()) break;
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
    theData.assign(result.begin(), result.end());
    return true;
}
