#include "lobby.h"

#include "names.h"

#include <algorithm>

namespace {

// Distinct game lists kept between changes; more distinct caches than this
// in one pass start the memo afresh (each list is at most one frame).
const size_t MEMO_MAX = 64;
// Player names are deflated in runs of this many slots: a player who comes
// or goes costs the deflating of one run.
const size_t PLAYER_RUN = 32;
// Games' parts deflated whole a second, at most (each up to 65,000 bytes):
// more are laid together from the games' pieces, as the first of each is.
const int64_t WHOLE_PER_SECOND = 10;
// The longest version text we keep and repeat back.
const size_t VERSION_MAX = 32;
// The largest frame of a chat line: the frame's head, the tag, the name,
// ": " and the line.
const int64_t CHAT_FRAME_MAX = 6 + 4 + LOBBY_NAME_MAX + 2 + LOBBY_CHAT_MAX;
// A client over its chat budget is told at most this often.
const uint64_t CHAT_TELL_MS = 10000;

std::string quoted(const std::string& s) {
    return "\"" + lobby_escaped(s) + "\"";
}

// Messages of a connection that has not sent NAME yet that are answered.
bool answered_before_name(const std::string& tag) {
    return tag == TAG_CVER || tag == TAG_MOTD || tag == TAG_QLOB || tag == TAG_CHAT;
}

} // namespace

std::string lobby_escaped(const std::string& text) {
    return escaped_text(text, "\\\"");
}

std::string lobby_clean_name(const std::string& chosen) {
    const std::string s = blanked_controls(lobby_cut(chosen, LOBBY_NAME_MAX), '?');
    return s.empty() ? "Player" : s;
}

lobby_server::lobby_server(const lobby_config& config, lobby_transport& transport, int slots)
    : config_(config), out_(transport), conns_(size_t(slots)),
      runs_((size_t(slots) + PLAYER_RUN - 1) / PLAYER_RUN),
      run_stale_((size_t(slots) + PLAYER_RUN - 1) / PLAYER_RUN, 1) {
    // Either budget, full, takes one longest line to every client.
    const int64_t longest = (CHAT_FRAME_MAX + CHAT_SEND_COST) * int64_t(config_.max_clients);
    chat_capacity_ = 1000 * std::max(int64_t(config_.chat_rate) * CHAT_BURST_S, longest);
    standing_capacity_ = 1000 * longest;
    chat_total_cap_ = 1000 * std::max(int64_t(config_.chat_total), longest);
    chat_total_ = chat_total_cap_;
}

std::string lobby_server::who(const connection& c) const {
    std::string s = "#" + std::to_string(c.id);
    if (c.named) s += " " + quoted(c.given);
    return s;
}

void lobby_server::drop(const connection& c, const std::string& tag, const std::string& why) {
    out_.event("drop " + who(c) + " " + tag + ": " + why);
}

void lobby_server::send_text(int slot, const char* tag, const std::string& text) {
    out_.send(slot, lobby_message(tag, text));
}

uint64_t lobby_server::connected(int slot, const std::string& address, uint64_t now) {
    connection& c = conn(slot);
    if (c.state != LS_FREE) disconnected(slot, "its slot was taken over");
    c = connection();
    c.state = LS_NEW;
    c.id = next_id_++;
    c.address = address;
    c.connected_at = now;
    unnamed_.push_back({slot, c.id});
    c.budget = int64_t(config_.rate) * 1000;
    c.budget_at = now;
    c.chat_budget = chat_capacity_;
    c.chat_at = now;
    ++clients_;
    out_.event("connect #" + std::to_string(c.id) + " from " + address + " (slot " +
               std::to_string(slot) + ", clients: " + std::to_string(clients_) + ")");
    return c.id;
}

void lobby_server::disconnected(int slot, const std::string& why) {
    connection& c = conn(slot);
    if (c.state == LS_FREE) return;
    out_.event("disconnect " + who(c) + ": " + why);
    if (c.listed) unlist_game(slot, "its host left");
    if (c.state == LS_LOBBY) {
        players_changed(slot);
        --in_lobby_;
    }
    if (c.named) given_.erase(c.given);
    c = connection();
    --clients_;
}

bool lobby_server::take_budget(connection& c, uint64_t now) {
    const int64_t full = int64_t(config_.rate) * 1000;
    if (now > c.budget_at) {
        c.budget = std::min(full, c.budget + int64_t(now - c.budget_at) * config_.rate);
        c.budget_at = now;
    }
    if (c.budget >= 1000) {
        c.budget -= 1000;
        return true;
    }
    ++c.over_budget;
    note_drop(c);
    return false;
}

void lobby_server::note_drop(connection& c) {
    if (c.over_budget + c.chat_dropped == 1) over_budget_.push_back(int(&c - conns_.data()));
}

// A line goes out only within its sender's budget and the server's. Each
// client also earns standing, at an eighth of its rate from none when it
// comes, up to one longest line to everybody: a line paid from standing may
// use all of the server's budget, any other only its upper half, and a line
// past the sender's own budget costs it all of its standing. So a crowd of
// heavy senders leaves room for the lines of those who say little. Budgets
// are kept in thousandths of a byte, refilled by the millisecond.
bool lobby_server::take_chat_budget(connection& c, int64_t bytes, uint64_t now) {
    const int64_t cost = bytes * 1000;
    if (now > c.chat_at) {
        const int64_t ms = int64_t(now - c.chat_at);
        c.chat_budget = std::min(chat_capacity_, c.chat_budget + ms * config_.chat_rate);
        c.standing = std::min(standing_capacity_, c.standing + ms * config_.chat_rate / 8);
        c.chat_at = now;
    }
    if (now > chat_total_at_) {
        chat_total_ = std::min(chat_total_cap_,
                               chat_total_ + int64_t(now - chat_total_at_) * config_.chat_total);
        chat_total_at_ = now;
    }
    const bool own = c.chat_budget >= cost;
    const bool standing = c.standing >= cost;
    const bool room = chat_total_ - cost >= (standing ? 0 : chat_total_cap_ / 2);
    if (own && room) {
        c.chat_budget -= cost;
        c.standing = std::max<int64_t>(0, c.standing - cost);
        chat_total_ -= cost;
        return true;
    }
    // Past its own budget a sender loses its standing too.
    if (!own) c.standing = 0;
    ++c.chat_dropped;
    note_drop(c);
    if (c.chat_told_at == 0 || now - c.chat_told_at >= CHAT_TELL_MS) {
        c.chat_told_at = now;
        send_text(int(&c - conns_.data()), TAG_TEXT,
                  own ? "Server: the lobby is too busy to pass on your lines; try again in a "
                        "moment."
                      : "Server: you are saying more than the lobby passes on for one player; "
                        "your lines are dropped until you slow down.");
    }
    return false;
}

void lobby_server::set_state(connection& c, lobby_state s) {
    if (c.state == s) return;
    // The lobby's player list is the names in state lobby.
    if (c.state == LS_LOBBY || s == LS_LOBBY) players_changed(int(&c - conns_.data()));
    in_lobby_ += (s == LS_LOBBY) - (c.state == LS_LOBBY);
    c.state = s;
}

void lobby_server::message(int slot, VxBytes& msg, uint64_t now) {
    connection& c = conn(slot);
    if (c.state == LS_FREE) return;
    // Past the budget a message is read and dropped, whatever it holds.
    if (!take_budget(c, now)) return;
    std::string tag;
    if (!lobby_take_tag(msg, tag)) {
        drop(c, "message", "shorter than a tag (" + std::to_string(msg.size()) + " bytes)");
        return;
    }
    if (c.state == LS_NEW && tag != TAG_NAME && !answered_before_name(tag)) {
        drop(c, lobby_escaped(tag), "before NAME");
        return;
    }
    if (tag == TAG_NAME) {
        on_name(slot, msg.getAsString());
    } else if (tag == TAG_CVER) {
        on_cver(slot, msg.getAsString());
    } else if (tag == TAG_MOTD) {
        send_text(slot, TAG_MOTD, config_.motd);
    } else if (tag == TAG_QLOB) {
        on_qlob(slot, msg);
    } else if (tag == TAG_CHAT) {
        on_chat(slot, msg.getAsString(), now);
    } else if (tag == TAG_JOIN) {
        if (c.has_game) forget_game(slot);
        set_state(c, LS_JOINING);
        out_.event("join " + who(c));
    } else if (tag == TAG_INLB) {
        if (c.has_game) forget_game(slot);
        set_state(c, LS_LOBBY);
        out_.event("back in the lobby " + who(c));
    } else if (tag == TAG_GUPD) {
        on_gupd(slot, msg, now);
    } else {
        drop(c, lobby_escaped(tag), "unknown tag");
    }
}

std::string lobby_server::unique_name(const std::string& base, int self) const {
    auto holder = [&](const std::string& name) {
        auto it = given_.find(name);
        return it == given_.end() || it->second == self ? -1 : it->second;
    };
    if (holder(base) < 0) return base;
    // Each candidate is checked in the name table, so even a crowd of
    // "Player"s costs one lookup per number tried.
    for (unsigned n = 2;; ++n) {
        const std::string suffix = std::to_string(n);
        const std::string name = lobby_cut(base, LOBBY_NAME_MAX - suffix.size()) + suffix;
        if (holder(name) < 0) return name;
    }
}

void lobby_server::on_name(int slot, const std::string& text) {
    connection& c = conn(slot);
    const std::string chosen = lobby_clean_name(text);
    if (!c.named || chosen != c.chosen) {
        const std::string given = unique_name(chosen, slot);
        if (c.named) given_.erase(c.given);
        const bool renamed = !c.named || given != c.given;
        c.named = true;
        c.chosen = chosen;
        c.given = given;
        given_[given] = slot;
        if (given != chosen) send_text(slot, TAG_NAME, given);
        out_.event("name #" + std::to_string(c.id) + " " + quoted(chosen) +
                   (given != chosen ? " taken, given " + quoted(given) : std::string()));
        if (renamed && c.state == LS_LOBBY) players_changed(slot);
        if (renamed && c.has_game) stamp_game(c);
    }
    if (c.state == LS_NEW) set_state(c, LS_LOBBY);
}

void lobby_server::on_cver(int slot, const std::string& text) {
    connection& c = conn(slot);
    c.version = blanked_controls(lobby_cut(text, VERSION_MAX), '?');
    if (c.version == LOBBY_VERSION) return;
    send_text(slot, TAG_TEXT,
              "Server: your game reports version \"" + c.version + "\"; this lobby speaks " +
                  LOBBY_VERSION + ", so games listed here may not work with yours.");
    out_.event("version " + who(c) + " " + quoted(c.version) + ": warned");
}

void lobby_server::on_qlob(int slot, const VxBytes& payload) {
    connection& c = conn(slot);
    pending_lobd p{slot, c.id, {}};
    std::vector<lobby_cached> cached = lobby_read_qlob(payload);
    if (!cached.empty() && !listed_.empty()) {
        std::unordered_map<std::string, int> by_name;
        for (int s : listed_) by_name.emplace(conn(s).given, s);
        for (const lobby_cached& e : cached) {
            auto it = by_name.find(e.name);
            if (it != by_name.end() && conn(it->second).crc == e.crc)
                p.kept.push_back(conn(it->second).serial);
        }
        std::sort(p.kept.begin(), p.kept.end());
        p.kept.erase(std::unique(p.kept.begin(), p.kept.end()), p.kept.end());
    }
    pending_.push_back(std::move(p));
}

void lobby_server::on_chat(int slot, const std::string& text, uint64_t now) {
    connection& c = conn(slot);
    if (c.state == LS_NEW) {
        send_text(slot, TAG_QNAM, "");
        return;
    }
    const std::string prefix = c.given + ": ";
    std::string rest =
        text.compare(0, prefix.size(), prefix) == 0 ? text.substr(prefix.size()) : text;
    rest = blanked_controls(lobby_cut(rest, LOBBY_CHAT_MAX), ' ');
    const VxBytes line = lobby_message(TAG_TEXT, prefix + rest);
    const int64_t recipients = in_lobby_ + (c.state == LS_LOBBY ? 0 : 1);
    if (!take_chat_budget(c, recipients * (int64_t(line.size()) + 6 + CHAT_SEND_COST), now)) return;
    for (size_t s = 0; s < conns_.size(); ++s)
        if (conns_[s].state == LS_LOBBY || int(s) == slot) out_.send(int(s), line);
    out_.event("chat " + who(c) + ": " + std::to_string(rest.size()) + " bytes");
}

void lobby_server::stamp_game(connection& c) {
    c.record.name = c.given;
    c.record.address = c.address;
    c.listing.name = c.given;
    c.listing.record.clear();
    lobby_append_record(c.listing.record, c.record);
    c.crc = lobby_crc(c.listing.record);
    c.serial = next_serial_++;
    c.piece_stale = true;
    if (c.listed) games_changed();
}

bool lobby_server::list_game(int slot) {
    connection& c = conn(slot);
    if (c.listed) return true;
    if (int(listed_.size()) >= config_.max_games) return false;
    c.listed = true;
    c.waiting = false;
    listed_.push_back(slot);
    games_changed();
    out_.event("game " + who(c) + " listed: " + quoted(c.record.mapname) + " " +
               std::to_string(c.record.mapw) + "x" + std::to_string(c.record.maph) + ", " +
               std::to_string(c.record.players) + "/" + std::to_string(c.record.maxplayers) +
               " players (games: " + std::to_string(listed_.size()) + ")");
    if (!c.probed && config_.probe) {
        c.probed = true;
        out_.probe(slot, c.id, c.address);
    }
    return true;
}

void lobby_server::unlist_game(int slot, const std::string& why) {
    connection& c = conn(slot);
    if (!c.listed) return;
    c.listed = false;
    listed_.erase(std::find(listed_.begin(), listed_.end(), slot));
    games_changed();
    out_.event("game " + who(c) + " gone: " + why);
}

void lobby_server::forget_game(int slot) {
    unlist_game(slot, "its host left hosting");
    connection& c = conn(slot);
    c.has_game = false;
    c.waiting = false;
    c.record = lobby_record();
    c.listing = lobby_listing();
}

void lobby_server::on_gupd(int slot, const VxBytes& payload, uint64_t now) {
    connection& c = conn(slot);
    lobby_update u;
    std::string why;
    if (!lobby_read_gupd(payload, u, why)) {
        drop(c, TAG_GUPD, why);
        return;
    }
    const bool was_listed = c.listed;
    if (!u.full) {
        if (!c.has_game) {
            drop(c, TAG_GUPD, "a minimal update before a full one");
            return;
        }
        if (u.players != c.record.players || u.maxplayers != c.record.maxplayers) {
            c.record.players = u.players;
            c.record.maxplayers = u.maxplayers;
            stamp_game(c);
        }
    } else {
        const bool new_map = !c.has_game || u.record.mapname != c.record.mapname;
        c.record = std::move(u.record);
        c.has_game = true;
        stamp_game(c);
        if (was_listed && new_map)
            out_.event("game " + who(c) + " map " + quoted(c.record.mapname) + " " +
                       std::to_string(c.record.mapw) + "x" + std::to_string(c.record.maph));
    }
    c.last_gupd = now;
    set_state(c, LS_HOSTING);
    // The game sends its whole record only when its map changes: one refused
    // for a full list is kept, and listed as soon as there is room.
    if (!list_game(slot) && !c.waiting) {
        c.waiting = true;
        // Hosts that left while waiting leave entries behind: cleared out
        // before they could outnumber the connections.
        if (waiting_.size() >= conns_.size())
            waiting_.erase(std::remove_if(waiting_.begin(), waiting_.end(),
                                          [&](const held_slot& w) {
                                              return conn(w.slot).id != w.id ||
                                                     !conn(w.slot).waiting;
                                          }),
                           waiting_.end());
        waiting_.push_back({slot, c.id});
        out_.event("game " + who(c) + " waits: the list is full (" +
                   std::to_string(config_.max_games) + " games); listed once there is room");
    }
}

void lobby_server::probe_done(int slot, uint64_t id, bool reachable, const std::string& detail) {
    connection& c = conn(slot);
    if (c.state == LS_FREE || c.id != id) return;
    out_.event("probe " + who(c) + " " + detail + (reachable ? "" : ": EPRT sent"));
    if (!reachable) send_text(slot, TAG_EPRT, "");
}

void lobby_server::players_changed(int slot) {
    memo_.clear();
    run_stale_[size_t(slot) / PLAYER_RUN] = 1;
}

void lobby_server::games_changed() {
    memo_.clear();
    games_memo_.clear();
}

const VxBytes& lobby_server::lobd_for(const std::vector<uint64_t>& kept, uint64_t now) {
    std::string key(listed_.size(), '0');
    for (size_t i = 0; i < listed_.size(); ++i)
        if (std::binary_search(kept.begin(), kept.end(), conn(listed_[i]).serial)) key[i] = '1';
    auto it = memo_.find(key);
    if (it != memo_.end()) return it->second;
    if (memo_.size() >= MEMO_MAX) memo_.clear();

    // Pieces of what changed since they were last deflated, and only those.
    std::vector<lobby_lobd_game> games;
    for (size_t i = 0; i < listed_.size(); ++i) {
        connection& c = conn(listed_[i]);
        if (c.piece_stale) {
            c.piece = lobby_deflate_piece('\x01' + c.listing.record.getAsString());
            c.piece_stale = false;
        }
        games.push_back({&c.listing, &c.piece, key[i] == '1'});
    }
    // The games' part: laid together from their pieces at first; deflated
    // whole once the same part is asked for again, which makes it smaller
    // where games share a map, as often as the budget allows.
    if (now > whole_at_) {
        whole_budget_ = std::min(WHOLE_PER_SECOND * 1000,
                                 whole_budget_ + int64_t(now - whole_at_) * WHOLE_PER_SECOND);
        whole_at_ = now;
    }
    if (games_memo_.size() >= MEMO_MAX) games_memo_.clear();
    games_entry& part = games_memo_[key];
    if (part.asks++ == 0) {
        part.part = lobby_games_from_pieces(games, config_.qlob_max);
    } else if (!part.whole && whole_budget_ >= 1000) {
        whole_budget_ -= 1000;
        part.part = lobby_games_deflated(games, config_.qlob_max);
        part.whole = true;
    }

    std::vector<const lobby_lobd_players*> players;
    for (size_t r = 0; r < runs_.size(); ++r) {
        if (run_stale_[r]) {
            lobby_lobd_players& run = runs_[r];
            run.names.clear();
            const size_t end = std::min(conns_.size(), (r + 1) * PLAYER_RUN);
            for (size_t s = r * PLAYER_RUN; s < end; ++s)
                if (conns_[s].state == LS_LOBBY) run.names.push_back(conns_[s].given);
            run.piece = lobby_players_piece(run.names);
            run_stale_[r] = 0;
        }
        if (!runs_[r].names.empty()) players.push_back(&runs_[r]);
    }
    VxBytes msg;
    if (!lobby_lobd_from_parts(part.part, players, msg)) {
        // Too many pieces for one frame: deflated whole, which always fits.
        // Should even that fail, the client still gets an answer, which it
        // counts as one and cannot inflate.
        std::vector<const lobby_listing*> listings;
        std::vector<bool> unchanged;
        for (const lobby_lobd_game& g : games) {
            listings.push_back(g.listing);
            unchanged.push_back(g.unchanged);
        }
        std::vector<const std::string*> names;
        for (const lobby_lobd_players* run : players)
            for (const std::string& n : run->names) names.push_back(&n);
        if (!lobby_compressed(
                TAG_LOBD, lobby_lobd_payload(listings, unchanged, names, config_.qlob_max), msg))
            msg = lobby_message(TAG_LOBD);
    }
    ++lobd_builds_;
    return memo_.emplace(key, std::move(msg)).first->second;
}

void lobby_server::end_pass(uint64_t now) {
    const uint64_t name_wait = uint64_t(config_.name_timeout) * 1000;
    while (!unnamed_.empty()) {
        const held_slot u = unnamed_.front();
        const connection& c = conn(u.slot);
        if (c.id == u.id && c.state == LS_NEW && now - c.connected_at < name_wait) break;
        unnamed_.pop_front();
        if (c.id != u.id || c.state != LS_NEW) continue;
        out_.close(u.slot);
        disconnected(u.slot, "closed: no NAME in " + std::to_string(config_.name_timeout) + " s");
    }

    const uint64_t timeout = uint64_t(config_.game_timeout) * 1000;
    for (size_t i = 0; i < listed_.size();) {
        const int slot = listed_[i];
        if (now - conn(slot).last_gupd >= timeout)
            unlist_game(slot, "no update for " + std::to_string(config_.game_timeout) + " s");
        else
            ++i;
    }
    // Games kept while the list was full take the room that freed, in the
    // order they came; one whose host went quiet is listed by its next update.
    while (int(listed_.size()) < config_.max_games && !waiting_.empty()) {
        const held_slot w = waiting_.front();
        waiting_.pop_front();
        connection& c = conn(w.slot);
        if (c.id != w.id || !c.waiting) continue;
        c.waiting = false;
        if (now - c.last_gupd < timeout) list_game(w.slot);
    }

    // Drops past the budget are counted and reported at most once a second
    // a connection, so a flood does not flood the log too.
    std::vector<int> later;
    for (int slot : over_budget_) {
        connection& c = conn(slot);
        if (c.over_budget == 0 && c.chat_dropped == 0) continue;
        if (c.noted_at != 0 && now - c.noted_at < 1000) {
            later.push_back(slot);
            continue;
        }
        if (c.over_budget > 0)
            drop(c, "messages",
                 std::to_string(c.over_budget) + " over the rate budget of " +
                     std::to_string(config_.rate) + "/s");
        if (c.chat_dropped > 0)
            drop(c, TAG_CHAT,
                 std::to_string(c.chat_dropped) + " lines over the chat budgets (" +
                     std::to_string(config_.chat_rate / 1024) + " KiB/s a client, " +
                     std::to_string(config_.chat_total / 1024) + " KiB/s in all)");
        c.over_budget = 0;
        c.chat_dropped = 0;
        c.noted_at = now;
    }
    over_budget_.swap(later);

    std::vector<pending_lobd> pending;
    pending.swap(pending_);
    for (const pending_lobd& p : pending) {
        const connection& c = conn(p.slot);
        if (c.state == LS_FREE || c.id != p.id) continue;
        out_.send(p.slot, lobd_for(p.kept, now));
    }
}
