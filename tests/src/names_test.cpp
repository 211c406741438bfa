/*
 * Checks how names and text from outside are made fit for use: a network name is cut or replaced,
 * a map name is accepted or refused, and shown text has its control bytes swapped one for one.
 */
#include "names.h"

#include <gtest/gtest.h>
#include <string>

// An empty name falls back to "Player", and 80 bytes are cut to the first 49.
TEST(Names, TheNetworkNameInUseIsOneTo49Bytes) {
    EXPECT_EQ(usable_netname(""), "Player");
    EXPECT_EQ(usable_netname("Quill"), "Quill");
    EXPECT_EQ(usable_netname(std::string(49, 'a')), std::string(49, 'a'));
    EXPECT_EQ(usable_netname(std::string(80, 'a')), std::string(49, 'a'));
}

TEST(Names, AMapNameBecomesAPathOnlyWithoutSeparatorsParentsOrControlBytes) {
    struct Case {
        std::string name;
        bool ok;
    } cases[] = {
        {"Duel", true},
        {"(2P) Duel", true},
        {"Two words.v2", true},
        {"", false},
        {"../data/quillfront", false},
        {"a..b", false},
        {"maps/Duel", false},
        {"maps\\Duel", false},
        {std::string("Du\0el", 5), false},
        {"Du\nel", false},
        {"Du\x7f"
         "el",
         false},
    };
    // A single dot passes, but two in a row are refused even inside a word, as in "a..b". The name
    // with a zero byte is built with its length, or it would end at "Du".
    for (const Case& c : cases) EXPECT_EQ(valid_map_name(c.name), c.ok) << c.name;
}

// The list boxes show outside text, and the lobby relays it, with its
// control bytes blanked in place: UTF-8 and the length stay.
TEST(Names, ControlBytesAreBlankedInPlace) {
    const struct {
        std::string text;
        char blank;
        std::string shown;
    } cases[] = {
        {"plain text", '?', "plain text"},
        {"tab\there\r\n", '?', "tab?here??"},
        {std::string("nul\0end", 7), ' ', "nul end"},
        {"del\x7f", '?', "del?"},
        {"\x1b[31mred", ' ', " [31mred"},
        {"caf\xc3\xa9 \xc2\x85", '?', "caf\xc3\xa9 \xc2\x85"}, // bytes of 0x80 and up stay
        {"", '?', ""},
    };
    for (const auto& c : cases) EXPECT_EQ(blanked_controls(c.text, c.blank), c.shown) << c.text;
}
