#include "libvnx/mosuro/HeaderPro.h"
#include "libvnx/mosuro/lowlevel/LogWriter.h"

#include "net_testutil.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using libvnx::HeaderPro;
using libvnx::LogWriter;
using net_test::frame;

namespace {

using Frames = std::vector<std::pair<int, std::string>>;

// Feeds the chunks one after another, collecting every frame after each.
Frames parse(HeaderPro& p, const std::vector<std::string>& chunks) {
    Frames out;
    for (const auto& c : chunks) {
        VxBytes b;
        b.appendString(c);
        p.addData(b);
        uint8_t module = 0;
        while (auto m = p.getMessage(module)) out.emplace_back(module, m->getAsString());
    }
    return out;
}

Frames parse(const std::vector<std::string>& chunks) {
    HeaderPro p(nullptr);
    return parse(p, chunks);
}

TEST(HeaderPro, FramesComeOutWhole) {
    EXPECT_EQ(parse({frame(0, "")}), (Frames{{0, ""}}));
    EXPECT_EQ(parse({frame(7, "abc") + frame(255, "") + frame(2, std::string("\0M", 2))}),
              (Frames{{7, "abc"}, {255, ""}, {2, std::string("\0M", 2)}}));
    std::string big(65535, 'b'); // the reader takes any 16-bit length
    EXPECT_EQ(parse({frame(0, big)}), (Frames{{0, big}}));
    // Incomplete: nothing yet, and the rest completes it.
    HeaderPro p(nullptr);
    EXPECT_TRUE(parse(p, {"MOS", std::string("\x01\x00", 2)}).empty());
    EXPECT_EQ(parse(p, {std::string("\x02xy", 3)}), (Frames{{1, "xy"}}));
}

// A read that is exactly one whole frame skips the parse; anything else is
// left to it, and then the frames must come out as if fed byte by byte.
TEST(HeaderPro, OnlyAWholeFrameReadAloneIsTakenWhole) {
    const std::string half = frame(5, "half").substr(0, 7);
    const struct {
        std::string before; // fed to the parser first
        std::string read;
        bool whole;
    } cases[] = {
        {"", frame(4, "body"), true},
        {"", frame(9, ""), true},
        {frame(1, "read"), frame(4, "body"), true}, // the parser emptied first
        {"", frame(4, "body") + frame(4, "next"), false},
        {"", frame(4, "body").substr(0, 8), false},
        {"", "XOS" + frame(4, "body").substr(3), false},
        {"", "M" + frame(4, "body").substr(0, 9), false},
        {half, frame(4, "body"), false}, // a frame under way
        {"MO", frame(4, "body"), false}, // a header under way
        {"Q", frame(4, "body"), true},   // garbage dropped already
    };
    for (const auto& c : cases) {
        HeaderPro p(nullptr);
        const Frames first = parse(p, {c.before});
        VxBytes read;
        read.appendString(c.read);
        uint8_t module = 0;
        std::unique_ptr<VxBytes> body = p.takeWhole(read, module);
        ASSERT_EQ(body != nullptr, c.whole) << c.before << "|" << c.read;
        Frames got;
        if (body) {
            EXPECT_EQ(read.size(), 0u);
            got.emplace_back(module, body->getAsString());
        } else {
            EXPECT_EQ(read.getAsString(), c.read);
            got = parse(p, {c.read});
        }
        got.insert(got.begin(), first.begin(), first.end());
        std::vector<std::string> bytes;
        for (char ch : c.before + c.read) bytes.push_back(std::string(1, ch));
        EXPECT_EQ(got, parse(bytes)) << c.before << "|" << c.read;
    }

    // A block much larger than its body is not handed over with it.
    HeaderPro p(nullptr);
    VxBytes roomy;
    roomy.appendString(std::string(4096, 'x'));
    roomy.clear();
    roomy.appendString(frame(0, "small"));
    uint8_t module = 0;
    EXPECT_EQ(p.takeWhole(roomy, module), nullptr);
    EXPECT_EQ(parse(p, {roomy.getAsString()}), (Frames{{0, "small"}}));
}

TEST(HeaderPro, EverySplitOfAStreamGivesTheSameFrames) {
    const std::string stream = frame(0, "hello") + frame(3, "") + frame(1, "1.80\x01\x12\x34");
    const Frames expected{{0, "hello"}, {3, ""}, {1, "1.80\x01\x12\x34"}};
    for (size_t i = 0; i <= stream.size(); ++i)
        for (size_t j = i; j <= stream.size(); ++j)
            ASSERT_EQ(parse({stream.substr(0, i), stream.substr(i, j - i), stream.substr(j)}),
                      expected)
                << i << "," << j;
    std::vector<std::string> bytes;
    for (char c : stream) bytes.push_back(std::string(1, c));
    EXPECT_EQ(parse(bytes), expected);
}

TEST(HeaderPro, ResynchronisesAfterGarbage) {
    struct Case {
        std::string stream;
        Frames expected;
    } cases[] = {
        {"xyz" + frame(0, "a"), {{0, "a"}}},
        {"MOMOS" + std::string("\x05\x00\x01Z", 4), {{5, "Z"}}},
        {"MMOS" + std::string("\x00\x00\x00", 3), {{0, ""}}},
        {"MOMOMOS" + std::string("\x09\x00\x00", 3), {{9, ""}}},
        {"MO" + frame(4, "q"), {{4, "q"}}},
        {"MOSx" + std::string("\x00\x00", 2), {{'x', ""}}}, // any module byte
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse({c.stream}), c.expected) << c.stream;
        std::vector<std::string> bytes;
        for (char ch : c.stream) bytes.push_back(std::string(1, ch));
        EXPECT_EQ(parse(bytes), c.expected) << c.stream;
    }
}

TEST(HeaderPro, AGarbageRunIsLoggedOnce) {
    LogWriter log;
    log.displayLogEvents();
    HeaderPro p(&log);
    testing::internal::CaptureStdout();
    Frames got = parse(p, {"abc", "de" + frame(0, "1"), "MOx" + frame(0, "2")});
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(got, (Frames{{0, "1"}, {0, "2"}}));
    EXPECT_EQ(out,
              "Got invalid header: a Header size: 1\nGot invalid header: MOx Header size: 3\n");
}

TEST(HeaderPro, ResetDropsAPartialFrame) {
    HeaderPro p(nullptr);
    EXPECT_TRUE(parse(p, {frame(0, "0123456789").substr(0, 9)}).empty());
    EXPECT_EQ(p.heldBytes(), 9u);
    p.reset();
    EXPECT_EQ(p.heldBytes(), 0u);
    EXPECT_EQ(parse(p, {frame(1, "join")}), (Frames{{1, "join"}}));
}

TEST(HeaderPro, FramesReadOneAtATimeWithBytesArrivingBetween) {
    // As the engine reads: a frame at a time, more bytes coming in while
    // read frames still lie in front of unread ones.
    HeaderPro p(nullptr);
    const std::string first = frame(1, "one") + frame(2, "two") + frame(3, "three");
    const std::string second = frame(4, "four") + frame(5, std::string(5000, 'v'));
    const size_t cut = first.size() + 8; // inside the fourth frame's body
    VxBytes b;
    b.appendString((first + second).substr(0, cut));
    p.takeData(b);
    uint8_t module = 0;
    Frames got;
    auto m = p.getMessage(module);
    ASSERT_NE(m, nullptr);
    got.emplace_back(module, m->getAsString());
    // What was read is held no more: the two frames and a header and two
    // bytes of a body wait, plus the two size bytes the parser keeps.
    EXPECT_EQ(p.heldBytes(), cut - frame(1, "one").size() + 2);
    b.appendString(second.substr(8, 100));
    p.addData(b);
    m = p.getMessage(module);
    ASSERT_NE(m, nullptr);
    got.emplace_back(module, m->getAsString());
    b = VxBytes();
    b.appendString(second.substr(108));
    p.takeData(b);
    while ((m = p.getMessage(module))) got.emplace_back(module, m->getAsString());
    EXPECT_EQ(
        got,
        (Frames{{1, "one"}, {2, "two"}, {3, "three"}, {4, "four"}, {5, std::string(5000, 'v')}}));
}

TEST(HeaderPro, ARecycledBlockTakesALaterBodyOnlyWhenSmallAndClean) {
    HeaderPro p(nullptr);
    VxBytes all;
    for (const char* body : {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"})
        all.appendString(frame(0, body));
    p.addData(all);
    uint8_t module = 0;
    auto next = [&](const std::string& body) {
        auto m = p.getMessage(module);
        EXPECT_EQ(m ? m->getAsString() : "none", body);
        return m ? std::move(m) : std::make_unique<VxBytes>();
    };
    auto block = [](unsigned long size) {
        auto b = std::make_unique<VxBytes>();
        b->appendString(std::string(size, 'o'));
        return b;
    };
    // The block for the next body is made when a message is done, so a
    // block given back after a message is read takes the body after next.
    next("a");
    p.giveSpare(block(1000));
    next("b");
    EXPECT_GE(next("c")->reserved(), 1000u);

    // The block a 4 KiB message was read into, its header included.
    p.giveSpare(block(6 + 4096));
    next("d");
    EXPECT_GE(next("e")->reserved(), 6u + 4096);

    p.giveSpare(block(HeaderPro::SPARE_MAX + 1));
    next("f");
    EXPECT_LT(next("g")->reserved(), 1000u); // the large block was not kept

    // A block that took an error keeps its text: it must not reach a new
    // message.
    auto spoilt = block(100);
    uint64_t v;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(spoilt->extractVariable(99, v));
    testing::internal::GetCapturedStdout();
    p.giveSpare(std::move(spoilt));
    next("h");
    EXPECT_EQ(next("i")->getErrMsg(), "AllOK");
    next("j");
}

} // namespace
