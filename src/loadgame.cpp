#include "loadgame.h"

#include "ai_profile.h"
#include "button.h"
#include "debuglog.h"
#include "draw.h"
#include "gamesaves.h"
#include "gamestate.h"
#include "graphics.h"
#include "keys.h"
#include "map.h"
#include "mapscan.h"
#include "minimap.h"
#include "mouse.h"
#include "particles.h"
#include "platform/colour.h"
#include "platform/files.h"
#include "platform/input.h"
#include "settings.h"
#include "ticks.h"

#include <cctype>
#include <cstdio>

std::string profile_for_map(const std::string& mapname) {
    // A label is "(", the player count, "P) ", then the name.
    std::string name = mapname;
    size_t i = 1;
    while (i < name.size() && std::isdigit(static_cast<unsigned char>(name[i]))) ++i;
    if (name.size() > 0 && name[0] == '(' && i > 1 && name.compare(i, 3, "P) ") == 0)
        name = name.substr(i + 3);
    return valid_preset_name(name) ? name : "";
}

// What a new game sets up beside its map, for the loaded one.
static void prepare_loaded_game() {
    // An empty name asks for "maps/.ai", which gives the default profile
    // with its message.
    load_ai(profile_for_map(worldmap.get_name()));
    create_sidebars();
    get_connected_beaches();
    get_teleports();
    minimap.create(false);
    clear_particles();
    counter.store(0);
}

const char* const SAVE_REFUSED = "Can't load this saved game";
const char* const DELETE_QUESTION = "Delete this saved game?";
const char* const DELETE_FAILED = "The saved game was not deleted: ";

int32_t do_gameload() {
    static bool first = true;
    static _button choice[NUM_SAVE_SLOTS + 1]; // the slots, then Back
    static _button delsave[NUM_SAVE_SLOTS];
    // A refused load says so under the slots until the screen is left; the
    // reason is in the log.
    static bool refused = false;
    // Why the last Delete left its file, until the screen is left.
    static std::string not_deleted;
    // The slot whose Delete was clicked, until its question is answered; -1
    // none. The question stands right of the Delete buttons, so a second
    // click where the first was deletes nothing.
    static int asking = -1;
    static _button confirm, keep;
    // Esc answers the question with Cancel, else goes back as Back does.
    static _closing_key esc(input::K_ESC);
    const int WHITE = qf_rgb(255, 255, 255);
    const int back = NUM_SAVE_SLOTS;
    const float xratio = global.screen_width / 800.0f;
    const float yratio = global.screen_height / 600.0f;
    const int buttony = static_cast<int>(yratio * 80);
    const int yspacer = buttony / 2;
    const int buttonh = static_cast<int>(yratio * 25);
    const int askx = static_cast<int>(xratio * 520);
    auto ask_y = [&](int v) { return buttony + v * yspacer + buttonh / 2 - 30; };

    if (first) {
        const int buttonx = static_cast<int>(xratio * 260);
        const int deletex = static_cast<int>(xratio * 425);
        const int buttonw = static_cast<int>(xratio * 140);
        for (int v = 0; v < NUM_SAVE_SLOTS; ++v) {
            const int y = buttony + v * yspacer;
            choice[v].init(buttonx, y, buttonw, buttonh, saved_game_title(save_slot_path(v)), 5,
                           WHITE);
            delsave[v].init(deletex, y + (buttonh - 20) / 2, 80, 20, "Delete", 5, WHITE);
        }
        choice[back].init(10, global.screen_height - 30, 100, 20, "Back", 0, WHITE);
        gameoptions.reset();
        refused = false;
        not_deleted.clear();
        asking = -1;
        esc.reset();
        first = false;
    }

    glb.draw_fullscreen(8, 1.0f);
    glb.draw(9, 0, 0, 1.0f);
    const bool esc_pressed = esc.pressed();
    int chosen = -1;
    for (int i = 0; i <= back; ++i) {
        choice[i].check();
        // While a question is open only Back leaves it unanswered.
        if ((asking < 0 || i == back) && choice[i].clicked() && !choice[i].get_text().empty()) {
            chosen = i;
            break;
        }
        if (i == back) break;
        // An empty slot has nothing to delete.
        if (choice[i].get_text().empty()) continue;
        delsave[i].check();
        if (asking < 0 && delsave[i].clicked()) {
            asking = i;
            const int y = ask_y(i);
            confirm.init(askx + 15, y + 32, 80, 20, "Delete", 5, WHITE);
            keep.init(askx + 125, y + 32, 80, 20, "Cancel", 5, WHITE);
        }
    }
    if (asking >= 0) {
        const int y = ask_y(asking);
        buffer_rectrounded(askx, y, askx + 220, y + 60, qf_rgb(20, 24, 30), 0.9f, 6.0f);
        buffer_textout_centre_ex(med, DELETE_QUESTION, askx + 110, y + 8, WHITE, 1.0f);
        confirm.check();
        keep.check();
        if (confirm.clicked()) {
            const std::string path = save_slot_path(asking);
            const files::Result r = files::remove_file(path);
            // A file that stays keeps its slot.
            if (r) {
                choice[asking].rename("");
                not_deleted.clear();
            } else {
                qfdebug("Error deleting " + path + ": " + files::system_reason(r));
                not_deleted = DELETE_FAILED + files::failure_reason(r, path);
            }
            asking = -1;
        } else if (keep.clicked() || mouse_rclicked() || esc_pressed) {
            asking = -1;
        }
    } else if (esc_pressed && chosen < 0) {
        chosen = back;
    }

    const bool debug_load = input::key_down(input::K_Z);
    if ((chosen >= 0 && chosen < back) || debug_load) {
        const std::string path =
            chosen >= 0 && chosen < back ? save_slot_path(chosen) : DEBUG_SAVE_PATH;
        if (load_game_from_file(path)) {
            prepare_loaded_game();
            first = true;
            return 1;
        }
        refused = true;
    }
    if (chosen == back && !debug_load) {
        first = true;
        return MENU_TITLE;
    }
    if (refused)
        buffer_textout_centre_ex(med, SAVE_REFUSED, global.screen_width / 2,
                                 static_cast<int>(global.screen_height / 600.0f * 450), WHITE,
                                 1.0f);
    if (!not_deleted.empty())
        buffer_textout_centre_ex(med, not_deleted, global.screen_width / 2,
                                 static_cast<int>(global.screen_height / 600.0f * 475), WHITE,
                                 1.0f);
    draw_mouse(0);
    return MENU_LOADGAME;
}
