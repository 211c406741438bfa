#!/usr/bin/env bash
# The floors of src/, read from what includes what (a module is NAME.h with
# NAME.cpp):
# - the world model (structs, map, mapfile, pathmap, player, units, movement)
#   is the ground floor: it includes the model, the tables, the settings and
#   the log it stands on, the settings file (platform/inifile.h), pictures and
#   colours as data (platform/bitmap.h, platform/colour.h), the one atomic file
#   write (platform/files.h) and the standard library,
#   and nothing of drawing, input, sound or screens (neither the game's own
#   nor Allegro's);
# - the game reaches the windowing library through platform/'s faces: only
#   start-up and main include Allegro's own headers (they set it up and hand
#   it the program);
# - the tests' input (platform/input_sim.h) is no game module's, and no test
#   writes the key and mouse state itself (the platform's own tests aside);
# - the game reaches the file system through platform/files.h: no file of
#   src/ includes <sys/stat.h>, <unistd.h> or <fstream>;
# - no module includes one that includes it back, however far round (no
#   include circle).
# Usage: includes.sh [folder], src/ by default. Fails listing every offence.
set -euo pipefail
cd "$(dirname "$0")/../.."
dir="${1:-src}"
start=$(date +%s)

model=(structs map mapfile pathmap player units movement)
below=(tables settings debuglog)
allowed_platform=(platform/bitmap.h platform/colour.h platform/files.h platform/inifile.h)
# Allegro carries the keyboard and mouse, AllegroGL, GL and X11 the screen.
refused_system='^(allegro\.h|allegro/.*|alleggl\.h|GL/.*|X11/.*)$'
allegro_headers='^(allegro\.h|allegro/.*)$'
allegro_allowed=(startup.cpp main.cpp)
file_system_headers='^(sys/stat\.h|unistd\.h|fstream)$'

status=0
is_in() {
    local x=$1 y
    shift
    for y in "$@"; do [ "$x" = "$y" ] && return 0; done
    return 1
}

# Every include of the folder, read once: file, then q (quoted) or s (system)
# and the name.
mapfile -t lines < <(grep -H -E '^[[:space:]]*#[[:space:]]*include' "$dir"/*.h "$dir"/*.cpp || true)
include_re='^([^:]+):[[:space:]]*#[[:space:]]*include[[:space:]]*([<"])([^>"]+)[>"]'

edges=()
for line in "${lines[@]}"; do
    [[ $line =~ $include_re ]] || continue
    f=${BASH_REMATCH[1]} quote=${BASH_REMATCH[2]} name=${BASH_REMATCH[3]}
    file=${f##*/}
    from=${file%.*}
    if [ "$quote" = '"' ] && [ -e "$dir/$name" ] && [ "${name%.h}" != "$from" ]; then
        edges+=("$from ${name%.h}")
    fi
    if [ "$quote" = '<' ] && [[ $name =~ $allegro_headers ]] && ! is_in "$file" "${allegro_allowed[@]}"; then
        echo "includes.sh: $f includes <$name>; outside start-up and main the game reaches Allegro through platform/ (input.h, inifile.h, gfx.h, snd.h, files.h)"
        status=1
    fi
    if [ "$name" = platform/input_sim.h ]; then
        echo "includes.sh: $f includes \"$name\", which is the tests' input, never the game's"
        status=1
    fi
    if [ "$quote" = '<' ] && [[ $name =~ $file_system_headers ]]; then
        echo "includes.sh: $f includes <$name>; the game reaches the file system through platform/files.h"
        status=1
    fi
    is_in "$from" "${model[@]}" || continue
    if [ "$quote" = '<' ]; then
        if [[ $name =~ $refused_system ]]; then
            echo "includes.sh: $f includes <$name>, which the model must not (input or screen)"
            status=1
        fi
        continue
    fi
    if [[ $name == platform/* ]]; then
        is_in "$name" "${allowed_platform[@]}" && continue
    elif [ -e "$dir/$name" ] && { is_in "${name%.h}" "${model[@]}" || is_in "${name%.h}" "${below[@]}"; }; then
        continue
    fi
    echo "includes.sh: $f includes \"$name\", which stands above the world model"
    status=1
done

# tsort names the modules of any circle in the module graph.
if ! loop=$(printf '%s\n' "${edges[@]}" | tsort 2>&1 >/dev/null); then
    echo "includes.sh: an include circle in $dir, through these modules:"
    grep -v 'input contains a loop' <<<"$loop" | sed 's/^tsort: //' | sort -u | sed 's/^/  /'
    status=1
fi

# Tests give input through platform/input_sim.h; only the platform's own
# tests touch the windowing library's key and mouse state.
if [ "$dir" = src ] && writes=$(grep -rnE '\bkey\[[^]]*\][[:space:]]*=[^=]|\bmouse_[xyzb][[:space:]]*=[^=]|simulate_u?keypress|position_mouse[[:space:]]*\(' tests --include='*.cpp' --include='*.h' | grep -v '^tests/platform/' | grep -vE '^[^:]+:[0-9]+:[[:space:]]*//'); then
    echo "includes.sh: tests write the windowing library's key or mouse state; use platform/input_sim.h:"
    sed 's/^/  /' <<<"$writes"
    status=1
fi

[ $status -eq 0 ] && echo "includes: the model stands on the ground floor, only start-up and main include Allegro, nothing reaches the file system past platform/, and $dir has no include circle ($(($(date +%s) - start)) s)"
exit $status
