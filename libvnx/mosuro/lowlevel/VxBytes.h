// The byte buffer that carries every message: big-endian values, raw texts,
// cheap insertion and removal at the front, CRC-32 and zlib compression.
// The bytes lie in one block from a read offset on: removing from the front
// moves the offset, inserting at the front uses the room before it, and
// every copy is one memcpy.
#pragma once

#include "GlobalSettings.h"
#include "Object.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

class VxBytes : public libvnx::Object {
public:
    // Decompression stops with an error past this many bytes, so a small
    // hostile stream cannot make us allocate without bound.
    static constexpr unsigned long MAX_DECOMPRESSED = 16UL * 1024 * 1024;

    VxBytes();
    ~VxBytes() override;
    VxBytes(const VxBytes& other);
    VxBytes& operator=(const VxBytes& other);
    VxBytes(VxBytes&& other) noexcept;
    VxBytes& operator=(VxBytes&& other) noexcept;
    // Exchanges bytes, blocks and error texts, with no move left half-done.
    void swap(VxBytes& other) noexcept {
        theData.swap(other.theData);
        std::swap(readPos, other.readPos);
        // Texts are nearly always both "AllOK": looked at, not copied.
        if (hasError() || other.hasError()) errMsg.swap(other.errMsg);
    }

    unsigned long size() const { return theData.size() - readPos; }
    // Bytes the block holds room for, the removed front included.
    unsigned long reserved() const { return theData.capacity(); }
    void clear() {
        theData.clear();
        readPos = 0;
    }

    void appendByte(unsigned char source) { theData.push_back(source); }
    void insertByte(unsigned char source) { prependRaw(&source, 1); }
    void appendString(const std::string& source);
    void insertString(const std::string& newString);
    std::string getAsString() const;

    unsigned char getByte(long pos) const;
    void setByte(long pos, unsigned char newByte);
    // Mostly a step of the read offset, here so that a frame's header costs
    // no call; the rest out of line.
    bool removeFront(long numRemovals) {
        if (numRemovals > 0 && static_cast<unsigned long>(numRemovals) < size() &&
            readPos + size_t(numRemovals) < COMPACT_AT) {
            readPos += size_t(numRemovals);
            return true;
        }
        return removeFrontRest(numRemovals);
    }

    bool append(const VxBytes* source, long index, long length);
    bool append(const VxBytes& source, long index, long length) {
        return append(&source, index, length);
    }
    void append(const VxBytes* source);
    void append(const VxBytes& source) { append(&source); }
    bool insert(const VxBytes* source, long index, long length);
    bool insert(const VxBytes& source, long index, long length) {
        return insert(&source, index, length);
    }
    void insert(const VxBytes* source);
    void insert(const VxBytes& source) { insert(&source); }

    // n more bytes at the end, zeroed, to be written in place (a read into a
    // block that has the room for it); closeTail(k) then drops the last k.
    unsigned char* openTail(unsigned long n) {
        const size_t at = theData.size();
        theData.resize(at + n);
        return theData.data() + at;
    }
    void closeTail(unsigned long unused) {
        theData.resize(theData.size() - std::min<size_t>(unused, size()));
    }

    // Bulk access for the library's own copies.
    void appendRaw(const unsigned char* data, unsigned long length);
    void prependRaw(const unsigned char* data, unsigned long length);
    // The bytes, contiguous; valid until the buffer next changes.
    const unsigned char* data() const { return theData.data() + readPos; }
    // Copies up to maxLength bytes from the front into out; returns the count.
    unsigned long copyFront(unsigned char* out, unsigned long maxLength) const;
    // Moves every byte to the end of dest and leaves this buffer empty: into
    // an empty dest by giving it the block, as every read and message does.
    void moveAllTo(VxBytes& dest) {
        if (&dest == this) return;
        if (dest.size() == 0) {
            dest.theData.swap(theData);
            std::swap(dest.readPos, readPos);
        } else {
            dest.appendRaw(data(), size());
        }
        clear();
    }

    template <typename T> unsigned int appendVariable(T theVariable);
    template <typename T> bool extractVariable(long index, T& theVariable);

    uint32_t crc32() const;
    bool compress(int compressionLevel);
    bool decompress() { return decompress(MAX_DECOMPRESSED); }
    // As decompress(), failing once the output would pass limit bytes: a
    // reader that knows its message's size inflates no further than that.
    bool decompress(unsigned long limit);

    std::string getErrMsg() const { return errMsg; }
    // Whether an operation left an error text (a moved-from buffer has none
    // at all, which counts as one too).
    bool hasError() const {
        return errMsg.size() != 5 || std::memcmp(errMsg.data(), "AllOK", 5) != 0;
    }

    static void crcInit();
    static long getNumInstances() { return -1; }

private:
    // Removed bytes are moved out once the offset reaches this and they
    // outnumber the live ones.
    static constexpr size_t COMPACT_AT = 4096;

    bool removeFrontRest(long numRemovals);
    // Copies length bytes of source from index to this buffer's front or end.
    bool splice(const VxBytes* source, long index, long length, bool atFront);

    template <typename T>
    using Bits = std::conditional_t<
        sizeof(T) == 1, uint8_t,
        std::conditional_t<sizeof(T) == 2, uint16_t,
                           std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>;

    // Replaces the contents by bytes (compress and decompress).
    void assign(std::vector<unsigned char>&& bytes);

    std::vector<unsigned char> theData; // live bytes from readPos on
    size_t readPos = 0;
    std::string errMsg;
};

// Values travel most significant byte first on every host; shifting the bit
// pattern gives that order without asking which order the host uses.
template <typename T> unsigned int VxBytes::appendVariable(T theVariable) {
    static_assert(std::is_trivially_copyable_v<T>, "fixed-size value types only");
    static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8,
                  "1, 2, 4 or 8 bytes");
    Bits<T> bits;
    if constexpr (std::is_same_v<T, bool>) {
        bits = theVariable ? 1 : 0;
    } else {
        std::memcpy(&bits, &theVariable, sizeof(T));
    }
    for (int shift = int(sizeof(T) - 1) * 8; shift >= 0; shift -= 8)
        theData.push_back(static_cast<unsigned char>(bits >> shift));
    return sizeof(T);
}

template <typename T> bool VxBytes::extractVariable(long index, T& theVariable) {
    static_assert(std::is_trivially_copyable_v<T>, "fixed-size value types only");
    if (index < 0 || static_cast<unsigned long>(index) > size() ||
        size() - static_cast<unsigned long>(index) < sizeof(T)) {
        libvnx::GlobalSettings::printError("VxBytes::extractVariable(): invalid index");
        errMsg = "VxBytes::extractVariable(): invalid index";
        theVariable = T{};
        return false;
    }
    Bits<T> bits = 0;
    const unsigned char* at = data() + index;
    for (unsigned i = 0; i < sizeof(T); ++i) bits = Bits<T>((bits << 8) | at[i]);
    if constexpr (std::is_same_v<T, bool>) {
        theVariable = bits != 0;
    } else {
        std::memcpy(&theVariable, &bits, sizeof(T));
    }
    return true;
}
