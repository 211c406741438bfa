// Small helpers shared by the tests.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace qf_test {

// Runs the test inside a fresh temporary directory and returns to the
// previous one afterwards, so tests that write files (the log, saves, maps)
// neither clash when run in parallel nor leave files in the work tree.
class TempDir {
public:
    TempDir() {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd)) throw std::runtime_error("getcwd failed");
        old_ = cwd;
        const char* base = std::getenv("TMPDIR");
        std::string templ = std::string(base && *base ? base : "/tmp") + "/qftest.XXXXXX";
        if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
        path_ = templ;
        if (chdir(path_.c_str()) != 0) throw std::runtime_error("chdir failed");
    }
    ~TempDir() {
        if (chdir(old_.c_str()) != 0) return;
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string old_, path_;
};

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Runs a shell command and returns what it printed.
// How often `part` occurs in `text`.
inline size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

inline std::string run_command(const std::string& cmd) {
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    return out;
}

// Puts a named pipe that nobody writes to at path and runs `read` on a thread of its own; true
// when it returns within `limit`. A reader still waiting on the pipe at the deadline is let go
// (a writer opens the pipe and closes it at once, which ends its wait), so that a reader that
// blocks fails its test instead of hanging it.
inline bool returns_beside_a_pipe(const std::string& path, const std::function<void()>& read,
                                  std::chrono::seconds limit = std::chrono::seconds(20)) {
    if (mkfifo(path.c_str(), 0644) != 0) return false;
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    std::thread reader([&] {
        read();
        done.set_value();
    });
    const bool in_time = finished.wait_for(limit) == std::future_status::ready;
    while (finished.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    }
    reader.join();
    return in_time;
}

} // namespace qf_test
