/*
 * Checks that the host's map, tables, settings and player list survive the trip through a network
 * message, and that a bad message leaves the receiver as it was. The fixture swaps the three send
 * hooks for ones that record into a shared list, so nothing goes over a network and a test can
 * hand the recorded bytes straight to a loader. Host and joiner share the same globals in one
 * process: a test sets up the host's state, packs the message, and must then overwrite those
 * globals before loading, or the comparison would prove nothing. The refusal tests compare a text
 * dump of the state before and after.
 */
#include "netdata.h"

#include "ai_profile.h"
#include "fire.h"
#include "gamestate.h"
#include "net_fixture.h"
#include "netprotocol.h"
#include "networking.h"
#include "settings.h"
#include "world_fixture.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

using namespace qf_test;

namespace {

struct sent_message {
    int thread; // -1: to all, -2: to the host
    VxBytes msg;
};
// Lives at namespace scope so that the hooks need no captures. It keeps copies of the messages in
// the order of sending, and the fixture empties it before each test.
std::vector<sent_message> sent;

class NetData : public testing::Test {
protected:
    void SetUp() override {
        fresh_world(8, 6);
        theai = _ai_type();
        // The loaders write these globals, so they are reset here; otherwise a test could start
        // from the slot, flag or addresses that an earlier one left.
        error_different_numunits = false;
        net.client_pnum = -1;
        for (std::string& a : net.address) a.clear();
        sent.clear();
        netsends.to_all = [](VxBytes& m) { sent.push_back({-1, m}); };
        netsends.to_host = [](VxBytes& m) { sent.push_back({-2, m}); };
        netsends.to_one = [](int t, VxBytes& m) { sent.push_back({t, m}); };
        game = gamestate::getinstance();
    }
    // A default-constructed set of hooks replaces the recording ones, so tests of other fixtures
    // in the same program don't send into this list.
    void TearDown() override { netsends = _netsends(); }
    TempDir dir;
};

// Everything a received message could change, as text, so that two states
// compare in one line and a difference shows where it is.
std::string model() {
    // Only what is printed here is compared: of the attack and resistance tables, for instance,
    // one entry per unit type. A field that a loader newly sets has to be added, or a refused
    // message could change it unnoticed.
    std::ostringstream s;
    s << "map " << worldmap.get_name() << " " << worldmap.get_length() << "x"
      << worldmap.get_height() << " players " << worldmap.get_num_players() << " camera "
      << worldmap.camera.get_scroll_x() << "," << worldmap.camera.get_scroll_y() << "\n";
    for (int y = 0; y < worldmap.get_height(); ++y)
        for (int x = 0; x < worldmap.get_length(); ++x) {
            const _tile* t = worldmap.get_tile(x, y);
            s << t->set << "." << t->number << "." << t->owner << "." << t->unit << "."
              << t->burning << " ";
        }
    for (int p = 0; p < NUM_PLAYERS; ++p) {
        const _player& pl = player[p];
        s << "\nplayer " << p << " " << pl.playing << pl.everplaying << " " << pl.name << " "
          << pl.number << " " << pl.controller << " " << pl.team << " " << pl.tintcolor << " "
          << pl.cash << " " << net.address[p] << ":";
        // Slots whose unit doesn't exist are skipped, so leftovers in a dead slot don't make two
        // states differ.
        for (const _unit& u : pl.unit)
            if (u.exists) s << " " << u.type << "@" << u.tilex << "," << u.tiley << "/" << u.health;
    }
    s << "\ntypes " << NUM_UNITS;
    for (int i = 0; i < NUM_UNITS; ++i) {
        const unitprops& u = unitstats[i];
        s << "\n"
          << u.name << "|" << u.description << " " << u._move << " " << u.movetype << " "
          << u.attacktype << " " << u.basetype << " " << u._price << " " << u.loadcapacity << " "
          << u.canhit << " " << u.techlevel << " " << u._attack[0] << " " << u._resist[2] << " "
          << u.healthdrawhack;
    }
    for (const _armystats& a : armystats)
        s << "\narmy " << a.pricefraction << " " << a.movemod << " " << a.rangemaxmod << " "
          << a.attackfraction[1] << " " << a.resistfraction[2];
    s << "\nprofile";
    for (int i = 0; i < MAX_UNIT_TYPES; ++i) s << " " << theai.weight[i] << "/" << theai.limit[i];
    s << "\nsettings " << game->cashturns << " " << game->techlevel << " " << gameoptions.funding
      << " " << gameoptions.show_damage << " me " << net.client_pnum << " differ "
      << error_different_numunits;
    return s.str();
}

// The host's side of a small game: a 5 by 4 map with two HQs, a factory of
// player 1, units of players 0 and 1, and a profile.
void host_game() {
    fresh_world(5, 4);
    paint(0, 0, SET_BUILDING, B_HQ, 0);
    paint(4, 3, SET_BUILDING, B_HQ, 1);
    paint(3, 3, SET_BUILDING, B_FACTORY, 1);
    paint(2, 2, SET_BUILDING, B_DERRICK, -1);
    paint(1, 2, SET_SHOAL, 5);
    worldmap.set_name("(2P) Small");
    // Has to follow the painting of the HQs, since the number of players comes from them: two
    // here.
    worldmap.refresh_numplayers();
    add_unit(0, T_TANK, 1, 0);
    add_unit(0, T_INFANTRY, 0, 1);
    add_unit(1, T_CRUISER, 1, 2);
    // Comes before the tank of player 3 is added, so that the map holds a unit whose owner isn't
    // playing.
    player[2].playing = player[3].playing = false;
    add_unit(3, T_TANK, 4, 0); // of a player who doesn't play: not sent
    for (int i = 0; i < NUM_UNITS; ++i) {
        // Weights that differ for each type, and limits that run 0, 1, 2, show a table that
        // arrives shifted or in another order.
        theai.weight[i] = 5 * i;
        theai.limit[i] = i % 3;
    }
}

} // namespace

TEST_F(NetData, AJoinerTakesOverTheHostsMapUnitsAndProfile) {
    host_game();
    const VxBytes msg = mapdata();
    ASSERT_EQ(msg.getByte(0), NET_MAPDATA);

    // The joiner: another map, other units and a profile of its own.
    fresh_world(9, 9);
    add_unit(2, T_ARTY, 8, 8);
    theai.weight[0] = 99;
    // A view of 2 by 2 tiles fixes the camera position that the end of this test expects.
    XTILES = 2;
    YTILES = 2;
    ASSERT_TRUE(load_mapdata(body_of(msg)));

    EXPECT_EQ(worldmap.get_name(), "(2P) Small");
    EXPECT_EQ(worldmap.get_length(), 5);
    EXPECT_EQ(worldmap.get_height(), 4);
    EXPECT_EQ(worldmap.get_num_players(), 2);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            const _tile* t = worldmap.get_tile(x, y);
            const std::string at = std::to_string(x) + "," + std::to_string(y);
            // Set and number are packed into one value so that a single comparison covers both. A
            // building is set 4, so the HQs give 400, the derrick 401 and the factory 402; the
            // shoal is set 3, number 5, so 305; the plain ground is set 0, number 3.
            EXPECT_EQ(t->set * 100 + t->number, (x == 0 && y == 0) || (x == 4 && y == 3) ? 400
                                                : x == 3 && y == 3                       ? 402
                                                : x == 2 && y == 2                       ? 401
                                                : x == 1 && y == 2                       ? 305
                                                                                         : 3)
                << at;
        }
    EXPECT_EQ(worldmap.get_tile(3, 3)->owner, 1);
    EXPECT_EQ(worldmap.get_tile(2, 2)->owner, -1) << "a neutral building arrives neutral";
    ASSERT_EQ(player[0].units_in_play(), 2);
    EXPECT_EQ(player[0].unit[0].type, T_TANK);
    // The tile must point back at the unit, here unit 0 of player 0: loading places the units on
    // the map as well as in the roster.
    EXPECT_EQ(worldmap.get_tile(1, 0)->unit, unit_ref(0, 0));
    EXPECT_EQ(player[1].unit[0].type, T_CRUISER);
    EXPECT_EQ(player[2].units_in_play(), 0) << "the joiner's own units are gone";
    EXPECT_EQ(player[3].units_in_play(), 0) << "units of a player who doesn't play stay home";
    for (int i = 0; i < NUM_UNITS; ++i) {
        EXPECT_EQ(theai.weight[i], 5 * i);
        EXPECT_EQ(theai.limit[i], i % 3);
    }
    EXPECT_TRUE(player[0].playing && player[1].playing && player[0].everplaying);
    EXPECT_FALSE(player[2].playing || player[3].playing || player[3].everplaying);
    EXPECT_EQ(worldmap.camera.get_scroll_x(), 5 / 2 - 1);
    EXPECT_EQ(worldmap.camera.get_scroll_y(), 4 / 2 - 1);
}

TEST_F(NetData, PlayersAreTheHQsOfTheMapNotTheCountItCarries) {
    net_mapdata m;
    m.length = 30;
    m.height = 20;
    m.numplayers = 4;
    m.tiles.assign(600, net_maptile{0, 3, -1});
    // Three HQs, on the first, the last and one tile between, against a message that claims four
    // players. All are neutral, so the count can't come from their owners either.
    for (int i : {0, 100, 599}) m.tiles[size_t(i)] = {SET_BUILDING, B_HQ, -1};
    m.weight.assign(size_t(NUM_UNITS), 0);
    m.limit.assign(size_t(NUM_UNITS), 0);
    XTILES = 19;
    YTILES = 14;
    ASSERT_TRUE(load_mapdata(body_of(msg_mapdata(m))));
    EXPECT_EQ(worldmap.get_num_players(), 3);
    EXPECT_TRUE(player[2].playing);
    EXPECT_FALSE(player[3].playing);
    // Half the map less half the view, each halved on its own: 30 / 2 - 19 / 2 is 15 - 9 = 6,
    // where (30 - 19) / 2 would give 5. Downwards it is 10 - 7 = 3.
    EXPECT_EQ(worldmap.camera.get_scroll_x(), 6);
    EXPECT_EQ(worldmap.camera.get_scroll_y(), 3);
}

TEST_F(NetData, AUnitBeyondAFullRosterIsLeftOutAndTheMapStillLoads) {
    host_game();
    net_mapdata m;
    m.length = 10;
    m.height = 6;
    m.tiles.assign(60, net_maptile{0, 3, -1});
    // The 51 units fill the map ten to a row, so no two share a tile, which would get the whole
    // map refused. The last one, i = 50, stands at 0, 5; it is the one past the roster's 50, and
    // its tile must stay empty.
    for (int i = 0; i < 51; ++i) m.units.push_back({T_INFANTRY, i % 10, i / 10, 1});
    m.weight.assign(size_t(NUM_UNITS), 1);
    m.limit.assign(size_t(NUM_UNITS), 1);
    ASSERT_TRUE(load_mapdata(body_of(msg_mapdata(m))));
    EXPECT_EQ(player[1].units_in_play(), 50);
    EXPECT_EQ(worldmap.get_tile(0, 5)->unit, -1);
}

TEST_F(NetData, TheMapChangeGoesBeforeTheMapToOneJoinerAndToAll) {
    host_game();
    send_mapdata(3);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].thread, 3);
    // The announcement is nothing but its type byte.
    EXPECT_EQ(sent[0].msg.getAsString(), std::string(1, char(NET_MAPCHANGE)));
    EXPECT_EQ(sent[1].thread, 3);
    // Packing again from the unchanged state gives the same bytes, so a fresh message can serve as
    // the expected one.
    EXPECT_EQ(sent[1].msg.getAsString(), mapdata().getAsString());
    sent.clear();
    broadcast_mapdata();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].thread, -1);
    EXPECT_EQ(sent[0].msg.getAsString(), std::string(1, char(NET_MAPCHANGE)));
    EXPECT_EQ(sent[1].thread, -1);
    EXPECT_EQ(sent[1].msg.getByte(0), NET_MAPDATA);
}

TEST_F(NetData, TheTablesAJoinerTakesAreTheHostsWithItsOwnHealthBars) {
    armystats[1].movemod = -1;
    armystats[2].attackfraction[1] = 130;
    unitstats[3].name = "Truck";
    unitstats[3].description = "Carries two walkers";
    unitstats[5].attacksound = 4;
    send_inidata(2);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].thread, 2);
    // Taken before the tables are reset below, as both sides use the same globals.
    const std::string host = model();

    // Plays the joiner: default tables with a few values of its own, each of which the host's must
    // replace.
    setup_tables();
    armystats[0].pricefraction = 1;
    unitstats[3].name = "Lorry";
    unitstats[5]._price = 1;
    unitstats[4].healthdrawhack = true;
    ASSERT_TRUE(load_inidata(body_of(sent[0].msg)));
    EXPECT_TRUE(unitstats[4].healthdrawhack) << "not sent: ours stays";
    // The dump prints this flag too, so it goes back to the host's value before the two texts are
    // compared.
    unitstats[4].healthdrawhack = false;
    EXPECT_EQ(model(), host);
    EXPECT_FALSE(error_different_numunits);
}

TEST_F(NetData, AnotherCountOfUnitTypesTakesTheArmiesAndLeavesTheUnitsAlone) {
    net_inidata t;
    t.armies[2].movemod = 3;
    // One type more than we have. The loader still returns true: it raises the flag, takes the
    // army modifiers and skips the unit table.
    t.units.assign(size_t(NUM_UNITS + 1), unitprops());
    const std::string before = model();
    ASSERT_TRUE(load_inidata(body_of(msg_inidata(t))));
    EXPECT_TRUE(error_different_numunits);
    EXPECT_EQ(armystats[2].movemod, 3);
    EXPECT_EQ(armystats[0].pricefraction, 0);
    EXPECT_EQ(unitstats[0].name, "Infantry");
    EXPECT_NE(model(), before);
}

TEST_F(NetData, SettingsArriveInTheGamesUnits) {
    game->techlevel = 1;
    // The five bytes are turns, cash, tech level, funding and the damage switch. Cash and funding
    // travel in thousands, so 5 becomes 5000 and 4 becomes 4000.
    ASSERT_TRUE(load_menudata(zipped(raw({10, 5, 3, 4, 1}))));
    EXPECT_EQ(game->cashturns, 10);
    for (const _player& p : player) EXPECT_EQ(p.cash, 5000);
    EXPECT_EQ(game->techlevel, 3);
    EXPECT_EQ(gameoptions.funding, 4000);
    EXPECT_TRUE(gameoptions.show_damage);

    // Only the first player gets a new amount, the others still have 5000; the byte 0x2d, 45,
    // below thus shows that the cash sent is his.
    player[0].cash = 45000;
    gameoptions.funding = 4000;
    gameoptions.show_damage = false;
    VxBytes body = body_of(menudata());
    ASSERT_TRUE(body.decompress());
    // The length has to be given, because the last byte is zero and a plain literal would end
    // before it.
    EXPECT_EQ(body.getAsString(), std::string("\x0a\x2d\x03\x04\x00", 5));
    send_menudata(1);
    broadcast_menudata();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].thread, 1);
    EXPECT_EQ(sent[1].thread, -1);
}

TEST_F(NetData, ThePlayerTableListsTheHostAsNetAndAComputerPlayerAsNetAI) {
    player[0].name = "Host";
    player[0].controller = HUMAN;
    player[0].number = 2;
    player[0].team = 1;
    player[0].tintcolor = 0x112233;
    player[1].name = "Joiner";
    player[1].controller = NET;
    player[1].number = -1;
    player[1].team = 3;
    net.address[1] = "10.0.0.7";
    player[2].name = "AI";
    player[2].controller = AI;
    player[3].name = "Stale";
    // The list has two entries, which stand for the slots after the host's. Slot 3 is beyond them,
    // so its old name must not be sent.
    send_playerdata(4, 1, {false, true});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].thread, 4);
    net_playertable t;
    ASSERT_TRUE(read_playertable(body_of(sent[0].msg), t));
    EXPECT_EQ(t.placement, 1);
    EXPECT_EQ(t.slot[0].name, "Host");
    // A human at the host's machine is a network player to whoever receives the table.
    EXPECT_EQ(t.slot[0].controller, NET);
    EXPECT_EQ(t.slot[0].character, 2);
    EXPECT_EQ(t.slot[0].tint, 0x112233);
    EXPECT_EQ(t.slot[1].controller, NET);
    EXPECT_EQ(t.slot[1].character, -1);
    EXPECT_EQ(t.slot[1].address, "10.0.0.7");
    EXPECT_EQ(t.slot[2].name, "AI");
    EXPECT_EQ(t.slot[2].controller, NETAI);
    EXPECT_FALSE(t.slot[3].filled) << "past the client slots";

    sent.clear();
    player[1].name.clear();
    send_playerdata(4, 1, {false, true});
    // Reads into the same table as before, where slot 1 was filled, so the reader has to reset a
    // slot that is now empty. Slot 2 stays where it is and doesn't move up.
    ASSERT_TRUE(read_playertable(body_of(sent[0].msg), t));
    EXPECT_FALSE(t.slot[1].filled) << "a joiner whose name hasn't come";
    EXPECT_TRUE(t.slot[2].filled);

    sent.clear();
    // Thread -1 sends nothing here; it doesn't mean everybody, as it does in the recorded list.
    send_playerdata(-1, 2, {false});
    EXPECT_TRUE(sent.empty());
}

TEST_F(NetData, AJoinerRebuildsTheFourSlotsAndLearnsItsOwn) {
    net.address[0] = "192.168.0.10"; // where we connected
    net.address[2] = "stale";
    player[2].name = "Gone";
    player[2].playing = true;
    net_playertable t;
    t.placement = 3;
    // The fields are filled, name, character, controller, team, tint and address. Slot 2 is left
    // out on purpose: the old player there has to be cleared.
    t.slot[0] = {true, "Host", 1, NET, 1, 11, ""};
    t.slot[1] = {true, "Other", 9, NET, 2, 22, "10.0.0.2"};
    t.slot[3] = {true, "Quill", -1, NET, 4, 44, "10.0.0.4"};
    ASSERT_TRUE(load_playerdata(body_of(msg_playertable(t))));
    EXPECT_EQ(net.client_pnum, 3);
    EXPECT_EQ(player[0].name, "Host");
    EXPECT_EQ(net.address[0], "192.168.0.10") << "an empty address keeps the host's";
    EXPECT_EQ(player[1].number, -1) << "a character outside -1..2 is none";
    EXPECT_EQ(currentcharacter[1], nullptr);
    EXPECT_EQ(net.address[1], "10.0.0.2");
    EXPECT_FALSE(player[2].playing);
    EXPECT_FALSE(player[2].everplaying);
    EXPECT_EQ(player[2].name, "");
    EXPECT_EQ(net.address[2], "");
    EXPECT_TRUE(player[3].playing);
    EXPECT_EQ(player[3].controller, NET);
    EXPECT_EQ(player[3].team, 4);
    EXPECT_EQ(player[3].tintcolor, 44);
    // Each slot has its line in the log, so the cleared slot 2 shows as an empty one.
    EXPECT_TRUE(log_has("net.address:\n192.168.0.10\n10.0.0.2\n\n10.0.0.4"));

    t.slot[0].address = "10.0.0.1";
    ASSERT_TRUE(load_playerdata(body_of(msg_playertable(t))));
    EXPECT_EQ(net.address[0], "10.0.0.1") << "one that host migration set";
}

TEST_F(NetData, TheHostTakesAJoinersNameOf1To49Bytes) {
    player[2].name = "Kept";
    ASSERT_TRUE(load_client_playerdata(2, body_of(msg_client_playerdata(std::string(49, 'q')))));
    EXPECT_EQ(player[2].name, std::string(49, 'q'));
    player[2].name = "Kept";
    EXPECT_FALSE(load_client_playerdata(2, body_of(msg_client_playerdata(std::string(50, 'q')))));
    // The first byte is the length of the name: here it promises five bytes and three follow, in
    // the next case it is zero. The last case has a valid name but names slot 4, past the last of
    // the four.
    EXPECT_FALSE(load_client_playerdata(2, zipped(raw({5, 'a', 'b', 'c'}))));
    EXPECT_FALSE(load_client_playerdata(2, zipped(raw({0}))));
    EXPECT_FALSE(load_client_playerdata(4, body_of(msg_client_playerdata("Quill"))));
    EXPECT_EQ(player[2].name, "Kept");
    EXPECT_TRUE(log_has("NET ERROR: Refused 52: a name of 50 bytes"));
}

TEST_F(NetData, AJoinerSendsItsNameInUse) {
    global.netname = "Quill";
    send_client_playerdata();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].thread, -2);
    std::string name;
    ASSERT_TRUE(read_client_playerdata(body_of(sent[0].msg), name));
    EXPECT_EQ(name, "Quill");
    EXPECT_TRUE(log_has("Sent playerdata to host"));
}

// Every message a joiner's loaders take, cut at every shorter length or
// spoiled, changes nothing and says why in one log line.
TEST_F(NetData, ARefusedMessageChangesNothing) {
    host_game();
    const VxBytes map = mapdata();
    const unsigned long worldmap_name_length = worldmap.get_name().size();
    net_inidata ini;
    // Built from the full unit table, so that its count matches ours and the message is good until
    // it is cut.
    ini.units.assign(unitstats, unitstats + NUM_UNITS);
    const VxBytes tables = msg_inidata(ini);
    net_playertable t;
    t.slot[0] = {true, "Host", 0, NET, 1, 1, ""};
    t.slot[1] = {true, "Me", 1, NET, 2, 2, "10.0.0.2"};
    const VxBytes players = msg_playertable(t);
    const VxBytes settings = msg_menudata({5, 10000, 2, 3000, false});
    std::vector<net_tilerecord> fire(20);
    const VxBytes tiles = msg_updatingtiles(fire);
    const VxBytes health = msg_unithealth({1, 0, 4.0f});

    // The joiner's state differs from the host's in map size, names, units and profile, so even a
    // partly applied message shows in the dump.
    fresh_world(7, 3);
    paint(0, 0, SET_BUILDING, B_HQ, 0);
    paint(6, 2, SET_BUILDING, B_HQ, 1);
    worldmap.set_name("mine");
    add_unit(1, T_ARTY, 2, 2);
    theai.weight[3] = 7;
    player[1].name = "Mine";
    net.address[1] = "here";
    const std::string before = model();

    // The loaders share one signature, which lets a single loop run each message against its own
    // loader.
    struct Case {
        VxBytes msg;
        bool (*load)(const VxBytes&);
    } cases[] = {
        {map, load_mapdata},       {tables, load_inidata}, {players, load_playerdata},
        {settings, load_menudata}, {tiles, get_tiledata},  {health, get_unithealth},
    };
    for (const Case& c : cases) {
        const int id = c.msg.getByte(0);
        SCOPED_TRACE(netcommand(id));
        // The loaders take the body without the type byte, so the cut holds n - 1 bytes: from an
        // empty body up to one byte short of the whole.
        for (unsigned long n = 1; n < c.msg.size(); ++n) {
            // Emptied for each cut, because the check below wants the refusal at the very start of
            // the log.
            write_file("qfdebug.txt", "");
            VxBytes cut;
            cut.append(c.msg, 1, long(n) - 1);
            EXPECT_FALSE(c.load(cut)) << n;
            ASSERT_EQ(model(), before) << n;
            EXPECT_TRUE(log_text().rfind("NET ERROR: Refused " + netcommand(id) + ": ", 0) == 0)
                << log_text();
        }
        // A compressed body cut short and compressed again: the stream is
        // whole, the message isn't (a map's name may be any length).
        if (net_inflate_cap(id) == 0) continue;
        VxBytes plain = body_of(c.msg);
        ASSERT_TRUE(plain.decompress());
        // The name ends the map's body, and a cut inside it would leave a valid map with a shorter
        // name. The loop therefore stops before it: "(2P) Small" has 10 characters, so the longest
        // cut is 11 bytes short of the whole.
        const unsigned long named = id == NET_MAPDATA ? worldmap_name_length : 0;
        for (unsigned long n = 1; n + named < plain.size(); ++n) {
            VxBytes cut;
            cut.append(plain, 0, long(n));
            ASSERT_TRUE(cut.compress(1));
            EXPECT_FALSE(c.load(cut)) << n << " of " << plain.size();
            ASSERT_EQ(model(), before) << n;
        }
    }

    // Checked whole: the faults come last, after everything else would have
    // been applied.
    net_mapdata late;
    // Starts from a good map, and the copies are made before the first change, so each message
    // carries exactly one fault and the log names that one.
    ASSERT_TRUE(read_mapdata(body_of(map), NUM_UNITS, late));
    net_mapdata unknown_tile = late, shared_tile = late;
    // Players are numbered 0 to 3, so owner 4 is the first one out of range.
    late.units.push_back({T_TANK, 4, 3, 4});
    unknown_tile.tiles.back() = {SET_SEA, 2, -1};
    shared_tile.units.push_back({T_TANK, 1, 0, 1}); // player 0's tank stands there
    // One record for each tile of the joiner's 7 by 3 map, so the count is right and only the last
    // record can be the reason to refuse.
    std::vector<net_tilerecord> odd_fire(7 * 3);
    odd_fire.back().set = 5;
    net_playertable bad = t;
    // One byte over the 49 a name may have, in the last slot, after two good ones.
    bad.slot[3] = {true, std::string(50, 'x'), 0, NET, 3, 3, ""};
    net_inidata spoiled = ini;
    spoiled.units.back().movetype = 9;
    // Prices that overflow in unit_price, and an army's modifier that
    // overflows a unit's values in _unit::create.
    net_inidata dear = ini;
    // The largest 32-bit int: any calculation that raises it further would overflow, so it has to
    // be refused on loading.
    dear.units.back()._price = 2147483647;
    net_inidata mighty = ini;
    mighty.armies[2].pricefraction = 2147483647;
    const Case spoilt[] = {
        {msg_mapdata(late), load_mapdata},        {msg_mapdata(unknown_tile), load_mapdata},
        {msg_mapdata(shared_tile), load_mapdata}, {msg_updatingtiles(odd_fire), get_tiledata},
        {msg_playertable(bad), load_playerdata},  {msg_inidata(spoiled), load_inidata},
        {msg_inidata(dear), load_inidata},        {msg_inidata(mighty), load_inidata},
    };
    for (const Case& c : spoilt) {
        const VxBytes body = body_of(c.msg);
        EXPECT_FALSE(c.load(body)) << netcommand(c.msg.getByte(0));
        EXPECT_EQ(model(), before) << netcommand(c.msg.getByte(0));
    }
    // The loop above doesn't empty the log, so the refusals have collected there and can be looked
    // up together.
    EXPECT_TRUE(log_has("NET ERROR: Refused 14: a unit of player 4"));
    EXPECT_TRUE(log_has("NET ERROR: Refused 14: a tile of set 2, number 2, outside the picture "
                        "sets"));
    EXPECT_TRUE(log_has("NET ERROR: Refused 14: two units on tile 1, 0"));
    EXPECT_TRUE(log_has("NET ERROR: Refused 25: a tile of set 5, number 0, outside the picture "
                        "sets"));
    EXPECT_TRUE(log_has("NET ERROR: Refused 28: an army with a pricefraction of 2147483647, "
                        "outside 0..1000"));
}
