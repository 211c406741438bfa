// The whole program with a real lobby server, under a display of its own: the
// program's folder names the server as its lobby and Carol as its player.
#pragma once

#include "allegro_env.h"
#include "lobbyserver/lobby_testutil.h"
#include "own_display.h"
#include "program_folder.h"
#include "program_window.h"
#include "testutil.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <sys/types.h>

namespace qf_test {

class lobby_window : public testing::Test {
protected:
    void SetUp() override {
        start_allegro_headless(); // for reading the screenshots
        xvfb_ = start_own_display();
        ASSERT_GT(xvfb_, 0) << "Xvfb could not be started";
        ASSERT_TRUE(server_.ready()) << server_.errors();
        ASSERT_TRUE(make_program_folder(
            "[quillfrontsettings]\nscreen_width = 800\nscreen_height = 600\nnetname = Carol\n"
            "netlobby = 127.0.0.1:" +
                std::to_string(server_.port()) + "\n",
            0, 0, 0));
    }
    void TearDown() override {
        for (pid_t p : {pid_, xvfb_}) end_process(p);
    }
    void start() {
        pid_ = start_program();
        ASSERT_GT(pid_, 0);
    }
    // The program's window, found within patience; the driver drives it.
    bool wait_for_window(std::chrono::seconds patience = PATIENCE) {
        ui_.window = wait_for_program_window(pid_, patience);
        return !ui_.window.empty();
    }

    TempDir dir_;
    lobby_test::lobby_process server_{{"--probe-ports", "none", "--motd", "Window test"}};
    pid_t pid_ = -1;
    pid_t xvfb_ = -1;
    program_driver ui_;
};

} // namespace qf_test
