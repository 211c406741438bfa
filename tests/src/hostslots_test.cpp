/*
 * Exercises the host's side of setting up a network game: stepping settings, characters, teams and
 * shades, removing joiners, counting bad data and deciding whether play can start. No network
 * engine runs; outgoing messages are recorded, so a test compares their ids and bytes with the
 * changed globals. The host is player slot 0 and clients[i] belongs to player slot i + 1, an
 * offset most slot checks here depend on.
 */
#include "hostslots.h"

#include "allegro_env.h"
#include "map.h"
#include "mapfile.h"
#include "maplist.h"
#include "net_fixture.h"
#include "netprotocol.h"
#include "room_fixture.h"

#include <gtest/gtest.h>

using namespace qf_test;

namespace {

// Each test starts with the host alone and an empty joiner list to fill through add_joiner().
class HostSlots : public testing::Test {
protected:
    void SetUp() override {
        start_allegro_headless();
        host_alone();
        record_sends();
        // Known starting values, since gameoptions is global and other tests step these settings.
        gameoptions.funding = 4000;
        gameoptions.show_damage = true;
    }
    void TearDown() override {
        // Puts back default send functions, so later tests don't go on recording through this
        // one's.
        netsends = _netsends();
        clients.clear();
    }
    TempDir dir;
    // The shade index of each player slot. The calls under test read it as the wish and write back
    // the shade really given.
    int colors[4] = {0, 1, 2, 3};
    // ccyc shows a slot's colour and tcyc its team picture. update_player() takes them as pcyc,
    // tcyc, ccyc but remove_player() as ccyc, tcyc; they share one type, so the compiler won't
    // notice a swap.
    _button ccyc[4], tcyc[4], pcyc[4];
};

// ---- Settings ----

struct setting_case {
    // Picks the variable in setting_of(), and labels the case in failure output.
    const char* what;
    void (*step)(int, _button&);
    int amount;
    int from;
    int to;
    const char* text;
    // Money travels in thousands to fit one byte: 50000 is sent as 50.
    int sent_byte;
};

// Returns a reference, so the test can both set the value before a step and read it after. Any
// name not listed, here "cash", means the host's cash.
int& setting_of(const std::string& what) {
    gamestate* g = gamestate::getinstance();
    if (what == "cashturns") return g->cashturns;
    if (what == "techlevel") return g->techlevel;
    if (what == "funding") return gameoptions.funding;
    return player[0].cash;
}

// A step past either end lands on the other end: 30 turns plus 5 gives 0, and 0 minus 5 gives 30.
TEST_F(HostSlots, SettingsWrapAroundAtBothEndsUnreadyEveryoneAndTellTheJoiners) {
    const setting_case cases[] = {
        {"cashturns", cycle_cashturns, +5, 30, 0, "Derricks Last: Forever", 0},
        {"cashturns", cycle_cashturns, -5, 0, 30, "Derricks Last: 30 Turns", 30},
        {"cashturns", cycle_cashturns, +5, 10, 15, "Derricks Last: 15 Turns", 15},
        {"funding", cycle_funding, +1000, 10000, 1000, "Funds per Building: 1000", 1},
        {"funding", cycle_funding, -1000, 1000, 10000, "Funds per Building: 10000", 10},
        {"techlevel", cycle_techlevel, -1, 1, 3, "Tech Level: 3", 3},
        {"techlevel", cycle_techlevel, +1, 3, 1, "Tech Level: 1", 1},
        {"cash", cycle_startcash, +5000, 50000, 0, "Starting Cash: 0", 0},
        {"cash", cycle_startcash, -5000, 0, 50000, "Starting Cash: 50000", 50},
    };
    // Matched to cases by index, so a new row there needs an id here at the same place.
    const int ids[] = {NET_CASHTURNS,        NET_CASHTURNS,        NET_CASHTURNS,
                       NET_FUNDSPERBUILDING, NET_FUNDSPERBUILDING, NET_TECHLEVEL,
                       NET_TECHLEVEL,        NET_STARTINGCASH,     NET_STARTINGCASH};
    add_joiner("Ann", 0);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const setting_case& c = cases[i];
        SCOPED_TRACE(std::string(c.what) + " from " + std::to_string(c.from));
        setting_of(c.what) = c.from;
        // Set again for every row, because the step before has just cleared it.
        clients[0].ready = true;
        sent().clear();
        _button b;
        c.step(c.amount, b);
        EXPECT_EQ(setting_of(c.what), c.to);
        EXPECT_EQ(b.get_text(), c.text);
        EXPECT_FALSE(clients[0].ready);
        // The unready message goes out ahead of the new value, and nothing else is sent.
        ASSERT_EQ(sent().size(), 2u);
        EXPECT_EQ(bytes_of(sent()[0].msg), std::vector<int>{NET_UNREADYALL});
        EXPECT_EQ(bytes_of(sent()[1].msg), (std::vector<int>{ids[i], c.sent_byte}));
    }
    // The last row left 50000; a cash step writes it to all slots, not only to the host's.
    for (int p = 1; p < NUM_PLAYERS; ++p) EXPECT_EQ(player[p].cash, 50000) << "every slot's cash";

    _button b;
    toggle_showdamage(b);
    EXPECT_FALSE(gameoptions.show_damage);
    EXPECT_EQ(b.get_text(), "Show Attacking Damage: No");
    EXPECT_EQ(bytes_of(sent().back().msg), (std::vector<int>{NET_SHOWDAMAGE, 0}));
    toggle_showdamage(b);
    EXPECT_EQ(b.get_text(), "Show Attacking Damage: Yes");
}

// ---- Tints ----

TEST_F(HostSlots, TwoSlotsOfOneArmyNeverShareAShade) {
    add_joiner("Ann", 0);
    add_joiner("Bob", 1);
    colors[0] = colors[1] = colors[2] = 0;
    // Called in slot order with everyone asking for shade 0: slot 0 keeps it, slot 1 moves to 1
    // and slot 2 to 2.
    net_assign_tintcolor(0, colors);
    net_assign_tintcolor(1, colors);
    net_assign_tintcolor(2, colors);
    EXPECT_EQ(colors[1], 1);
    EXPECT_EQ(colors[2], 2) << "a third Crimson gets the third shade";
    EXPECT_EQ(player[2].tintcolor, player_color(0, 2));

    // The search wraps: from shade 3, with 0 and 1 taken, it stops at 2.
    colors[2] = 3;
    // Shade 3 is now the host's and shade 1 is slot 1's, so the search from 3 wraps round to 0.
    // colors[0] still says 0, yet 0 counts as free: what is taken is judged by the players'
    // tintcolor, not by this array.
    player[0].tintcolor = player_color(0, 3);
    net_assign_tintcolor(2, colors);
    EXPECT_EQ(colors[2], 0);
    // Other armies' shades don't count, nor slots past the client slots.
    player[3].tintcolor = player_color(1, 0);
    // Bob changes to army 1, where only slot 3 holds shade 0. With two joiners the client slots
    // end at 2, so slot 3 is ignored and Bob keeps 0.
    player[1].number = 1;
    colors[1] = 0;
    net_assign_tintcolor(1, colors);
    EXPECT_EQ(colors[1], 0);
}

TEST_F(HostSlots, CharacterStepsRestartTheShadeAndNoneIsWhiteThenTheLast) {
    const int p = add_joiner("Ann", 0);
    clients[0].ready = true;
    // The three numbers after the slot are the steps for character, team and colour. Ann starts at
    // character 0, so one step back gives -1, no character.
    update_player(p, -1, 0, 0, colors, pcyc[p], tcyc[p], ccyc[p]);
    EXPECT_EQ(player[p].number, -1);
    EXPECT_EQ(player[p].tintcolor, qf_rgb(255, 255, 255));
    EXPECT_EQ(ccyc[p].color, qf_rgb(255, 255, 255));
    EXPECT_FALSE(clients[0].ready);
    // Each string is the receiving thread and the message id. The byte checks show that 17 is the
    // character message.
    EXPECT_EQ(sent_ids(), (std::vector<std::string>{"-1:21", "-1:17", "-1:7"}));
    // Character -1 travels as one byte, hence 0xFF.
    EXPECT_EQ(bytes_of(sent()[1].msg), (std::vector<int>{NET_CHARACTER, p, 0xFF}));

    // No colour step without a character.
    sent().clear();
    update_player(p, 0, 0, 1, colors, pcyc[p], tcyc[p], ccyc[p]);
    EXPECT_TRUE(sent().empty());

    // None sits between the last character and the first, so the cycle runs -1, NUM_ARMIES - 1,
    // -1, 0.
    update_player(p, -1, 0, 0, colors, pcyc[p], tcyc[p], ccyc[p]);
    EXPECT_EQ(player[p].number, NUM_ARMIES - 1);
    update_player(p, +1, 0, 0, colors, pcyc[p], tcyc[p], ccyc[p]);
    EXPECT_EQ(player[p].number, -1) << "past the last character is none";
    update_player(p, +1, 0, 0, colors, pcyc[p], tcyc[p], ccyc[p]);
    EXPECT_EQ(player[p].number, 0);
    // Crimson like the host, whose first shade is taken.
    EXPECT_EQ(colors[p], 1);
    EXPECT_EQ(player[p].tintcolor, player_color(0, 1));
}

TEST_F(HostSlots, TeamsWrapAndAColourStepUnreadiesNoOne) {
    const int p = add_joiner("Ann", 0);
    player[p].team = 4;
    clients[0].ready = true;
    // Only the colour message goes out and Ann stays ready, unlike after a character or team step.
    update_player(p, 0, 0, 1, colors, pcyc[p], tcyc[p], ccyc[p]);
    EXPECT_TRUE(clients[0].ready);
    EXPECT_EQ(sent_ids(), (std::vector<std::string>{"-1:7"}));
    EXPECT_EQ(colors[p], 2);
    update_player(p, 0, 0, -1, colors, pcyc[p], tcyc[p], ccyc[p]);
    // The first step down goes from 2 to 1. The second reaches 0, which the host holds, and the
    // search then climbs back to 1.
    update_player(p, 0, 0, -1, colors, pcyc[p], tcyc[p], ccyc[p]);
    EXPECT_EQ(colors[p], 1) << "the host's shade 0 is passed over";
    colors[p] = 0;
    update_player(p, 0, 0, -1, colors, pcyc[p], tcyc[p], ccyc[p]);
    EXPECT_EQ(colors[p], 3) << "below 0 is 3";

    sent().clear();
    // Teams run from 1 to 4, so 4 plus 1 gives 1, and the step down below returns to 4.
    update_player(p, 0, +1, 0, colors, pcyc[p], tcyc[p], ccyc[p]);
    EXPECT_EQ(player[p].team, 1);
    EXPECT_FALSE(clients[0].ready);
    EXPECT_EQ(sent_ids(), (std::vector<std::string>{"-1:21", "-1:8"}));
    EXPECT_EQ(bytes_of(sent()[1].msg), (std::vector<int>{NET_PLAYERTEAM, p, 1}));
    update_player(p, 0, -1, 0, colors, pcyc[p], tcyc[p], ccyc[p]);
    EXPECT_EQ(player[p].team, 4);
}

// ---- Removing a slot ----

TEST_F(HostSlots, RemovingClientSlotZeroOfThreeMovesTheOthersDown) {
    write_room_map("Four", 4);
    refresh_maplist();
    ASSERT_TRUE(load_label_map("(4P) Four"));
    host_alone();
    // The second argument is the joiner's thread and the third the character, both different for
    // each joiner so that a mixed-up move shows.
    add_joiner("Ann", 0, 0);
    add_joiner("Bob", 1, 1);
    add_joiner("Cid", 2, 2);
    player[2].tintcolor = player_color(1, 2);
    player[3].tintcolor = player_color(2, 1);
    player[3].team = 1;
    // Marks on Bob's record, to show that it moves whole and that a removal doesn't reset his
    // ready state.
    clients[1].ready = true;
    clients[1].baddata = 2;
    sent().clear();

    // Client 0 is player slot 1, so Bob moves from slot 2 to 1, Cid from 3 to 2, and slot 3 is
    // cleared.
    remove_player(0, colors, ccyc, tcyc, "(4P) Four");
    ASSERT_EQ(clients.size(), 2u);
    EXPECT_EQ(clients[0].thread, 1);
    EXPECT_TRUE(clients[0].ready);
    EXPECT_EQ(clients[0].baddata, 2) << "the whole record moves";
    EXPECT_EQ(clients[1].thread, 2);
    EXPECT_EQ(player[1].name, "Bob");
    EXPECT_EQ(player[1].number, 1);
    EXPECT_EQ(player[1].tintcolor, player_color(1, 2));
    EXPECT_EQ(net.address[1], "10.0.0.2");
    EXPECT_EQ(player[2].name, "Cid");
    EXPECT_EQ(player[2].team, 1);
    EXPECT_EQ(tcyc[2].picture, team_picture(1));
    EXPECT_EQ(ccyc[2].color, player_color(2, 1));
    EXPECT_EQ(net.address[2], "10.0.0.3");
    // The freed last slot goes back to defaults; leftovers here would show Cid twice.
    EXPECT_TRUE(player[3].name.empty());
    EXPECT_EQ(player[3].tintcolor, player_color(0, 0));
    EXPECT_EQ(currentcharacter[3], nullptr);
    EXPECT_TRUE(net.address[3].empty());

    // A new table to each remaining joiner, with its new placement.
    ASSERT_EQ(sent().size(), 2u);
    net_playertable t;
    // Threads aren't renumbered: Bob is still reached on thread 1 and Cid on 2. Only the placement
    // in the table changes.
    EXPECT_EQ(sent()[0].thread, 1);
    ASSERT_TRUE(read_playertable(body_of(sent()[0].msg), t));
    EXPECT_EQ(t.placement, 1);
    EXPECT_EQ(t.slot[1].name, "Bob");
    EXPECT_FALSE(t.slot[3].filled);
    EXPECT_EQ(sent()[1].thread, 2);
    ASSERT_TRUE(read_playertable(body_of(sent()[1].msg), t));
    EXPECT_EQ(t.placement, 2);

    // The map is read again: the first four play, whatever the slots hold.
    EXPECT_EQ(worldmap.get_name(), "(4P) Four");
    EXPECT_TRUE(player[3].playing);
}

// A label is the player count in brackets followed by the map's name. A name may itself begin with
// such a prefix, so only the first one is the count.
TEST_F(HostSlots, ALabelNamesItsMapThroughTheMapList) {
    write_room_map("Duel", 2);
    write_room_map("(2P) Odd", 3);
    refresh_maplist();
    EXPECT_EQ(map_path_of_label("(2P) Duel"), "maps/Duel.map");
    EXPECT_EQ(map_name_of_label("(2P) Duel"), "Duel");
    EXPECT_EQ(map_path_of_label("(3P) (2P) Odd"), "maps/(2P) Odd.map");
    // A label that isn't in the list gives an empty path, so text from a label is never turned
    // into a path directly.
    EXPECT_EQ(map_path_of_label("(2P) ../secret"), "");
    EXPECT_EQ(map_name_of_label("(2P) Gone"), "");
    // The fixture doesn't reset these global lists, and the map files vanish with the temporary
    // directory.
    maplist.clear();
    mapfiles.clear();
}

// ---- Strikes ----

TEST_F(HostSlots, TheThirdStrikeClosesAndTheCountIsKept) {
    add_joiner("Ann", 0);
    got_bad_data(clients[0]);
    got_bad_data(clients[0]);
    EXPECT_EQ(clients[0].baddata, 2);
    got_bad_data(clients[0]); // no engine here: nothing to close, and no failure
    EXPECT_EQ(clients[0].baddata, 3);
    // Nothing is checked afterwards; the call only has to return with no engine running.
    disconnect(-1, -1);
}

// ---- Start conditions ----

TEST_F(HostSlots, StartNeedsTheMapsPlayersAllReadyNamedAndWithTheMap) {
    write_room_map("Three", 3);
    refresh_maplist();
    ASSERT_TRUE(load_label_map("(3P) Three"));
    // The host alone is one player of the three the map wants.
    EXPECT_STREQ(player_count_notice(), NOT_ENOUGH_PLAYERS);
    EXPECT_FALSE(can_start());

    // After the row that starts, each of the next three drops one condition, so none of them can
    // be ignored unnoticed.
    struct row {
        bool ready, named, maploaded;
        bool starts;
    } rows[] = {
        {true, true, true, true},   {false, true, true, false},   {true, false, true, false},
        {true, true, false, false}, {false, false, false, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message()
                     << "ready " << r.ready << " named " << r.named << " map " << r.maploaded);
        clients.clear();
        add_joiner(r.named ? "Ann" : "", 0);
        clients[0].ready = r.ready;
        clients[0].maploaded = r.maploaded;
        // Host, Ann and this one make three. Only isai is set, yet the first row starts, so a
        // computer player isn't held to the name and map checks.
        hostclient ai;
        ai.isai = true; // a computer player counts as ready
        clients.push_back(ai);
        // The notice looks at the head count alone, so it stays null even in rows that can't
        // start.
        EXPECT_EQ(player_count_notice(), nullptr);
        EXPECT_EQ(can_start(), r.starts);
    }
    // A fourth player on a three-player map.
    hostclient more;
    more.isai = true;
    clients.push_back(more);
    EXPECT_STREQ(player_count_notice(), TOO_MANY_PLAYERS);
    EXPECT_FALSE(can_start());
}

} // namespace
