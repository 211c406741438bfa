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
#include "platform/files.h"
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
#include <memory>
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
        if (q[k].type == RECTFILL && q[k].x <= 0 && q[k].y <= 0 &&
            q[k].x + q[k].w >= gfx::screen_width() && q[k].y + q[k].h >= gfx::screen_height())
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

struct inked {
    double contrast = 1.0;
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1; // the pixels it changed; x1 < 0 none
    bool off_screen = false;
};

// A text's ink in the frame `all`, against the same pixels in `without`
// (the frame without the text) around its box: its pixels are those the
// text changes; its contrast is that of the pixels it covers most, the
// lowest tenth of them counting.
inked ink_of(const qf_test::Frame& all, const qf_test::Frame& without, const box& b) {
    inked k;
    const int x0 = std::max(0, b.x0 - 2), y0 = std::max(0, b.y0 - 2);
    const int x1 = std::min(gfx::screen_width(), b.x1 + 2);
    const int y1 = std::min(gfx::screen_height(), b.y1 + 2);
    if (x0 >= x1 || y0 >= y1) {
        k.off_screen = true;
        return k;
    }
    struct px {
        double change, text, behind;
    };
    std::vector<px> pixels;
    double most = 0;
    k.x0 = x1;
    k.y0 = y1;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const qf_test::Rgb a = all.at(x, y), o = without.at(x, y);
            const double change =
                std::max({std::abs(a.r - o.r), std::abs(a.g - o.g), std::abs(a.b - o.b)});
            if (change < 1) continue;
            pixels.push_back({change, luminance(a), luminance(o)});
            most = std::max(most, change);
            k.x0 = std::min(k.x0, x);
            k.y0 = std::min(k.y0, y);
            k.x1 = std::max(k.x1, x);
            k.y1 = std::max(k.y1, y);
        }
    std::vector<double> core;
    for (const px& p : pixels)
        if (p.change >= 0.9 * most) core.push_back(ratio(p.text, p.behind));
    std::sort(core.begin(), core.end());
    k.contrast = core.empty() ? 1.0 : core[core.size() / 10];
    return k;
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
        const qf_test::Frame without = replay(q, long(i));
        const inked k = ink_of(all, without, b);
        if (k.off_screen) continue;
        const double c = k.contrast;
        const int ix0 = k.x0, iy0 = k.y0, ix1 = k.x1, iy1 = k.y1;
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
        if (inner && d.str.find_first_not_of(' ') == d.str.find("Start!")) {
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
std::vector<drawthing> build_menu_frame(int32_t cash = 50000) {
    if (!duel()) return {};
    player[0].cash = cash;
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
    int port = -1;
    // Hedda hosting on her own.
    bool listen() {
        global.netname = "Hedda";
        // A map for the two of them: Start! is offered once she is ready.
        global.lastmap = "(2P) Duel";
        if (!init_networking() || !net.init(true)) return false;
        port = -1;
        for (int tries = 0; tries < 5 && port < 0; ++tries)
            if (net.engine->enableTCPListen(port = net_test::free_port()) == false) port = -1;
        for (int tries = 0; tries < 5; ++tries)
            if (net.chatengine->enableTCPListen(net_test::free_port())) break;
        net.lobbythread = -1;
        return port >= 0;
    }
    bool open() {
        if (!listen() || !annika.start(port)) return false;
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
            qf_test::put_mouse(50, global.screen_height - 20, i % 4 < 2 ? 1 : 0);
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
    // With `ready`, Annika is ready at the end, her READY mark shown.
    bool open(bool ready = true) {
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
        if (!ready) return last == NET_CLIENT;
        // Ready, pressed and released over the button.
        for (int b : {1, 0, 0}) {
            qf_test::put_mouse(global.screen_width - 60, global.screen_height - 22, b);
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
        // Back, so that the room is set up anew when it is next entered.
        for (int b : {1, 0}) {
            qf_test::put_mouse(50, global.screen_height - 25, b);
            check_mouse_stuff();
            drawqueue.clear();
            last = net_joingame();
        }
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
    {"build menu", [] { return build_menu_frame(); }, close_build_menu},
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

// ---- The labels that stood out least, at both sizes a player plays ----

// The screen and the game's pictures at w x h.
bool screen_at(int w, int h) {
    unload_graphics();
    free_characters();
    if (!gfx::setup_screen(w, h, false)) return false;
    qf_test::game_screen_size(w, h);
    load_graphics();
    load_characters();
    return gfx::screen_width() == w && gfx::screen_height() == h;
}

// The frame of the queue without the commands `skip` holds.
qf_test::Frame replay_without(const std::vector<drawthing>& q,
                              const std::function<bool(size_t)>& skip) {
    drawqueue.clear();
    for (size_t i = 0; i < q.size(); ++i)
        if (!skip(i)) drawqueue.push_back(q[i]);
    return qf_test::Frame();
}

// The label's ink against what is really behind it: the frame without the
// label and the copies that outline it.
inked label_ink(const std::vector<drawthing>& q, size_t at) {
    const qf_test::Frame all = replay(q, -1);
    const qf_test::Frame behind = replay_without(q, [&](size_t i) {
        return is_text(q[i]) && q[i].str == q[at].str && std::abs(q[i].x - q[at].x) <= 1 &&
               std::abs(q[i].y - q[at].y) <= 1;
    });
    return ink_of(all, behind, text_box(q[at]));
}

// The last command queued that draws a text beginning with `text` after
// its leading blanks (outlines come first), or -1.
long find_label(const std::vector<drawthing>& q, const std::string& text) {
    long at = -1;
    for (size_t i = 0; i < q.size(); ++i)
        if (is_text(q[i]) &&
            q[i].str.compare(q[i].str.find_first_not_of(' '), text.size(), text) == 0)
            at = long(i);
    return at;
}

// How many pixels of the box the backdrop alone (the queue's first command)
// shows lighter (`light`) or darker than `lum`.
int backdrop_pixels(const std::vector<drawthing>& q, box b, bool light, double lum) {
    const qf_test::Frame back = replay_without(q, [](size_t i) { return i > 0; });
    int n = 0;
    for (int y = std::max(0, b.y0); y < std::min(gfx::screen_height(), b.y1); ++y)
        for (int x = std::max(0, b.x0); x < std::min(gfx::screen_width(), b.x1); ++x)
            n += (luminance(back.at(x, y)) > lum) == light;
    return n;
}

std::unique_ptr<join_room> fresh_joiner;
std::unique_ptr<host_room> fresh_room;

// With QF_ART_SHOTS naming a folder, each frame measured is saved there.
void save_frame(const std::vector<drawthing>& q, const std::string& path) {
    const qf_test::Frame f = replay(q, -1);
    std::vector<std::uint8_t> px;
    for (int y = 0; y < gfx::screen_height(); ++y)
        for (int x = 0; x < gfx::screen_width(); ++x) {
            const qf_test::Rgb c = f.at(x, y);
            px.insert(px.end(), {std::uint8_t(c.r), std::uint8_t(c.g), std::uint8_t(c.b), 255});
        }
    files::write_png(path, gfx::screen_width(), gfx::screen_height(), px);
}

struct label_case {
    std::string name, text;
    std::function<std::vector<drawthing>()> frame;
    std::function<void()> leave;
    // Beside the contrast: what else must hold of the frame; faults in words.
    std::function<void(const std::vector<drawthing>&, size_t, std::vector<std::string>&)> place;
};

// Start! and Ready? stand on the white plate, whose top the map preview's
// box leaves clear; the label inside its inner frame, in its middle.
void on_the_plate(const std::vector<drawthing>& q, size_t at, std::vector<std::string>& faults) {
    const int w = gfx::screen_width(), h = gfx::screen_height();
    const float xr = w / 800.0f, yr = h / 600.0f;
    const int mx = int(619 * xr), box_right = mx + int(150 * xr);
    const int box_bottom = int(412 * yr) + int(150 * yr);
    const int under_box = backdrop_pixels(
        q, {std::max(mx, w - 116), box_bottom - 8, std::min(box_right, w - 4), box_bottom}, true,
        0.8);
    if (under_box > 0)
        faults.push_back("the white plate reaches " + std::to_string(under_box) +
                         " pixels under the map's box");
    const int off = backdrop_pixels(q, {w - 114, h - 36, w - 6, h - 6}, false, 0.8);
    if (off > 0)
        faults.push_back(std::to_string(off) + " pixels round the button are off the white plate");
    for (const std::string& f : measure(q).faults)
        if (f.find(q[at].str) != std::string::npos) faults.push_back(f);
    // Its ink keeps 2 pixels from the lines of the innermost frame round it;
    // Start! stands in that frame's middle.
    const inked k = label_ink(q, at);
    const box b = text_box(q[at]);
    const int cx = (b.x0 + b.x1) / 2, cy = (b.y0 + b.y1) / 2;
    const drawthing* inner = nullptr;
    for (const drawthing& f : q)
        if (f.type == RECT && cx > f.x && cx < f.x + f.w && cy > f.y && cy < f.y + f.h &&
            (!inner || f.w < inner->w))
            inner = &f;
    if (!inner || k.x1 < 0) {
        faults.push_back("no frame round the label");
        return;
    }
    const int left = k.x0 - inner->x, right = inner->x + inner->w - k.x1;
    const int top = k.y0 - inner->y, bottom = inner->y + inner->h - k.y1;
    std::ostringstream where;
    where << "\"" << q[at].str << "\": ink " << left << ", " << top << ", " << right << ", "
          << bottom << " pixels from its frame's left, top, right and bottom lines";
    if (std::min({left, right, top, bottom}) < 2) faults.push_back(where.str());
    if (q[at].str.find("Start!") != std::string::npos && std::abs(left - right) > 2)
        faults.push_back(where.str() + ", off its middle");
}

const label_case LABELS[] = {
    {"joiner's room, not ready", "Ready?",
     [] {
         // A room of its own at each size: its host's engines start once.
         fresh_joiner = std::make_unique<join_room>();
         if (!fresh_joiner->open(false)) return std::vector<drawthing>{};
         return ticks([] { fresh_joiner->last = net_joingame(); }, 5, 5, 12);
     },
     [] {
         fresh_joiner->close();
         fresh_joiner.reset();
     },
     [](const std::vector<drawthing>& q, size_t at, std::vector<std::string>& faults) {
         on_the_plate(q, at, faults);
         // The settings list lies on the cream panel the host's buttons have.
         for (const drawthing& d : q)
             if (d.type == RECTFILL && d.w == 200 && d.h == 110) {
                 const int off = backdrop_pixels(q, {d.x, d.y, d.x + d.w, d.y + d.h}, false, 0.3);
                 if (off > 0)
                     faults.push_back("the settings list lies off its panel by " +
                                      std::to_string(off) + " pixels");
             }
     }},
    {"map checker", "Player 1 has no HQ", checker_frame, leave_checker, nullptr},
    {"build menu, a unit too dear", "Price: ", [] { return build_menu_frame(0); },
     [] {
         close_build_menu();
         player[0].cash = 50000;
     },
     nullptr},
    {"room as host, alone", NOT_ENOUGH_PLAYERS,
     [] {
         if (!room.listen()) return std::vector<drawthing>{};
         return ticks([] { room.last = net_hostgame(); }, 5, 5, 12);
     },
     [] { room.close(); },
     [](const std::vector<drawthing>& q, size_t at, std::vector<std::string>& faults) {
         // Its black bar holds the whole line.
         const box b = text_box(q[at]);
         const int lit = backdrop_pixels(q, {b.x0 - 1, b.y0 - 1, b.x1 + 1, b.y1 + 1}, true, 0.02);
         if (lit > 0) faults.push_back(std::to_string(lit) + " pixels round it are off its bar");
     }},
    {"room as host, Start!", "Start!",
     [] {
         // Annika's link starts once.
         fresh_room = std::make_unique<host_room>();
         if (!fresh_room->open()) return std::vector<drawthing>{};
         return ticks([] { fresh_room->last = net_hostgame(); }, 5, 5, 12);
     },
     [] {
         fresh_room->close();
         fresh_room.reset();
     },
     on_the_plate},
    {"hot-seat set-up", "Start!", [] { return ticks([] { do_load(); }, 5, 5, 12); },
     [] {
         // Back: the next entry sets the screen up for the size then.
         for (int b : {1, 0}) {
             qf_test::put_mouse(50, global.screen_height - 25, b);
             check_mouse_stuff();
             do_load();
         }
         drawqueue.clear();
     },
     on_the_plate},
};

// Each label at 800 x 600 and 1024 x 768: its ink against what is behind
// it, 4.5:1 at least, and in its place. The table goes to the output.
TEST(ArtWindow, TheLabelsThatStoodOutLeastReadAndStayInTheirPlacesAtBothSizes) {
    if (!window_up) GTEST_SKIP() << "no display";
    game = gamestate::getinstance();
    std::ostringstream table;
    table << "size      | screen | label | contrast\n";
    for (const auto& [w, h] : {std::pair{800, 600}, std::pair{1024, 768}}) {
        ASSERT_TRUE(screen_at(w, h));
        refresh_maplist();
        hotseat_world();
        for (const label_case& c : LABELS) {
            SCOPED_TRACE(c.name + " at " + std::to_string(w) + "x" + std::to_string(h));
            const std::vector<drawthing> q = c.frame();
            const long at = find_label(q, c.text);
            if (const char* dir = std::getenv("QF_ART_SHOTS"))
                save_frame(q, std::string(dir) + "/" + c.name + " " + std::to_string(w) + ".png");
            std::vector<std::string> faults;
            double contrast = 0;
            if (at >= 0) {
                contrast = label_ink(q, size_t(at)).contrast;
                if (c.place) c.place(q, size_t(at), faults);
            }
            c.leave();
            EXPECT_GE(at, 0) << "no \"" << c.text << "\"";
            if (at < 0) continue;
            table << w << "x" << h << " | " << c.name << " | \"" << q[size_t(at)].str << "\" | "
                  << contrast << ":1\n";
            EXPECT_GE(contrast, 4.5) << '"' << q[size_t(at)].str << '"';
            for (const std::string& f : faults) ADD_FAILURE() << f;
        }
    }
    std::cout << table.str();
    ASSERT_TRUE(screen_at(W, H));
}

} // namespace
