#include "gamelist.h"

#include "libvnx/mosuro/ModuleTypes.h"

#include <algorithm>
#include <zlib.h>

namespace {

const size_t STORED_MAX = 65535; // the bytes one stored block holds

// Bytes as stored (uncompressed) deflate blocks, none final; the stream
// is on a byte boundary before and after each.
void append_stored(std::string& out, const char* data, size_t n) {
    while (n > 0) {
        const size_t k = std::min(n, STORED_MAX);
        const unsigned len = unsigned(k), nlen = ~len & 0xFFFF;
        out.push_back('\0'); // not final, stored; the rest of the byte is padding
        out.push_back(char(len & 0xFF));
        out.push_back(char(len >> 8));
        out.push_back(char(nlen & 0xFF));
        out.push_back(char(nlen >> 8));
        out.append(data, k);
        data += k;
        n -= k;
    }
}

// One raw deflate stream at level 9 for every piece, reset each time: a
// stream costs more to make than a small piece does to deflate.
class piece_deflater {
public:
    piece_deflater() { ok_ = deflateInit2(&z_, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK; }
    ~piece_deflater() {
        if (ok_) deflateEnd(&z_);
    }
    piece_deflater(const piece_deflater&) = delete;
    piece_deflater& operator=(const piece_deflater&) = delete;

    // The sync flush ends the blocks on a byte boundary without a final one.
    bool deflate_all(const std::string& in, std::string& out) {
        if (!ok_ || deflateReset(&z_) != Z_OK) return false;
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        z_.avail_in = uInt(in.size());
        out.clear();
        const size_t step = deflateBound(&z_, uLong(in.size())) + 16;
        do {
            const size_t at = out.size();
            out.resize(at + step);
            z_.next_out = reinterpret_cast<Bytef*>(&out[at]);
            z_.avail_out = uInt(step);
            if (deflate(&z_, Z_SYNC_FLUSH) != Z_OK) return false;
            out.resize(at + step - z_.avail_out);
        } while (z_.avail_out == 0);
        return z_.avail_in == 0;
    }

private:
    z_stream z_{};
    bool ok_ = false;
};

// Deflate blocks written from raw bytes and pieces in payload order, as one
// piece.
class piece_writer {
public:
    void raw(const std::string& bytes) {
        pending_ += bytes;
        adler_ = adler32(adler_, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size()));
        size_ += bytes.size();
    }
    void piece(const lobby_piece& p) {
        if (p.size == 0) return;
        flush();
        body_ += p.deflated;
        adler_ = adler32_combine(adler_, p.adler, z_off_t(p.size));
        size_ += p.size;
    }
    lobby_piece done() {
        flush();
        lobby_piece p;
        p.deflated = std::move(body_);
        p.adler = uint32_t(adler_);
        p.size = size_;
        return p;
    }

private:
    void flush() {
        append_stored(body_, pending_.data(), pending_.size());
        pending_.clear();
    }
    std::string body_, pending_;
    uLong adler_ = adler32(0L, Z_NULL, 0);
    unsigned long size_ = 0;
};

std::string u16(unsigned v) {
    return std::string{char((v >> 8) & 0xFF), char(v & 0xFF)};
}

// A string as the payload carries it: cut to 255 bytes, behind its length.
std::string entry(const std::string& s) {
    const std::string cut = lobby_cut(s, LOBBY_MAX_STRING);
    return char(uint8_t(cut.size())) + cut;
}

} // namespace

lobby_piece lobby_deflate_piece(const std::string& bytes) {
    static piece_deflater deflater;
    lobby_piece p;
    p.size = bytes.size();
    p.adler = uint32_t(adler32(adler32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()),
                               uInt(bytes.size())));
    // Should deflating fail, the bytes go as they are: still a valid piece.
    if (!deflater.deflate_all(bytes, p.deflated)) {
        p.deflated.clear();
        append_stored(p.deflated, bytes.data(), bytes.size());
    }
    return p;
}

lobby_piece lobby_players_piece(const std::vector<std::string>& names) {
    std::string bytes;
    for (const std::string& n : names) bytes += entry(n);
    return lobby_deflate_piece(bytes);
}

namespace {

unsigned long name_size(const std::string& s) {
    return 1 + std::min<unsigned long>(s.size(), LOBBY_MAX_STRING);
}

// Which games go in, decided as lobby_lobd_payload decides it: unchanged
// entries, then records, each while it fits; the payload's bytes so far.
std::vector<char> choose_games(const std::vector<lobby_lobd_game>& games, unsigned long qlob_max,
                               unsigned long& total) {
    unsigned long request = 2;
    total = 4;
    auto fits = [&](unsigned long size, unsigned long asks) {
        if (total + size > LOBD_PAYLOAD_MAX || request + asks > qlob_max) return false;
        total += size;
        request += asks;
        return true;
    };
    std::vector<char> take(games.size(), 0);
    for (size_t i = 0; i < games.size(); ++i)
        if (games[i].unchanged)
            take[i] = fits(1 + name_size(games[i].listing->name),
                           lobby_qlob_entry_size(games[i].listing->name));
    for (size_t i = 0; i < games.size(); ++i)
        if (!games[i].unchanged)
            take[i] = fits(1 + games[i].listing->record.size(),
                           lobby_qlob_entry_size(games[i].listing->name));
    return take;
}

std::string unchanged_entry(const lobby_lobd_game& g) {
    return std::string(1, '\0') + entry(g.listing->name);
}

} // namespace

lobby_games_part lobby_games_from_pieces(const std::vector<lobby_lobd_game>& games,
                                         unsigned long qlob_max) {
    lobby_games_part part;
    const std::vector<char> take = choose_games(games, qlob_max, part.used);
    piece_writer w;
    w.raw(u16(unsigned(std::count(take.begin(), take.end(), 1))));
    for (size_t i = 0; i < games.size(); ++i) {
        if (!take[i]) continue;
        if (games[i].unchanged)
            w.raw(unchanged_entry(games[i]));
        else
            w.piece(*games[i].record);
    }
    part.piece = w.done();
    return part;
}

lobby_games_part lobby_games_deflated(const std::vector<lobby_lobd_game>& games,
                                      unsigned long qlob_max) {
    lobby_games_part part;
    const std::vector<char> take = choose_games(games, qlob_max, part.used);
    std::string bytes = u16(unsigned(std::count(take.begin(), take.end(), 1)));
    for (size_t i = 0; i < games.size(); ++i) {
        if (!take[i]) continue;
        if (games[i].unchanged)
            bytes += unchanged_entry(games[i]);
        else
            bytes += '\x01' + games[i].listing->record.getAsString();
    }
    part.piece = lobby_deflate_piece(bytes);
    return part;
}

bool lobby_lobd_from_parts(const lobby_games_part& games,
                           const std::vector<const lobby_lobd_players*>& players, VxBytes& out) {
    // Runs of names go whole while they fit; from the first that doesn't,
    // name by name, as lobby_lobd_payload takes them one at a time.
    unsigned long total = games.used;
    std::vector<char> whole(players.size(), 0);
    std::vector<std::string> single(players.size());
    unsigned np = 0;
    bool by_name = false;
    for (size_t r = 0; r < players.size(); ++r) {
        const lobby_lobd_players& run = *players[r];
        if (!by_name && total + run.piece.size <= LOBD_PAYLOAD_MAX) {
            total += run.piece.size;
            whole[r] = 1;
            np += unsigned(run.names.size());
            continue;
        }
        by_name = true;
        for (const std::string& n : run.names)
            if (total + name_size(n) <= LOBD_PAYLOAD_MAX) {
                total += name_size(n);
                single[r] += entry(n);
                ++np;
            }
    }

    piece_writer w;
    w.piece(games.piece);
    w.raw(u16(np));
    for (size_t r = 0; r < players.size(); ++r) {
        if (whole[r])
            w.piece(players[r]->piece);
        else
            w.raw(single[r]);
    }
    const lobby_piece all = w.done();
    // The header (deflate, 32 KiB window, level 9), the blocks, an empty
    // final block and the Adler-32 of the payload.
    std::string z = "\x78\xDA" + all.deflated + std::string("\x03\x00", 2);
    for (int shift = 24; shift >= 0; shift -= 8) z.push_back(char((all.adler >> shift) & 0xFF));
    if (4 + z.size() > libvnx::VX_MAX_BODY) return false;
    out = lobby_message(TAG_LOBD);
    out.appendString(z);
    return true;
}
