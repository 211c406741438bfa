// Start-up time: from starting the program to its first intro frame on the
// screen, under a display, e.g.:
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/startup_bench
// Each run starts build/quillfront in a fresh folder with what start-up needs
// (the font, the saved-game script, the shipped tables and picture sets, an
// all-white intro picture) and reads the window's pixels until the intro's
// first, faint frame shows. Run from the repository root.
#include <benchmark/benchmark.h>

#include "src/program_folder.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

std::string program, folder;

// A fresh folder with what start-up needs; the intro picture all white.
bool make_folder() {
    std::string templ = (std::filesystem::temp_directory_path() / "qfstartup.XXXXXX").string();
    if (!mkdtemp(templ.data())) return false;
    folder = templ;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd) || chdir(folder.c_str()) != 0) return false;
    const bool made = qf_test::make_program_folder("[quillfrontsettings]\n", 255, 255, 255);
    return chdir(cwd) == 0 && made;
}

// The program's mapped window, or 0.
Window find_window(Display* d) {
    Window root = DefaultRootWindow(d), parent, *kids = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (!XQueryTree(d, root, &root, &parent, &kids, &n)) return 0;
    for (unsigned i = 0; i < n && !found; ++i) {
        char* name = nullptr;
        XWindowAttributes a;
        if (XFetchName(d, kids[i], &name) && name && std::string(name) == "Quillfront" &&
            XGetWindowAttributes(d, kids[i], &a) && a.map_state == IsViewable)
            found = kids[i];
        if (name) XFree(name);
    }
    if (kids) XFree(kids);
    return found;
}

// The middle of the window is lit: "Loading..." stands in the corner, so only
// the intro picture lights it.
bool intro_shows(Display* d, Window w) {
    XImage* img = XGetImage(d, w, 400, 300, 1, 1, AllPlanes, ZPixmap);
    if (!img) return false;
    const unsigned long p = XGetPixel(img, 0, 0);
    XDestroyImage(img);
    return (p & 0xffffff) != 0;
}

int ignore_x_errors(Display*, XErrorEvent*) {
    return 0; // a window that goes away while being read
}

void BM_StartToFirstIntroFrame(benchmark::State& state) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        state.SkipWithError("no display");
        return;
    }
    XSetErrorHandler(ignore_x_errors);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        pid_t pid = fork();
        if (pid == 0) {
            if (chdir(folder.c_str()) != 0) _exit(127);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
            execl(program.c_str(), "quillfront", static_cast<char*>(nullptr));
            _exit(127);
        }
        bool shown = false;
        while (!shown && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(10)) {
            if (Window w = find_window(d)) shown = intro_shows(d, w);
            if (!shown) usleep(1000);
        }
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        if (!shown) {
            state.SkipWithError("no intro frame within 10 seconds");
            break;
        }
        state.SetIterationTime(s);
    }
    XCloseDisplay(d);
}

} // namespace

BENCHMARK(BM_StartToFirstIntroFrame)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return 1;
    program = std::string(cwd) + "/build/quillfront";
    if (access(program.c_str(), X_OK) != 0 || !make_folder()) {
        std::fprintf(stderr, "run from the repository root after a build\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(folder);
    return 0;
}
