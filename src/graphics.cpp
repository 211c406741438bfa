#include "graphics.h"

#include "debuglog.h"

bitmapdat glb;
bitmapdat land;
bitmapdat buildings;
bitmapdat river;
bitmapdat sea;
bitmapdat shoal;
bitmapdat special;
bitmapdat statbmp;
bitmapdat mouse;
bitmapdat explode1;
bitmapdat nukeboom;
bitmapdat bigunits;
bitmapdat units[MAX_UNIT_TYPES];
bitmapdat sidebarbmp;

int32_t SIDEBAR_WIDTH = 160;
int32_t BOTTOMBAR_HEIGHT = 24;

void load_graphics() {
    qfdebug("Loading graphics...");
    glb.load("data/graphics/misc");
    glb.name = "misc bitmaps";
    mouse.load("data/graphics/mouse");
    mouse.name = "mouse sprites";
    qfdebug("    ...done");
    qfdebug("Loading armies...");
    load_characters();
    qfdebug("  ...done");
}

void unload_graphics() {
    qfdebug("Unloading graphics...");
    qfdebug("  misc");
    glb.destroy();
    qfdebug("  mouse");
    mouse.destroy();
    qfdebug("Done.");
}
