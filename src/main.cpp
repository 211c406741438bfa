// Quillfront: start-up, the main loop, shut-down.
#include "debuglog.h"
#include "draw.h"
#include "gamestate.h"
#include "mainloop.h"
#include "platform/gfx.h"
#include "settings.h"
#include "startup.h"

#include <X11/Xlib.h>
#include <allegro.h>

#include "allegico.xpm"

// The window icon, stored before Allegro starts so the window is made with it.
extern "C" void* allegro_icon;
static void _set_allegro_icon() __attribute__((constructor));
static void _set_allegro_icon() {
    allegro_icon = const_cast<char**>(allegico_xpm);
}

int main() {
    // Before anything is written: started from another folder, the game would
    // leave its log there and find none of its data.
    const std::string elsewhere = start_folder_problem();
    if (!elsewhere.empty()) {
        tell_start_folder(elsewhere);
        return 1;
    }
    qfdebug("-CLEAR-");
    qfdebug("");
    qfdebug("Starting Quillfront...");
    qfdebug("Setting up all the stuff...");

    // Allegro's threads share the display connection with ours.
    XInitThreads();
    sem_init(&semaphore, 0, 1);

    const std::string result = init_everything();
    if (result != "-") {
        // Back to text mode; before Allegro is up there is no screen to leave.
        if (gfx::screen_up()) gfx::close_screen();
        qfdebug(result);
        return 1;
    }

    global.gamestatus = STATUS_INTRO;
    drawqueue.reserve(500);
    counter.store(0);
    game = gamestate::getinstance();
    game->reset();
    qfdebug("Finished doing the initial setup and loading, going into the actual game...");
    main_loop();

    shut_down();
    return 0;
}
END_OF_MAIN()
