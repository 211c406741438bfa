// The screens' texts against our pictures, in a real window with the shipped
// data: each text the draw queue holds is found in the frame by replaying the
// queue with and without it, and its pixels must stand out from the pixels
// behind them by a contrast ratio of 4.5:1 (relative luminance, sRGB); a
// button's label stays inside the button.
#include "buildmenu.h"
#include "draw.h"
#include "gamemenu.h"
#include "gamestate.h"
#include "graphics.h"
#include "hostslots.h"
#include "hotseat.h"
#include "hotseat_internal.h"
#include "loadgame.h"
#include "lobbyscreens.h"
#include "logic.h"
#include "mainmenu.h"
#include "map.h"
#include "mapedit_internal.h"
#include "mapfile.h"
#include "maplist.h"
#include "minimap.h"
#include "mouse.h"
#include "netdata.h"
#include "netlobby.h"
#include "netlobby_internal.h"
#include "netprotocol.h"
#include "networkclient.h"
#include "networkhost.h"
#include "networking.h"
#include "options.h"
#include "particles.h"
#include "platform/input_sim.h"
#include "player.h"
#include "settings.h"
#include "sidebar.h"
#include "src/net_fixture.h"
#include "src/room_peers.h"
#include "src/screen_env.h"
#include "src/shipped_window.h"
#include "src/window_probe.h"
#include "tables.h"
#include "winner.h"

#include <algorithm>
#include <allegro.h>
#include <chrono>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

const int W = 800, H = 600;
// How long a room may take to get where a screen is measured: a bound, the
// rooms' own pace (a tick every few milliseconds) being what paces them.
const auto ROOM_PATIENCE = std::chrono::seconds(60);
bool window_up = false;

const auto* const env = testing::AddGlobalTestEnvironment(
    new qf_test::OwnDisplayWindow(W, H, "Quillfront art test", true, &window_up));

double channel(double v) {
    v /= 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double luminance(const qf_test::Rgb& c) {
    return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
}

double ratio(double a, double b) {
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

bool is_text(const drawthing& d) {
    switch (d.type) {
    case TEXTOUT_EX:
    case TEXTOUT_CENTRE_EX:
    case TEXTOUT_RIGHT_EX:
    case CLIPPED_TEXTOUT_EX:
    case MULTILINE_TEXTOUT_EX:
    case CLIPBOX_TEXTOUT_EX:
        return d.fnt != nullptr && d.str.find_first_not_of(' ') != std::string::npos;
    default:
        return false;
    }
}

struct box {
    int x0, y0, x1, y1; // x1, y1 past the end
};

// Where the replay sets the text: its advance width from its left edge, its
// line boxes from its top.
box text_box(const drawthing& d) {
    const gfx::Font& f = *d.fnt;
    int x = d.x, w = f.width(d.str), h = f.height(d.str);
    if (d.type == TEXTOUT_CENTRE_EX) x -= w / 2;
    if (d.type == TEXTOUT_RIGHT_EX) x -= w;
    if (d.type == MULTILINE_TEXTOUT_EX) {
        w = d.w;
        h = f.line_height() * int(f.wrap(d.str, d.w).size());
    }
    if (d.type == CLIPPED_TEXTOUT_EX) w = std::min(w, d.w);
    return {x, d.y, x + w, d.y + h};
}

// A copy at a pixel's offset from a later one of the same text is an outline
// of it, not a text of its own.
bool is_outline(const std::vector<drawthing>& q, size_t i) {
    for (size_t k = i + 1; k < q.size(); ++k)
        if (is_text(q[k]) && q[k].str == q[i].str && q[k].fnt == q[i].fnt &&
            std::abs(q[k].x - q[i].x) <= 1 && std::abs(q[k].y - q[i].y) <= 1 &&
            q[k].color != q[i].color)
            return true;
    return false;
}

// A text a later fill of the whole screen covers belongs to the dimmed
// picture behind the screen (the winner screen's game), not to the screen.
bool dimmed(const std::vector<drawthing>& q, size_t i) {
    for (size_t k = i + 1; k < q.size(); ++k)
        if (q[k].type == RECTFILL && q[k].x <= 0 && q[k].y <= 0 && q[k].x + q[k].w >= W &&
            q[k].y + q[k].h >= H)
            return true;
    return false;
}

// The best ratio black at this opacity can reach, on white: a text the screen
// fades can't be asked for more.
double reachable(float alpha) {
    const double v = 255.0 * (1.0 - std::clamp(alpha, 0.0f, 1.0f));
    return ratio(1.0, luminance({v, v, v}));
}

struct measured {
    std::string text;
    double contrast;
    double wanted;
};

struct screen_report {
    std::vector<measured> texts;
    std::vector<std::string> faults; // labels outside their buttons, a mark under one
    double lowest() const {
        double l = 1e9;
        for (const measured& m : texts) l = std::min(l, m.contrast);
        return l;
    }
};

// The frame of the queue with command `skip` left out (none for -1).
qf_test::Frame replay(const std::vector<drawthing>& q, long skip) {
    drawqueue = q;
    if (skip >= 0) drawqueue.erase(drawqueue.begin() + skip);
    return qf_test::Frame();
}

// The READY mark's visible pixels keep out of every button box drawn after it.
void ready_mark_clear(const std::vector<drawthing>& q, screen_report& r) {
    const gfx::Bitmap* mark = glb.bmp(28);
    if (!mark) return;
    for (size_t i = 0; i < q.size(); ++i) {
        if (q[i].type != DRAW_SPRITE || q[i].bmp != mark) continue;
        for (size_t k = i + 1; k < q.size(); ++k) {
            const drawthing& b = q[k];
            if (b.type != RECTROUNDED) continue;
            int hits = 0;
            for (int y = 0; y < mark->height(); ++y)
                for (int x = 0; x < mark->width(); ++x) {
                    const int sx = q[i].x + x, sy = q[i].y + y;
                    hits += mark->pixel(x, y).a > 0 && sx >= b.x && sx <= b.x + b.w && sy >= b.y &&
                            sy <= b.y + b.h;
                }
            if (hits > 0)
                r.faults.push_back("the READY mark at " + std::to_string(q[i].x) + "," +
                                   std::to_string(q[i].y) + " under a button at " +
                                   std::to_string(b.x) + "," + std::to_string(b.y) + ": " +
                                   std::to_string(hits) + " pixels");
        }
    }
}

// Every text of the queue, measured in the frame: its pixels are those the
// text changes; its contrast is that of the pixels it covers most against
// the same pixels without it, the lowest tenth of them counting.
screen_report measure(const std::vector<drawthing>& q) {
    screen_report r;
    ready_mark_clear(q, r);
    const qf_test::Frame all = replay(q, -1);
    for (size_t i = 0; i < q.size(); ++i) {
        const drawthing& d = q[i];
        if (!is_text(d) || is_outline(q, i) || dimmed(q, i)) continue;
        const box b = text_box(d);
        const int x0 = std::max(0, b.x0 - 2), y0 = std::max(0, b.y0 - 2);
        const int x1 = std::min(W, b.x1 + 2), y1 = std::min(H, b.y1 + 2);
        if (x0 >= x1 || y0 >= y1) continue; // off the screen
        const qf_test::Frame without = replay(q, long(i));
        struct px {
            double change, text, behind;
        };
        std::vector<px> pixels;
        double most = 0;
        int ix0 = x1, iy0 = y1, ix1 = -1, iy1 = -1;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const double t = luminance(all.at(x, y)), u = luminance(without.at(x, y));
                const qf_test::Rgb a = all.at(x, y), o = without.at(x, y);
                const double change =
                    std::max({std::abs(a.r - o.r), std::abs(a.g - o.g), std::abs(a.b - o.b)});
                if (change < 1) continue;
                pixels.push_back({change, t, u});
                most = std::max(most, change);
                ix0 = std::min(ix0, x);
                iy0 = std::min(iy0, y);
                ix1 = std::max(ix1, x);
                iy1 = std::max(iy1, y);
            }
        std::vector<double> core;
        for (const px& p : pixels)
            if (p.change >= 0.9 * most) core.push_back(ratio(p.text, p.behind));
        std::sort(core.begin(), core.end());
        const double c = core.empty() ? 1.0 : core[core.size() / 10];
        // Antialiased strokes of a faded text fall a little short of its colour.
        r.texts.push_back({d.str, c, d.alpha < 1 ? std::min(4.5, 0.9 * reachable(d.alpha)) : 4.5});
        // A text inside a frame keeps its ink off the frame's lines; Start!
        // stands in the middle of its own.
        const drawthing* inner = nullptr;
        for (const drawthing& f : q) {
            if (f.type != RECT || ix1 < 0) continue;
            const int cx = (b.x0 + b.x1) / 2, cy = (b.y0 + b.y1) / 2;
            if (cx <= f.x || cx >= f.x + f.w || cy <= f.y || cy >= f.y + f.h) continue;
            if (!inner || f.w < inner->w) inner = &f;
            if (ix0 <= f.x || ix1 >= f.x + f.w || iy0 <= f.y || iy1 >= f.y + f.h) {
                std::ostringstream s;
                s << "\"" << d.str << "\" touches its frame: ink " << ix0 << "," << iy0 << ".."
                  << ix1 << "," << iy1 << " in a frame at " << f.x << "," << f.y << " " << f.w
                  << "x" << f.h;
                r.faults.push_back(s.str());
            }
        }
        if (inner && d.str == "Start!") {
            const int left = ix0 - inner->x, right = inner->x + inner->w - ix1;
            if (std::abs(left - right) > 2)
                r.faults.push_back("Start! off the middle of its frame: " + std::to_string(left) +
                                   " pixels left of its ink, " + std::to_string(right) + " right");
        }
        // A label follows its button's rounded box; its ink and its advance
        // stay inside.
        if (i > 0 && q[i - 1].type == RECTROUNDED && ix1 >= 0) {
            const drawthing& bt = q[i - 1];
            const bool inside = b.x0 >= bt.x && b.x1 <= bt.x + bt.w + 1 && ix0 >= bt.x &&
                                ix1 <= bt.x + bt.w && iy0 >= bt.y && iy1 <= bt.y + bt.h;
            if (!inside) {
                std::ostringstream s;
                s << "label outside its button: \"" << d.str << "\" at " << b.x0 << ".." << b.x1
                  << " (ink " << ix0 << "," << iy0 << ".." << ix1 << "," << iy1
                  << ") in a button at " << bt.x << "," << bt.y << " " << bt.w << "x" << bt.h;
                r.faults.push_back(s.str());
            }
        }
    }
    drawqueue.clear();
    return r;
}

// One tick of a screen as the main loop runs it, with the pointer where a
// player leaves it; the queue it made.
std::vector<drawthing> tick(const std::function<void()>& screen, int mx, int my) {
    qf_test::put_mouse(mx, my, 0);
    check_mouse_stuff();
    drawqueue.clear();
    screen();
    std::vector<drawthing> q = drawqueue;
    drawqueue.clear();
    return q;
}

std::vector<drawthing> ticks(const std::function<void()>& screen, int mx, int my, int n) {
    std::vector<drawthing> q;
    for (int i = 0; i < n; ++i) q = tick(screen, mx, my);
    return q;
}

void hotseat_world() {
    for (int p = 0; p < NUM_PLAYERS; ++p) {
        player[p].playing = player[p].everplaying = p < 2;
        player[p].controller = HUMAN;
        player[p].team = p + 1;
        player[p].cash = 50000;
    }
}

// Duel with its players in play, the sidebars made: the game screen's world.
bool duel() {
    global.netgame = false;
    if (!load_map("Duel", "maps/Duel.map", true)) return false;
    gameoptions.reset();
    hotseat_world();
    create_sidebars();
    minimap.create(false);
    worldmap.camera = _camera();
    game->techlevel = 3;
    game->pturn = 0;
    return true;
}

_loc factory_of(int p) {
    for (int y = 0; y < worldmap.get_height(); ++y)
        for (int x = 0; x < worldmap.get_length(); ++x)
            if (worldmap.get_tile(x, y)->building_type() == 2 &&
                worldmap.get_tile(x, y)->owner == p)
                return _loc(x, y);
    return _loc();
}

// The lobby with a game and two players listed, its server scripted silent.
bool link_up() {
    return true;
}
bool nothing_comes(VxBytes&) {
    return false;
}
void dropped(VxBytes&) {}

std::vector<drawthing> lobby_frame() {
    if (!init_networking()) return {};
    lobbylink.receive = nothing_comes;
    lobbylink.send = dropped;
    lobbylink.connected = link_up;
    global.netname = "Carol";
    MOTD = "Welcome to the test lobby";
    playerlist = {"Carol", "Dave"};
    clear_gamelist();
    int8_t sets[12] = {}, numbers[12] = {};
    gamelist.push_back(std::make_unique<listedgame>());
    gamelist.back()->update(1, 4, "Hedda's game", "(4P) Continent", 4, 3, sets, numbers);
    return ticks([] { net_lobby(); }, 5, 5, 3);
}

void leave_lobby() {
    input::sim::press(input::K_ESC);
    net_lobby();
    input::sim::release(input::K_ESC);
    drawqueue.clear();
    lobbylink = _lobbylink();
    net.unload();
    clear_gamelist();
    playerlist.clear();
}

// Ticks enough for the new turn's announcement to fade.
const int TURN_SHOWN = 300;

// The game screen's ticks, the world at play, player 0 (in turn) in the
// tint given.
std::vector<drawthing> game_frame(int n, int tint = -1) {
    if (!duel()) return {};
    if (tint >= 0) player[0].tintcolor = tint;
    // As a game starts from the menus, which clear every particle: the last
    // case's banner would hold this one back while it fades.
    clear_particles();
    game->game_just_started = true;
    game->loaded_from_file = false;
    for (int i = 0; i < n; ++i) tick([] { logic(); }, W - 80, H - 60);
    return tick([] { logic(); }, W - 80, H - 60);
}

// A menu's queue over the game screen's, as the game shows it.
std::vector<drawthing> over_the_game(std::vector<drawthing> menu) {
    std::vector<drawthing> q = game_frame(TURN_SHOWN);
    q.insert(q.end(), menu.begin(), menu.end());
    return q;
}

// The build menu of player 0's first factory, the pointer on its first item.
std::vector<drawthing> build_menu_frame() {
    if (!duel()) return {};
    const _loc f = factory_of(0);
    if (!f.valid()) return {};
    const auto menu = [&] { do_unitmenu(2, f.x, f.y, 0); };
    std::vector<drawthing> q = tick(menu, 0, 0);
    int left = -1, top = -1;
    for (const drawthing& d : q)
        if (d.type == DRAW_SPRITE && d.bmp == glb.bmp(35)) left = d.x, top = d.y;
    if (left < 0) return {};
    return over_the_game(ticks(menu, left + 60, top + 84, 2));
}

void close_build_menu() {
    _loc f = factory_of(0);
    int left = -1, top = -1;
    for (const drawthing& d : tick([&] { do_unitmenu(2, f.x, f.y, 0); }, 0, 0))
        if (d.type == DRAW_SPRITE && d.bmp == glb.bmp(35)) left = d.x, top = d.y;
    for (int b : {1, 0}) {
        qf_test::put_mouse(left + 18, top + 20, b);
        check_mouse_stuff();
        drawqueue.clear();
        do_unitmenu(2, f.x, f.y, 0);
    }
    drawqueue.clear();
}

// The host's room with a joiner, Annika, named and ready: her name, her
// READY mark and her "Kick!" button.
struct host_room {
    qf_test::raw_link annika;
    int last = NET_HOST;
    bool open() {
        global.netname = "Hedda";
        // A map for the two of them: Start! is offered once she is ready.
        global.lastmap = "(2P) Duel";
        if (!init_networking() || !net.init(true)) return false;
        int port = -1;
        for (int tries = 0; tries < 5 && port < 0; ++tries)
            if (net.engine->enableTCPListen(port = net_test::free_port()) == false) port = -1;
        for (int tries = 0; tries < 5; ++tries)
            if (net.chatengine->enableTCPListen(net_test::free_port())) break;
        net.lobbythread = -1;
        if (port < 0 || !annika.start(port)) return false;
        const auto room = [&] { last = net_hostgame(); };
        bool named = false;
        for (const auto until = std::chrono::steady_clock::now() + ROOM_PATIENCE;
             std::chrono::steady_clock::now() < until;) {
            tick(room, 5, 5);
            annika.poll();
            VxBytes m;
            while (annika.take(m)) {
                if (m.size() > 0 && m.getByte(0) == NET_ASK_PLAYERDATA && !named) {
                    annika.send(msg_client_playerdata("Annika"));
                    annika.send(msg_clientready(true));
                    named = true;
                }
                if (m.size() > 0 && m.getByte(0) == NET_MAPDATA)
                    annika.send(msg_signal(NET_MAPLOADED));
            }
            if (!clients.empty() && clients[0].ready && clients[0].maploaded &&
                player[1].name == "Annika")
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // Toggle AI on the free slot, the third: a computer player joins.
    void add_computer() {
        for (int b : {1, 0}) {
            qf_test::put_mouse(285, 116 * 2 + 84 + 10, b);
            check_mouse_stuff();
            drawqueue.clear();
            last = net_hostgame();
        }
        drawqueue.clear();
    }
    void close() {
        const auto until = std::chrono::steady_clock::now() + ROOM_PATIENCE;
        for (int i = 0; last != NET_FIRST && std::chrono::steady_clock::now() < until; ++i) {
            qf_test::put_mouse(50, H - 20, i % 4 < 2 ? 1 : 0);
            check_mouse_stuff();
            drawqueue.clear();
            last = net_hostgame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        drawqueue.clear();
        net.unload();
        clients.clear();
    }
};
host_room room;

// A joiner's room, Annika's, with a scripted host, Hedda: both named, Duel
// loaded, and Annika ready.
struct join_room {
    MosuroEngine host, hostchat;
    int hslot = -1, hcslot = -1;
    int last = NET_CLIENT;
    static int listen(MosuroEngine& e) {
        for (int tries = 0; tries < 5; ++tries) {
            const int p = net_test::free_port();
            if (e.enableTCPListen(p)) return p;
        }
        return -1;
    }
    void run(const std::function<bool()>& done) {
        for (const auto until = std::chrono::steady_clock::now() + ROOM_PATIENCE;
             !done() && std::chrono::steady_clock::now() < until;) {
            tick([&] { last = net_joingame(); }, 5, 5);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    void send(VxBytes m) { host.sendTCP(hslot, m); }
    bool from_joiner(int id) {
        VxBytes m;
        while (host.getMessage(hslot, m))
            if (m.size() > 0 && m.getByte(0) == id) return true;
        return false;
    }
    bool open() {
        global.netname = "Annika";
        if (!init_networking() || !net.init(false)) return false;
        net.lobbythread = -1;
        for (MosuroEngine* e : {&host, &hostchat}) {
            e->setMaxConnections(2);
            if (!e->initialize()) return false;
        }
        const int gport = listen(host), cport = listen(hostchat);
        std::tie(net.thread, hslot) = qf_test::connect_engines(*net.engine, host, gport);
        std::tie(net.chatthread, hcslot) =
            qf_test::connect_engines(*net.chatengine, hostchat, cport);
        if (net.thread < 0 || net.chatthread < 0) return false;
        net_playertable t;
        t.placement = 1;
        t.slot[0] = {true, "Hedda", 0, NET, 1, player_color(0, 0), ""};
        t.slot[1] = {true, "Annika", 1, NET, 2, player_color(1, 0), "127.0.0.1"};
        send(msg_playertable(t));
        run([] { return net.client_pnum == 1; });
        if (!load_map("(2P) Duel", "maps/Duel.map", true)) return false;
        VxBytes map = mapdata();
        worldmap.set_name("");
        send(map);
        run([] { return worldmap.get_name() == "(2P) Duel"; });
        send(msg_menudata({10, 5000, 3, 4000, true}));
        run([] { return player[0].cash == 5000; });
        send(msg_signal(NET_ASK_PLAYERDATA));
        run([&] { return from_joiner(NET_PLAYERDATA); });
        // Ready, pressed and released over the button.
        for (int b : {1, 0, 0}) {
            qf_test::put_mouse(W - 60, H - 22, b);
            check_mouse_stuff();
            drawqueue.clear();
            last = net_joingame();
        }
        run([&] { return from_joiner(NET_CLIENTREADY); });
        send(msg_slotready(1, true));
        run([&] {
            for (const drawthing& d : drawqueue)
                if (d.type == DRAW_SPRITE && d.bmp == glb.bmp(28)) return true;
            return false;
        });
        return last == NET_CLIENT;
    }
    void close() {
        drawqueue.clear();
        net.unload();
        net.thread = net.chatthread = -1;
        net.client_pnum = -1;
    }
};
join_room joiner;

// Texts no picture of ours stands behind, so that they stay as they are
// whatever the art does: the lobby draws on the cleared black screen, where a
// plain button (white at 0.4) gives its black label 3.6:1 at most.
struct not_ours {
    const char* screen;
    const char* text;
};
const not_ours NOT_OURS[] = {{"lobby", "Back"}};

bool ours(const char* screen, const std::string& text) {
    for (const not_ours& n : NOT_OURS)
        if (screen == std::string(n.screen) && text == n.text) return false;
    return true;
}

struct screen_case {
    std::string name;
    std::function<std::vector<drawthing>()> frame;
    std::function<void()> leave; // back to where the next screen starts
};

// The box of the first text of the queue reading `text`; none when absent.
bool find_text(const std::vector<drawthing>& q, const std::string& text, box& b) {
    for (const drawthing& d : q)
        if (is_text(d) && d.str == text) {
            b = text_box(d);
            return true;
        }
    return false;
}

// The map checker on an empty map: two players without an HQ.
std::vector<drawthing> checker_frame() {
    worldmap = _map(15, 15);
    for (_player& p : player) p.reset();
    return ticks([] { mcheck(); }, 5, 5, 3);
}

void leave_checker() {
    input::sim::press(input::K_ENTER);
    mcheck();
    input::sim::release(input::K_ENTER);
    drawqueue.clear();
    hotseat_world();
}

// The tints a player can pick, each army's four.
std::vector<int> player_tints() {
    std::vector<int> t;
    for (int a = 0; a < NUM_ARMIES; ++a)
        for (int v = 0; v < 4; ++v) t.push_back(player_color(a, v));
    return t;
}

// Ticks into a turn while its announcement is opaque.
const int TURN_ANNOUNCED = 10;

std::string rgb_name(int c) {
    return "(" + std::to_string(qf_getr(c)) + ", " + std::to_string(qf_getg(c)) + ", " +
           std::to_string(qf_getb(c)) + ")";
}

const screen_case SCREENS[] = {
    {"title menu", [] { return ticks([] { do_first(); }, 5, 5, 3); }, [] {}},
    {"hot-seat set-up", [] { return ticks([] { do_load(); }, 5, 5, 12); }, [] {}},
    {"hot-seat set-up, Start! hovered", [] { return ticks([] { do_load(); }, W - 60, H - 25, 12); },
     [] {
         for (int b : {1, 0}) {
             qf_test::put_mouse(50, H - 20, b);
             check_mouse_stuff();
             do_load();
         }
         drawqueue.clear();
     }},
    {"options", [] { return ticks([] { do_gameoptions(false); }, 5, 5, 3); }, [] {}},
    {"load game", [] { return ticks([] { do_gameload(); }, 5, 5, 3); }, [] {}},
    {"map editor", [] { return ticks([] { mfirst(); }, 5, 5, 3); }, [] {}},
    {"map editor, new map", [] { return ticks([] { mnew(); }, 5, 5, 3); }, [] {}},
    {"map editor, load map", [] { return ticks([] { mload(); }, 5, 5, 3); }, [] {}},
    {"map checker", checker_frame, leave_checker},
    {"lobby", lobby_frame, leave_lobby},
    {"room as host",
     [] {
         if (!room.open()) return std::vector<drawthing>{};
         return ticks([] { room.last = net_hostgame(); }, 5, 5, 3);
     },
     [] {}},
    {"room as host, a computer player",
     [] {
         room.add_computer();
         return ticks([] { room.last = net_hostgame(); }, 5, 5, 3);
     },
     [] { room.close(); }},
    {"room as joiner",
     [] {
         if (!joiner.open()) return std::vector<drawthing>{};
         return ticks([] { joiner.last = net_joingame(); }, 5, 5, 3);
     },
     [] { joiner.close(); }},
    {"game screen", [] { return game_frame(TURN_SHOWN); }, [] {}},
    {"save menu", [] { return over_the_game(ticks([] { do_savemenu(); }, 5, 5, 3)); },
     [] {
         for (int b : {1, 0}) {
             qf_test::put_mouse(W / 2, 0, b);
             check_mouse_stuff();
             drawqueue.clear();
         }
     }},
    {"build menu", build_menu_frame, close_build_menu},
    {"winner screen",
     [] {
         player[1].playing = false;
         return ticks([] { show_winner(); }, 5, 5, 100);
     },
     [] {}},
};

// A text each of these screens shows only in the state the test wants of it:
// the set-up's longest label, the ready joiner, the hovered unit.
const std::pair<const char*, const char*> SHOWN[] = {
    {"hot-seat set-up", "Show Attacking Damage: Yes"},
    {"hot-seat set-up", "Start!"},
    {"hot-seat set-up, Start! hovered", "Start!"},
    {"map checker", "Player 1 has no HQ"},
    {"room as host", "Kick!"},
    {"room as host", "Annika"},
    {"room as host", "Start!"},
    {"room as host, a computer player", "CPU"},
    {"room as joiner", "Ready!"},
    {"build menu", "Price: "},
    {"winner screen", "Game Over"},
};

bool shows(const screen_report& r, const std::string& text) {
    for (const measured& m : r.texts)
        if (m.text.find(text) != std::string::npos) return true;
    return false;
}

TEST(ArtWindow, EveryTextStandsOutFromThePictureBehindItAndStaysInItsButton) {
    if (!window_up && std::getenv("DISPLAY")) FAIL() << "a display is set but no window opened";
    if (!window_up) GTEST_SKIP() << "no display";
    qf_test::game_screen_size(W, H);
    game = gamestate::getinstance();
    refresh_maplist();
    hotseat_world();
    std::vector<screen_case> screens(std::begin(SCREENS), std::end(SCREENS));
    // The new turn's announcement, in every tint a player can pick.
    for (int tint : player_tints())
        screens.push_back({"turn banner in " + rgb_name(tint),
                           [tint] { return game_frame(TURN_ANNOUNCED, tint); }, [] {}});
    std::ostringstream summary;
    for (const screen_case& s : screens) {
        SCOPED_TRACE(s.name);
        const std::vector<drawthing> q = s.frame();
        ASSERT_FALSE(q.empty()) << "the screen drew nothing";
        const screen_report r = measure(q);
        // The computer player's caption keeps clear of the Toggle AI button
        // beside it.
        box cpu;
        if (find_text(q, "CPU", cpu))
            for (size_t i = 1; i < q.size(); ++i)
                if (is_text(q[i]) && q[i].str == "Toggle AI" && q[i - 1].type == RECTROUNDED) {
                    const drawthing& bt = q[i - 1];
                    EXPECT_TRUE(cpu.x1 <= bt.x || cpu.x0 >= bt.x + bt.w || cpu.y1 <= bt.y ||
                                cpu.y0 >= bt.y + bt.h)
                        << "\"CPU\" under Toggle AI at " << bt.x << "," << bt.y;
                }
        s.leave();
        ASSERT_FALSE(r.texts.empty()) << "no text measured";
        for (const auto& [screen, text] : SHOWN)
            if (s.name == screen) {
                EXPECT_TRUE(shows(r, text)) << "no \"" << text << "\"";
            }
        if (s.name.rfind("turn banner", 0) == 0) {
            EXPECT_TRUE(shows(r, "Player 1")) << "no announcement";
        }
        summary << s.name << ": lowest " << r.lowest() << "\n";
        for (const measured& m : r.texts) {
            summary << "    " << m.contrast << "  \"" << m.text << "\"\n";
            if (ours(s.name.c_str(), m.text)) {
                EXPECT_GE(m.contrast, m.wanted) << '"' << m.text << '"';
            }
        }
        for (const std::string& f : r.faults) ADD_FAILURE() << f;
    }
    std::cout << summary.str();
}

// The set-up screens' option column is 170 pixels wide at the smallest screen,
// 800 by 600; every text the options step through fits it in the shipped font.
TEST(ArtWindow, EveryValueOfTheSetUpOptionsFitsItsButton) {
    if (!window_up) GTEST_SKIP() << "no display";
    game = gamestate::getinstance();
    gameoptions.reset();
    const int narrowest = 170; // (xratio + 1) * 170 / 2 with xratio 1
    for (int k = 0; k < NUM_GAME_OPTIONS; ++k)
        for (int step = 0; step < 20; ++step) {
            const std::string t = game_option_text(k);
            EXPECT_LE(normal.width(t), narrowest) << '"' << t << '"';
            step_game_option(k, 1);
        }
}

} // namespace
