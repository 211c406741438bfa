// Start-up time: from starting the program to its first intro frame on the
// screen, under a display, e.g.:
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/startup_bench
// Run from the repository root after a build. Each run starts build/quillfront
// in a fresh copy of the run-time folders and reads one pixel of the window
// until the intro's first, faint frame shows there: the brightest pixel of the
// intro picture, which even that frame lights.
//
// RealData starts with the data set the build makes (data/, maps/, ai/,
// saves/, scripts/), as a player's game starts. LeastData is its partner: the
// least the program starts with (the font, the saved-game script, the
// shipped tables and picture sets, plain misc pictures and a one-colour intro),
// so the difference is the cost of the data.
#include <benchmark/benchmark.h>

#include "platform/bitmap.h"
#include "platform/files.h"
#include "src/program_folder.h"

#include <algorithm>
#include <allegro.h>
#include <cerrno>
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

namespace fs = std::filesystem;

const char* const INTRO = "/data/graphics/misc/44.png";
std::string program;

// A folder the program starts in, and where in the intro picture to look.
struct Folder {
    std::string path;
    int probe_x = 0, probe_y = 0; // in the picture's pixels
    int pic_w = 1, pic_h = 1;
};
Folder real_data, least_data;

std::string temp_folder() {
    std::string templ = (fs::temp_directory_path() / "qfstartup.XXXXXX").string();
    return mkdtemp(templ.data()) ? templ : "";
}

// The intro's brightest pixel: its first frame, at 2% opacity, lights it.
bool find_probe(Folder& f) {
    gfx::Bitmap pic;
    if (!pic.load_png(f.path + INTRO)) return false;
    int best = -1;
    for (int y = 0; y < pic.height(); ++y)
        for (int x = 0; x < pic.width(); ++x) {
            const gfx::Bitmap::Pixel p = pic.pixel(x, y);
            const int v = std::max({p.r, p.g, p.b}) * p.a / 255;
            if (v > best) {
                best = v;
                f.probe_x = x;
                f.probe_y = y;
            }
        }
    f.pic_w = pic.width();
    f.pic_h = pic.height();
    return best >= 128;
}

bool make_real_data(const std::string& root) {
    real_data.path = temp_folder();
    if (real_data.path.empty()) return false;
    std::error_code e;
    for (const char* d : {"data", "maps", "ai", "saves", "scripts"})
        fs::copy(root + "/" + d, real_data.path + "/" + d, fs::copy_options::recursive, e);
    return !e && find_probe(real_data);
}

// The least start-up accepts: the font, the script, the shipped tables and
// picture sets, and plain misc pictures with an all-white intro.
bool make_least_data(const std::string&) {
    least_data.path = temp_folder();
    if (least_data.path.empty()) return false;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd) || chdir(least_data.path.c_str()) != 0) return false;
    const bool made = qf_test::make_program_folder("[quillfrontsettings]\n", 255, 255, 255);
    return chdir(cwd) == 0 && made && find_probe(least_data);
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

// The probe is lit: the loading screen leaves it black (its text stands in
// the corner), so only the intro lights it.
bool intro_shows(Display* d, Window w, const Folder& f) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a)) return false;
    // The intro is stretched to the window.
    const int x = f.probe_x * a.width / f.pic_w, y = f.probe_y * a.height / f.pic_h;
    XImage* img = XGetImage(d, w, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!img) return false;
    const unsigned long p = XGetPixel(img, 0, 0);
    XDestroyImage(img);
    return (p & 0xffffff) != 0;
}

int ignore_x_errors(Display*, XErrorEvent*) {
    return 0; // a window that goes away while being read
}

void start_to_first_intro_frame(benchmark::State& state, const Folder& f) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        state.SkipWithError("no display");
        return;
    }
    XSetErrorHandler(ignore_x_errors);
    std::vector<double> took;
    int missed = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        pid_t pid = fork();
        if (pid == 0) {
            if (chdir(f.path.c_str()) != 0) _exit(127);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
            execl(program.c_str(), "quillfront", static_cast<char*>(nullptr));
            _exit(127);
        }
        bool shown = false;
        while (!shown && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(10)) {
            if (Window w = find_window(d)) shown = intro_shows(d, w, f);
            if (!shown) usleep(1000);
        }
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        if (!shown) {
            std::fprintf(stderr, "%s: no intro frame within 10 seconds\n", f.path.c_str());
            ++missed;
        }
        took.push_back(s);
        state.SetIterationTime(s);
    }
    if (!took.empty()) {
        std::sort(took.begin(), took.end());
        state.counters["min_ms"] = took.front() * 1e3;
        state.counters["median_ms"] = took[took.size() / 2] * 1e3;
        state.counters["max_ms"] = took.back() * 1e3;
    }
    state.counters["missed"] = missed;
    XCloseDisplay(d);
}

void RealData(benchmark::State& state) {
    start_to_first_intro_frame(state, real_data);
}
void LeastData(benchmark::State& state) {
    start_to_first_intro_frame(state, least_data);
}

// Ten starts in one run; min, median and max are over single starts. (As
// repetitions of one start each, the library's statistics abort now and
// then on an iteration count it miscounts.)
void starts(benchmark::internal::Benchmark* b) {
    b->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(RealData)->Apply(starts);
BENCHMARK(LeastData)->Apply(starts);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return 1;
    program = std::string(cwd) + "/build/quillfront";
    // For reading the intro pictures; the bench itself opens no screen.
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) return 1;
    if (access(program.c_str(), X_OK) != 0 ||
        !fs::is_directory(std::string(cwd) + "/data/graphics")) {
        std::fprintf(stderr, "run from the repository root after a build\n");
        return 1;
    }
    const bool ready = make_real_data(cwd) && make_least_data(cwd);
    if (ready) {
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    } else {
        std::fprintf(stderr, "can't lay out the start-up folders (or no intro picture to watch)\n");
    }
    for (const Folder* f : {&real_data, &least_data})
        if (!f->path.empty()) fs::remove_all(f->path);
    return ready ? 0 : 1;
}
