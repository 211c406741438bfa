// A key that closes a screen, without a display: the key's state is set by
// hand and presses go into Allegro's key buffer, which readkey can't empty
// here, so what is left in it shows what the next screen would be typed.
#include "keys.h"

#include "allegro_env.h"

#include <allegro.h>
#include <gtest/gtest.h>

namespace {

const int ENTER = KEY_ENTER << 8 | 13;

class ClosingKey : public testing::Test {
protected:
    void SetUp() override {
        qf_test::start_allegro_headless();
        key[KEY_ENTER] = key[KEY_ESC] = 0;
        check_closing_keys(); // forgets a key left down by an earlier test
        clear_keybuf();
    }
    void TearDown() override {
        key[KEY_ENTER] = key[KEY_ESC] = 0;
        check_closing_keys();
        clear_keybuf();
    }
    // One tick of a screen closed by `k`, as the main loop runs it.
    bool tick(_closing_key& k) {
        check_closing_keys();
        return k.pressed();
    }
};

} // namespace

TEST_F(ClosingKey, ClosesOnAPressThatBeganOnTheScreen) {
    _closing_key enter(KEY_ENTER);
    enter.reset();
    key[KEY_ENTER] = 1; // held from the screen before
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(tick(enter)) << i;
    key[KEY_ENTER] = 0;
    EXPECT_FALSE(tick(enter));
    key[KEY_ENTER] = 1;
    EXPECT_TRUE(tick(enter)) << "a press of its own";
    EXPECT_FALSE(tick(enter)) << "one press closes once";

    // Entered again with the key up: the first tick may close it.
    key[KEY_ENTER] = 0;
    enter.reset();
    EXPECT_FALSE(tick(enter));
    key[KEY_ENTER] = 1;
    EXPECT_TRUE(tick(enter));

    // Another key does nothing.
    _closing_key esc(KEY_ESC);
    esc.reset();
    EXPECT_FALSE(tick(esc));
    EXPECT_FALSE(tick(esc)) << "Enter is no Esc";
}

TEST_F(ClosingKey, ThePressThatClosesAndItsRepeatsAreTakenFromTheKeyBuffer) {
    _closing_key enter(KEY_ENTER);
    enter.reset();
    EXPECT_FALSE(tick(enter));
    simulate_keypress(KEY_A << 8 | 'a'); // typed while the screen shows
    key[KEY_ENTER] = 1;
    simulate_keypress(ENTER);
    ASSERT_TRUE(keypressed());
    EXPECT_TRUE(tick(enter));
    EXPECT_FALSE(keypressed()) << "nothing left for the next screen";

    // Held on: the repeats go too, the last ones just before the release.
    for (int i = 0; i < 3; ++i) {
        simulate_keypress(ENTER);
        check_closing_keys();
        EXPECT_FALSE(keypressed()) << i;
    }
    simulate_keypress(ENTER);
    key[KEY_ENTER] = 0;
    check_closing_keys();
    EXPECT_FALSE(keypressed()) << "the tick that sees it up";

    // Then the buffer is the next screen's again.
    simulate_keypress(ENTER);
    check_closing_keys();
    EXPECT_TRUE(keypressed());
}

TEST_F(ClosingKey, AKeyThatClosesNothingLeavesTheBufferAlone) {
    _closing_key enter(KEY_ENTER);
    enter.reset();
    key[KEY_ENTER] = 1; // held from before: it doesn't close this screen
    simulate_keypress(ENTER);
    EXPECT_FALSE(tick(enter));
    EXPECT_FALSE(tick(enter));
    EXPECT_TRUE(keypressed());
}
