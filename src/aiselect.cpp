/*
 * Draws and runs a panel for editing `theai`, one tick per call of do_aiselect. The first tick
 * builds the widgets, which live in statics until Done is clicked; later ticks read the clicks,
 * step a weight or limit and draw the figures. Picking a preset loads its file, and saving asks
 * for a name through ask_preset_name. Edits go straight into `theai`, so Done just closes the
 * panel.
 */
#include "aiselect.h"

#include "ai_profile.h"
#include "button.h"
#include "draw.h"
#include "graphics.h"
#include "listbox.h"
#include "mouse.h"
#include "particles.h"
#include "platform/input.h"
#include "settings.h"
#include "tables.h"
#include "textbox.h"

#include <filesystem>

namespace {

const int WHITE = qf_rgb(255, 255, 255);
const int BLACK = qf_rgb(0, 0, 0);
const int DARK = qf_rgb(64, 64, 64);
const int32_t WEIGHT_TOP = 101; // an increase is taken up to 100, so 101 is reached
const int32_t LIMIT_TOP = 51;

void modal_name_box(std::string& name) {
    text_box(200, 200, 240, 40, name, static_cast<int>(PRESET_NAME_MAX), true,
             "Name the AI profile:");
}

// The regular files "ai/*.ai", by name without the ending.
void list_presets(_listbox& presets) {
    namespace fs = std::filesystem;
    // With an error code a missing directory ends the loop and adds nothing to the list, where the
    // throwing overloads would raise an exception.
    std::error_code ec;
    for (fs::directory_iterator it("ai", ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const std::string file = it->path().filename().string();
        // The length test keeps out a file called just ".ai", whose preset name would be empty.
        // "tank.ai" has 7 characters, matches from position 4 and is listed as "tank"; the match
        // is by exact case.
        if (file.size() > 3 && file.compare(file.size() - 3, 3, ".ai") == 0)
            presets.additem(file.substr(0, file.size() - 3), false);
    }
    presets.sort();
}

void fade(const std::string& text) {
    create_particle(global.screen_width / 2 - normal.width(text) / 2, global.screen_height / 2,
                    P_FADETEXT, WHITE, text);
}

// A box below and right of the pointer, kept on the screen.
void name_tip(const std::string& name, int mx, int my) {
    const int w = normal.width(name) + 10, h = 20;
    int x = mx + 12, y = my + 16;
    // Past the right edge the box slides left, but past the bottom it jumps above the pointer, so
    // it never lies under it. For a 70 wide box on a 640 wide screen, a pointer at 600 gives 612,
    // then 570.
    if (x + w > global.screen_width) x = global.screen_width - w;
    if (y + h > global.screen_height) y = my - h - 2;
    buffer_rectfill(x, y, x + w, y + h, BLACK, 0.85f);
    buffer_rect(x, y, x + w, y + h, WHITE, 1.0f);
    buffer_textout_ex(normal, name, x + 5, y + 4, WHITE, 1.0f);
}

} // namespace

void (*ask_preset_name)(std::string& name) = modal_name_box;

int do_aiselect() {
    static bool first = true;
    static _button done, save;
    static _listbox presets;
    static _button changeweight[2 * MAX_UNIT_TYPES], changelimit[2 * MAX_UNIT_TYPES];
    static int sel = -1;
    const int types = std::min<int>(NUM_UNITS, MAX_UNIT_TYPES);
    // Two columns, the first taking the odd one: 9 types make 5 rows, so type 7 stands in column
    // 1, row 2, at x offset 160 and y 135. With no types rows is 0, but the lambdas that divide by
    // it are then not called.
    const int rows = types / 2 + types % 2;
    auto row_x = [&](int k) { return 160 * (k / rows); };
    auto row_y = [&](int k) { return 65 + 35 * (k % rows); };
    if (first) {
        done.init(65, 415, 80, 15, "Done", 0, WHITE);
        save.init(65, 385, 145, 15, "Save as a Preset", 0, WHITE);
        presets.init(65, 65, 145, 310);
        list_presets(presets);
        for (int k = 0; k < types; ++k) {
            const int x = row_x(k), y = row_y(k);
            // Index 2k lowers and 2k + 1 raises the value of type k; the click handling below
            // relies on that order.
            changeweight[2 * k].init(280 + x, y, 13, 30, "<", 0, WHITE);
            changeweight[2 * k + 1].init(315 + x, y, 13, 30, ">", 0, WHITE);
            changelimit[2 * k].init(340 + x, y, 13, 30, "<", 0, WHITE);
            changelimit[2 * k + 1].init(375 + x, y, 13, 30, ">", 0, WHITE);
        }
        sel = -1;
        first = false;
    }

    buffer_rectfill(50, 50, 590, 460, qf_rgb(128, 128, 128), 0.85f);
    buffer_rect(50, 50, 590, 460, DARK, 1.0f);
    buffer_rect(48, 48, 592, 462, DARK, 1.0f);
    for (int x : {280, 340, 440, 500}) buffer_rect(x, 65, x + 48, 445, DARK, 1.0f);
    done.check();
    save.check();
    const bool finished = done.clicked(), saving = save.clicked();
    buffer_textout_ex(normal, "AI profile presets:", 70, 53, BLACK, 1.0f);
    buffer_textout_ex(normal, "Weight", 285, 52, BLACK, 1.0f);
    buffer_textout_ex(normal, "Limit", 350, 52, BLACK, 1.0f);
    presets.check(true);

    for (int k = 0; k < types; ++k) {
        const int x = row_x(k), y = row_y(k);
        units[k].draw(0, 240 + x, y, 1.0f);
        int32_t& w = theai.weight[k];
        int32_t& l = theai.limit[k];
        _button* b[4] = {&changeweight[2 * k], &changeweight[2 * k + 1], &changelimit[2 * k],
                         &changelimit[2 * k + 1]};
        for (_button* p : b) p->check();
        if (b[0]->clicked() && w > 0) --w;
        if (b[1]->clicked() && w < WEIGHT_TOP) ++w;
        if (b[2]->clicked() && l > 0) --l;
        if (b[3]->clicked() && l < LIMIT_TOP) ++l;
        buffer_textout_centre_ex(normal, std::to_string(w), 304 + x, 76 + y - 65, BLACK, 1.0f);
        buffer_textout_centre_ex(normal, std::to_string(l), 364 + x, 76 + y - 65, BLACK, 1.0f);
    }

    // The icons carry no names: the one under the mouse is named beside it.
    for (int k = 0; k < types; ++k) {
        const int ix = 240 + row_x(k), iy = row_y(k);
        if (input::mouse_x() < ix || input::mouse_x() >= ix + units[k].width(0, 32) ||
            input::mouse_y() < iy || input::mouse_y() >= iy + units[k].height(0, 32))
            continue;
        name_tip(unit_name(k), input::mouse_x(), input::mouse_y());
        break;
    }

    // Loading only on a change of selection keeps later edits from being overwritten on the next
    // tick. The figures are already drawn by now, so the loaded ones show from the next tick on.
    if (presets.getsel() >= 0 && presets.getsel() != sel) {
        load_ai_from_file("ai/" + presets.getitem(presets.getsel()) + ".ai");
        sel = presets.getsel();
    }

    if (saving) {
        std::string name = "New Profile";
        ask_preset_name(name);
        if (name != TEXT_BOX_CANCEL) {
            if (save_new_aiprofile(name)) {
                bool listed = false;
                for (int i = 0; i < presets.size(); ++i)
                    listed = listed || presets.getitem(i) == name;
                if (!listed) presets.additem(name, false);
            } else {
                fade("Unable to save " + name);
            }
        }
    }

    if (finished) {
        first = true;
        return 0;
    }
    draw_mouse(0);
    return 2;
}
