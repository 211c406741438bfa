// qflobby: the Quillfront lobby server. Flags in options.h; one line on
// standard output per event.
#include "options.h"
#include "server.h"

#include <cstdio>

int main(int argc, char** argv) {
    // Event lines go out whole as they happen, also into a pipe or a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    lobby_options o;
    std::string err;
    if (!parse_lobby_options(argc, argv, o, err)) {
        std::fprintf(stderr, "qflobby: %s\n\n%s", err.c_str(), lobby_usage(o).c_str());
        return 2;
    }
    if (o.help) {
        std::fputs(lobby_usage(o).c_str(), stdout);
        return 0;
    }
    return lobby_run(o);
}
