#include "platform/files.h"

#include "disk_faults.h"
#include "testutil.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <dlfcn.h>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <png.h>
#include <string>
#include <sys/resource.h>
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

// Every entry of the folder, dot names too, sorted.
std::vector<std::string> entries(const std::string& folder) {
    std::vector<std::string> out;
    if (DIR* d = opendir(folder.c_str())) {
        while (const dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                out.push_back(e->d_name);
        closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

using names = std::vector<std::string>;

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
    EXPECT_EQ(entries("."), names{"a.txt"});
}

// The file is on the disk before it takes the name, and the folder after it took it: without
// the folder's sync a power cut could bring back the old entry.
TEST_F(Files, SyncsTheFileThenItsFolder) {
    mkdir("sub", 0755);
    ASSERT_TRUE(files::write_atomically("sub/b.txt", "contents"));
    ASSERT_EQ(synced.size(), 2u);
    // The temporary file, a name of the writer's own beside the file.
    EXPECT_EQ(synced[0].rfind(real("sub") + "/.b.txt.", 0), 0u) << synced[0];
    EXPECT_EQ(synced[0].substr(synced[0].size() - 4), ".tmp") << synced[0];
    EXPECT_EQ(synced[1], real("sub"));

    synced.clear();
    ASSERT_TRUE(files::write_atomically("c.txt", "here")); // no folder named: the current one
    ASSERT_EQ(synced.size(), 2u);
    EXPECT_EQ(synced[1], real("."));
}

TEST_F(Files, AFailureLeavesTheOldFileAndNoTemporary) {
    write_file("keep.txt", "old");
    // The writer gives up half-way.
    const files::Result half = files::write_atomically("keep.txt", [](std::FILE* f) {
        std::fputs("half", f);
        return false;
    });
    EXPECT_FALSE(half);
    EXPECT_EQ(half.error, EIO);
    EXPECT_EQ(read_file("keep.txt"), "old");
    EXPECT_EQ(entries("."), names{"keep.txt"});

    // The name is taken by a folder, an empty one too: the rename would replace that.
    mkdir("taken", 0755);
    mkdir("taken/x", 0755);
    mkdir("empty", 0755);
    for (const char* folder : {"taken", "empty"}) {
        const files::Result r = files::write_atomically(folder, "text");
        EXPECT_EQ(r.error, EISDIR) << folder;
        EXPECT_TRUE(files::is_folder(folder)) << folder;
        EXPECT_EQ(files::failure_reason(r, folder),
                  std::string("A folder is in the way of ") + folder);
    }
    EXPECT_EQ(entries("."), (names{"empty", "keep.txt", "taken"}));

    // No such folder: nothing can be written.
    const files::Result missing = files::write_atomically("missing/x.txt", "text");
    EXPECT_EQ(missing.error, ENOENT);
    EXPECT_EQ(files::failure_reason(missing, "missing/x.txt"), "The folder missing/ is missing");
    EXPECT_FALSE(exists("missing"));
}

// Whoever can write in the folder may put links or folders at any name: the writer opens none
// of them, leaves them as they are, and a link at the file's own name is replaced, not followed.
TEST_F(Files, NeverWritesThroughALinkNorTouchesWhatIsAtATemporaryName) {
    mkdir("saves", 0755);
    write_file("other", "the player's other file");
    write_file("saves/game0.sav", "old save");
    ASSERT_EQ(symlink("../other", "saves/game0.sav.tmp"), 0); // the name writers once used
    mkdir("saves/game1.sav.tmp", 0755);                       // an empty folder there
    ASSERT_TRUE(files::write_atomically("saves/game0.sav", "new save"));
    ASSERT_TRUE(files::write_atomically("saves/game1.sav", "new save"));
    EXPECT_EQ(read_file("other"), "the player's other file");
    EXPECT_EQ(read_file("saves/game0.sav"), "new save");
    struct stat st {};
    ASSERT_EQ(lstat("saves/game0.sav", &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_TRUE(files::is_folder("saves/game1.sav.tmp"));
    EXPECT_EQ(entries("saves"),
              (names{"game0.sav", "game0.sav.tmp", "game1.sav", "game1.sav.tmp"}));

    ASSERT_EQ(symlink("../other", "saves/game2.sav"), 0);
    ASSERT_TRUE(files::write_together({{"saves/game2.sav", "two"}, {"saves/game3.sav", "three"}}));
    EXPECT_EQ(read_file("other"), "the player's other file");
    ASSERT_EQ(lstat("saves/game2.sav", &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(read_file("saves/game3.sav"), "three");

    // A log is appended to and emptied only as a file of one name.
    write_file("log", "old line\n");
    EXPECT_TRUE(files::append_line("log", "a line"));
    EXPECT_EQ(read_file("log"), "old line\na line\n");
    EXPECT_TRUE(files::empty_file("log"));
    EXPECT_EQ(read_file("log"), "");
    EXPECT_TRUE(files::append_line("new.log", "first"));
    EXPECT_EQ(read_file("new.log"), "first\n");
    ASSERT_EQ(symlink("other", "linked.log"), 0);
    ASSERT_EQ(link("other", "second_name.log"), 0);
    for (const char* log : {"linked.log", "second_name.log"}) {
        EXPECT_FALSE(files::append_line(log, "x")) << log;
        EXPECT_FALSE(files::empty_file(log)) << log;
    }
    mkdir("folder.log", 0755);
    EXPECT_FALSE(files::append_line("folder.log", "x"));
    EXPECT_EQ(read_file("other"), "the player's other file");
}

// Writes that share nothing but the file: each leaves the whole file of one of them, never a mix.
TEST_F(Files, TwoProcessesWritingOneFileLeaveOneWholeFile) {
    const std::string texts[2] = {std::string(70000, 'a') + "end of a\n",
                                  std::string(50000, 'b') + "end of b\n"};
    for (int round = 0; round < 60; ++round) {
        ASSERT_TRUE(qf_test::race(2,
                                  [&](int i) {
                                      if (!files::write_atomically("shared.txt", texts[i]))
                                          _exit(1);
                                  }))
            << "round " << round;
        const std::string got = read_file("shared.txt");
        ASSERT_TRUE(got == texts[0] || got == texts[1])
            << "round " << round << ": " << got.size() << " bytes";
    }
    EXPECT_EQ(entries("."), names{"shared.txt"});
}

// The player's line for each failure, from the system's error and the path.
TEST(FailureReasons, SayWhatThePlayerCanDo) {
    struct Case {
        int error;
        const char* path;
        std::string line;
    } cases[] = {
        {0, "saves/game0.sav", ""},
        {ENOSPC, "saves/game0.sav", "The disk is full"},
        {EDQUOT, "maps/a.map", "The disk is full"},
        {EROFS, "saves/game0.sav", "The folder saves/ is read-only"},
        {EROFS, "quillfrontdump.txt", "The game's folder is read-only"},
        {EISDIR, "maps/a.map", "A folder is in the way of maps/a.map"},
        {ENOENT, "data/quillfront.ini", "The folder data/ is missing"},
        {ENOTDIR, "saves/game0.sav", "A file is in the way of the folder saves/"},
        {EMFILE, "saves/game0.sav", "Too many files are open"},
        {EIO, "saves/game0.sav", std::string("The system says: ") + std::strerror(EIO)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(files::failure_reason({c.error}, c.path), c.line) << c.error;
        EXPECT_EQ(files::system_reason({c.error}), c.error ? std::strerror(c.error) : "");
    }
}

// A disk that is full, read-only, or a folder of somebody else: the old file stays byte for
// byte, no temporary file is left, and the result says why.
TEST_F(Files, FullReadOnlyOrAnotherUsersFolderKeepTheOldFile) {
    const std::string old_text = "old contents\n";
    const std::string big(64 * 1024, 'n');
    {
        qf_test::SmallDisk disk(256 * 1024);
        if (!disk.ready()) GTEST_SKIP() << disk.why_not();
        mkdir("saves", 0755);
        write_file("saves/game0.sav", old_text);
        ASSERT_TRUE(disk.leave_room("filler", 16 * 1024));
        const files::Result full = files::write_atomically("saves/game0.sav", big);
        EXPECT_EQ(full.error, ENOSPC);
        EXPECT_EQ(files::failure_reason(full, "saves/game0.sav"), "The disk is full");
        const files::Result both =
            files::write_together({{"saves/a", "small"}, {"saves/game0.sav", big}});
        EXPECT_EQ(both.error, ENOSPC);
        EXPECT_EQ(read_file("saves/game0.sav"), old_text);
        EXPECT_EQ(entries("saves"), names{"game0.sav"});

        ASSERT_TRUE(disk.make_read_only());
        const files::Result ro = files::write_atomically("saves/game0.sav", "x");
        EXPECT_EQ(ro.error, EROFS);
        EXPECT_EQ(files::failure_reason(ro, "saves/game0.sav"), "The folder saves/ is read-only");
        const files::Result gone = files::remove_file("saves/game0.sav");
        EXPECT_EQ(gone.error, EROFS);
        EXPECT_EQ(read_file("saves/game0.sav"), old_text);
        EXPECT_EQ(entries("saves"), names{"game0.sav"});
    }

    // The test's folder is root's: another user may look but not write.
    ASSERT_EQ(chmod(".", 0755), 0);
    mkdir("saves", 0755);
    write_file("saves/game0.sav", old_text);
    std::string why_not;
    const std::string said = qf_test::as_other_user(
        [] {
            const files::Result w = files::write_atomically("saves/game0.sav", "new");
            const files::Result r = files::remove_file("saves/game0.sav");
            return std::to_string(w.error) + " " + std::to_string(r.error) + " " +
                   files::failure_reason(w, "saves/game0.sav");
        },
        why_not);
    if (said == "-") GTEST_SKIP() << why_not;
    EXPECT_EQ(said, std::to_string(EACCES) + " " + std::to_string(EACCES) +
                        " The folder saves/ belongs to another user");
    EXPECT_EQ(read_file("saves/game0.sav"), old_text);
    EXPECT_EQ(entries("saves"), names{"game0.sav"});
}

// With no descriptor to be had, nothing is written and the player is told what to do.
TEST_F(Files, WithoutAFreeDescriptorTheOldFileStays) {
    write_file("keep.txt", "old");
    rlimit was{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &was), 0);
    rlimit none = was;
    none.rlim_cur = 0;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
    const files::Result r = files::write_atomically("keep.txt", "new");
    setrlimit(RLIMIT_NOFILE, &was);
    EXPECT_EQ(r.error, EMFILE);
    EXPECT_EQ(files::failure_reason(r, "keep.txt"), "Too many files are open");
    EXPECT_EQ(read_file("keep.txt"), "old");
    EXPECT_EQ(entries("."), names{"keep.txt"});
}

TEST_F(Files, FoldersAreMadeAndFilesRemoved) {
    EXPECT_TRUE(files::make_folder("made"));
    EXPECT_TRUE(files::is_folder("made"));
    EXPECT_TRUE(files::make_folder("made")); // there already
    write_file("plain", "x");
    EXPECT_EQ(files::make_folder("plain").error, ENOTDIR);
    EXPECT_FALSE(files::is_folder("plain"));
    EXPECT_FALSE(files::is_folder("nothing"));
    EXPECT_TRUE(files::remove_file("plain"));
    EXPECT_FALSE(exists("plain"));
    EXPECT_TRUE(files::remove_file("plain")); // nothing left to remove
    EXPECT_EQ(files::remove_file("made").error, EISDIR);
    EXPECT_TRUE(files::is_folder("made"));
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

    std::vector<std::uint8_t> many;
    for (int i = 0; i < 257; ++i)
        many.insert(many.end(), {std::uint8_t(i), std::uint8_t(i / 256), 0, 255});
    EXPECT_TRUE(files::write_png("256.png", 256, 1, many, files::PngFormat::PALETTE));
    EXPECT_FALSE(files::write_png("257.png", 257, 1, many, files::PngFormat::PALETTE));
    EXPECT_FALSE(files::write_png("short.png", 2, 2, px));
    EXPECT_FALSE(files::write_png("empty.png", 0, 1, px));
    EXPECT_EQ(entries("."), (names{"256.png", "p.png"}));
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
