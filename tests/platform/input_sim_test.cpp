// The tests' input reads back through the game's face as a player's would.
#include "platform/input_sim.h"

#include "allegro_env.h"

#include <allegro.h>
#include <gtest/gtest.h>

TEST(InputSim, KeysMouseAndTypedCharactersReadBackThroughTheGamesFace) {
    qf_test::start_allegro_headless();
    input::sim::press(input::K_ESC);
    input::sim::press(input::K_LCONTROL);
    EXPECT_TRUE(input::key_down(input::K_ESC));
    input::sim::release(input::K_ESC);
    EXPECT_FALSE(input::key_down(input::K_ESC));
    EXPECT_TRUE(input::key_down(input::K_LCONTROL));
    input::sim::press(KEY_MAX); // out of range: nothing
    input::sim::release(-1);
    input::sim::release_all();
    EXPECT_FALSE(input::key_down(input::K_LCONTROL));

    // Without a display readkey hands out nothing: only that a character
    // waits shows.
    input::sim::type("ab");
    EXPECT_TRUE(input::key_waiting());
    input::clear_keys();
    EXPECT_FALSE(input::key_waiting());
    input::sim::type(input::K_ENTER, '\r');
    EXPECT_TRUE(input::key_waiting());
    input::sim::release_all();
    EXPECT_FALSE(input::key_waiting());

    input::sim::mouse_at(120, 45, 1);
    EXPECT_EQ(input::mouse_x(), 120);
    EXPECT_EQ(input::mouse_y(), 45);
    EXPECT_EQ(input::mouse_buttons_held(), 1);
    input::sim::hold_buttons(2);
    EXPECT_EQ(input::mouse_buttons_held(), 2);
    input::sim::wheel_at(-3);
    EXPECT_EQ(input::mouse_wheel(), -3);
    input::sim::mouse_at(0, 0);
    input::sim::wheel_at(0);
}
