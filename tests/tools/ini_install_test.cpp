// The installer of data/quillfront.ini: a fresh install copies the shipped
// file; a later one keeps the player's settings, which the game writes back
// at exit, and takes every table from the shipped file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "testutil.h"
#include "tools/data_util.h"

using namespace qf_data;

namespace {

const std::string TOOL = std::string(QF_BINARY_DIR) + "/tools/qf_ini_install";

int install(const std::string& src, const std::string& dst) {
    std::string cmd = "'" + TOOL + "' '" + src + "' '" + dst + "'";
    return std::system(cmd.c_str());
}

const char* const SOURCE = "# shipped\n"
                           "[quillfrontsettings]\n"
                           "mousespeed = 2\n"
                           "sfxvolume = 50\n"
                           "netlobby = localhost\n"
                           "\n"
                           "[unitnames]\n"
                           "unit0 = Infantry\n"
                           "\n"
                           "[Infantry]\n"
                           "price = 1000\n";

} // namespace

TEST(IniInstall, FreshInstallCopiesTheSource) {
    qf_test::TempDir dir;
    qf_test::write_file("src.ini", SOURCE);
    ASSERT_EQ(install("src.ini", "out.ini"), 0);
    EXPECT_EQ(qf_test::read_file("out.ini"), SOURCE);
}

TEST(IniInstall, KeepsThePlayersSettingsAndReplacesTables) {
    qf_test::TempDir dir;
    qf_test::write_file("src.ini", SOURCE);
    // As the game leaves it: settings changed, a table edited by hand.
    qf_test::write_file("out.ini", "[quillfrontsettings]\n"
                                   "mousespeed = 7\n"
                                   "sfxvolume = 80\n"
                                   "netlobby = lobby.example.org\n"
                                   "lastmap = (2P) Duel\n"
                                   "\n"
                                   "[unitnames]\n"
                                   "unit0 = Infantry\n"
                                   "\n"
                                   "[Infantry]\n"
                                   "price = 1\n");
    ASSERT_EQ(install("src.ini", "out.ini"), 0);
    qfini::File f;
    std::string err;
    ASSERT_TRUE(qfini::parse(qf_test::read_file("out.ini"), f, err)) << err;
    EXPECT_EQ(f.get("quillfrontsettings", "mousespeed", ""), "7");
    EXPECT_EQ(f.get("quillfrontsettings", "sfxvolume", ""), "80");
    EXPECT_EQ(f.get("quillfrontsettings", "netlobby", ""), "lobby.example.org");
    EXPECT_EQ(f.get("quillfrontsettings", "lastmap", ""), "(2P) Duel");
    EXPECT_EQ(f.get("Infantry", "price", ""), "1000");
    EXPECT_EQ(f.sections.size(), 3u);
}

TEST(IniInstall, AddsNewSettingsWithTheirDefaults) {
    qf_test::TempDir dir;
    qf_test::write_file("src.ini", SOURCE);
    qf_test::write_file("out.ini", "[quillfrontsettings]\nmousespeed = 9\n");
    ASSERT_EQ(install("src.ini", "out.ini"), 0);
    qfini::File f;
    std::string err;
    ASSERT_TRUE(qfini::parse(qf_test::read_file("out.ini"), f, err)) << err;
    EXPECT_EQ(f.get("quillfrontsettings", "mousespeed", ""), "9");
    EXPECT_EQ(f.get("quillfrontsettings", "sfxvolume", ""), "50");
    EXPECT_EQ(f.get("unitnames", "unit0", ""), "Infantry");
}

// Nothing to do: the file is left alone (no rewrite on every build).
TEST(IniInstall, UnchangedFileIsNotRewritten) {
    qf_test::TempDir dir;
    qf_test::write_file("src.ini", SOURCE);
    ASSERT_EQ(install("src.ini", "out.ini"), 0);
    struct stat a, b;
    ASSERT_EQ(stat("out.ini", &a), 0);
    ASSERT_EQ(install("src.ini", "out.ini"), 0);
    ASSERT_EQ(stat("out.ini", &b), 0);
    EXPECT_EQ(a.st_ino, b.st_ino);
    EXPECT_EQ(a.st_mtime, b.st_mtime);
}

TEST(IniInstall, MissingSourceFailsAndLeavesTheFile) {
    qf_test::TempDir dir;
    qf_test::write_file("out.ini", "[quillfrontsettings]\nmousespeed = 9\n");
    EXPECT_NE(install("nothere.ini", "out.ini"), 0);
    EXPECT_EQ(qf_test::read_file("out.ini"), "[quillfrontsettings]\nmousespeed = 9\n");
}

// The shipped file itself: Allegro takes only '#' as a comment, and keys
// written back at exit land in the right section only with a blank line
// between sections.
TEST(IniInstall, ShippedFileSuitsAllegro) {
    std::string text = read_text(shipped_ini());
    std::istringstream in(text);
    std::string line, prev = "";
    bool first_section = true;
    while (std::getline(in, line)) {
        std::string t = qfini::trim(line);
        EXPECT_NE(t.substr(0, 1), ";") << line;
        if (!t.empty() && t[0] == '[') {
            if (!first_section) {
                EXPECT_EQ(prev, "") << "no blank line before " << t;
            }
            first_section = false;
        }
        prev = t;
    }
}
