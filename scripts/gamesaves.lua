-- Saved games: each save file is one call of savedgame with a table holding
-- the whole game. The game calls serialize when it writes a save, and
-- read_savefile_name and load_savefile when it reads one. A save file runs
-- through qf_loadsave, which gives it nothing but savedgame to call.

local pending = nil

function savedgame(t)
  pending = t
end

-- A Lua literal that reads back as exactly s.
function serialize(s)
  return string.format("%q", s)
end

local function run_save(path)
  local chunk, err = qf_loadsave(path)
  if not chunk then
    error(err, 0)
  end
  pending = nil
  chunk()
  local t = pending
  pending = nil
  if type(t) ~= "table" then
    error(path .. " holds no saved game", 0)
  end
  return t
end

function read_savefile_name(path)
  local t = run_save(path)
  if type(t.name) ~= "string" then
    error(path .. " has no title", 0)
  end
  return t.name
end

local function field(t, name, what)
  if type(t) ~= "table" then
    error("saved game: " .. what .. " is missing", 0)
  end
  return t[name]
end

function load_savefile(path)
  local t = run_save(path)
  local map = field(t, "map", "the map")
  local length = field(map, "length", "the map")
  set_mapdims(length, field(map, "height", "the map"))
  set_mapname(field(map, "name", "the map"))

  local tiles = field(map, "tiles", "the map")
  if type(tiles) ~= "table" then
    error("saved game: the map has no tiles", 0)
  end
  for k, tile in ipairs(tiles) do
    local i = k - 1
    set_maptile(i % length, math.floor(i / length), {
      num = field(tile, "num", "a tile"),
      owner = tile.owner or -1,
      burnedfor = tile.burnedfor or -1,
      usedfor = tile.usedfor or 0,
    })
  end

  local players = field(t, "players", "the players")
  local count = 0
  for i = 1, 4 do
    local p = players[i]
    if type(p) == "table" and (p.playing == 1 or (p.waseverplaying or 1) == 1) then
      count = i
    end
  end
  set_mapplayers(count)

  local o = field(t, "options", "the options")
  set_gameoptions({
    turn = o.turn, funding = o.funding, showdamage = o.showdamage,
    timelimit = o.timelimit, time = o.time, techlevel = o.techlevel, oilturns = o.oilturns,
  })

  for i = 1, count do
    local p = players[i]
    local n = i - 1
    set_playerdata(n, {
      name = p.name, playing = p.playing, army = p.army, team = p.team,
      tintcolor = p.tintcolor, controller = p.controller, cash = p.cash,
    })
    local s = field(p, "stats", "a player's statistics")
    set_playerstats(n, {
      raised = s.raised, spent = s.spent, produced = s.produced, lost = s.lost, killed = s.killed,
    })
    for _, u in ipairs(p.units or {}) do
      local slot = add_unit(n, {
        type = u.type, x = u.x, y = u.y, attackdelay = u.attackdelay or 0,
        canmove = u.canmove, ready = u.ready, health = u.health,
      })
      for _, l in ipairs(u.loadedunits or {}) do
        local ls = add_unit_load(n, slot, {type = l.type, health = l.health})
        for _, sub in ipairs(l.subloads or {}) do
          add_unit_subload(n, slot, ls, {type = sub.type, health = sub.health})
        end
      end
    end
  end
end
