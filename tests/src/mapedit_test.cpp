#include "ai_profile.h"
#include "aiselect.h"
#include "drawing_fixture.h"
#include "keys.h"
#include "mapedit.h"
#include "mouse.h"
#include "platform/input_sim.h"
#include "screen_env.h"
#include "settings.h"
#include "sound_fixture.h"
#include "tables.h"
#include "textbox.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

using namespace qf_test;

namespace {

// At 800 x 600 the view is 20 x 18 tiles, the sidebar starts at 640 and the
// bottom bar at 576.
const int SIDEBAR = 160, BOTTOMBAR = 24;

int pixel(int tile) {
    return tile * MAP_TILE_SIZE + 16;
}

class MapEdit : public testing::Test {
protected:
    void SetUp() override {
        start_allegro_headless();
        load_test_fonts();
        setup_tables();
        fill_world_sets();
        fill_set(mouse, 1);
        global.screen_width = 800;
        global.screen_height = 600;
        XTILES = 20;
        YTILES = 18;
        SIDEBAR_WIDTH = SIDEBAR;
        BOTTOMBAR_HEIGHT = BOTTOMBAR;
        ASSERT_TRUE(sound.start());
        sound.effects();
        for (int k : {input::K_LCONTROL, input::K_RCONTROL, input::K_ESC, input::K_ENTER,
                      input::K_LEFT, input::K_RIGHT, input::K_UP, input::K_DOWN})
            input::sim::release(k);
        put_mouse(0, 0, 0);
        check_mouse_stuff();
    }
    void TearDown() override {
        for (int k : {input::K_LCONTROL, input::K_RCONTROL, input::K_ESC, input::K_ENTER,
                      input::K_LEFT, input::K_RIGHT, input::K_UP, input::K_DOWN})
            input::sim::release(k);
        unload_test_fonts();
        drawqueue.clear();
    }

    // One main-loop tick of the editor with the mouse at (x, y).
    int tick(int x, int y, int buttons) {
        put_mouse(x, y, buttons);
        check_mouse_stuff();
        check_closing_keys();
        drawqueue.clear();
        return mapedit();
    }
    void click(int x, int y) {
        tick(x, y, 1);
        tick(x, y, 0);
    }
    // From the editor's first screen through New Map and Create New: a
    // blank 20 x 18 map on the painting screen.
    void new_map() {
        click(280, 570); // New Map
        click(400, 330); // Create New
        ASSERT_EQ(worldmap.get_length(), 20);
        ASSERT_EQ(worldmap.get_height(), 18);
        tick(700, 300, 0);
    }
    // Back to the first screen and out of the editor, as every test ends.
    void leave() {
        click(40, 589); // Back
        tick(0, 0, 0);  // Esc counts once the first screen has seen it up
        input::sim::press(input::K_ESC);
        tick(0, 0, 0);
        EXPECT_EQ(tick(0, 0, 0), STATUS_MENU);
        input::sim::release(input::K_ESC);
    }
    void choose_set(int y) { click(700, y + 7); }
    // Palette item i of the page shown, chosen while held down.
    void choose_item(int i) { click(640 + 25 + 40 * (i % 3) + 16, 20 + 40 * (i / 3) + 16); }
    void paint_at(int tx, int ty) {
        tick(pixel(tx), pixel(ty), 1);
        tick(pixel(tx), pixel(ty), 0);
    }
    SoundRig sound;
    TempDir dir;
};

const drawthing* find_text(const std::string& text) {
    for (const drawthing& d : drawqueue)
        if (d.str == text) return &d;
    return nullptr;
}

int count_effect(const std::vector<int>& effects, int n) {
    int c = 0;
    for (int e : effects) c += e == n;
    return c;
}

const int SET_Y_BUILDINGS = 380, SET_Y_SEA = 340, SET_Y_UNITS = 420;

} // namespace

TEST_F(MapEdit, ASecondHQOfOneOwnerReplacesTheFirstAndSparesItsUnit) {
    new_map();
    choose_set(SET_Y_BUILDINGS);
    choose_item(2); // the HQ of owner 2
    paint_at(3, 3);
    ASSERT_TRUE(worldmap.get_tile(3, 3)->owned_by(2));
    const int slot = player[0].create_unit(T_TANK, 3, 3, 0);
    ASSERT_GE(slot, 0);
    paint_at(8, 5);
    EXPECT_TRUE(worldmap.get_tile(8, 5)->is_HQ());
    EXPECT_TRUE(worldmap.get_tile(8, 5)->owned_by(2));
    const _tile* old = worldmap.get_tile(3, 3);
    EXPECT_TRUE(old->same_type(SET_LAND, 3));
    EXPECT_EQ(old->owner, -1);
    EXPECT_EQ(old->unit, unit_ref(0, slot));

    // A neutral factory over a red one changes only its owner; again, nothing.
    choose_item(4 + 5 + 1); // factory, owner 0
    paint_at(1, 1);
    sound.effects();
    choose_item(4 + 5); // factory, neutral
    paint_at(1, 1);
    EXPECT_TRUE(worldmap.get_tile(1, 1)->is_building(B_FACTORY));
    EXPECT_EQ(worldmap.get_tile(1, 1)->owner, -1);
    paint_at(1, 1);
    EXPECT_EQ(count_effect(sound.effects(), 14), 1);
    leave();
}

TEST_F(MapEdit, ASweepPaintsEveryTileOnceWithOneSoundEach) {
    new_map();
    choose_set(SET_Y_SEA);
    choose_item(1);
    sound.effects();
    // Held down across six tiles, a few ticks on each.
    for (int x = pixel(2) - 10; x <= pixel(7) + 10; x += 8) tick(x, pixel(4), 1);
    tick(pixel(7), pixel(4), 0);
    for (int tx = 0; tx < 20; ++tx)
        EXPECT_EQ(worldmap.get_tile(tx, 4)->same_type(SET_SEA, 1), tx >= 2 && tx <= 7) << tx;
    EXPECT_EQ(count_effect(sound.effects(), 14), 6);
    // Over tiles that already match: silent.
    for (int x = pixel(2); x <= pixel(7); x += 8) tick(x, pixel(4), 1);
    tick(pixel(7), pixel(4), 0);
    EXPECT_EQ(count_effect(sound.effects(), 14), 0);
    // The bottom bar and the sidebar paint nothing.
    tick(pixel(3), 580, 1);
    tick(700, pixel(6), 1);
    tick(700, pixel(6), 0);
    EXPECT_TRUE(worldmap.get_tile(3, 17)->same_type(SET_LAND, 3));
    leave();
}

// Every tile the palette offers is one a map may hold, and the map painted
// with all of them reads back. A set with more pictures than the model counts
// offers only those.
TEST_F(MapEdit, EveryOfferedTileIsOneAMapMayHold) {
    fill_set(land, TILE_PICTURES[SET_LAND] + 2);
    new_map();
    int k = 0; // the next tile to paint, row by row
    for (int y : {300, 320, 340, 360, 380, 400}) {
        choose_set(y);
        for (int item = 0; item < 30; ++item) {
            if (item == 18) click(640 + 90 + 30, 266); // the next page
            choose_item(item % 18);                    // past the offer: the last one stays chosen
            paint_at(k % 20, k / 20);
            ++k;
        }
    }
    std::vector<bool> seen(700, false);
    for (int i = 0; i < k; ++i) {
        const _tile* t = worldmap.get_tile(i % 20, i / 20);
        ASSERT_TRUE(valid_tile(t->set, t->number)) << t->set << "." << t->number;
        seen[size_t(t->set * 100 + t->number)] = true;
    }
    for (int set = 0; set <= SET_SPECIAL; ++set)
        for (int n = 0; n < tile_pictures(set); ++n)
            EXPECT_TRUE(seen[size_t(set * 100 + n)]) << set << "." << n;

    const _map painted = worldmap;
    click(590, 589); // Save
    tick(0, 0, 0);
    ASSERT_TRUE(worldmap.load("maps/newmap.map", true)) << log_text();
    for (int y = 0; y < painted.get_height(); ++y)
        for (int x = 0; x < painted.get_length(); ++x) {
            const _tile *a = painted.get_tile(x, y), *b = worldmap.get_tile(x, y);
            EXPECT_TRUE(b->same_type(a->set, a->number)) << x << "," << y;
            EXPECT_EQ(b->owner, a->owner) << x << "," << y;
        }
    leave();
}

TEST_F(MapEdit, UnitsArePlacedRemovedWithCtrlAndStopAtFifty) {
    new_map();
    choose_set(SET_Y_UNITS);
    choose_item(4 * T_TANK + 1); // a tank of owner 1
    paint_at(5, 5);
    ASSERT_EQ(player[1].units_in_play(), 1);
    EXPECT_EQ(player[1].unit[0].type, T_TANK);
    EXPECT_EQ(player[1].unit[0].ready, 1);
    EXPECT_EQ(worldmap.get_tile(5, 5)->unit, unit_ref(1, 0));
    paint_at(5, 5); // occupied: nothing more
    EXPECT_EQ(player[1].units_in_play(), 1);

    input::sim::press(input::K_LCONTROL);
    paint_at(6, 6); // an empty tile: nothing
    paint_at(5, 5);
    input::sim::release(input::K_LCONTROL);
    EXPECT_EQ(player[1].units_in_play(), 0);
    EXPECT_EQ(worldmap.get_tile(5, 5)->unit, -1);
    paint_at(5, 5); // placed again in the freed slot
    EXPECT_EQ(worldmap.get_tile(5, 5)->unit, unit_ref(1, 0));

    for (int i = 1; i < MAX_ROSTER; ++i)
        ASSERT_GE(player[1].create_unit(T_TANK, i % 20, 10 + i / 20, 1), 0);
    ASSERT_EQ(player[1].units_in_play(), 50);
    paint_at(0, 15);
    EXPECT_EQ(player[1].units_in_play(), 50);
    EXPECT_EQ(worldmap.get_tile(0, 15)->unit, -1);
    leave();
}

TEST_F(MapEdit, ProfileEditorKeepsItsBoundsAndSavesPresets) {
    ASSERT_EQ(::mkdir("ai", 0777), 0);
    write_file("ai/Zeta.ai", "1\n2\n");
    new_map();
    click(220, 589); // AI
    theai.weight[0] = 99;
    theai.limit[0] = 49;
    for (int i = 0; i < 4; ++i) {
        click(321, 80); // weight ">" of type 0
        click(381, 80); // limit ">"
    }
    EXPECT_EQ(theai.weight[0], 101);
    EXPECT_EQ(theai.limit[0], 51);
    theai.weight[1] = 1;
    theai.limit[1] = 0;
    for (int i = 0; i < 3; ++i) {
        click(286, 115); // weight "<" of type 1
        click(346, 115); // limit "<"
    }
    EXPECT_EQ(theai.weight[1], 0);
    EXPECT_EQ(theai.limit[1], 0);

    static std::string typed;
    void (*modal)(std::string&) = ask_preset_name;
    ask_preset_name = [](std::string& name) {
        EXPECT_EQ(name, "New Profile");
        name = typed;
    };
    typed = "Mine";
    click(100, 392); // Save as a Preset
    tick(0, 0, 0);
    EXPECT_EQ(read_file("ai/Mine.ai").substr(0, 7), "101\n51\n");
    ASSERT_NE(find_text("Mine"), nullptr) << "listed";
    EXPECT_GT(find_text("Mine")->y, find_text("Zeta")->y) << "at the end, not sorted in";

    typed = "a/b";
    click(100, 392);
    tick(0, 0, 0);
    EXPECT_NE(find_text("Unable to save a/b"), nullptr);
    EXPECT_EQ(find_text("a/b"), nullptr);
    struct stat st;
    EXPECT_NE(::stat("ai/a", &st), 0);
    typed = TEXT_BOX_CANCEL;
    click(100, 392);
    ask_preset_name = modal;

    click(100, 422); // Done
    EXPECT_NE(find_text("Left mouse: Lay Tile [+Ctrl: Remove Unit]"), nullptr);
    leave();
}

// Each icon names its unit while the mouse is over it, in a box on the
// screen; off the icons no name shows.
TEST_F(MapEdit, TheProfileEditorNamesTheUnitUnderTheMouse) {
    new_map();
    click(220, 589); // AI
    const int rows = NUM_UNITS / 2 + NUM_UNITS % 2;
    auto named = [&](int k) {
        for (const drawthing& d : drawqueue)
            if (d.str == unit_name(k)) return &d;
        return static_cast<const drawthing*>(nullptr);
    };
    auto none_named = [&] {
        for (int k = 0; k < NUM_UNITS; ++k)
            if (named(k)) return false;
        return true;
    };
    for (int k : {0, rows - 1, rows, NUM_UNITS - 1}) {
        const int x = 240 + 160 * (k / rows), y = 65 + 35 * (k % rows);
        for (const auto& at : {std::pair{x, y}, std::pair{x + 31, y + 31}}) {
            tick(at.first, at.second, 0);
            const drawthing* d = named(k);
            ASSERT_NE(d, nullptr) << k;
            EXPECT_GT(d->x, at.first);
            EXPECT_LT(d->x + normal.width(d->str), 800);
            EXPECT_LT(d->y, 600);
        }
        tick(x - 1, y, 0);
        EXPECT_TRUE(none_named()) << "left of icon " << k;
        tick(x, y + 32, 0);
        EXPECT_TRUE(none_named()) << "below icon " << k;
    }
    tick(150, 430, 0);
    EXPECT_TRUE(none_named());
    click(100, 422); // Done
    leave();
}

TEST_F(MapEdit, CheckerListsTheProblemsUntilEnter) {
    new_map();
    click(140, 589); // Check
    tick(0, 0, 0);
    EXPECT_NE(find_text("Map Errors"), nullptr);
    EXPECT_NE(find_text("Player 1 has no HQ"), nullptr);
    input::sim::press(input::K_ENTER);
    tick(0, 0, 0);
    input::sim::release(input::K_ENTER);
    tick(0, 0, 0);
    EXPECT_NE(find_text("Left mouse: Lay Tile [+Ctrl: Remove Unit]"), nullptr);
    leave();
}

// Allegro keeps Enter in its key buffer too, where the name box would take it
// for its own; readkey hands out nothing here, so the buffer itself shows it.
TEST_F(MapEdit, TheCheckersEnterIsNotLeftForTheNameBox) {
    new_map();
    click(140, 589); // Check
    tick(0, 0, 0);
    ASSERT_NE(find_text("Map Errors"), nullptr);
    input::sim::press(input::K_ENTER);
    input::sim::type(input::K_ENTER, '\r');
    tick(0, 0, 0);
    EXPECT_FALSE(input::key_waiting());
    input::sim::type(input::K_ENTER, '\r'); // the key repeats while held
    tick(0, 0, 0);
    EXPECT_EQ(find_text("Map Errors"), nullptr) << "closed";
    input::sim::type(input::K_ENTER, '\r');
    input::sim::release(input::K_ENTER);
    tick(0, 0, 0);
    EXPECT_FALSE(input::key_waiting()) << "the press and its repeats went with the checker";

    click(510, 589); // Name
    tick(0, 0, 0);
    EXPECT_NE(find_text("Name Map"), nullptr);
    // The name box's Esc goes the same way.
    input::sim::press(input::K_ESC);
    input::sim::type(input::K_ESC, '\x1b');
    tick(0, 0, 0);
    input::sim::release(input::K_ESC);
    tick(0, 0, 0);
    EXPECT_EQ(find_text("Name Map"), nullptr);
    EXPECT_FALSE(input::key_waiting());
    leave();
}

// One press one tile; held, the button steps again after half a second,
// then every 4 ticks.
TEST_F(MapEdit, APressOfASizeButtonIsOneStepAndAHeldOneRepeatsAfterADelay) {
    click(280, 570); // New Map
    const auto shown = [&](const char* length) {
        tick(300, 400, 0); // the size is drawn before the tick's step
        return find_text(length) != nullptr;
    };
    click(365, 252); // length "+" from 20
    EXPECT_TRUE(shown("21"));
    for (int i = 0; i < 3; ++i) click(365, 287); // "-"
    EXPECT_TRUE(shown("18"));
    for (int i = 0; i < 25; ++i) tick(365, 252, 1); // held: the press, then the delay
    EXPECT_TRUE(shown("19"));
    for (int i = 0; i < 26; ++i) tick(365, 252, 1); // the press, and a repeat at its 26th tick
    EXPECT_TRUE(shown("21"));
    for (int i = 0; i < 30; ++i) tick(365, 252, 1); // the next repeat 4 ticks later
    EXPECT_TRUE(shown("24"));
    for (int i = 0; i < 200; ++i) tick(365, 252, 1);
    EXPECT_TRUE(shown("50"));
    for (int i = 0; i < 200; ++i) tick(365, 287, 1); // length "-"
    tick(365, 287, 0);
    click(400, 330); // Create New
    EXPECT_EQ(worldmap.get_length(), 10);
    EXPECT_EQ(worldmap.get_height(), 18);
    leave();
}

TEST_F(MapEdit, CopierTakesCornersEitherWayAndCancelsOnTheRightButton) {
    new_map();
    choose_set(SET_Y_SEA);
    choose_item(1);
    paint_at(1, 1);
    paint_at(3, 2);
    click(400, 589); // Copy Tiles
    tick(pixel(1), pixel(1), 2);
    tick(pixel(1), pixel(1), 0); // cancelled
    EXPECT_NE(find_text("Left mouse: Lay Tile [+Ctrl: Remove Unit]"), nullptr);
    click(400, 589);
    tick(0, 0, 0);
    EXPECT_NE(find_text("Select one corner of the area to be copied    Right Mouse: Cancel"),
              nullptr);
    paint_at(3, 2); // the bottom-right corner first
    paint_at(1, 1);
    paint_at(10, 10);
    EXPECT_TRUE(worldmap.get_tile(10, 10)->same_type(SET_SEA, 1));
    EXPECT_TRUE(worldmap.get_tile(12, 11)->same_type(SET_SEA, 1));
    EXPECT_TRUE(worldmap.get_tile(11, 10)->same_type(SET_LAND, 3));
    EXPECT_TRUE(worldmap.get_tile(13, 11)->same_type(SET_LAND, 3));
    tick(0, 0, 0);
    EXPECT_NE(find_text("Left mouse: Lay Tile [+Ctrl: Remove Unit]"), nullptr);
    leave();
}

TEST_F(MapEdit, ResizeBoxCutsTheMapAndItsUnits) {
    new_map();
    player[0].create_unit(T_TANK, 15, 2, 0);
    player[0].create_unit(T_TANK, 2, 2, 0);
    click(325, 589);                                // Resize
    for (int i = 0; i < 80; ++i) tick(365, 287, 1); // length "-"
    tick(365, 287, 0);
    click(400, 330); // Resize
    EXPECT_EQ(worldmap.get_length(), 10);
    EXPECT_EQ(worldmap.get_height(), 18);
    EXPECT_EQ(player[0].units_in_play(), 1);
    leave();
}

TEST_F(MapEdit, SavesLoadsPreviewsAndDeletes) {
    new_map();
    choose_set(SET_Y_BUILDINGS);
    choose_item(0);
    paint_at(2, 2);
    choose_item(1);
    paint_at(15, 15);
    click(590, 589); // Save, under the new map's own name
    tick(0, 0, 0);   // saved, and the editor shown in the same tick
    EXPECT_NE(find_text("Map Saved"), nullptr);
    EXPECT_NE(find_text("Left mouse: Lay Tile [+Ctrl: Remove Unit]"), nullptr);
    ASSERT_NE(read_file("maps/newmap.map"), "");

    // A failed save is tried once, shows why until Enter and keeps the files.
    const std::string before = read_file("maps/newmap.map");
    const std::string profile = read_file("maps/newmap.ai");
    ASSERT_EQ(::unlink("maps/newmap.ai"), 0);
    ASSERT_EQ(::mkdir("maps/newmap.ai", 0777), 0);
    paint_at(5, 5);
    const size_t tries = count_of(log_text(), "Saving map:");
    click(590, 589);
    for (int i = 0; i < 5; ++i) tick(0, 0, 0);
    EXPECT_NE(find_text("Unable to save newmap"), nullptr);
    EXPECT_NE(find_text("A folder is in the way of maps/newmap.ai"), nullptr);
    EXPECT_EQ(count_of(log_text(), "Saving map:"), tries + 1);
    // Room made meanwhile is not used behind the box.
    ::rmdir("maps/newmap.ai");
    tick(0, 0, 0);
    EXPECT_NE(find_text("A folder is in the way of maps/newmap.ai"), nullptr);
    input::sim::press(input::K_ENTER);
    tick(0, 0, 0);
    input::sim::release(input::K_ENTER);
    EXPECT_EQ(count_of(log_text(), "Saving map:"), tries + 1);
    EXPECT_EQ(read_file("maps/newmap.map"), before);
    write_file("maps/newmap.ai", profile);
    write_file("maps/broken.map", "20 20 7\n");

    click(40, 589);  // Back
    click(390, 570); // Load Map
    tick(0, 0, 0);
    EXPECT_NE(find_text("(2P) newmap"), nullptr);
    click(150, 100 + 13 + 6); // the second row: newmap (broken sorts first)
    tick(0, 0, 0);
    EXPECT_EQ(worldmap.get_name(), "newmap") << "the preview reads the file";
    click(150, 106); // broken
    tick(0, 0, 0);
    EXPECT_NE(find_text("Can't read this map"), nullptr);
    // A profile that can't be deleted is told until another map is chosen.
    ASSERT_EQ(::mkdir("maps/broken.ai", 0777), 0);
    click(510 + 40, 483 + 8); // Delete Map
    tick(0, 0, 0);
    EXPECT_EQ(find_text("(0P) broken"), nullptr);
    EXPECT_NE(find_text("The map was not deleted: A folder is in the way of maps/broken.ai"),
              nullptr);
    ::rmdir("maps/broken.ai");
    click(150, 106); // newmap, first now
    click(515, 400); // Load Map
    tick(0, 0, 0);
    EXPECT_TRUE(worldmap.get_tile(2, 2)->owned_by(0));
    EXPECT_TRUE(worldmap.get_tile(15, 15)->owned_by(1));
    EXPECT_NE(find_text("Left mouse: Lay Tile [+Ctrl: Remove Unit]"), nullptr);
    leave();
}

TEST_F(MapEdit, AfterBackTheEditorContinuesWithAClosedMapThatNeedsAName) {
    new_map();
    leave();         // Back closes the map
    click(500, 570); // Continue Map
    tick(0, 0, 0);
    EXPECT_EQ(worldmap.get_length(), 0);
    EXPECT_NE(find_text("Left mouse: Lay Tile [+Ctrl: Remove Unit]"), nullptr);

    // Esc in the name box keeps the name.
    click(510, 589); // Name
    tick(0, 0, 0);
    EXPECT_NE(find_text("Name Map"), nullptr);
    input::sim::press(input::K_ESC);
    tick(0, 0, 0);
    input::sim::release(input::K_ESC);
    EXPECT_EQ(worldmap.get_name(), "");

    click(590, 589); // Save
    tick(0, 0, 0);
    EXPECT_NE(find_text("The map needs a name"), nullptr);
    input::sim::press(input::K_ENTER);
    tick(0, 0, 0);
    input::sim::release(input::K_ENTER);
    tick(0, 0, 0);
    EXPECT_NE(find_text("Left mouse: Lay Tile [+Ctrl: Remove Unit]"), nullptr);
    struct stat st;
    EXPECT_NE(::stat("maps", &st), 0) << "nothing written";
    leave();
}

TEST_F(MapEdit, ArrowsScrollAWholeTileEveryFiveTicksExceptUnderTheNameBox) {
    new_map();
    const _camera& cam = worldmap.camera;
    ASSERT_EQ(cam.get_scroll_x(), 0);
    input::sim::press(input::K_RIGHT);
    for (int i = 0; i < 10; ++i) tick(700, 300, 0);
    input::sim::release(input::K_RIGHT);
    EXPECT_EQ(cam.get_scroll_x(), 2);
    EXPECT_EQ(cam.get_offset_x(), 0);
    input::sim::press(input::K_UP);
    for (int i = 0; i < 15; ++i) tick(700, 300, 0); // off the map's top edge
    input::sim::release(input::K_UP);
    EXPECT_EQ(cam.get_scroll_y(), -3);

    click(510, 589); // Name: the arrows move the caret instead
    input::sim::press(input::K_RIGHT);
    for (int i = 0; i < 10; ++i) tick(700, 300, 0);
    input::sim::release(input::K_RIGHT);
    EXPECT_EQ(cam.get_scroll_x(), 2);
    input::sim::press(input::K_ESC);
    tick(0, 0, 0);
    input::sim::release(input::K_ESC);
    leave();
}
