// The sidebar and bottom bar on the draw queue, with Allegro's mouse and key
// globals written by the test, and every command from every game state.
#include "platform/input_sim.h"
#include "sidebar.h"

#include "gamestate.h"
#include "graphics.h"
#include "minimap.h"
#include "mouse.h"
#include "networking.h"
#include "particles.h"
#include "screen_env.h"
#include "settings.h"
#include "tables.h"
#include "world_fixture.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>

using qf_test::add_unit;
using qf_test::paint;
using qf_test::put_mouse;

namespace {

// Two types beyond the ones the world fixture knows, numbered straight on from them so that a slot
// in the unit table is never shared. NUM_SIDEBAR_TYPES doubles as NUM_UNITS in new_world() and as
// the number of pictures in bigunits, so a type added here must stand before it.
enum { T_MECHANIC = qf_test::NUM_TEST_TYPES, T_PORTAL, NUM_SIDEBAR_TYPES };

const int WHITE = qf_rgb(255, 255, 255);
const int BLACK = qf_rgb(0, 0, 0);
const int GREY = qf_rgb(128, 128, 128);
const int DISABLED_TEXT = qf_rgb(64, 64, 64);

// The shipped pictures' sizes: the layout depends on them.
void make_set(bitmapdat& s, const std::vector<std::pair<int, int>>& sizes) {
    // The old pictures go first, because SetUp() runs for every test on the same global sets and
    // would otherwise append to them. The order of `sizes` is the picture number that the tests
    // look up. The vector is filled directly, so `size` has to be brought into step by hand at the
    // end.
    s.destroy();
    for (size_t i = 0; i < sizes.size(); ++i)
        s.b.push_back(std::make_unique<gfx::Bitmap>(sizes[i].first, sizes[i].second,
                                                    gfx::Rgba(i / 32.0f, 0.5f, 0.5f, 1.0f)));
    s.size = static_cast<int>(s.b.size());
}

// One captured message. The route is part of the comparison, so the right bytes sent the wrong
// way, say to all instead of to the host, still fail a test.
struct Sent {
    bool to_host;
    std::vector<int> bytes;
    bool operator==(const Sent& o) const { return to_host == o.to_host && bytes == o.bytes; }
};
// GoogleTest prints values with this operator when a comparison fails; the bytes are held as ints
// and so come out as numbers, not characters.
std::ostream& operator<<(std::ostream& os, const Sent& s) {
    os << (s.to_host ? "to host:" : "to all:");
    for (int b : s.bytes) os << " " << b;
    return os;
}
// The recorders are plain functions without a fixture to write to, so the log is a static shared
// by all tests. It outlives each of them; settle() empties it, and a test that wants only the
// messages of one action clears it just before.
std::vector<Sent>& sent() {
    static std::vector<Sent> s;
    return s;
}
std::vector<int> bytes_of(const VxBytes& m) {
    std::vector<int> out;
    for (unsigned long i = 0; i < m.size(); ++i) out.push_back(m.getByte(static_cast<long>(i)));
    return out;
}
void record_all(VxBytes& m) {
    sent().push_back({false, bytes_of(m)});
}
void record_host(VxBytes& m) {
    sent().push_back({true, bytes_of(m)});
}

// HOT_SEAT has to stay 0: several tests use the mode itself as a condition meaning "network game".
enum netmode { HOT_SEAT, HOST, JOINER };
// The three globals are always written together, so no mode leaves a trace in the next. A host has
// netgame and server set and thread -1; a joiner has netgame set, server clear and thread 0; a hot
// seat has the first two clear and thread -1.
void set_netmode(netmode m) {
    global.netgame = m != HOT_SEAT;
    net.server = m == HOST;
    net.thread = m == JOINER ? 0 : -1;
}

// Runs the sidebar without a real window. A test sets up globals, calls tick() or one of its
// wrappers, and then reads what do_sidebar() queued, sent or changed in the game. The sidebar
// remembers things between calls, such as the open panel, the chosen tab and a half-finished Space
// double press, so a test that starts over calls new_world() for the world and then settle() for
// the sidebar.
class Sidebar : public testing::Test {
protected:
    void SetUp() override {
        qf_test::start_allegro_headless();
        qf_test::load_test_fonts();
        // The tests address these pictures by place: 3 to 5 are the icons of what a unit can hit,
        // 6 to 8 the statistics panel by army number, 9 and 10 the backgrounds of the two tabs, 11
        // and 12 the corner in a network and in a hot seat game. Inserting a picture in the middle
        // shifts all the later ones.
        make_set(statbmp, {{160, 64},
                           {160, 30},
                           {120, 24},
                           {24, 28},
                           {24, 28},
                           {24, 28},
                           {400, 200},
                           {400, 200},
                           {400, 200},
                           {160, 376},
                           {160, 376},
                           {120, 24},
                           {120, 24},
                           {120, 24},
                           {64, 24}});
        // Four pictures per player in a row, so picture k of player p is number p * 4 + k: the
        // tile of the right edge, the foot, the corner and the tile of the bottom bar.
        std::vector<std::pair<int, int>> bars;
        for (int p = 0; p < NUM_PLAYERS; ++p)
            for (auto s : {std::pair{160, 64}, {160, 30}, {120, 24}, {64, 24}}) bars.push_back(s);
        make_set(sidebarbmp, bars);
        make_set(bigunits, std::vector<std::pair<int, int>>(NUM_SIDEBAR_TYPES, {80, 80}));
        SIDEBAR_WIDTH = 160;
        BOTTOMBAR_HEIGHT = 24;
        screen(800, 600);
        new_world(30, 30);
        gameoptions.reset();
        set_netmode(HOT_SEAT);
        // From here on messages end in the log of sent(); TearDown() puts a default _netsends back
        // so that the recorders do not stay installed for other tests.
        netsends.to_all = record_all;
        netsends.to_host = record_host;
        game = gamestate::getinstance();
        input::sim::release(input::K_SPACE);
        input::sim::release(input::K_ESC);
        put_mouse(0, 0, 0);
        // Two readings with the button up, so that a press or release left over from an earlier
        // test has passed before settle() runs its ticks.
        check_mouse_stuff();
        check_mouse_stuff();
        settle();
    }
    // Everything touched here is global and outlives the fixture object, so hooks, network mode,
    // keys, mouse, effects, pictures, fonts and the queue are all put back. The queue holds raw
    // pointers to pictures and fonts, so nothing may draw from it between their release and the
    // clear().
    void TearDown() override {
        netsends = _netsends();
        set_netmode(HOT_SEAT);
        input::sim::release(input::K_SPACE);
        input::sim::release(input::K_ESC);
        put_mouse(0, 0, 0);
        p_effects.clear();
        for (bitmapdat* s : {&statbmp, &sidebarbmp, &bigunits}) s->destroy();
        minimap.destroy();
        qf_test::unload_test_fonts();
        drawqueue.clear();
    }

    // Sets the screen size and the values derived from it together. The sidebar takes five tiles
    // of the width: at 800 x 600 the view is 800 / 32 - 5 = 20 tiles wide and 600 / 32 = 18 tiles
    // high, the rest dropped, with leftx 640 and bottomy 576. The map scrolling tests count on
    // these numbers.
    void screen(int w, int h) {
        global.screen_width = w;
        global.screen_height = h;
        XTILES = static_cast<uint16_t>(w / MAP_TILE_SIZE - 5);
        YTILES = static_cast<uint16_t>(h / MAP_TILE_SIZE);
        leftx = w - 160;
        bottomy = h - 24;
    }
    // An all-land map; players 0 and 1 play on teams of their own, 2 and 3
    // never played; player 0 is in turn with nothing selected.
    void new_world(int length, int height) {
        qf_test::fresh_world(length, height);
        qf_test::set_type(T_MECHANIC, "Mechanic", 3, 0, -1, 0);
        qf_test::set_type(T_PORTAL, "Deployable Portal", 3, 1, -1, 0);
        NUM_UNITS = NUM_SIDEBAR_TYPES;
        for (int i = 0; i < NUM_PLAYERS; ++i) {
            player[i].playing = player[i].everplaying = i < 2;
            // A different sum for each player, 1000 to 4000, so that a test can tell whose funds
            // were drawn.
            player[i].cash = 1000 * (i + 1);
        }
        minimap.create(false);
        worldmap.camera = _camera();
        game = gamestate::getinstance();
        game->reset();
        game->typingchat = false;
        // Both are reset because the old unit's place is reused by the new world and a draw-only
        // setting would carry over into the next case. The sidebar's own memory is left as it is;
        // only settle() clears that.
        shown = nullptr;
        drawonly = false;
    }
    // A fresh sidebar with no Space press pending.
    void settle() {
        // Forty ticks with Space up outlast both waits of the Space key: the 35 ticks it is
        // ignored after a double press and the 36th tick that drops a first press. Player 0 is
        // made human and in turn just for the wait and both values are restored, so a caller may
        // have chosen another player or a computer before.
        do_sidebar(0, nullptr, false, true);
        const int keep_pturn = game->pturn;
        const int keep_controller = player[0].controller;
        game->pturn = 0;
        player[0].controller = HUMAN;
        for (int i = 0; i < 40; ++i) tick(0, 0, 0);
        game->pturn = keep_pturn;
        player[0].controller = keep_controller;
        // The state is set here and not restored, so a test that wants another state sets it after
        // settle(), not before. The second reset makes the caller's first tick a rebuild, now for
        // the caller's own player.
        game->state = NOTHING_HAPPENING;
        do_sidebar(0, nullptr, false, true);
        sent().clear();
        drawqueue.clear();
    }

    // One tick of the game screen: the click edges, then the sidebar for
    // the player in turn.
    void tick(int mx, int my, int buttons) {
        put_mouse(mx, my, buttons);
        check_mouse_stuff();
        drawqueue.clear();
        do_sidebar(game->pturn, shown, drawonly, false);
    }
    // Press and release on one spot, in two ticks. Afterwards the queue holds only what the
    // release tick drew; where the effect shows with the next drawing, as with the tabs, the test
    // adds a tick of its own.
    void click(int mx, int my) {
        tick(mx, my, 1);
        tick(mx, my, 0);
    }
    // Costs exactly one tick, with the mouse parked in the corner; the timing tests count their
    // ticks by these calls. double_space() therefore takes four.
    void space(bool down) {
        down ? input::sim::press(input::K_SPACE) : input::sim::release(input::K_SPACE);
        tick(0, 0, 0);
    }
    void double_space() {
        space(true);
        space(false);
        space(true);
        space(false);
    }
    // The unit reaches the sidebar as an argument but is also the game's selected unit, so both
    // are set to the same one. The pointer is not owned and has to stay valid for every later
    // tick(); the units passed in live in the players' own lists.
    void show(_unit& u, logicstates state = UNIT_SELECTED) {
        shown = &u;
        game->unitselected = &u;
        game->state = state;
    }

    // Queue readers.
    static bool is_text(const drawthing& d) {
        return d.type == TEXTOUT_EX || d.type == TEXTOUT_CENTRE_EX || d.type == TEXTOUT_RIGHT_EX ||
               d.type == MULTILINE_TEXTOUT_EX;
    }
    // Gives the first match in queue order, or null. The font tells apart equal texts: "Player 1"
    // stands in the bottom bar in `normal` and in the statistics panel in `med`. Where the same
    // text is expected more than once, the tests go through the queue themselves.
    static const drawthing* text(const std::string& s, gfx::Font* f = nullptr) {
        for (const drawthing& d : drawqueue)
            if (is_text(d) && d.str == s && (!f || d.fnt == f)) return &d;
        return nullptr;
    }
    // Pictures are recognised by address, since many of them share a size. The result keeps the
    // queue's order, which the test of the bottom bar relies on when it looks at the first and
    // last tile.
    static std::vector<const drawthing*> sprites(const bitmapdat& s, int i) {
        std::vector<const drawthing*> out;
        for (const drawthing& d : drawqueue)
            if (d.type == DRAW_SPRITE && d.bmp == s.b[i].get()) out.push_back(&d);
        return out;
    }
    static bool sprite_at(const bitmapdat& s, int i, int x, int y) {
        for (const drawthing* d : sprites(s, i))
            if (d->x == x && d->y == y) return true;
        return false;
    }
    // The texts of the unit command buttons drawn this tick.
    static std::vector<std::string> commands() {
        std::vector<std::string> out;
        for (const drawthing& d : drawqueue)
            if (d.type == TEXTOUT_EX &&
                (d.str == "Standby" || d.str == "Deploy" || d.str == "Capture Unit" ||
                 d.str == "Teleport" || d.str.rfind("Unload", 0) == 0))
                out.push_back(d.str);
        return out;
    }
    static const drawthing* rounded_at(int x, int y) {
        for (const drawthing& d : drawqueue)
            if (d.type == RECTROUNDED && d.x == x && d.y == y) return &d;
        return nullptr;
    }
    bool stats_panel_shown() const {
        return !sprites(statbmp, 6 + player[game->pturn].number).empty();
    }

    // Screen places of the buttons.
    int endturn_x() const { return leftx + 10; }
    int buttons_y() const { return global.screen_height - 15; }
    int options_x() const { return leftx + 90; }
    int stats_x() const { return leftx - 120 + 10; }
    int talk_x() const { return leftx - 30; }
    int bar_y() const { return bottomy + 10; }
    static int command_y(int top) { return top + 5; }

    int leftx = 640, bottomy = 576;
    _unit* shown = nullptr;
    bool drawonly = false;
    qf_test::TempDir dir; // for the log
};

} // namespace

// A call with the reset flag must neither draw nor touch the game's state; it only leaves a note
// for the next ordinary call. The open statistics panel makes that visible, as it is gone after
// one more tick.
TEST_F(Sidebar, ResetOnlyMarksARebuild) {
    click(stats_x(), bar_y());
    ASSERT_TRUE(stats_panel_shown());
    game->state = UNIT_SELECTED;
    drawqueue.clear();
    do_sidebar(0, nullptr, false, true);
    EXPECT_TRUE(drawqueue.empty());
    EXPECT_EQ(game->state, UNIT_SELECTED);
    tick(0, 0, 0);
    EXPECT_FALSE(stats_panel_shown()) << "the rebuild closes the panel";
}

TEST_F(Sidebar, BackgroundAndBottomBarOfEachPlayer) {
    for (netmode mode : {HOT_SEAT, HOST}) {
        set_netmode(mode);
        for (int p = 0; p < NUM_PLAYERS; ++p) {
            game->pturn = p;
            tick(0, 0, 0);
            const std::string who = "player " + std::to_string(p) + (mode ? " net" : "");
            // The sidebar picture tiled down the right edge, the frame, the
            // foot and the corner.
            std::vector<int> ys;
            for (const drawthing* d : sprites(sidebarbmp, p * 4)) {
                EXPECT_EQ(d->x, leftx) << who;
                ys.push_back(d->y);
            }
            // Ten tiles of 64 pixels, the last starting at 576 and running over the lower edge of
            // the 600-pixel screen. The foot, 30 pixels high, stands at 600 - 30 = 570 on top of
            // them.
            EXPECT_EQ(ys, (std::vector<int>{0, 64, 128, 192, 256, 320, 384, 448, 512, 576})) << who;
            EXPECT_TRUE(sprite_at(statbmp, 9, leftx, 0)) << who;
            EXPECT_TRUE(sprite_at(sidebarbmp, p * 4 + 1, leftx, 570)) << who;
            EXPECT_TRUE(sprite_at(sidebarbmp, p * 4 + 2, leftx - 120, bottomy)) << who;
            EXPECT_TRUE(sprite_at(statbmp, mode ? 11 : 12, leftx - 120, bottomy)) << who;
            EXPECT_TRUE(sprites(statbmp, mode ? 12 : 11).empty()) << who;
            // The bar tiled leftwards past the screen's edge.
            std::vector<int> xs;
            for (const drawthing* d : sprites(sidebarbmp, p * 4 + 3)) xs.push_back(d->x);
            ASSERT_FALSE(xs.empty());
            // The tiles run from right to left: the first ends where the corner begins, at 640 -
            // 120 - 64 = 456, and each next one lies 64 further left, 392, 328 and so on to 8 and
            // -56. That makes nine, the last partly off the screen.
            EXPECT_EQ(xs.front(), leftx - 120 - 64) << who;
            EXPECT_EQ(xs.back(), -56) << who;
            EXPECT_EQ(xs.size(), 9u) << who;
            // Nobody else's pictures.
            for (int q = 0; q < NUM_PLAYERS; ++q)
                for (int k = 0; k < 4 && q != p; ++k)
                    EXPECT_TRUE(sprites(sidebarbmp, q * 4 + k).empty());

            const int texty = bottomy + (24 - normal.height("Player")) / 2;
            const drawthing* name = text("Player " + std::to_string(p + 1), &normal);
            ASSERT_NE(name, nullptr) << who;
            EXPECT_EQ(name->x, 15);
            EXPECT_EQ(name->y, texty);
            const drawthing* funds = text("Funds: $" + std::to_string(player[p].cash));
            ASSERT_NE(funds, nullptr) << who;
            EXPECT_EQ(funds->x, leftx - 350);
            const drawthing* income = nullptr;
            // The amount is not predicted here, because the figure drawn may come from an earlier
            // computation; the line is found by its right alignment instead.
            for (const drawthing& d : drawqueue)
                if (d.type == TEXTOUT_RIGHT_EX) income = &d;
            ASSERT_NE(income, nullptr);
            EXPECT_EQ(income->str.rfind("Income: $", 0), 0u);
            EXPECT_EQ(income->x, leftx - 80);
            EXPECT_EQ(income->y, texty);
            // The minimap, and no unit panel.
            bool minimap_drawn = false;
            for (const drawthing& d : drawqueue) minimap_drawn |= d.bmp == &minimap.bmp;
            EXPECT_TRUE(minimap_drawn);
            EXPECT_TRUE(sprites(bigunits, qf_test::T_INFANTRY).empty());
            EXPECT_EQ(rounded_at(leftx + 140, 270), nullptr) << "no tab without a unit";
        }
    }
}

// The sidebar queues the income text first and recomputes the figure afterwards, so every change
// shows one call late. With a funding of 1000, the headquarters and one derrick give player 0 an
// income of $2000, visible from the second call; the second derrick, painted after that, is
// computed in call 41 and shown in call 42.
TEST_F(Sidebar, IncomeIsRefreshedOnAChangeOfPlayerAndEvery41stCall) {
    gameoptions.funding = 1000;
    paint(0, 0, SET_BUILDING, B_HQ, 0);
    paint(1, 0, SET_BUILDING, B_DERRICK, 0);
    paint(29, 29, SET_BUILDING, B_HQ, 1);
    paint(28, 29, SET_BUILDING, B_HQ, 3); // never played: earns nothing
    tick(0, 0, 0);                        // computes after queuing the text
    tick(0, 0, 0);
    EXPECT_NE(text("Income: $2000"), nullptr);
    paint(2, 0, SET_BUILDING, B_DERRICK, 0);
    // Computed in the first call and again in the 41st: calls 3 to 41 show
    // the old figure.
    for (int call = 3; call <= 41; ++call) {
        tick(0, 0, 0);
        ASSERT_NE(text("Income: $2000"), nullptr) << "call " << call;
    }
    tick(0, 0, 0);
    EXPECT_NE(text("Income: $3000"), nullptr);

    // All four slots were computed together: player 1's figure of then shows
    // in his first call, the fresh one from the next.
    paint(27, 29, SET_BUILDING, B_DERRICK, 1);
    // When the recomputation of call 41 ran, player 1 had only his headquarters, hence $1000 in
    // his first call. That call sees the change of player and computes again, now with his
    // derrick, so the next shows $2000.
    game->pturn = 1;
    tick(0, 0, 0);
    EXPECT_NE(text("Income: $1000"), nullptr);
    tick(0, 0, 0);
    EXPECT_NE(text("Income: $2000"), nullptr);
}

// The low three bits of canhit each switch on one icon, statbmp 3, 4 and 5 from top to bottom: 1
// gives the first, 3 the first two, 7 all three and 0 none.
TEST_F(Sidebar, UnitPanelShowsTheUnitsFiguresAndWhatItCanHit) {
    unitstats[qf_test::T_INFANTRY].canhit = 1;
    unitstats[qf_test::T_GUNSHIP].canhit = 3;
    unitstats[qf_test::T_CRUISER].canhit = 7;
    unitstats[qf_test::T_TRUCK].canhit = 0;
    // The cruiser of the third case stands on this tile, so it is made sea before the unit is
    // added.
    paint(20, 20, SET_SEA, 0);
    struct Case {
        int type, x, y;
        std::vector<int> icons; // statbmp pictures
    } cases[] = {
        {qf_test::T_INFANTRY, 3, 3, {3}},
        {qf_test::T_GUNSHIP, 5, 5, {3, 4}},
        {qf_test::T_CRUISER, 20, 20, {3, 4, 5}},
        {qf_test::T_TRUCK, 7, 7, {}},
    };
    const int icon_y[] = {255, 285, 315};
    for (const Case& c : cases) {
        _unit& u = add_unit(0, c.type, c.x, c.y);
        // Two values set in opposite corners, the first attack and the last resist figure, so that
        // swapped rows or reversed columns cannot pass unnoticed.
        u.attack[0] = 17;
        u.resist[2] = 42;
        show(u, NOTHING_HAPPENING);
        tick(0, 0, 0);
        const std::string& name = unitstats[c.type].name;
        const drawthing* n = text(name, &med);
        ASSERT_NE(n, nullptr) << name;
        EXPECT_EQ(n->type, TEXTOUT_CENTRE_EX);
        EXPECT_EQ(n->x, leftx + 69);
        EXPECT_EQ(n->y, 193);
        EXPECT_EQ(n->color, BLACK);
        // Each figure twice: a black shadow and the white figure on it.
        auto figure = [&](const std::string& s, int x, int y, int colour) {
            for (const drawthing& d : drawqueue)
                if (d.type == TEXTOUT_CENTRE_EX && d.str == s && d.x == x && d.y == y &&
                    d.color == colour)
                    return true;
            return false;
        };
        for (int k = 0; k < 3; ++k) {
            const std::string a = std::to_string(u.attack[k]), r = std::to_string(u.resist[k]);
            EXPECT_TRUE(figure(a, leftx - 1 + 20 * (k + 1), 216, BLACK)) << name << k;
            EXPECT_TRUE(figure(a, leftx + 20 * (k + 1), 217, WHITE)) << name << k;
            EXPECT_TRUE(figure(r, leftx + 79 + 20 * k, 216, BLACK)) << name << k;
            EXPECT_TRUE(figure(r, leftx + 80 + 20 * k, 217, WHITE)) << name << k;
        }
        EXPECT_TRUE(figure("17", leftx + 20, 217, WHITE));
        EXPECT_TRUE(figure("42", leftx + 120, 217, WHITE));
        // All three icons are checked for every unit, so one drawn without its bit fails too.
        for (int i = 3; i <= 5; ++i) {
            const bool want = std::find(c.icons.begin(), c.icons.end(), i) != c.icons.end();
            EXPECT_EQ(sprite_at(statbmp, i, leftx + 5, icon_y[i - 3]), want)
                << name << " icon " << i;
        }
        EXPECT_TRUE(sprite_at(bigunits, c.type, leftx + 30, 251)) << name;
        EXPECT_EQ(commands(), std::vector<std::string>{}) << "no commands while idle";
    }
}

// The six figures in the game's own font, for every unit of the shipped
// tables in every army and for the widest figures the tables' ranges allow
// (a base of -999 or 999 with an army's 0 or 1000 per cent): each stays two
// pixels or more clear of the next, its shadow counted, on the panel's light
// face, and two-character figures keep their columns.
TEST_F(Sidebar, FiguresStayApartWhateverTheirWidth) {
    const std::string font = std::string(QF_SOURCE_DIR) + "/data/rock.ttf";
    const gfx::Rgba black(0, 0, 0, 1);
    // The test fonts are replaced by the shipped one, since the widths are what is measured. The
    // path is absolute because the working directory is the temporary one.
    normal.unload();
    ASSERT_TRUE(normal.load(font, 12, 12, black) && narrow.load(font, 7, 12, black));
    struct Row {
        std::string what;
        int16_t attack[3], resist[3];
    };
    // The outermost values follow from the per cent counted from 100: 999 + 900 = 1899 and -999 -
    // 100 = -1099. The mixed rows put wide figures beside short ones, where neighbouring columns
    // are unequally filled.
    std::vector<Row> rows = {
        {"limits", {-1099, -1099, -1099}, {-1099, -1099, -1099}},
        {"limits", {1899, 1899, 1899}, {1899, 1899, 1899}},
        {"limits", {-1099, 5, 1899}, {-1099, 0, 1899}},
        {"three digits", {999, -99, 999}, {-99, 999, -99}},
    };
    set_config_file((std::string(QF_SOURCE_DIR) + "/tools/tables/quillfront.ini").c_str());
    load_army_settings();
    load_unit_settings();
    ASSERT_GT(NUM_UNITS, 0);
    for (int a = 0; a < NUM_ARMIES; ++a) {
        // The army is set before the unit is made, so that add_unit() gives figures for this army.
        player[0].number = a;
        for (int t = 0; t < NUM_UNITS; ++t) {
            _unit& u = add_unit(0, t, 1, 1);
            Row r{unitstats[t].name + " of army " + std::to_string(a), {}, {}};
            for (int k = 0; k < 3; ++k) {
                r.attack[k] = u.attack[k];
                r.resist[k] = u.resist[k];
            }
            rows.push_back(r);
            // The unit is struck off and its tile marked empty again, so that the next one can be
            // put on the same tile.
            u.exists = 0;
            worldmap.get_tile(1, 1)->unit = -1;
        }
    }
    // One unit serves for all rows; its type does not matter, as its six figures are overwritten
    // before each drawing.
    _unit& u = add_unit(0, 0, 1, 1);
    for (const Row& r : rows) {
        for (int k = 0; k < 3; ++k) {
            u.attack[k] = r.attack[k];
            u.resist[k] = r.resist[k];
        }
        show(u, NOTHING_HAPPENING);
        tick(0, 0, 0);
        struct box {
            std::string text;
            int x0, x1, centre;
        };
        std::vector<box> boxes;
        for (const drawthing& d : drawqueue)
            if (d.type == TEXTOUT_CENTRE_EX && d.y == 217 && d.color == WHITE) {
                // The box covers the figure and its shadow, with x1 as the first pixel past it. A
                // text 21 pixels wide centred at 100 starts at 100 - 10 = 90; with the shadow one
                // pixel further left the box is 89 to 111. The difference between one box's x0 and
                // the x1 before it is then the number of free pixels.
                const int w = d.fnt->width(d.str), left = d.x - w / 2;
                boxes.push_back({d.str, left - 1, left + w, d.x});
                EXPECT_TRUE(std::any_of(drawqueue.begin(), drawqueue.end(),
                                        [&](const drawthing& s) {
                                            return s.type == TEXTOUT_CENTRE_EX && s.str == d.str &&
                                                   s.fnt == d.fnt && s.x == d.x - 1 && s.y == 216 &&
                                                   s.color == BLACK;
                                        }))
                    << r.what << ": the shadow of " << d.str;
            }
        // The queue order gives the columns: three attack figures, then three resist figures.
        // Exactly six are required before the loop below indexes them.
        ASSERT_EQ(boxes.size(), 6u) << r.what;
        for (int i = 0; i < 6; ++i) {
            const int16_t v = i < 3 ? r.attack[i] : r.resist[i - 3];
            EXPECT_EQ(boxes[i].text, std::to_string(v)) << r.what;
            if (i > 0) {
                EXPECT_GE(boxes[i].x0 - boxes[i - 1].x1, 2)
                    << r.what << ": " << boxes[i - 1].text << " and " << boxes[i].text;
            }
        }
        EXPECT_GE(boxes[0].x0, leftx + 6) << r.what;
        EXPECT_LE(boxes[5].x1, leftx + 136) << r.what;
        // Two-character figures next to two-character figures keep the
        // columns of the layout.
        bool two_chars = true;
        for (const box& b : boxes) two_chars = two_chars && b.text.size() <= 2;
        if (two_chars)
            for (int i = 0; i < 6; ++i) {
                EXPECT_EQ(boxes[i].centre, leftx + 20 * (i + 1)) << r.what;
            }
    }
    narrow.unload();
}

// Each tab shows the button of the other: at height 270 while the statistics are open, at 170
// while the description is. The extra tick after each click is there because the queue has to be
// read from a drawing made with the new tab. The unit's name appears in both, centred in one and
// left-aligned in the other.
TEST_F(Sidebar, TabsSwitchBetweenStatisticsAndDescription) {
    unitstats[qf_test::T_TANK].description = "Heavy armour.";
    _unit& u = add_unit(0, qf_test::T_TANK, 4, 4);
    show(u, NOTHING_HAPPENING);
    tick(0, 0, 0);
    EXPECT_NE(rounded_at(leftx + 140, 270), nullptr) << "the other tab's button";
    EXPECT_EQ(rounded_at(leftx + 140, 170), nullptr);
    EXPECT_EQ(text("Heavy armour."), nullptr);

    click(leftx + 145, 300);
    tick(0, 0, 0);
    EXPECT_TRUE(sprite_at(statbmp, 10, leftx, 0));
    EXPECT_FALSE(sprite_at(statbmp, 9, leftx, 0));
    EXPECT_NE(rounded_at(leftx + 140, 170), nullptr);
    const drawthing* d = text("Heavy armour.");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->type, MULTILINE_TEXTOUT_EX);
    EXPECT_EQ(d->x, leftx + 14);
    EXPECT_EQ(d->y, 205);
    EXPECT_EQ(d->w, 112);
    const drawthing* name = text("Tank", &med);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->type, TEXTOUT_EX);
    EXPECT_EQ(name->x, leftx + 14);
    EXPECT_EQ(name->y, 184);
    EXPECT_TRUE(sprites(bigunits, qf_test::T_TANK).empty());

    click(leftx + 145, 200);
    tick(0, 0, 0);
    EXPECT_TRUE(sprite_at(statbmp, 9, leftx, 0));
    EXPECT_NE(text("Tank", &med), nullptr);
    EXPECT_EQ(text("Heavy armour."), nullptr);
}

TEST_F(Sidebar, UnitCommandsShownForEachKindOfUnit) {
    using namespace qf_test;
    // Each setup starts from an empty world and must add the unit to be shown as player 0's first,
    // since the loop passes on slot 0.
    struct Case {
        const char* name;
        void (*setup)(); // the unit to show is player 0's slot 0
        std::vector<std::string> shown;
    } cases[] = {
        {"a tank", [] { add_unit(0, T_TANK, 5, 5); }, {"Standby"}},
        {"a portal on plain land", [] { add_unit(0, T_PORTAL, 5, 5); }, {"Standby", "Deploy"}},
        {"a portal on other land (kind 6)",
         [] {
             paint(5, 5, SET_LAND, 0);
             add_unit(0, T_PORTAL, 5, 5);
         },
         {"Standby", "Deploy"}},
        {"a portal in a forest",
         [] {
             paint(5, 5, SET_LAND, 2);
             add_unit(0, T_PORTAL, 5, 5);
         },
         {"Standby"}},
        {"a portal on rough land (kind 4)",
         [] {
             paint(5, 5, SET_LAND, 4);
             add_unit(0, T_PORTAL, 5, 5);
         },
         {"Standby"}},
        {"a mechanic by an enemy tank",
         [] {
             add_unit(0, T_MECHANIC, 5, 5);
             add_unit(1, T_TANK, 5, 4);
         },
         {"Standby", "Capture Unit"}},
        {"a mechanic by an aircraft, walkers and an ally",
         [] {
             add_unit(0, T_MECHANIC, 5, 5);
             add_unit(1, T_GUNSHIP, 6, 5);
             add_unit(1, T_INFANTRY, 4, 5);
             add_unit(1, T_WALKER, 5, 6);
             player[2].team = player[0].team;
             add_unit(2, T_TANK, 5, 4);
         },
         {"Standby"}},
        {"a mechanic by an enemy tank at the map's left edge",
         [] {
             add_unit(0, T_MECHANIC, 1, 5);
             add_unit(1, T_TANK, 0, 5);
         },
         {"Standby", "Capture Unit"}},
        {"a mechanic with an enemy on a diagonal",
         [] {
             add_unit(0, T_MECHANIC, 5, 5);
             add_unit(1, T_TANK, 6, 6);
         },
         {"Standby"}},
        {"a truck carrying in its second slot",
         [] {
             _unit& t = add_unit(0, T_TRUCK, 5, 5);
             t.load[1].loaded = 1;
             t.load[1].type = T_INFANTRY;
             t.load[1].health = 10;
         },
         {"Standby", "Unload Infantry"}},
        {"a truck with both slots full",
         [] {
             _unit& t = add_unit(0, T_TRUCK, 5, 5);
             for (int i = 0; i < 2; ++i) {
                 t.load[i].loaded = 1;
                 t.load[i].type = i ? T_WALKER : T_INFANTRY;
             }
         },
         {"Standby", "Unload Infantry", "Unload Walker"}},
        {"infantry on a teleporter",
         [] {
             paint(5, 5, SET_SPECIAL, S_TELEPORTER);
             add_unit(0, T_INFANTRY, 5, 5);
         },
         {"Standby", "Teleport"}},
        {"a gunship over a teleporter",
         [] {
             paint(5, 5, SET_SPECIAL, S_TELEPORTER);
             add_unit(0, T_GUNSHIP, 5, 5);
         },
         {"Standby"}},
    };
    // There is no settle() between the cases, so the buttons of one unit also have to give way to
    // those of the next without a reset.
    for (const Case& c : cases) {
        new_world(30, 30);
        c.setup();
        show(player[0].unit[0]);
        tick(0, 0, 0);
        EXPECT_EQ(commands(), c.shown) << c.name;
    }
    // Where they sit; the empty first slot's button is parked off screen.
    new_world(30, 30);
    // Number 9 is the truck with only its second slot filled; a case inserted before it would
    // shift this number. Standby is at 390 and the second slot at 470, while nothing is at 450,
    // the place of the first slot.
    cases[9].setup();
    show(player[0].unit[0]);
    tick(0, 0, 0);
    EXPECT_NE(rounded_at(leftx + 5, 390), nullptr);
    EXPECT_NE(rounded_at(leftx + 5, 470), nullptr);
    EXPECT_EQ(rounded_at(leftx + 5, 450), nullptr);
}

// Uses player 1 and slot 2, which are neither zero nor equal, so that the bytes show whether they
// were swapped. The first byte tells the messages apart: Standby gives 34, 1, 2 from a host and
// 44, 1, 2 from a joiner; a joiner's deployment carries the slot but not the player. Cases without
// bytes only change the state on this machine.
TEST_F(Sidebar, UnitCommandsActAndSendTheirMessages) {
    using namespace qf_test;
    struct Case {
        const char* name;
        netmode mode;
        int type;
        int button_y;
        logicstates state;
        std::vector<Sent> sent;
    } cases[] = {
        {"standby, hot seat", HOT_SEAT, T_TANK, 390, NOTHING_HAPPENING, {}},
        {"standby, host", HOST, T_TANK, 390, NOTHING_HAPPENING, {{false, {34, 1, 2}}}},
        {"standby, joiner", JOINER, T_TANK, 390, NOTHING_HAPPENING, {{true, {44, 1, 2}}}},
        {"deploy, hot seat", HOT_SEAT, T_PORTAL, 450, NOTHING_HAPPENING, {}},
        {"deploy, host", HOST, T_PORTAL, 450, NOTHING_HAPPENING, {{false, {35, 1, 2}}}},
        {"deploy, joiner", JOINER, T_PORTAL, 450, NET_WAITING_FOR_RESPONSE, {{true, {45, 2}}}},
        {"capture", HOST, T_MECHANIC, 470, MECHANIC_CAPPING, {}},
        {"unload the second slot", JOINER, T_HAULER, 470, UNIT_UNLOADING, {}},
        {"teleport", HOST, T_INFANTRY, 430, UNIT_TELEPORTING, {}},
    };
    for (const Case& c : cases) {
        new_world(30, 30);
        set_netmode(c.mode);
        game->pturn = 1;
        settle();
        game->pturn = 1;
        paint(10, 10, SET_SPECIAL, S_TELEPORTER);
        // Two tanks take slots 0 and 1, so that the unit under test gets slot 2, the number
        // expected in the messages.
        add_unit(1, T_TANK, 20, 20);
        add_unit(1, T_TANK, 21, 20);
        // Only the infantry stands on the teleporter, because its case presses Teleport; the
        // others stand on plain land, which the portal needs for its Deploy button.
        const int ux = c.type == T_INFANTRY ? 10 : 5, uy = c.type == T_INFANTRY ? 10 : 5;
        _unit& u = add_unit(1, c.type, ux, uy); // slot 2
        ASSERT_EQ(u.number, 2);
        u.ready = 1;
        if (c.type == T_MECHANIC) add_unit(0, T_TANK, 6, 5);
        if (c.type == T_HAULER) {
            u.load[1].loaded = 1;
            u.load[1].type = T_TANK;
        }
        show(u);
        sent().clear();
        p_effects.clear();
        click(leftx + 50, command_y(c.button_y));
        EXPECT_EQ(game->state, c.state) << c.name;
        EXPECT_EQ(sent(), c.sent) << c.name;
        // A finished order drops the selection, and so does a joiner's wait for the host.
        // Capturing, unloading and teleporting have only begun at this point and keep the unit
        // selected.
        const bool done = c.state == NOTHING_HAPPENING || c.state == NET_WAITING_FOR_RESPONSE;
        EXPECT_EQ(game->unitselected, done ? nullptr : &u) << c.name;
        const _tile* t = worldmap.get_tile(ux, uy);
        // Standby uses up the unit's readiness at once in all three modes, also on a joiner's
        // machine.
        if (c.button_y == 390) {
            EXPECT_EQ(u.ready, 0) << c.name;
        }
        // Off a joiner's machine the unit is gone at once, its tile is a teleporter with nobody on
        // it, and a single effect starts at the tile's centre, 5 * 32 + 16 = 176. A joiner's world
        // stays unchanged after the request.
        if (c.type == T_PORTAL && c.mode != JOINER) {
            EXPECT_EQ(u.exists, 0) << c.name;
            EXPECT_EQ(u.health, 0) << c.name;
            EXPECT_EQ(t->unit, -1) << c.name;
            EXPECT_TRUE(t->same_type(SET_SPECIAL, S_TELEPORTER)) << c.name;
            ASSERT_EQ(p_effects.size(), 1u) << c.name;
            EXPECT_EQ(p_effects.front().type, P_SHOCKWAVE);
            EXPECT_EQ(p_effects.front().x, 5 * 32 + 16);
            EXPECT_EQ(p_effects.front().y, 5 * 32 + 16);
        } else if (c.type == T_PORTAL) {
            EXPECT_EQ(u.exists, 1) << "the joiner waits for the host";
            EXPECT_TRUE(t->same_type(SET_LAND, 3));
            EXPECT_EQ(t->unit_here(), unit_ref(1, 2));
            EXPECT_TRUE(p_effects.empty());
        }
        if (c.type == T_HAULER) {
            EXPECT_EQ(game->unload_slot, 1);
        }
    }
}

TEST_F(Sidebar, UnloadLabelsFollowTheCargoWithoutNewButtonsEveryTick) {
    using namespace qf_test;
    _unit& truck = add_unit(0, T_HAULER, 5, 5);
    show(truck);
    tick(0, 0, 0);
    EXPECT_EQ(commands(), std::vector<std::string>{"Standby"});
    // Cargo taken on while the truck is shown gets its button at once.
    truck.load[0].loaded = 1;
    truck.load[0].type = T_INFANTRY;
    tick(0, 0, 0);
    EXPECT_EQ(commands(), (std::vector<std::string>{"Standby", "Unload Infantry"}));
    truck.load[0].type = T_TANK;
    tick(0, 0, 0);
    EXPECT_EQ(commands(), (std::vector<std::string>{"Standby", "Unload Tank"}));
    // A press held over several ticks still clicks: the button is not set up
    // anew each tick.
    for (int i = 0; i < 3; ++i) tick(leftx + 50, 455, 1);
    tick(leftx + 50, 455, 0);
    EXPECT_EQ(game->state, UNIT_UNLOADING);
    EXPECT_EQ(game->unload_slot, 0);
}

// The panel's place depends on the screen: left is leftx - 590 and top is bottomy - 200, so 50 and
// 376 at 800 x 600 but 274 and 544 at 1024 x 768. Every text is checked relative to that corner,
// so a part that is fixed to the screen instead fails at the larger size.
TEST_F(Sidebar, StatisticsPanelStaysTogetherAtEveryScreenSize) {
    for (auto [w, h] : {std::pair{800, 600}, {1024, 768}}) {
        for (netmode mode : {HOT_SEAT, HOST}) {
            screen(w, h);
            new_world(30, 30);
            set_netmode(mode);
            player[0].name = "Ann";
            player[1].name = "Bob";
            player[2].name = "Cid";
            player[2].everplaying = true; // out of the game
            // The second player gets another army, so that picture 8 would appear if the panel
            // were chosen by anybody but the player in turn.
            player[1].number = 2;
            settle();
            const std::string where = std::to_string(w) + (mode ? " net" : "");
            const int left = leftx - 590, top = bottomy - 200;
            if (w == 800) {
                EXPECT_EQ(left, 50);
                EXPECT_EQ(top, 376);
            }
            click(stats_x(), bar_y());
            ASSERT_TRUE(stats_panel_shown()) << where;
            EXPECT_TRUE(sprite_at(statbmp, 6, left, top)) << where;
            EXPECT_TRUE(sprite_at(statbmp, 6, left + 15, top)) << where;
            EXPECT_TRUE(sprites(statbmp, 8).empty()) << "player 0's army only";
            // Returns an assertion result rather than a bool, so that a failure reports where and
            // in which colour the text was really drawn. The font keeps it from matching the same
            // name in the bottom bar.
            auto row = [&](const std::string& s, int x, int y, int colour) {
                const drawthing* d = text(s, &med);
                if (!d) return ::testing::AssertionFailure() << s << " not drawn";
                if (d->x != x || d->y != y || d->color != colour)
                    return ::testing::AssertionFailure()
                           << s << " at " << d->x << ", " << d->y << " colour " << d->color;
                return ::testing::AssertionSuccess();
            };
            auto name = [&](int i) {
                return mode ? player[i].name : "Player " + std::to_string(i + 1);
            };
            // The players still in the game are listed 25 pixels apart, starting 10 pixels lower
            // in a network game. The one who is out stands 15 pixels further right, in grey, at
            // the same height in both modes.
            const int name_top = top + (mode ? 50 : 40);
            EXPECT_TRUE(row(name(0), left + 75, name_top, WHITE)) << where;
            EXPECT_TRUE(row(name(1), left + 75, name_top + 25, WHITE)) << where;
            EXPECT_TRUE(row(name(2), left + 90, top + 55 + 50, GREY)) << where;
            EXPECT_EQ(text(mode ? "" : "Player 4", &med), nullptr) << "never played";
            EXPECT_TRUE(row("1000", left + 210, top + 55, WHITE)) << where;
            EXPECT_TRUE(row("3000", left + 210, top + 105, GREY)) << where;
            int zeros = 0;
            for (const drawthing& d : drawqueue)
                zeros += d.fnt == &med && d.str == "0" && d.x == left + 330;
            EXPECT_EQ(zeros, 3) << "no income buildings; the one out of the game earns 0";
            bool marker = false;
            for (const drawthing& d : drawqueue)
                marker |= d.type == RECT && d.x == left + 38 && d.y == top + 56 && d.w == 102 &&
                          d.h == 16;
            EXPECT_TRUE(marker) << where;

            click(stats_x(), bar_y());
            EXPECT_FALSE(stats_panel_shown()) << where;
        }
    }
}

TEST_F(Sidebar, ChatButtonOnlyInANetworkGame) {
    click(talk_x(), bar_y());
    EXPECT_FALSE(game->typingchat);
    set_netmode(JOINER);
    drawonly = true; // works also while the sidebar is draw-only
    tick(talk_x(), bar_y(), 0);
    bool hover = false;
    for (const drawthing& d : drawqueue)
        hover |= d.type == RECTFILL && d.x == leftx - 60 && d.y == bottomy && d.alpha == 0.3f;
    EXPECT_TRUE(hover) << "the chat button lights up under the mouse";
    click(talk_x(), bar_y());
    EXPECT_TRUE(game->typingchat);
}

// The view is centred on the tile under the mouse and then kept on the map. Pixel 31 is column 31
// / 3 = 10, less half the 20-tile view gives 0; pixel 89 is column 29, which would give 19 but is
// held at 30 - 20 = 10. Left of the picture, -1 and -2 divided by 3 give 0, while -3 gives -1 and
// is off the map.
TEST_F(Sidebar, DraggingOverTheMinimapMovesTheView) {
    // A 30 x 30 map: the picture is 90 pixels, centred 30 pixels into the
    // 150-pixel panel at (leftx + 5, 8), so tile (i, j) starts at pixel
    // (leftx + 35 + 3i, 38 + 3j).
    const int px = leftx + 35, py = 38;
    struct Case {
        const char* name;
        int mx, my;
        int scrollx, scrolly; // -100: unmoved
    } cases[] = {
        {"tile (10, 12)", px + 31, py + 37, 0, 3},
        {"the map's middle", px + 45, py + 45, 5, 6},
        {"the far corner: the map's edge stays at the view's", px + 89, py + 89, 10, 12},
        {"a pixel left of the picture is column 0", px - 1, py + 45, 0, 6},
        {"two pixels left too", px - 2, py + 45, 0, 6},
        {"three pixels left is off the map", px - 3, py + 45, -100, -100},
        {"below the picture", px + 45, py + 90, -100, -100},
    };
    for (const Case& c : cases) {
        // A position that no click produces, so that a view left alone can be told from one moved
        // to 0.
        worldmap.camera.jump_to(-100, -100);
        tick(c.mx, c.my, 1);
        EXPECT_EQ(worldmap.camera.scrollx, c.scrollx) << c.name;
        EXPECT_EQ(worldmap.camera.scrolly, c.scrolly) << c.name;
        tick(c.mx, c.my, 0);
    }
    // Held and moved: the view follows at every call.
    tick(px + 31, py + 37, 1);
    tick(px + 46, py + 37, 1);
    EXPECT_EQ(worldmap.camera.scrollx, 5);
    // Not without the button held, and not when draw-only.
    worldmap.camera.jump_to(2, 2);
    tick(px + 45, py + 45, 0);
    drawonly = true;
    tick(px + 45, py + 45, 1);
    EXPECT_EQ(worldmap.camera.scrollx, 2);
    EXPECT_EQ(worldmap.camera.scrolly, 2);
    tick(0, 0, 0);

    // A map smaller than the view: every click gives the same centred view.
    drawonly = false;
    new_world(15, 15);
    settle();
    for (int mx : {leftx + 5 + 52, leftx + 5 + 96}) {
        worldmap.camera.jump_to(7, 7);
        tick(mx, 8 + 75, 1);
        // Both differences are negative and round towards zero, -5 / 2 = -2 and -3 / 2 = -1. The
        // negative scroll leaves equal room around a map that is smaller than the view, and the
        // tile clicked has no influence.
        EXPECT_EQ(worldmap.camera.scrollx, (15 - 20) / 2);
        EXPECT_EQ(worldmap.camera.scrolly, (15 - 18) / 2);
        tick(mx, 8 + 75, 0);
    }
}

// The rule takes any int. The five states listed are live whatever the second argument is; AI_TURN
// is live only while that is false, and every other state is draw-only. Numbers just outside the
// enum, -1 and NUM_LOGICSTATES, count as draw-only too.
TEST_F(Sidebar, DrawOnlyRuleCoversEveryStateThatRunsSomething) {
    const std::set<int> live = {NOTHING_HAPPENING, UNIT_SELECTED, MECHANIC_CAPPING, UNIT_UNLOADING,
                                UNIT_TELEPORTING};
    for (int s = 0; s < NUM_LOGICSTATES; ++s) {
        const bool want = live.count(s) == 0 && s != AI_TURN;
        EXPECT_EQ(sidebar_draw_only(s, false), want) << "state " << s;
        EXPECT_EQ(sidebar_draw_only(s, true), want || s == AI_TURN) << "state " << s;
    }
    EXPECT_TRUE(sidebar_draw_only(-1, false));
    EXPECT_TRUE(sidebar_draw_only(NUM_LOGICSTATES, false));
}

namespace {

// The order carries meaning: the commands from OPTIONS on also work in a computer player's turn,
// which the test asks with c >= OPTIONS. command_names is indexed by these values and has to be
// changed with them.
enum command { END_TURN, SPACE, OPTIONS, ESC, MINIMAP };
const char* const command_names[] = {"End Turn", "Space", "Options", "Esc", "minimap"};

} // namespace

// Every command from every state, with draw-only decided by the rule the game
// screen uses: it acts only where the rule lets it, and nowhere else changes
// the state, the turn or the view.
TEST_F(Sidebar, EachCommandFromEachState) {
    for (int s = 0; s < NUM_LOGICSTATES; ++s)
        for (bool busy : {false, true}) {
            // The flag makes a difference only in AI_TURN, so the other states run once.
            if (busy && s != AI_TURN) continue;
            for (command c : {END_TURN, SPACE, OPTIONS, ESC, MINIMAP}) {
                new_world(30, 30);
                // Set before settle(), which gives the controller back afterwards; the state, by
                // contrast, is written after it by show(), as settle() would overwrite it.
                player[0].controller = s == AI_TURN ? AI : HUMAN;
                settle();
                _unit& u = add_unit(0, qf_test::T_TANK, 3, 3);
                show(u, static_cast<logicstates>(s));
                if (s != UNIT_SELECTED) shown = nullptr;
                worldmap.camera.jump_to(4, 4);
                // Decided once from the starting state and kept for all ticks of the command, even
                // when the first of them already changes the state.
                drawonly = sidebar_draw_only(s, busy);
                switch (c) {
                case END_TURN:
                    click(endturn_x(), buttons_y());
                    break;
                case SPACE:
                    double_space();
                    break;
                case OPTIONS:
                    click(options_x(), buttons_y());
                    break;
                case ESC:
                    input::sim::press(input::K_ESC);
                    tick(0, 0, 0);
                    input::sim::release(input::K_ESC);
                    break;
                case MINIMAP:
                    // The middle of the minimap is column 45 / 3 = 15, which puts the view at 15 -
                    // 10 = 5. The camera starts at 4, so a click that works can be told from one
                    // that does not.
                    click(leftx + 35 + 45, 38 + 45);
                    break;
                }
                const std::string what = std::string(command_names[c]) + " in state " +
                                         std::to_string(s) + (busy ? " (busy)" : "");
                // The expected outcome is worked out from the rule and the kind of player alone.
                // Everything not covered by it has to stay as it was: the turn, the state s, the
                // selected unit and the view.
                const bool acts = !drawonly && (player[0].controller == HUMAN || c >= OPTIONS);
                const bool passes = acts && (c == END_TURN || c == SPACE);
                const bool menu = acts && (c == OPTIONS || c == ESC);
                const bool moved = acts && c == MINIMAP;
                EXPECT_EQ(game->pturn, passes ? 1 : 0) << what;
                EXPECT_EQ(game->state, passes ? NOTHING_HAPPENING
                                       : menu ? IN_GENERAL_MENU
                                              : s)
                    << what;
                EXPECT_EQ(game->unitselected, passes ? nullptr : &u) << what;
                EXPECT_EQ(worldmap.camera.scrollx, moved ? 5 : 4) << what;
            }
        }
}

// The flag greys out End Turn and Options but does not freeze the whole sidebar. The second half
// uses the panel, the tab and Standby while it is set; Standby really takes effect, as the unit's
// readiness and the game's state show.
TEST_F(Sidebar, DrawOnlyGreysEndTurnAndOptionsButLeavesTheRest) {
    tick(0, 0, 0);
    EXPECT_EQ(text("End Turn")->color, BLACK);
    EXPECT_EQ(text("Options")->color, BLACK);
    drawonly = true;
    tick(0, 0, 0);
    EXPECT_EQ(text("End Turn")->color, DISABLED_TEXT);
    EXPECT_EQ(text("Options")->color, DISABLED_TEXT);
    // A computer player has no End Turn; Esc still opens the menu when the
    // sidebar is live.
    player[0].controller = AI;
    tick(0, 0, 0);
    EXPECT_EQ(text("End Turn"), nullptr);
    EXPECT_EQ(text("Options")->color, DISABLED_TEXT);
    drawonly = false;
    input::sim::press(input::K_ESC);
    tick(0, 0, 0);
    input::sim::release(input::K_ESC);
    EXPECT_EQ(game->state, IN_GENERAL_MENU);

    // Draw-only: statistics, tabs and unit commands still work.
    player[0].controller = HUMAN;
    drawonly = true;
    _unit& u = add_unit(0, qf_test::T_TANK, 3, 3);
    u.ready = 1;
    show(u);
    click(stats_x(), bar_y());
    EXPECT_TRUE(stats_panel_shown());
    click(leftx + 145, 300);
    tick(0, 0, 0);
    EXPECT_TRUE(sprite_at(statbmp, 10, leftx, 0));
    click(leftx + 50, command_y(390));
    EXPECT_EQ(u.ready, 0);
    EXPECT_EQ(game->state, NOTHING_HAPPENING);
}

// Counting starts at the release, not at the first press, so the 100 ticks of holding cost nothing
// and count as one press. With a wait of 34 the second press falls in tick 35 and still ends the
// turn; with 35 it falls in tick 36, where the sequence is dropped.
TEST_F(Sidebar, SpaceDoublePressTiming) {
    // Held for a long time, released, pressed again in the 35th tick after
    // the release: the turn ends.
    struct Case {
        int wait; // ticks with Space up after the tick that saw the release
        bool ends;
    } cases[] = {{0, true}, {34, true}, {35, false}};
    for (const Case& c : cases) {
        new_world(30, 30);
        settle();
        for (int i = 0; i < 100; ++i) space(true);
        space(false); // the tick that sees the release
        for (int i = 0; i < c.wait; ++i) space(false);
        space(true);
        EXPECT_EQ(game->pturn, c.ends ? 1 : 0) << "wait " << c.wait;
        if (c.ends) continue;
        // The 36th tick reset the sequence; still held in the 37th, it is a
        // new first press.
        space(true);
        EXPECT_EQ(game->pturn, 0);
        space(false);
        space(true);
        EXPECT_EQ(game->pturn, 1) << "the press held over the reset counted as a first press";
    }
}

TEST_F(Sidebar, SpaceIsIgnoredAfterADoublePressAndWhileChatIsTyped) {
    double_space();
    ASSERT_EQ(game->pturn, 1);
    // Player 1 is human too: for 35 ticks his Space does nothing (eight
    // double presses take 32).
    for (int i = 0; i < 8; ++i) double_space();
    EXPECT_EQ(game->pturn, 1);
    // Lets the rest of the ignored time run out. The next double press is then player 1's own and
    // passes the turn back to player 0, as only these two are playing.
    for (int i = 0; i < 35; ++i) space(false);
    double_space();
    EXPECT_EQ(game->pturn, 0);

    settle();
    game->typingchat = true;
    for (int i = 0; i < 5; ++i) double_space();
    EXPECT_EQ(game->pturn, 0);
    EXPECT_TRUE(sent().empty());
}

// Hot seat and host pass the turn on themselves, and the host also tells all others. A joiner only
// asks the host: its turn number stays 0, though the state and the selection are cleared at once.
TEST_F(Sidebar, EndOfTurnOnEachKindOfMachine) {
    struct Case {
        const char* name;
        netmode mode;
        bool by_space;
        int pturn_after;
        std::vector<Sent> sent;
        bool rebuilt;
    } cases[] = {
        {"hot seat, button", HOT_SEAT, false, 1, {}, true},
        {"hot seat, Space", HOT_SEAT, true, 1, {}, true},
        {"host, button", HOST, false, 1, {{false, {30, 1}}}, true},
        {"host, Space", HOST, true, 1, {{false, {30, 1}}}, true},
        {"joiner, button", JOINER, false, 0, {{true, {41}}}, false},
        {"joiner, Space held on", JOINER, true, 0, {{true, {41}}}, false},
    };
    for (const Case& c : cases) {
        new_world(30, 30);
        set_netmode(c.mode);
        settle();
        _unit& u = add_unit(0, qf_test::T_TANK, 3, 3);
        show(u);
        // The open panel serves as a detector: a rebuild of the sidebar closes it, so whether it
        // is still there at the end tells if one took place.
        click(stats_x(), bar_y());
        ASSERT_TRUE(stats_panel_shown());
        if (c.by_space) {
            space(true);
            space(false);
            // Held for a while: a joiner still sends one end of turn.
            for (int i = 0; i < 20; ++i) space(true);
            space(false);
        } else {
            click(endturn_x(), buttons_y());
        }
        EXPECT_EQ(game->pturn, c.pturn_after) << c.name;
        EXPECT_EQ(game->state, NOTHING_HAPPENING) << c.name;
        EXPECT_EQ(game->unitselected, nullptr) << c.name;
        EXPECT_EQ(sent(), c.sent) << c.name;
        // The selection has been dropped, so no unit is passed on any more. This tick is the first
        // drawing after the command and carries out a rebuild if one was marked.
        shown = nullptr;
        tick(0, 0, 0);
        EXPECT_EQ(stats_panel_shown(), !c.rebuilt) << c.name;
    }
    // Passing on from the last playing player comes round to the first.
    new_world(30, 30);
    set_netmode(HOT_SEAT);
    // Player 2 is not playing, so the turn has to go from the highest number back to 0 and not
    // merely to the next one up.
    player[3].playing = player[3].everplaying = true;
    game->pturn = 3;
    settle();
    game->pturn = 3;
    click(endturn_x(), buttons_y());
    EXPECT_EQ(game->pturn, 0);
}
