// The game list laid together from pieces carries exactly the payload the
// whole list deflated at once would, within the same limits, whether its
// games' part comes from the games' pieces or is deflated whole.
#include "gamelist.h"
#include "lobbyserver/lobby_testutil.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A listing and the deflated piece made from it. The tests hold these by unique_ptr, so the
// pointers they hand to the list functions stay valid while the vectors grow.
struct listed {
    lobby_listing listing;
    lobby_piece piece;
};

// A listed game with a w x h map; noise makes its record incompressible.
std::unique_ptr<listed> game(const std::string& name, int w, int h, unsigned noise = 0) {
    lobby_record r = lobby_test::host_record("(4P) " + name, w, h, noise);
    // host_record leaves the name empty, so it is set here, before the record is serialised.
    r.name = name;
    auto g = std::make_unique<listed>();
    g->listing.name = name;
    lobby_append_record(g->listing.record, r);
    // The piece covers a 0x01 byte and then the record, not the record alone.
    g->piece = lobby_deflate_piece('\x01' + g->listing.record.getAsString());
    return g;
}

// Makes n distinct names: names(2, "q") gives q0 and q1. The padding lengthens each one, so that
// fewer are needed to fill a payload.
std::vector<std::string> names(int n, const std::string& stem, size_t pad = 0) {
    std::vector<std::string> v;
    for (int i = 0; i < n; ++i) v.push_back(stem + std::to_string(i) + std::string(pad, 'p'));
    return v;
}

struct Case {
    const char* what;
    std::vector<std::unique_ptr<listed>> games;
    // May be shorter than games; a game without an entry counts as changed.
    std::vector<bool> unchanged;
    std::vector<std::vector<std::string>> runs; // players, run by run
    unsigned long qlob_max = 65527;
};

// The payloads are compared after inflating, because the deflated bytes may differ between the
// ways of building the list.
TEST(LobbyGameList, PiecesCarryTheSamePayloadAsTheListDeflatedWhole) {
    std::vector<Case> cases;
    cases.push_back({"nothing listed, nobody in the lobby", {}, {}, {}});
    {
        Case c{"games and runs of players", {}, {false, true, false}, {}};
        c.games.push_back(game("Ann", 12, 9));
        c.games.push_back(game("Bob", 50, 50));
        c.games.push_back(game("Cy", 20, 18, 3));
        // The empty run in the middle must add nothing and must not disturb the runs on either
        // side.
        c.runs = {names(3, "a"), {}, names(32, "b")};
        cases.push_back(std::move(c));
    }
    {
        Case c{"records past the payload's limit are left out", {}, {}, {names(5, "p")}};
        for (int i = 0; i < 20; ++i) {
            // Each map holds 2 * 2500 random bytes, and the seed i + 1 is never 0, which would
            // give the regular pattern. Even without games 3, 10 and 17, which are marked
            // unchanged, that is 85000 bytes, more than 65527.
            c.games.push_back(game("Big" + std::to_string(i), 50, 50, unsigned(i + 1)));
            c.unchanged.push_back(i % 7 == 3);
        }
        cases.push_back(std::move(c));
    }
    {
        Case c{"names past it, from within a run", {}, {}, {}};
        c.games.push_back(game("Host", 36, 36));
        // 40 runs of 32 names make 1280 names of 44 to 46 characters each, so the space runs out
        // partway through a run.
        for (int r = 0; r < 40; ++r) c.runs.push_back(names(32, "n" + std::to_string(r) + "_", 40));
        cases.push_back(std::move(c));
    }
    {
        Case c{"games past the request's limit", {}, {}, {names(2, "q")}, 60};
        for (int i = 0; i < 6; ++i) {
            c.games.push_back(game("Requested" + std::to_string(i), 2, 2));
            c.unchanged.push_back(i == 4);
        }
        cases.push_back(std::move(c));
    }

    for (Case& c : cases) {
        std::vector<lobby_lobd_game> games;
        std::vector<const lobby_listing*> listings;
        for (size_t i = 0; i < c.games.size(); ++i) {
            const bool u = i < c.unchanged.size() && c.unchanged[i];
            games.push_back({&c.games[i]->listing, &c.games[i]->piece, u});
            listings.push_back(&c.games[i]->listing);
        }
        std::vector<lobby_lobd_players> runs;
        for (const auto& r : c.runs) runs.push_back({r, lobby_players_piece(r)});
        std::vector<const lobby_lobd_players*> players;
        std::vector<const std::string*> flat;
        // Pointers are taken only now that runs is complete, since a push_back could move its
        // elements. The flat list has the same names in the same order, without the borders
        // between runs.
        for (const lobby_lobd_players& r : runs) {
            players.push_back(&r);
            for (const std::string& n : r.names) flat.push_back(&n);
        }
        std::vector<bool> unchanged(c.games.size(), false);
        for (size_t i = 0; i < c.unchanged.size() && i < unchanged.size(); ++i)
            unchanged[i] = c.unchanged[i];
        // The reference: the payload before deflating, built from the same games, names and limit.
        const VxBytes whole = lobby_lobd_payload(listings, unchanged, flat, c.qlob_max);

        const lobby_games_part parts[] = {lobby_games_from_pieces(games, c.qlob_max),
                                          lobby_games_deflated(games, c.qlob_max)};
        for (const lobby_games_part& part : parts) {
            VxBytes msg;
            ASSERT_TRUE(lobby_lobd_from_parts(part, players, msg)) << c.what;
            EXPECT_LE(msg.size(), 65527u) << c.what;
            std::string tag;
            // Taking the tag off has to come first, because what is left is the zlib stream that
            // lobby_inflate expects.
            ASSERT_TRUE(lobby_take_tag(msg, tag));
            EXPECT_EQ(tag, TAG_LOBD);
            ASSERT_TRUE(lobby_inflate(msg, LOBD_INFLATE_MAX)) << c.what;
            // A plain comparison keeps a mismatch from printing two long binary strings.
            EXPECT_TRUE(msg.getAsString() == whole.getAsString()) << c.what;
        }
        EXPECT_GT(whole.size(), 0u);
    }
}

// Games on the same map: deflated whole, their part is much smaller than
// laid together from their pieces.
TEST(LobbyGameList, GamesOnOneMapDeflateWholeToLessThanTheirPieces) {
    std::vector<std::unique_ptr<listed>> same;
    std::vector<lobby_lobd_game> games;
    for (int i = 0; i < 8; ++i) {
        // The same seed gives all eight games the same tiles. Their maps come to 8 * 2592 = 20736
        // bytes, which fits in deflate's 32 KiB window, so later records can refer back to the
        // first. Pieces deflated one by one cannot.
        same.push_back(game("Twin" + std::to_string(i), 36, 36, 9));
        games.push_back({&same.back()->listing, &same.back()->piece, false});
    }
    const lobby_games_part pieces = lobby_games_from_pieces(games, 65527);
    const lobby_games_part whole = lobby_games_deflated(games, 65527);
    // Both ways must take in the same games and the same number of bytes before deflating;
    // otherwise the sizes below would not be comparable.
    EXPECT_EQ(pieces.used, whole.used);
    EXPECT_EQ(pieces.piece.size, whole.piece.size);
    EXPECT_LT(whole.piece.deflated.size() * 4, pieces.piece.deflated.size());
}

TEST(LobbyGameList, APieceInflatesToItsBytes) {
    const std::string bytes = std::string("\x01", 1) + std::string(3000, 'x') + "tail";
    lobby_piece p = lobby_deflate_piece(bytes);
    EXPECT_EQ(p.size, bytes.size());
    EXPECT_LT(p.deflated.size(), bytes.size() / 10);
    // A zlib stream of the one piece: header, the piece, a final empty block
    // and the Adler-32.
    std::string z = "\x78\xDA" + p.deflated + std::string("\x03\x00", 2);
    // The checksum goes in most significant byte first, as zlib requires; in another order the
    // inflate would fail.
    for (int shift = 24; shift >= 0; shift -= 8) z.push_back(char((p.adler >> shift) & 0xFF));
    VxBytes b;
    b.appendString(z);
    ASSERT_TRUE(lobby_inflate(b, 1 << 20));
    EXPECT_TRUE(b.getAsString() == bytes);
}

} // namespace
