/*
 * Tests the VxBytes buffer: big-endian values, bounds-checked access, copies and moves, removal
 * from the front, CRC-32 and zlib compression. The helpers from() and hex() turn text into a
 * buffer and a buffer into readable hex, so results can be compared as strings. Calls to zlib
 * itself give an independent check of the checksum and the stream format. Failure tests look at
 * the error text and at what is left in the buffer as well as at the return value.
 */
#include "libvnx/mosuro/lowlevel/VxBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <vector>
#include <zlib.h>

namespace {

std::string hex(const VxBytes& b) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned long i = 0; i < b.size(); ++i) {
        if (i) out += ' ';
        // The high four bits come first: 0xCA gives 12 and then 10, so "CA".
        out += digits[b.getByte(long(i)) >> 4];
        out += digits[b.getByte(long(i)) & 15];
    }
    return out;
}

VxBytes from(const std::string& s) {
    VxBytes b;
    b.appendString(s);
    return b;
}

template <typename T> std::string appended(T v) {
    VxBytes b;
    EXPECT_EQ(b.appendVariable<T>(v), sizeof(T));
    return hex(b);
}

template <typename T> T roundTrip(T v) {
    VxBytes b;
    b.appendVariable<T>(v);
    T out{};
    EXPECT_TRUE(b.extractVariable<T>(0, out));
    return out;
}

TEST(VxBytes, FreshBufferIsEmptyAndAllOK) {
    VxBytes b;
    EXPECT_EQ(b.size(), 0u);
    EXPECT_EQ(b.getErrMsg(), "AllOK");
}

TEST(VxBytes, ValuesTravelMostSignificantByteFirst) {
    // 66052 is 1 * 65536 + 2 * 256 + 4, so the four bytes all differ and a wrong order would show.
    EXPECT_EQ(appended<int>(66052), "00 01 02 04");
    EXPECT_EQ(appended<int>(-1), "FF FF FF FF");
    EXPECT_EQ(appended<unsigned int>(0xCAFEBABEu), "CA FE BA BE");
    EXPECT_EQ(appended<short>(-2), "FF FE");
    EXPECT_EQ(appended<unsigned short>(0x1234), "12 34");
    EXPECT_EQ(appended<float>(1.0f), "3F 80 00 00");
    // -2.5 is -1.25 * 2^1: the sign bit, the exponent 128 and the fraction .25 give C0 20 00 00.
    EXPECT_EQ(appended<float>(-2.5f), "C0 20 00 00");
    EXPECT_EQ(appended<signed char>(-128), "80");
    EXPECT_EQ(appended<unsigned char>(200), "C8");
    EXPECT_EQ(appended<bool>(true), "01");
    EXPECT_EQ(appended<bool>(false), "00");
}

TEST(VxBytes, ValuesComeBackFromTheirBytes) {
    EXPECT_EQ(roundTrip<int>(66052), 66052);
    EXPECT_EQ(roundTrip<int>(std::numeric_limits<int>::min()), std::numeric_limits<int>::min());
    EXPECT_EQ(roundTrip<unsigned int>(4294967295u), 4294967295u);
    EXPECT_EQ(roundTrip<short>(-2), -2);
    EXPECT_EQ(roundTrip<unsigned short>(65535), 65535);
    EXPECT_EQ(roundTrip<signed char>(-5), -5);
    EXPECT_EQ(roundTrip<unsigned char>(255), 255);
    EXPECT_EQ(roundTrip<float>(3.14159f), 3.14159f);

    VxBytes b;
    // The length is passed because the text begins with a zero byte, which would otherwise end it
    // at once.
    b.appendString(std::string("\x00\x01\x02\x04", 4));
    int v = 0;
    EXPECT_TRUE(b.extractVariable<int>(0, v));
    EXPECT_EQ(v, 66052);
    EXPECT_EQ(b.size(), 4u); // extraction does not consume
}

TEST(VxBytes, ExtractPastTheEndFailsWithZeroAndKeepsTheBuffer) {
    VxBytes b;
    b.appendString("abc");
    struct Case {
        // The value takes two of the three bytes, so 1 is the last index that works and 2 already
        // runs one byte over. The extreme values would catch a check that overflows when it adds
        // the size to the index.
        long index;
    } cases[] = {{-1},
                 {2},
                 {3},
                 {4},
                 {std::numeric_limits<long>::max()},
                 {std::numeric_limits<long>::min()}};
    for (const auto& c : cases) {
        // A start value other than zero shows that a failed extraction writes 0 to its output.
        unsigned short v = 77;
        // A failed extraction also prints its error to standard output, so each round captures the
        // text and compares it.
        testing::internal::CaptureStdout();
        EXPECT_FALSE(b.extractVariable<unsigned short>(c.index, v)) << c.index;
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(v, 0) << c.index;
        EXPECT_EQ(out, "Encountered error: VxBytes::extractVariable(): invalid index\n");
        EXPECT_EQ(b.getErrMsg(), "VxBytes::extractVariable(): invalid index");
    }
    EXPECT_EQ(b.getAsString(), "abc");
    unsigned short last = 0;
    EXPECT_TRUE(b.extractVariable<unsigned short>(1, last));
    EXPECT_EQ(last, ('b' << 8) | 'c');
}

TEST(VxBytes, ByteAccessOutsideTheBufferChangesNothing) {
    VxBytes b = from("xy");
    EXPECT_EQ(b.getByte(-1), 0);
    EXPECT_EQ(b.getByte(2), 0);
    // Writes outside the buffer are dropped and do not make it grow; only the write to index 1
    // lands.
    b.setByte(-1, 'q');
    b.setByte(2, 'q');
    b.setByte(1, 'z');
    EXPECT_EQ(b.getAsString(), "xz");
}

TEST(VxBytes, FrontOperations) {
    VxBytes b;
    b.appendByte(1);
    b.appendByte(2);
    b.insertString("AB");
    EXPECT_EQ(hex(b), "41 42 01 02");
    b.insertByte(9);
    EXPECT_EQ(hex(b), "09 41 42 01 02");

    // Counts of zero or less succeed and remove nothing.
    EXPECT_TRUE(b.removeFront(0));
    EXPECT_TRUE(b.removeFront(-3));
    EXPECT_EQ(b.size(), 5u);
    EXPECT_TRUE(b.removeFront(2));
    EXPECT_EQ(hex(b), "42 01 02");
    // Asking for four bytes when three are left returns false, yet still empties the buffer.
    EXPECT_FALSE(b.removeFront(4));
    EXPECT_EQ(b.size(), 0u);
}

// Removals that only move the read offset and those that reach the end or
// move the live bytes down (past 4 KiB removed) keep the same bytes; moving
// a buffer's bytes into an empty one or onto others keeps them in order.
TEST(VxBytes, RemovalsAndMovesKeepTheBytesInOrder) {
    std::vector<unsigned char> model(10000);
    // The pattern repeats every 251 bytes, which does not divide 4096, so bytes misplaced by a
    // whole 4 KiB differ from the model: 4096 % 251 is 80.
    for (size_t i = 0; i < model.size(); ++i) model[i] = static_cast<unsigned char>(i % 251);
    VxBytes b;
    b.appendRaw(model.data(), model.size());
    size_t front = 0;
    // The totals removed are 1, 7, 4007, 4096, 4098, 5098, 8098 and 8099, so one step lands
    // exactly on 4 KiB and the next goes just past it. 1901 bytes remain.
    for (long step : {1L, 6L, 4000L, 89L, 2L, 1000L, 3000L, 1L}) {
        ASSERT_TRUE(b.removeFront(step));
        front += size_t(step);
        ASSERT_EQ(b.size(), model.size() - front) << "after removing " << front;
        ASSERT_EQ(b.getByte(0), model[front]) << "after removing " << front;
        ASSERT_EQ(b.getByte(long(b.size()) - 1), model.back());
    }
    VxBytes into;
    b.moveAllTo(into);
    EXPECT_EQ(b.size(), 0u);
    ASSERT_EQ(into.size(), model.size() - front);
    EXPECT_EQ(std::memcmp(into.data(), model.data() + front, into.size()), 0);
    VxBytes onto = from("ab");
    into.moveAllTo(onto);
    EXPECT_EQ(into.size(), 0u);
    ASSERT_EQ(onto.size(), 2 + model.size() - front);
    // Index 2 is the first moved byte, right after the "ab" that was there before.
    EXPECT_EQ(onto.getByte(2), model[front]);
    EXPECT_TRUE(onto.removeFront(long(onto.size())));
    EXPECT_EQ(onto.size(), 0u);
    onto.appendString("c"); // an emptied buffer starts again at its block's front
    EXPECT_EQ(onto.getAsString(), "c");
}

TEST(VxBytes, StringsKeepZeroBytes) {
    VxBytes b;
    b.appendByte(0x41);
    b.appendByte(0x00);
    b.appendByte(0x42);
    std::string s = b.getAsString();
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[1], '\0');
}

// The range copies: index and length are checked without overflow.
TEST(VxBytes, RangeCopiesCheckIndexAndLength) {
    // With index 1 and this length, index + length would overflow and could pass for a small
    // number. The check has to hold without forming that sum.
    const long big = std::numeric_limits<long>::max();
    struct Case {
        long index, length;
        bool ok;
        const char* appended; // what append adds to "xy"
        const char* inserted; // what insert makes of "xy"
    } cases[] = {
        {0, 5, true, "xy01234", "01234xy"}, {1, 3, true, "xy123", "123xy"},
        {4, 1, true, "xy4", "4xy"},         {0, 0, false, "xy", "xy"},
        {0, -1, false, "xy", "xy"},         {-1, 2, false, "xy", "xy"},
        {0, 6, false, "xy", "xy"},          {5, 1, false, "xy", "xy"},
        {4, 2, false, "xy", "xy"},          {1, big, false, "xy", "xy"},
        {big, 1, false, "xy", "xy"},        {big, big, false, "xy", "xy"},
        {-big, big, false, "xy", "xy"},
    };
    VxBytes source = from("01234");
    for (const auto& c : cases) {
        // Fresh targets for each case, so that neither the bytes nor the error text of an earlier
        // case can make this one pass.
        VxBytes a = from("xy"), i = from("xy");
        EXPECT_EQ(a.append(source, c.index, c.length), c.ok) << c.index << "," << c.length;
        EXPECT_EQ(i.insert(source, c.index, c.length), c.ok) << c.index << "," << c.length;
        EXPECT_EQ(a.getAsString(), c.appended);
        EXPECT_EQ(i.getAsString(), c.inserted);
        if (!c.ok) {
            EXPECT_EQ(a.getErrMsg(), "Invalid index given");
            EXPECT_EQ(i.getErrMsg(), "Invalid index given");
        }
    }
}

TEST(VxBytes, WholeBufferCopies) {
    VxBytes a = from("ab"), empty;
    // An empty source counts as a range of length 0, which is refused, so the error text is set
    // and the target stays as it was.
    a.append(empty);
    EXPECT_EQ(a.getErrMsg(), "Invalid index given");
    EXPECT_EQ(a.getAsString(), "ab");
    a.append(from("cd"));
    a.insert(from("01"));
    EXPECT_EQ(a.getAsString(), "01abcd");
    // Source and target are the same buffer, so growing it must not lose or change the bytes still
    // to be copied.
    a.append(&a); // a copy of itself
    EXPECT_EQ(a.getAsString(), "01abcd01abcd");
    // Bytes 2 to 5 of "01abcd01abcd" are "abcd", and they go in front.
    a.insert(&a, 2, 4);
    EXPECT_EQ(a.getAsString(), "abcd01abcd01abcd");
}

TEST(VxBytes, CopiesAreDeep) {
    VxBytes a = from("ab");
    a.removeFront(5); // sets no text; make one
    // The zero-length range is refused and leaves an error text, so the assignment below can be
    // seen to copy the text along with the bytes.
    a.append(VxBytes(), 0, 0);
    VxBytes b;
    b = a;
    a.appendString("zz");
    EXPECT_EQ(b.getAsString(), "");
    EXPECT_EQ(b.getErrMsg(), "Invalid index given");
}

TEST(VxBytes, Crc32IsTheStandardOne) {
    // This is the well-known check value of CRC-32 for these nine digits.
    EXPECT_EQ(from("123456789").crc32(), 0xCBF43926u);
    EXPECT_EQ(VxBytes().crc32(), 0u);
    std::string data;
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int i = 0; i < 5000; ++i) data.push_back(char(rng()));
    EXPECT_EQ(from(data).crc32(),
              uint32_t(::crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size()))));
}

// Makes n bytes that either hardly compress (random) or compress very well (a to g over and over).
// The seed is n, so each size has its own repeatable data.
std::string pattern(size_t n, bool random) {
    std::string s;
    std::mt19937 rng{uint32_t(n)};
    for (size_t i = 0; i < n; ++i) s.push_back(random ? char(rng()) : char('a' + i % 7));
    return s;
}

TEST(VxBytes, CompressionRoundTrips) {
    // The sizes around 1024 put the end of the input just before, on and just after a chunk edge.
    for (size_t n : {1, 1023, 1024, 1025, 100000}) {
        for (bool random : {false, true}) {
            std::string text = pattern(n, random);
            VxBytes b = from(text);
            ASSERT_TRUE(b.compress(9)) << n;
            EXPECT_EQ(b.getErrMsg(), "Compressing... Success");
            // 0x78 0xDA is the zlib header for a 32 KiB window at best compression. Read as one
            // number it is 30938, a multiple of 31, as the format requires.
            EXPECT_EQ(b.getByte(0), 0x78);
            EXPECT_EQ(b.getByte(1), 0xDA);
            ASSERT_TRUE(b.decompress()) << n << " " << b.getErrMsg();
            EXPECT_EQ(b.getErrMsg(), "Decompressing... ");
            EXPECT_EQ(b.getAsString(), text) << n;
        }
    }
}

TEST(VxBytes, CompressedStreamIsZlibsOwnFormat) {
    VxBytes b = from("abc");
    ASSERT_TRUE(b.compress(9));
    std::string z = b.getAsString();
    char out[16];
    // uncompress() reads len as the room in out and replaces it with the length written, which the
    // comparison below relies on.
    uLongf len = sizeof out;
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(out), &len,
                         reinterpret_cast<const Bytef*>(z.data()), uLong(z.size())),
              Z_OK);
    EXPECT_EQ(std::string(out, len), "abc");
    // Bytes after the end of the stream are ignored.
    b.appendString("trailing");
    ASSERT_TRUE(b.decompress());
    EXPECT_EQ(b.getAsString(), "abc");
}

TEST(VxBytes, CompressionFailuresKeepTheContents) {
    VxBytes empty;
    EXPECT_FALSE(empty.compress(9));
    EXPECT_EQ(empty.getErrMsg(), "Compressing... No data to compress.");
    EXPECT_FALSE(empty.decompress());
    EXPECT_EQ(empty.getErrMsg(), "Decompressing... No data to compress.");

    VxBytes bad = from("abc");
    // zlib's levels end at 9, so 42 is refused before the contents are touched.
    EXPECT_FALSE(bad.compress(42));
    EXPECT_EQ(bad.getErrMsg(), "Compressing... deflateInit(): invalid compression level");
    EXPECT_EQ(bad.getAsString(), "abc");

    // A stream cut short, at several points (also mid-chunk and on a chunk edge).
    VxBytes full = from(pattern(5000, true));
    ASSERT_TRUE(full.compress(9));
    std::string z = full.getAsString();
    // Cutting to 2 bytes leaves just the header. Dropping only the last byte leaves all the data
    // but an incomplete Adler-32, and that must fail too.
    for (size_t cut : {size_t(2), size_t(10), size_t(1024), z.size() / 2, z.size() - 1}) {
        VxBytes t = from(z.substr(0, cut));
        EXPECT_FALSE(t.decompress()) << cut;
        EXPECT_EQ(t.getErrMsg().rfind("Decompressing... inflate(): No progress was possible", 0),
                  0u)
            << t.getErrMsg();
        // The output must not replace the contents until the whole stream has been read.
        EXPECT_EQ(t.getAsString(), z.substr(0, cut));
    }

    // The first two bytes, "th", are 0x7468 or 29800, which leaves 9 when divided by 31, so the
    // header check fails.
    VxBytes garbage = from("this is not zlib");
    EXPECT_FALSE(garbage.decompress());
    EXPECT_EQ(garbage.getErrMsg().rfind("Decompressing... inflate(): Input data corrupted", 0), 0u);
    EXPECT_EQ(garbage.getAsString(), "this is not zlib");
}

TEST(VxBytes, DecompressionStopsAtItsCap) {
    // 17 MiB of zeros compress to about 17 KiB: a bomb for a small message.
    std::string zeros(VxBytes::MAX_DECOMPRESSED + 1024 * 1024, '\0');
    // len starts as the worst-case room; compress2() sets it to the real length, and the resize
    // below cuts off the unused zeros, which would otherwise follow the stream.
    uLongf len = compressBound(uLong(zeros.size()));
    std::string z(len, '\0');
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(&z[0]), &len,
                        reinterpret_cast<const Bytef*>(zeros.data()), uLong(zeros.size()), 9),
              Z_OK);
    z.resize(len);
    VxBytes bomb = from(z);
    EXPECT_FALSE(bomb.decompress());
    EXPECT_NE(bomb.getErrMsg().find("exceeds 16777216 bytes"), std::string::npos);
    EXPECT_EQ(bomb.size(), z.size());

    // Exactly at the cap is still fine.
    std::string atCap(VxBytes::MAX_DECOMPRESSED, 'q');
    VxBytes ok = from(atCap);
    ASSERT_TRUE(ok.compress(9));
    ASSERT_TRUE(ok.decompress());
    EXPECT_EQ(ok.size(), VxBytes::MAX_DECOMPRESSED);
}

} // namespace

TEST(VxBytes, ACallersLimitTakesThePlaceOfTheCap) {
    for (unsigned long limit : {1UL, 5UL, 1024UL, 1025UL, 5000UL}) {
        // Exactly limit bytes must pass and one more must fail, which pins the comparison down to
        // the byte.
        VxBytes at = from(std::string(limit, 'z'));
        ASSERT_TRUE(at.compress(9));
        const std::string packed = at.getAsString();
        ASSERT_TRUE(at.decompress(limit)) << limit;
        EXPECT_EQ(at.size(), limit);

        VxBytes over = from(std::string(limit + 1, 'z'));
        ASSERT_TRUE(over.compress(9));
        const std::string before = over.getAsString();
        EXPECT_FALSE(over.decompress(limit)) << limit;
        // The message has to name the caller's limit, not the default cap.
        EXPECT_NE(over.getErrMsg().find("exceeds " + std::to_string(limit) + " bytes"),
                  std::string::npos);
        EXPECT_EQ(over.getAsString(), before) << "a refusal leaves the stream as it was";
    }
}
