#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csetjmp>
#include <cstdio>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <png.h>
#include <pthread.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace files {

namespace {

// fsync through a descriptor of its own: the data written through any other descriptor of the
// file goes to the disk too.
bool sync_path(const std::string& path, bool folder) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Only plain locals live across setjmp: libpng leaves by longjmp on an error.
bool write_png_rows(const std::string& path, int w, int h, int color_type,
                    const std::vector<png_color>& palette, const std::uint8_t* rows,
                    std::size_t stride) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, w, h, 8, color_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (color_type == PNG_COLOR_TYPE_PALETTE)
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    png_write_info(png, info);
    for (int y = 0; y < h; ++y) png_write_row(png, const_cast<png_bytep>(rows + y * stride));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

} // namespace

int open_regular(const std::string& path) {
    // Without O_NONBLOCK, opening a named pipe waits for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

std::FILE* fopen_regular(const std::string& path) {
    const int fd = open_regular(path);
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, "rb");
    if (!f) ::close(fd);
    return f;
}

ReadResult read_regular(const std::string& path, std::size_t max, std::string& out) {
    out.clear();
    const int fd = open_regular(path);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? ReadResult::MISSING
               : errno == EINVAL                   ? ReadResult::NOT_A_FILE
                                                   : ReadResult::UNREADABLE;
    char buf[16384];
    ReadResult result = ReadResult::OK;
    while (out.size() <= max) {
        const std::size_t want = std::min(sizeof buf, max + 1 - out.size());
        const ssize_t n = ::read(fd, buf, want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            result = ReadResult::UNREADABLE;
            break;
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (result == ReadResult::OK && out.size() > max) result = ReadResult::TOO_LARGE;
    return result;
}

std::istringstream read_regular_stream(const std::string& path, std::size_t max) {
    std::string text;
    const ReadResult r = read_regular(path, max, text);
    std::istringstream in(r == ReadResult::OK ? text : std::string());
    if (r != ReadResult::OK) in.setstate(std::ios::failbit);
    return in;
}

bool rename_into_place(const std::string& from, const std::string& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0) return false;
    // The rename is an entry of the folder: until the folder is on the disk too, a power cut may
    // bring back the old entry, or none.
    return sync_path(folder_of(to), true);
}

bool write_atomically(const std::string& path,
                      const std::function<bool(const std::string& tmp)>& fill) {
    const std::string tmp = path + ".tmp";
    if (!fill(tmp) || !sync_path(tmp, false) || !rename_into_place(tmp, path)) {
        std::remove(tmp.c_str()); // gone already when only the folder couldn't be flushed
        return false;
    }
    return true;
}

bool write_atomically(const std::string& path, const std::string& contents) {
    return write_atomically(path, [&](const std::string& tmp) {
        FILE* f = std::fopen(tmp.c_str(), "wb");
        if (!f) return false;
        const bool ok = std::fwrite(contents.data(), 1, contents.size(), f) == contents.size();
        return std::fclose(f) == 0 && ok;
    });
}

bool write_png(const std::string& path, int w, int h, const std::vector<std::uint8_t>& rgba,
               PngFormat format) {
    if (w < 1 || h < 1 || rgba.size() < static_cast<std::size_t>(w) * h * 4) return false;
    int color_type = PNG_COLOR_TYPE_RGBA;
    std::vector<png_color> palette;
    std::vector<std::uint8_t> rows;
    rows.reserve(static_cast<std::size_t>(w) * h * 4);
    for (std::size_t i = 0; i < static_cast<std::size_t>(w) * h; ++i) {
        const std::uint8_t* p = &rgba[i * 4];
        switch (format) {
        case PngFormat::RGBA:
            rows.insert(rows.end(), p, p + 4);
            break;
        case PngFormat::RGB:
            color_type = PNG_COLOR_TYPE_RGB;
            rows.insert(rows.end(), p, p + 3);
            break;
        case PngFormat::GRAY:
            color_type = PNG_COLOR_TYPE_GRAY;
            rows.push_back(p[0]);
            break;
        case PngFormat::PALETTE: {
            color_type = PNG_COLOR_TYPE_PALETTE;
            std::size_t k = 0;
            while (k < palette.size() &&
                   !(palette[k].red == p[0] && palette[k].green == p[1] && palette[k].blue == p[2]))
                ++k;
            if (k == palette.size()) {
                if (k == 256) return false;
                palette.push_back({p[0], p[1], p[2]});
            }
            rows.push_back(static_cast<std::uint8_t>(k));
            break;
        }
        }
    }
    const std::size_t stride = rows.size() / h;
    return write_atomically(path, [&](const std::string& tmp) {
        return write_png_rows(tmp, w, h, color_type, palette, rows.data(), stride);
    });
}

// ---- Writes in the background ----

namespace {

struct background_write {
    std::string path;
    std::function<void()> write;
};

// The writes waiting for the writer thread, the one it runs and whether it is at work; the
// thread ends when nothing waits and is joined before the next starts, or by finish().
struct background_writer {
    std::mutex lock;
    std::condition_variable done;
    std::deque<background_write> waiting;
    background_write current;
    bool writing = false;
    std::unique_ptr<std::thread> thread; // one not yet joined

    background_writer() {
        pthread_atfork([] { get().lock.lock(); }, [] { get().lock.unlock(); },
                       [] {
                           background_writer& b = get();
                           b.waiting.clear();
                           b.current = {};
                           b.writing = false;
                           // The parent's thread is not the child's to join.
                           (void)b.thread.release();
                           b.lock.unlock();
                       });
    }

    static background_writer& get() {
        static background_writer writer;
        return writer;
    }

    static void write_all() {
        background_writer& b = get();
        std::unique_lock<std::mutex> hold(b.lock);
        while (!b.waiting.empty()) {
            b.current = std::move(b.waiting.front());
            b.waiting.pop_front();
            hold.unlock();
            b.current.write();
            hold.lock();
        }
        b.current = {};
        b.writing = false;
        b.done.notify_all();
    }

    // With the lock held and nothing being written.
    void join() {
        if (thread) thread->join();
        thread.reset();
    }

    void finish() {
        std::unique_lock<std::mutex> hold(lock);
        done.wait(hold, [this] { return !writing; });
        join();
    }

    ~background_writer() { finish(); }
};

} // namespace

void write_in_background(const std::string& path, std::function<void()> write) {
    background_writer& b = background_writer::get();
    background_write w{path, std::move(write)};
    std::unique_lock<std::mutex> hold(b.lock);
    for (background_write& old : b.waiting)
        if (old.path == path) {
            old = std::move(w);
            return;
        }
    b.waiting.push_back(std::move(w));
    if (b.writing) return;
    b.join(); // its last write is done
    b.writing = true;
    try {
        b.thread = std::make_unique<std::thread>(background_writer::write_all);
        return;
    } catch (const std::system_error&) {
    }
    hold.unlock();
    background_writer::write_all();
}

void finish_background_writes() {
    background_writer::get().finish();
}

} // namespace files

namespace files {

std::vector<std::string> list_files(const std::string& folder) {
    std::vector<std::string> out;
    DIR* d = opendir(folder.c_str());
    if (!d) return out;
    while (const dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        const std::string path = folder + "/" + e->d_name;
        struct stat st;
        if (stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
        out.push_back(path);
    }
    closedir(d);
    return out;
}

} // namespace files
