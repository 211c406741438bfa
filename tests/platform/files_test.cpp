#include "platform/files.h"

#include "testutil.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <png.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using qf_test::read_file;
using qf_test::write_file;

namespace {

// What fsync was called on, in order, as the paths its descriptors name.
std::vector<std::string> synced;

bool exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

std::string real(const std::string& path) {
    char buf[PATH_MAX];
    return realpath(path.c_str(), buf) ? std::string(buf) : path;
}

class Files : public testing::Test {
protected:
    void SetUp() override { synced.clear(); }
    qf_test::TempDir dir;
};

} // namespace

// The test program's own fsync comes before the C library's: it notes the path and passes the
// call on.
extern "C" int fsync(int fd) {
    char link[64], target[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    synced.push_back(n > 0 ? std::string(target, n) : "?");
    using fsync_fn = int (*)(int);
    static const fsync_fn real_fsync = reinterpret_cast<fsync_fn>(dlsym(RTLD_NEXT, "fsync"));
    return real_fsync(fd);
}

TEST_F(Files, WritesANewFileAndReplacesAnOldOneWhole) {
    ASSERT_TRUE(files::write_atomically("a.txt", std::string("first\0one", 9)));
    EXPECT_EQ(read_file("a.txt"), std::string("first\0one", 9));
    ASSERT_TRUE(files::write_atomically("a.txt", "second"));
    EXPECT_EQ(read_file("a.txt"), "second");
    ASSERT_TRUE(files::write_atomically("a.txt", ""));
    EXPECT_EQ(read_file("a.txt"), "");
    EXPECT_FALSE(exists("a.txt.tmp"));
}

// The file is on the disk before it takes the name, and the folder after it took it: without
// the folder's sync a power cut could bring back the old entry.
TEST_F(Files, SyncsTheFileThenItsFolder) {
    mkdir("sub", 0755);
    ASSERT_TRUE(files::write_atomically("sub/b.txt", "contents"));
    ASSERT_EQ(synced.size(), 2u);
    EXPECT_EQ(synced[0], real("sub") + "/b.txt.tmp");
    EXPECT_EQ(synced[1], real("sub"));

    synced.clear();
    ASSERT_TRUE(files::write_atomically("c.txt", "here")); // no folder named: the current one
    ASSERT_EQ(synced.size(), 2u);
    EXPECT_EQ(synced[1], real("."));
}

TEST_F(Files, AFailureLeavesTheOldFileAndNoTemporary) {
    write_file("keep.txt", "old");
    // The writer gives up half-way.
    EXPECT_FALSE(files::write_atomically("keep.txt", [](const std::string& tmp) {
        write_file(tmp, "half");
        return false;
    }));
    EXPECT_EQ(read_file("keep.txt"), "old");
    EXPECT_FALSE(exists("keep.txt.tmp"));

    // The name is taken by a folder: the rename fails.
    mkdir("taken", 0755);
    EXPECT_FALSE(files::write_atomically("taken", "text"));
    struct stat st {};
    ASSERT_EQ(stat("taken", &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_FALSE(exists("taken.tmp"));

    // No such folder: nothing can be written.
    EXPECT_FALSE(files::write_atomically("missing/x.txt", "text"));
    EXPECT_FALSE(exists("missing"));
}

TEST_F(Files, PngsRoundTripAndImpossibleOnesAreRefused) {
    const std::vector<std::uint8_t> px = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0};
    ASSERT_TRUE(files::write_png("p.png", 3, 1, px));
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&img, "p.png"));
    EXPECT_EQ(img.width, 3u);
    EXPECT_EQ(img.height, 1u);
    img.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> back(PNG_IMAGE_SIZE(img));
    ASSERT_TRUE(png_image_finish_read(&img, nullptr, back.data(), 0, nullptr));
    EXPECT_EQ(back, px);
    EXPECT_FALSE(exists("p.png.tmp"));

    std::vector<std::uint8_t> many;
    for (int i = 0; i < 257; ++i)
        many.insert(many.end(), {std::uint8_t(i), std::uint8_t(i / 256), 0, 255});
    EXPECT_TRUE(files::write_png("256.png", 256, 1, many, files::PngFormat::PALETTE));
    EXPECT_FALSE(files::write_png("257.png", 257, 1, many, files::PngFormat::PALETTE));
    EXPECT_FALSE(files::write_png("short.png", 2, 2, px));
    EXPECT_FALSE(files::write_png("empty.png", 0, 1, px));
    for (const char* f : {"257.png", "short.png", "empty.png", "257.png.tmp"})
        EXPECT_FALSE(exists(f)) << f;
}

// Only a regular file is read; a named pipe with no writer is no file and can't stall the reader.
TEST_F(Files, OnlyRegularFilesAreRead) {
    write_file("four", "1234");
    write_file("empty", "");
    mkdir("folder", 0755);
    const struct {
        const char* path;
        std::size_t max;
        files::ReadResult result;
        std::string text;
    } cases[] = {
        {"four", 4, files::ReadResult::OK, "1234"},
        {"four", 3, files::ReadResult::TOO_LARGE, "1234"}, // max + 1 bytes, no more
        {"four", 2, files::ReadResult::TOO_LARGE, "123"},
        {"empty", 0, files::ReadResult::OK, ""},
        {"none", 10, files::ReadResult::MISSING, ""},
        {"none/deeper", 10, files::ReadResult::MISSING, ""},
        {"four/deeper", 10, files::ReadResult::MISSING, ""},
        {"folder", 10, files::ReadResult::NOT_A_FILE, ""},
        {"/dev/null", 10, files::ReadResult::NOT_A_FILE, ""},
    };
    for (const auto& c : cases) {
        std::string text = "stale";
        EXPECT_EQ(files::read_regular(c.path, c.max, text), c.result) << c.path << " " << c.max;
        EXPECT_EQ(text, c.text) << c.path << " " << c.max;
    }
    std::istringstream in = files::read_regular_stream("four");
    int n = 0;
    EXPECT_TRUE(in >> n);
    EXPECT_EQ(n, 1234);
    EXPECT_FALSE(files::read_regular_stream("folder"));
    EXPECT_FALSE(files::read_regular_stream("four", 3));

    files::ReadResult pipe = files::ReadResult::OK;
    std::FILE* f = reinterpret_cast<std::FILE*>(1);
    int fd = 0;
    std::istringstream stream;
    EXPECT_TRUE(qf_test::returns_beside_a_pipe("pipe", [&] {
        std::string text;
        pipe = files::read_regular("pipe", 100, text);
        f = files::fopen_regular("pipe");
        fd = files::open_regular("pipe");
        stream = files::read_regular_stream("pipe");
    }));
    EXPECT_EQ(pipe, files::ReadResult::NOT_A_FILE);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(fd, -1);
    EXPECT_FALSE(stream);
}

// One write at a time, in the order given; a write for a path whose earlier
// one waits takes its place; finishing waits for them all.
TEST(BackgroundWrites, RunInOrderAndAWaitingOneForThePathIsReplaced) {
    std::mutex lock;
    std::vector<std::string> ran;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    auto note = [&](const std::string& what) {
        std::lock_guard<std::mutex> hold(lock);
        ran.push_back(what);
    };
    files::write_in_background("a", [&] {
        released.wait();
        note("a");
    });
    files::write_in_background("b", [&] { note("b, first"); });
    files::write_in_background("c", [&] { note("c"); });
    files::write_in_background("b", [&] { note("b, second"); });
    release.set_value();
    files::finish_background_writes();
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b, second", "c"}));

    // A writer that has ended is started again for the next write.
    files::write_in_background("a", [&] { note("a again"); });
    files::finish_background_writes();
    EXPECT_EQ(ran.back(), "a again");
}

// A picture folder's listing: files and links to them, as folder/name; no folders, no names
// starting with '.', nothing for a folder that can't be read.
TEST_F(Files, ListsTheFilesOfAFolderButNotItsFoldersOrDotNames) {
    mkdir("pics", 0755);
    write_file("pics/b.png", "b");
    write_file("pics/a.png", "a");
    write_file("pics/.gitkeep", "");
    mkdir("pics/sub", 0755);
    ASSERT_EQ(symlink("a.png", "pics/link.png"), 0);
    ASSERT_EQ(symlink("sub", "pics/folderlink"), 0);
    std::vector<std::string> got = files::list_files("pics");
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"pics/a.png", "pics/b.png", "pics/link.png"}));
    EXPECT_TRUE(files::list_files("nowhere").empty());
}
