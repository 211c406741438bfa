-- Saved games: each save file is one call of savedgame with a table holding
-- the whole game. The game calls serialize when it writes a save, and
-- read_savefile_name and load_savefile when it reads one.
--
-- A save file is data, never code to trust: qf_loadsave runs it with nothing
-- to call but a savedgame of its own that keeps the one table it is given,
-- and hands that table back. Only then does this script look at it, and only
-- load_savefile passes its values on to the game's loader functions, which
-- check every value again.

-- The global a save file names. A save file run through qf_loadsave calls
-- its own copy; nothing else may.
function savedgame(t)
  error("a saved game is read only through qf_loadsave", 2)
end

-- A Lua literal that reads back as exactly s.
function serialize(s)
  return string.format("%q", s)
end

local function capture(path)
  local t, err = qf_loadsave(path)
  if not t then
    error(err, 0)
  end
  return t
end

-- The title, whatever it is: the game refuses one that is no text.
function read_savefile_name(path)
  return capture(path).name
end

-- The walk of a save's table meets every table once at most: a save the
-- game wrote shares none, and one that shares a table many times over would
-- make the walk multiply it. Made anew for every load, with weak keys, so
-- that a refused save's tables go.
local seen

local function need_table(v, what)
  if type(v) ~= "table" then
    error("saved game: " .. what .. " is not a table", 0)
  end
  if seen[v] then
    error("saved game: " .. what .. " is a table met before", 0)
  end
  seen[v] = true
  return v
end

local function optional_table(v, what)
  if v == nil then
    return {}
  end
  return need_table(v, what)
end

-- The entries of a list, refused past the `most` the game can hold before
-- any of them is looked at further.
local function entries(list, most, what)
  local i = 0
  return function()
    i = i + 1
    local v = list[i]
    if v ~= nil and i > most then
      error("saved game: " .. what .. " more than " .. most, 0)
    end
    if v ~= nil then
      return i, v
    end
  end
end

-- A map side as set_mapdims takes it, and true; one it refuses counts as the
-- largest, since set_mapdims comes first and refuses the save then.
local function map_side(v, most)
  local n = tonumber(v)
  if n ~= nil and n >= 1 and n <= most then
    return math.floor(n), true
  end
  return most, false
end

-- A 0/1 field; absent gives `absent`.
local function flag(v, absent)
  if v == nil then
    return absent
  end
  local n = tonumber(v)
  return n ~= nil and n ~= 0
end

local function was_ever_playing(p)
  return p ~= nil and (flag(p.playing, false) or flag(p.waseverplaying, true))
end

-- The table that loader function `loader` takes, made of the fields of v
-- the game lists for it (saved_game_fields); an absent one takes its value
-- from `absent`, when that has one.
local function fields_for(loader, v, absent)
  local out = {}
  for _, name in ipairs(saved_game_fields[loader]) do
    local x = v[name]
    if x == nil and absent ~= nil then
      x = absent[name]
    end
    out[name] = x
  end
  return out
end

-- What the writer leaves out of a tile and a unit.
local TILE_ABSENT = {owner = -1, burnedfor = -1, usedfor = 0}
local UNIT_ABSENT = {attackdelay = 0}

-- The save is walked once, checking every table on the way and noting the
-- loader calls it asks for; none is made until the walk is done, so a save
-- of the wrong shape leaves the game as it was. The values inside are the
-- loader functions' to check.
function load_savefile(path)
  seen = setmetatable({}, {__mode = "k"})
  local limits = saved_game_limits
  local t = need_table(capture(path), "the saved game")
  local calls = {}
  local function later(f)
    calls[#calls + 1] = f
  end

  local map = need_table(t.map, "the map")
  later(function() set_mapdims(map.length, map.height) end)
  later(function() set_mapname(map.name) end)
  local length, length_ok = map_side(map.length, limits.map_length)
  local height, height_ok = map_side(map.height, limits.map_height)
  local tiles = 0
  for k, tile in entries(need_table(map.tiles, "the map's tiles"), length * height,
                         "the map's tiles are") do
    need_table(tile, "tile " .. k)
    tiles = k
    later(function()
      set_maptile((k - 1) % length, math.floor((k - 1) / length),
                  fields_for("set_maptile", tile, TILE_ABSENT))
    end)
  end

  local players = need_table(t.players, "the players")
  local count = 0
  for i = 1, 4 do
    if players[i] ~= nil then
      need_table(players[i], "player " .. i)
    end
    if was_ever_playing(players[i]) then
      count = count + 1
    end
  end
  later(function() set_mapplayers(count) end)

  local o = need_table(t.options, "the options")
  later(function() set_gameoptions(fields_for("set_gameoptions", o)) end)

  for i = 1, 4 do
    local p = players[i]
    if was_ever_playing(p) then
      local n = i - 1
      local s = need_table(p.stats, "player " .. i .. "'s statistics")
      later(function()
        set_playerdata(n, fields_for("set_playerdata", p))
        set_playerstats(n, fields_for("set_playerstats", s))
      end)
      for k, u in entries(optional_table(p.units, "player " .. i .. "'s units"), limits.units,
                          "player " .. i .. "'s units are") do
        local unit = "player " .. i .. "'s unit " .. k
        need_table(u, unit)
        -- The roster slot and load slot the game gives, which later calls name.
        local slot, ls
        later(function()
          slot = add_unit(n, fields_for("add_unit", u, UNIT_ABSENT))
        end)
        for _, l in entries(optional_table(u.loadedunits, "a unit's loads"), limits.loads,
                            unit .. "'s loads are") do
          need_table(l, "a unit's load")
          later(function() ls = add_unit_load(n, slot, fields_for("add_unit_load", l)) end)
          for _, sub in entries(optional_table(l.subloads, "a load's subloads"), limits.subloads,
                                unit .. "'s load's subloads are") do
            need_table(sub, "a load's subload")
            later(function() add_unit_subload(n, slot, ls, fields_for("add_unit_subload", sub)) end)
          end
        end
      end
    end
  end

  -- Every tile is set, or the map is one the game never made: a tile left
  -- out is plain land, and a list cut short can drop every HQ and building.
  if length_ok and height_ok and tiles ~= length * height then
    error("saved game: the map's tiles are " .. tiles .. ", not " .. length .. " by " ..
          height, 0)
  end

  for _, call in ipairs(calls) do
    call()
  end
end
