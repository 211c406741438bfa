// The whole program on the lobby server's connection screen under a display
// of its own, on a machine whose name server takes every question and never
// answers: the window goes on drawing and answers Esc while the server's name
// is looked up, and once the lookup's bound has passed the player is told.
#include <gtest/gtest.h>

#include "allegro_env.h"
#include "libvnx/net_testutil.h"
#include "own_display.h"
#include "platform/bitmap.h"
#include "program_folder.h"
#include "program_window.h"
#include "testutil.h"

#include <chrono>
#include <fcntl.h>
#include <unistd.h>

using namespace std::chrono_literals;
using qf_test::read_file;

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point t) {
    return std::chrono::duration<double>(clock_type::now() - t).count();
}

class SilentNameServer : public testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "needs root for namespaces";
        qf_test::start_allegro_headless(); // for reading the screenshots
        xvfb_ = qf_test::start_own_display();
        ASSERT_GT(xvfb_, 0) << "Xvfb could not be started";
        ASSERT_TRUE(qf_test::make_program_folder(
            "[quillfrontsettings]\nscreen_width = 800\nscreen_height = 600\nnetname = Carol\n"
            "netlobby = lobby.quillfront.test\n",
            0, 0, 0));
    }
    void TearDown() override {
        for (pid_t p : {pid_, xvfb_}) qf_test::end_process(p);
    }
    // The program in namespaces of its own whose resolver never answers; it
    // reaches the display by the display's socket file.
    void start() {
        pid_ = fork();
        if (pid_ == 0) {
            const int err = open("program_stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            std::string why;
            if (net_test::enter_silent_resolver(why) < 0) {
                if (write(err, why.data(), why.size()) < 0) _exit(126);
                _exit(125);
            }
            dup2(err, 2);
            execl(QF_BINARY_DIR "/quillfront", "quillfront", static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_GT(pid_, 0);
    }
    // The title menu's Network Game button, once the menu takes clicks; true
    // once the screen dials the server by its name.
    bool network_game(size_t dialled_before) {
        return ui_.click(400, 414) &&
               ui_.more_lines("Connecting to the lobby server lobby.quillfront.test on port 41135",
                              dialled_before);
    }

    qf_test::TempDir dir_;
    pid_t pid_ = -1;
    pid_t xvfb_ = -1;
    qf_test::program_driver ui_;
};

// The error band of the connection screen, beside its texts: red at 0.7 over
// the backdrop.
bool error_band(const gfx::Bitmap& b) {
    const gfx::Bitmap::Pixel p = b.pixel(20, 300);
    return p.r > 180 && p.g < 60 && p.b < 60;
}

TEST_F(SilentNameServer, TheWindowAnswersEscWhileTheNameIsLookedUpAndTellsWhenNoAnswerCame) {
    const std::string dials = "Connecting to the lobby server lobby.quillfront.test on port 41135";
    start();
    ui_.window = qf_test::wait_for_program_window(pid_, qf_test::PATIENCE);
    ASSERT_FALSE(ui_.window.empty()) << read_file("program_stderr.txt");
    ASSERT_TRUE(ui_.wait_for_line("---First loop through main menu---"));
    ASSERT_TRUE(network_game(0)) << ui_.log();
    const auto dialled = clock_type::now();

    // The lookup is under way: the window still draws (its screenshot is
    // made by a tick) and Esc leaves within 0.2 s.
    const gfx::Bitmap shot = ui_.screenshot();
    EXPECT_TRUE(shot.valid()) << "no tick drew while the name was looked up";
    const std::string left = "Left the lobby server's connection screen";
    const size_t before = ui_.lines_starting(left);
    ui_.xdo("keydown Escape");
    const auto pressed = clock_type::now();
    while (ui_.lines_starting(left) == before && seconds_since(pressed) < 10)
        std::this_thread::sleep_for(1ms);
    const double answered = seconds_since(pressed);
    ui_.xdo("keyup Escape");
    EXPECT_LT(answered, 0.2) << "Esc answered after " << answered << " s";
    EXPECT_LT(seconds_since(dialled), 8) << "the lookup was no longer under way";
    EXPECT_EQ(ui_.log().find("Can't connect to the lobby server"), std::string::npos);
    std::printf("Esc answered %.3f s after the key went down, %.2f s into the lookup\n", answered,
                seconds_since(dialled));

    // Again, left alone: the error comes at the lookup's bound, in words.
    ASSERT_TRUE(network_game(1)) << ui_.log();
    ASSERT_TRUE(ui_.wait_for_line("Can't connect to the lobby server: Name lookup of "
                                  "lobby.quillfront.test gave no answer within 8 seconds"))
        << ui_.log();
    const gfx::Bitmap error = ui_.screenshot_until(error_band, 20s);
    ASSERT_TRUE(error.valid());
    const gfx::Bitmap::Pixel p = error.pixel(20, 300);
    EXPECT_TRUE(error_band(error))
        << "no error band on the screen: " << int(p.r) << " " << int(p.g) << " " << int(p.b);
}

} // namespace
