// Every reader of the game protocol behind one call, as a dispatcher would
// use it: a message, identifier first, is checked for its length, read into
// its record, and the record built again with the message's builder. The
// fuzzers and the protocol's tests share it.
#pragma once

#include "netprotocol.h"

#include <string>
#include <utility>

namespace net_reread {

// A message the readers of a direction don't know, or one whose reader
// reads nothing but the identifier, comes back as its identifier alone.
inline bool signal(const VxBytes& msg, VxBytes& again) {
    // Only the first byte is used, so whatever follows the identifier is dropped from the rebuilt
    // message.
    again = msg_signal(netids(msg.getByte(0)));
    return true;
}

// R is named by the caller, while Read and Build are deduced, so plain functions and lambdas both
// fit. The body passed in no longer has its identifier; the message that build returns has it
// again, ready for another reread().
template <typename R, typename Read, typename Build>
bool via(const VxBytes& body, Read read, Build build, VxBytes& again) {
    // Value-initialised, so plain numbers in the record start at 0 rather than undefined.
    R r{};
    // A refused body leaves `again` as the caller passed it.
    if (!read(body, r)) return false;
    again = build(r);
    return true;
}

// Picks the record type, reader and builder for a host's message. The lambdas may hold b by
// reference because via() calls them before it returns. Identifiers without a case give false, and
// that includes the signals, which reread() must take out beforehand.
inline bool from_host(int id, const VxBytes& body, const net_bounds& b, VxBytes& again) {
    switch (id) {
    case NET_PLAYERTINT:
        return via<net_slotvalue>(
            body, read_playertint, [](auto& r) { return msg_playertint(r.slot, r.value); }, again);
    case NET_PLAYERTEAM:
        return via<net_slotvalue>(
            body, read_playerteam, [](auto& r) { return msg_playerteam(r.slot, r.value); }, again);
    case NET_CLIENTREADY:
        // The builder takes a flag here, so any non-zero value in the record is rebuilt as true.
        return via<net_slotvalue>(
            body, read_slotready, [](auto& r) { return msg_slotready(r.slot, r.value != 0); },
            again);
    case NET_CHARACTER:
        return via<net_slotvalue>(
            body, read_character, [](auto& r) { return msg_character(r.slot, r.value); }, again);
    case NET_FUNDSPERBUILDING:
    case NET_SHOWDAMAGE:
    case NET_STARTINGCASH:
    case NET_TECHLEVEL:
    case NET_CASHTURNS:
        // The five settings share one reader and one builder, so both are given the identifier to
        // tell them apart.
        return via<int>(
            body, [id](const VxBytes& m, int& v) { return read_setting(netids(id), m, v); },
            [id](int v) { return msg_setting(netids(id), v); }, again);
    case NET_MAPDATA:
        // Of the bounds this reader gets only the number of unit types, not the map's length and
        // height.
        return via<net_mapdata>(
            body, [&b](const VxBytes& m, net_mapdata& r) { return read_mapdata(m, b.numunits, r); },
            msg_mapdata, again);
    case NET_UPDATINGTILES:
        return via<std::vector<net_tilerecord>>(
            body,
            [&b](const VxBytes& m, std::vector<net_tilerecord>& r) {
                // Passes the number of tiles on the map, 12 for a 4 by 3 one. Each side is widened
                // before the multiplication, so the product is not worked out in int.
                return read_updatingtiles(m, size_t(b.length) * size_t(b.height), r);
            },
            msg_updatingtiles, again);
    case NET_UNITHEALTH:
        return via<net_unithealth>(
            body, [&b](const VxBytes& m, net_unithealth& r) { return read_unithealth(m, b, r); },
            msg_unithealth, again);
    case NET_INIDATA:
        return via<net_inidata>(body, read_inidata, msg_inidata, again);
    case NET_PLAYERGONE:
        return via<int>(body, read_playergone, msg_playergone, again);
    case NET_NEWTURN:
        return via<int>(body, read_newturn, msg_newturn, again);
    case NET_NEWUNIT:
        return via<net_newunit>(
            body, [&b](const VxBytes& m, net_newunit& r) { return read_newunit(m, b, r); },
            msg_newunit, again);
    case NET_MOVEUNIT:
        return via<net_move>(
            body, [&b](const VxBytes& m, net_move& r) { return read_moveunit(m, b, r); },
            msg_moveunit, again);
    case NET_STANDBY:
        return via<net_unitref>(
            body, read_standby, [](auto& r) { return msg_standby(r.player, r.slot); }, again);
    case NET_DEPLOYPORTAL:
        return via<net_unitref>(
            body, read_deployportal, [](auto& r) { return msg_deployportal(r.player, r.slot); },
            again);
    case NET_MECHANIC_CAPTURE:
        return via<net_unittile>(
            body,
            [&b](const VxBytes& m, net_unittile& r) { return read_mechanic_capture(m, b, r); },
            msg_mechanic_capture, again);
    case NET_UNLOAD:
        return via<net_unload>(
            body, [&b](const VxBytes& m, net_unload& r) { return read_unload(m, b, r); },
            msg_unload, again);
    case NET_TELEPORT:
        return via<net_unittile>(
            body, [&b](const VxBytes& m, net_unittile& r) { return read_teleport(m, b, r); },
            msg_teleport, again);
    case NET_BATTLEDATA:
        return via<net_battledata>(
            body, [&b](const VxBytes& m, net_battledata& r) { return read_battledata(m, b, r); },
            msg_battledata, again);
    case NET_OHNOYOUDONT:
        // The record is itself a byte buffer, with no fields for the builder to put together.
        return via<VxBytes>(body, read_ohnoyoudont, msg_ohnoyoudont, again);
    case NET_STATS:
        return via<net_stats>(body, read_stats, msg_stats, again);
    // From the host this identifier carries a player table; from a joiner it carries a pair of
    // strings, so the direction has to be known before the body is read.
    case NET_PLAYERDATA:
        return via<net_playertable>(body, read_playertable, msg_playertable, again);
    case NET_MENUDATA:
        return via<net_menudata>(body, read_menudata, msg_menudata, again);
    case NET_PLAYER_SURRENDER:
        return via<net_surrender>(body, read_player_surrender, msg_player_surrender, again);
    case NET_NEWCONTROLLER:
        return via<net_newcontroller>(body, read_newcontroller, msg_newcontroller, again);
    case NET_GO:
        // The two token messages share a reader and differ only in the builder, which puts the
        // right identifier back.
        return via<std::string>(body, read_token, msg_go, again);
    case NET_CHATPROOF:
        return via<std::string>(body, read_token, msg_chatproof, again);
    default:
        return false;
    }
}

// The counterpart for a joiner's messages. An identifier found in both switches can have another
// layout here: NET_CLIENTREADY is a slot and a value from the host, but a single flag from a
// joiner.
inline bool from_joiner(int id, const VxBytes& body, const net_bounds& b, VxBytes& again) {
    switch (id) {
    case NET_CLIENTREADY:
        return via<bool>(body, read_clientready, msg_clientready, again);
    case NET_PLAYERDATA:
        // The reader fills two separate strings while via() handles one record, so a pair holds
        // them and the lambdas take it apart.
        return via<std::pair<std::string, std::string>>(
            body,
            [](const VxBytes& m, auto& r) { return read_client_playerdata(m, r.first, r.second); },
            [](const auto& r) { return msg_client_playerdata(r.first, r.second); }, again);
    case NET_CLIENT_NEWUNIT:
        return via<net_client_newunit>(
            body,
            [&b](const VxBytes& m, net_client_newunit& r) { return read_client_newunit(m, b, r); },
            msg_client_newunit, again);
    case NET_CLIENT_MOVEUNIT:
        // The same record type as the host's move, but with the joiner's own reader and builder.
        return via<net_move>(
            body, [&b](const VxBytes& m, net_move& r) { return read_client_moveunit(m, b, r); },
            msg_client_moveunit, again);
    case NET_CLIENT_STANDBY:
        // The player byte is not read: it comes back as 0.
        return via<int>(
            body, read_client_standby, [](int slot) { return msg_client_standby(0, slot); }, again);
    case NET_CLIENT_DEPLOY:
        return via<int>(body, read_client_deploy, msg_client_deploy, again);
    case NET_CLIENT_MECHCAP:
        return via<net_slottile>(
            body, [&b](const VxBytes& m, net_slottile& r) { return read_client_mechcap(m, b, r); },
            msg_client_mechcap, again);
    case NET_CLIENT_UNLOAD:
        return via<net_unload>(
            body, [&b](const VxBytes& m, net_unload& r) { return read_client_unload(m, b, r); },
            msg_client_unload, again);
    case NET_CLIENT_TELEPORT:
        return via<net_slottile>(
            body, [&b](const VxBytes& m, net_slottile& r) { return read_client_teleport(m, b, r); },
            msg_client_teleport, again);
    case NET_CLIENT_ATTACK:
        return via<net_attack>(
            body, [&b](const VxBytes& m, net_attack& r) { return read_client_attack(m, b, r); },
            msg_client_attack, again);
    case NET_CLIENT_SURRENDER:
        return via<int>(body, read_client_surrender, msg_client_surrender, again);
    default:
        return false;
    }
}

// The identifiers a direction carries whose reader takes nothing but the
// identifier: the signals, and a joiner's steps of its own settings.
inline bool identifier_only(net_direction dir, int id) {
    // The lists must stay apart by direction: NET_PLAYERTEAM is a bare step from a joiner, but has
    // a slot and a value to read when the host sends it.
    if (dir == FROM_HOST) {
        switch (id) {
        case NET_ASK_PLAYERDATA:
        case NET_MAPCHANGE:
        case NET_UNREADYALL:
        case NET_DISCONNECT:
        case NET_FINISHEDSYNC:
        case NET_PLAYER_UPDATE:
        case NET_RESUMEGAME:
            return true;
        default:
            return false;
        }
    }
    // Reached for every direction other than FROM_HOST, just as reread() treats them.
    switch (id) {
    case NET_PLAYERTEAM:
    case NET_MAPLOADED:
    case NET_CHARACTER:
    case NET_CLIENT_TINTCYCLE:
    case NET_CLIENT_ENDTURN:
    case NET_CHARACTER_R:
    case NET_PLAYERTEAM_R:
    case NET_CLIENT_TINTCYCLE_R:
        return true;
    default:
        // Not yet a refusal: reread() goes on to look for a reader in from_joiner().
        return false;
    }
}

// Reads msg as its direction's dispatcher and reader would; on success
// `again` is the message built from the record. False when the message is
// refused or its identifier has no reader in that direction.
inline bool reread(net_direction dir, const VxBytes& msg, const net_bounds& b, VxBytes& again) {
    // The length check comes first, before the identifier is fetched and before a reader sees the
    // body.
    if (!net_long_enough(dir, msg)) return false;
    const int id = msg.getByte(0);
    // Has to come before the switches below: neither has a case for its direction's signals, so
    // NET_MAPCHANGE from the host would be refused there.
    if (identifier_only(dir, id)) return signal(msg, again);
    // Works on a copy because msg is const and the readers expect the body without its identifier
    // byte.
    VxBytes body = msg;
    body.removeFront(1);
    return dir == FROM_HOST ? from_host(id, body, b, again) : from_joiner(id, body, b, again);
}

// Gives the message as a string, so that two messages can be compared with ==.
inline std::string bytes_of(const VxBytes& m) {
    return m.getAsString();
}

} // namespace net_reread
