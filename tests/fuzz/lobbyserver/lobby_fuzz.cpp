// The lobby server's rules and the lobby codec on arbitrary input. The
// first byte picks the target:
// - even: the codec's readers on the rest (record, list, request, update),
//   with the record's wire form read back the same;
// - odd: a script of connections, messages, probe answers and passes run
//   through the rules, every message they send checked: one frame at most,
//   a known tag, a game list that inflates and holds only valid records and
//   clean names, chat lines within their length; and every event line kept
//   free of control bytes.
#include "lobby.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const int SLOTS = 6;

class checking_transport : public lobby_transport {
public:
    explicit checking_transport(const lobby_config& c) : config_(c) {}
    void send(int slot, const VxBytes& msg) override {
        if (slot < 0 || slot >= SLOTS || msg.size() > 65527 || msg.size() < 4) abort();
        VxBytes body = msg;
        std::string tag;
        if (!lobby_take_tag(body, tag)) abort();
        if (tag == TAG_LOBD) {
            if (!lobby_inflate(body, LOBD_INFLATE_MAX)) abort();
            if (body.size() > LOBD_PAYLOAD_MAX || body.size() < 4) abort();
            const unsigned n = unsigned(body.getByte(0)) << 8 | body.getByte(1);
            lobby_list l;
            if (!lobby_read_lobd(body, l) || l.games.size() != n || !l.players_given) abort();
            if (int(n) > config_.max_games || body.size() != 0) abort();
            for (const std::string& p : l.players) check_name(p);
            // The client's next request, naming every game, must fit.
            unsigned long request = 2;
            for (const lobby_list::game& g : l.games) {
                const std::string& name = g.unchanged ? g.name : g.record.name;
                check_name(name);
                request += lobby_qlob_entry_size(name);
            }
            if (request > config_.qlob_max) abort();
        } else if (tag == TAG_TEXT) {
            if (body.size() > LOBBY_NAME_MAX + 2 + LOBBY_CHAT_MAX) abort();
        } else if (tag == TAG_NAME) {
            check_name(body.getAsString());
        } else if (tag != TAG_MOTD && tag != TAG_QNAM && tag != TAG_EPRT) {
            abort();
        }
    }
    void probe(int slot, uint64_t id, const std::string&) override {
        last_probe_slot = slot;
        last_probe_id = id;
    }
    // Whatever a client sent, an event stays one line with nothing for a
    // terminal to act on.
    void event(const std::string& line) override {
        for (char c : line)
            if (uint8_t(c) < 0x20 || uint8_t(c) == 0x7F) abort();
    }
    void close(int slot) override {
        if (slot < 0 || slot >= SLOTS) abort();
    }

    int last_probe_slot = -1;
    uint64_t last_probe_id = 0;

private:
    static void check_name(const std::string& n) {
        if (n.empty() || n.size() > LOBBY_NAME_MAX) abort();
        for (char c : n)
            if (uint8_t(c) < 0x20 || uint8_t(c) == 0x7F) abort();
    }
    lobby_config config_;
};

void codec(const uint8_t* data, size_t size) {
    VxBytes in;
    for (size_t i = 0; i < size; ++i) in.appendByte(data[i]);

    VxBytes r = in;
    lobby_record rec;
    if (lobby_read_record(r, rec)) {
        VxBytes again;
        lobby_append_record(again, rec);
        const size_t used = size - r.size();
        std::string front = in.getAsString().substr(0, used);
        if (again.getAsString() != front || lobby_record_crc(rec) != lobby_crc(again)) abort();
    }
    VxBytes l = in;
    lobby_list list;
    if (lobby_read_lobd(l, list)) {
        std::vector<std::string> cached;
        for (const lobby_list::game& g : list.games) cached.push_back(g.name);
        std::vector<int> m = lobby_match_cached(list, cached);
        if (m.size() != list.games.size()) abort();
    }
    std::vector<lobby_cached> q = lobby_read_qlob(in);
    if (q.size() > size / 5 + 1) abort();
    lobby_update u;
    std::string why;
    if (lobby_read_gupd(in, u, why) && (u.players > 4 || u.maxplayers > 4)) abort();
    VxBytes z = in;
    if (lobby_inflate(z, 4096) && z.size() > 4096) abort();
}

// Reads the script: one byte an operation, with its operands after it.
class script {
public:
    script(const uint8_t* d, size_t n) : d_(d), n_(n) {}
    bool more() const { return at_ < n_; }
    uint8_t byte() { return at_ < n_ ? d_[at_++] : 0; }
    std::string bytes(size_t n) {
        std::string s;
        while (n-- > 0 && at_ < n_) s.push_back(char(d_[at_++]));
        return s;
    }

private:
    const uint8_t* d_;
    size_t n_;
    size_t at_ = 0;
};

void rules(const uint8_t* data, size_t size) {
    lobby_config c;
    c.max_clients = SLOTS;
    c.max_games = 3;
    c.game_timeout = 2;
    c.rate = 30;
    c.qlob_max = 600;
    checking_transport t(c);
    lobby_server server(c, t, SLOTS);
    static const char* const tags[] = {TAG_NAME, TAG_CVER, TAG_MOTD, TAG_QLOB, TAG_CHAT,
                                       TAG_JOIN, TAG_INLB, TAG_GUPD, TAG_LOBD, "ZZZZ"};
    uint64_t now = 1000;
    script s(data, size);
    while (s.more()) {
        const uint8_t op = s.byte();
        const int slot = s.byte() % SLOTS;
        switch (op % 6) {
        case 0:
            server.connected(slot, "127.0.0.1", now);
            break;
        case 1:
            server.disconnected(slot, "gone");
            break;
        case 2:
        case 3: { // a message; 3 deflates its payload, as LOBD and GUPD travel
            const std::string tag = tags[s.byte() % 10];
            VxBytes payload;
            payload.appendString(s.bytes(s.byte()));
            VxBytes msg;
            if (op % 6 == 3 && payload.size() > 0) {
                if (!lobby_compressed(tag.c_str(), payload, msg)) abort();
            } else {
                msg = lobby_message(tag.c_str(), payload.getAsString());
            }
            if (server.state(slot) != LS_FREE) server.message(slot, msg, now);
            break;
        }
        case 4: {
            lobby_record r; // a valid full update, so that games get listed
            r.players = s.byte() % 5;
            r.maxplayers = s.byte() % 5;
            r.mapw = uint8_t(1 + s.byte() % 50);
            r.maph = uint8_t(1 + s.byte() % 4);
            r.mapname = s.bytes(s.byte() % 40);
            VxBytes msg;
            if (!lobby_gupd_full(r, msg)) abort();
            if (server.state(slot) != LS_FREE) server.message(slot, msg, now);
            break;
        }
        case 5:
            if (t.last_probe_slot >= 0)
                server.probe_done(t.last_probe_slot, t.last_probe_id, slot & 1, "probed");
            now += uint64_t(s.byte()) * 20;
            server.end_pass(now);
            break;
        }
    }
    server.end_pass(now + 5000);
    if (server.games() > c.max_games || server.clients() > SLOTS) abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    if (data[0] % 2 == 0)
        codec(data + 1, size - 1);
    else
        rules(data + 1, size - 1);
    return 0;
}
