// A key that closes a screen, without a display: the key's state is set by
// hand and presses go into Allegro's key buffer, which readkey can't empty
// here, so what is left in it shows what the next screen would be typed.
#include "keys.h"

#include "allegro_env.h"
#include "platform/input_sim.h"

#include <gtest/gtest.h>

namespace {

class ClosingKey : public testing::Test {
protected:
    void SetUp() override {
        qf_test::start_allegro_headless();
        input::sim::release(input::K_ENTER);
        input::sim::release(input::K_ESC);
        check_closing_keys(); // forgets a key left down by an earlier test
        input::clear_keys();
    }
    void TearDown() override {
        input::sim::release(input::K_ENTER);
        input::sim::release(input::K_ESC);
        check_closing_keys();
        input::clear_keys();
    }
    // One tick of a screen closed by `k`, as the main loop runs it.
    bool tick(_closing_key& k) {
        check_closing_keys();
        return k.pressed();
    }
};

} // namespace

TEST_F(ClosingKey, ClosesOnAPressThatBeganOnTheScreen) {
    _closing_key enter(input::K_ENTER);
    enter.reset();
    input::sim::press(input::K_ENTER); // held from the screen before
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(tick(enter)) << i;
    input::sim::release(input::K_ENTER);
    EXPECT_FALSE(tick(enter));
    input::sim::press(input::K_ENTER);
    EXPECT_TRUE(tick(enter)) << "a press of its own";
    EXPECT_FALSE(tick(enter)) << "one press closes once";

    // Entered again with the key up: the first tick may close it.
    input::sim::release(input::K_ENTER);
    enter.reset();
    EXPECT_FALSE(tick(enter));
    input::sim::press(input::K_ENTER);
    EXPECT_TRUE(tick(enter));

    // Another key does nothing.
    _closing_key esc(input::K_ESC);
    esc.reset();
    EXPECT_FALSE(tick(esc));
    EXPECT_FALSE(tick(esc)) << "Enter is no Esc";
}

TEST_F(ClosingKey, ThePressThatClosesAndItsRepeatsAreTakenFromTheKeyBuffer) {
    _closing_key enter(input::K_ENTER);
    enter.reset();
    EXPECT_FALSE(tick(enter));
    input::sim::type('a'); // typed while the screen shows
    input::sim::press(input::K_ENTER);
    input::sim::type(input::K_ENTER, '\r');
    ASSERT_TRUE(input::key_waiting());
    EXPECT_TRUE(tick(enter));
    EXPECT_FALSE(input::key_waiting()) << "nothing left for the next screen";

    // Held on: the repeats go too, the last ones just before the release.
    for (int i = 0; i < 3; ++i) {
        input::sim::type(input::K_ENTER, '\r');
        check_closing_keys();
        EXPECT_FALSE(input::key_waiting()) << i;
    }
    input::sim::type(input::K_ENTER, '\r');
    input::sim::release(input::K_ENTER);
    check_closing_keys();
    EXPECT_FALSE(input::key_waiting()) << "the tick that sees it up";

    // Then the buffer is the next screen's again.
    input::sim::type(input::K_ENTER, '\r');
    check_closing_keys();
    EXPECT_TRUE(input::key_waiting());
}

TEST_F(ClosingKey, AKeyThatClosesNothingLeavesTheBufferAlone) {
    _closing_key enter(input::K_ENTER);
    enter.reset();
    input::sim::press(input::K_ENTER); // held from before: it doesn't close this screen
    input::sim::type(input::K_ENTER, '\r');
    EXPECT_FALSE(tick(enter));
    EXPECT_FALSE(tick(enter));
    EXPECT_TRUE(input::key_waiting());
}
