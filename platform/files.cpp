#include "platform/files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <ctime>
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
#include <unordered_set>

namespace files {

namespace {

// fsync of a folder, which holds the entries a rename or a removal changed.
int sync_folder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY);
    if (fd < 0) return errno;
    const int error = ::fsync(fd) == 0 ? 0 : errno;
    return ::close(fd) == 0 || error ? error : errno;
}

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// "saves/" of "saves/game0.sav", empty for a name without a folder.
std::string folder_prefix(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// A name nobody can guess ahead: a name that is taken only costs another try, but a writer that
// could be made to run out of tries would fail every save.
std::string temporary_tag() {
    static std::atomic<unsigned> serial{0};
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const unsigned long long mixed =
        (static_cast<unsigned long long>(now.tv_nsec) * 0x9E3779B97F4A7C15ull) ^
        (static_cast<unsigned long long>(now.tv_sec) << 20) ^ serial.fetch_add(1);
    char tag[64];
    std::snprintf(tag, sizeof tag, "%ld.%llx", static_cast<long>(::getpid()), mixed);
    return tag;
}

// A temporary file of the caller's own beside path, open for writing: created exclusively, so
// that neither a file nor a link found at the name is ever opened, or written, or removed. -1
// with errno set when none can be made.
int create_temporary(const std::string& path, std::string& tmp) {
    const std::string prefix = folder_prefix(path);
    const std::string name = path.substr(prefix.size());
    for (int tries = 0; tries < 100; ++tries) {
        tmp = prefix + "." + name + "." + temporary_tag() + ".tmp";
        const int fd =
            ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// Runs fill on the descriptor as a stream, checks every write, flushes the file to the disk and
// closes it: 0 or the errno of the step that failed.
int fill_and_close(int fd, const std::function<bool(std::FILE*)>& fill) {
    std::FILE* f = ::fdopen(fd, "wb");
    if (!f) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    errno = 0;
    int error = 0;
    if (!fill(f)) error = errno ? errno : EIO;
    if (!error && std::fflush(f) != 0) error = errno ? errno : EIO;
    if (!error && std::ferror(f)) error = EIO;
    if (!error && ::fsync(::fileno(f)) != 0) error = errno;
    if (std::fclose(f) != 0 && !error) error = errno ? errno : EIO;
    return error;
}

bool write_bytes(std::FILE* f, const std::string& contents) {
    return std::fwrite(contents.data(), 1, contents.size(), f) == contents.size();
}

// Only plain locals live across setjmp: libpng leaves by longjmp on an error.
bool write_png_rows(std::FILE* f, int w, int h, int color_type,
                    const std::vector<png_color>& palette, const std::uint8_t* rows,
                    std::size_t stride) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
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
    return true;
}

// Opens path for writing only when it is a regular file of one name, made when missing: a link
// (a symbolic one, or a second name of another file) is never written through. -1 with errno.
int open_own_file(const std::string& path, int flags) {
    const int fd =
        ::open(path.c_str(),
               O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | flags, 0666);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

} // namespace

std::string failure_reason(const Result& r, const std::string& path) {
    if (r.ok()) return "";
    const std::string prefix = folder_prefix(path);
    const std::string folder = prefix.empty() ? "The game's folder" : "The folder " + prefix;
    switch (r.error) {
    case ENOSPC:
    case EDQUOT:
        return "The disk is full";
    case EROFS:
        return folder + " is read-only";
    case EACCES:
    case EPERM: {
        struct stat st;
        const std::string dir = prefix.empty() ? "." : prefix;
        if (::stat(dir.c_str(), &st) == 0 && st.st_uid != ::geteuid())
            return folder + " belongs to another user";
        return folder + " is read-only";
    }
    case EISDIR:
    case ENOTEMPTY:
    case EEXIST:
        return "A folder is in the way of " + path;
    case ENOENT:
        return folder + " is missing";
    case ENOTDIR:
        return "A file is in the way of the folder " + (prefix.empty() ? "." : prefix);
    case EMFILE:
    case ENFILE:
        return "Too many files are open";
    default:
        return "The system says: " + system_reason(r);
    }
}

std::string system_reason(const Result& r) {
    return r.ok() ? "" : std::strerror(r.error);
}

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

namespace {

// rename, except that a folder at to is never replaced (rename puts a folder over an empty
// one): 0 or the errno.
bool is_folder_entry(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int rename_over(const std::string& from, const std::string& to) {
    if (is_folder_entry(to)) return EISDIR;
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

} // namespace

Result rename_file(const std::string& from, const std::string& to) {
    if (const int error = rename_over(from, to)) return {error};
    // The rename is an entry of the folder: until the folder is on the disk too, a power cut may
    // bring back the old entry, or none.
    return {sync_folder(folder_of(to))};
}

Result write_atomically(const std::string& path, const std::function<bool(std::FILE*)>& fill) {
    std::string tmp;
    const int fd = create_temporary(path, tmp);
    if (fd < 0) return {errno};
    int error = fill_and_close(fd, fill);
    if (!error) error = rename_over(tmp, path);
    if (!error) return {sync_folder(folder_of(path))};
    ::unlink(tmp.c_str());
    return {error};
}

Result write_atomically(const std::string& path, const std::string& contents) {
    return write_atomically(path, [&](std::FILE* f) { return write_bytes(f, contents); });
}

Result write_together(const std::vector<std::pair<std::string, std::string>>& contents) {
    std::vector<std::string> tmps;
    Result r;
    for (const auto& c : contents) {
        r.path = c.first;
        // Found only at its rename, a folder would leave the files before it renamed.
        if (is_folder_entry(c.first)) {
            r.error = EISDIR;
            break;
        }
        std::string tmp;
        const int fd = create_temporary(c.first, tmp);
        if (fd < 0) {
            r.error = errno;
            break;
        }
        tmps.push_back(tmp);
        r.error = fill_and_close(fd, [&](std::FILE* f) { return write_bytes(f, c.second); });
        if (r.error) break;
    }
    std::size_t renamed = 0;
    while (!r.error && renamed < tmps.size()) {
        r.path = contents[renamed].first;
        r.error = rename_over(tmps[renamed], r.path);
        if (!r.error) ++renamed;
    }
    for (std::size_t i = renamed; i < tmps.size(); ++i) ::unlink(tmps[i].c_str());
    if (r.error) return r;
    std::unordered_set<std::string> folders;
    for (const auto& c : contents)
        if (folders.insert(folder_of(c.first)).second)
            if (const int e = sync_folder(folder_of(c.first))) r = {e, c.first};
    if (!r.error) r.path.clear();
    return r;
}

Result remove_file(const std::string& path) {
    if (::unlink(path.c_str()) != 0) return {errno == ENOENT ? 0 : errno};
    return {sync_folder(folder_of(path))};
}

bool is_folder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Result make_folder(const std::string& path) {
    if (::mkdir(path.c_str(), 0777) == 0) return {sync_folder(folder_of(path))};
    if (errno != EEXIST) return {errno};
    return {is_folder(path) ? 0 : ENOTDIR};
}

std::string current_folder() {
    char buf[PATH_MAX];
    return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

std::string program_folder() {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "";
    return folder_of(std::string(buf, static_cast<std::size_t>(n)));
}

Result append_line(const std::string& path, const std::string& text) {
    const int fd = open_own_file(path, O_APPEND);
    if (fd < 0) return {errno};
    const std::string line = text + "\n";
    int error = 0;
    for (std::size_t done = 0; done < line.size();) {
        const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0 && !error) error = errno;
    return {error};
}

Result empty_file(const std::string& path) {
    const int fd = open_own_file(path, 0);
    if (fd < 0) return {errno};
    int error = ::ftruncate(fd, 0) == 0 ? 0 : errno;
    if (::close(fd) != 0 && !error) error = errno;
    return {error};
}

Result write_png(const std::string& path, int w, int h, const std::vector<std::uint8_t>& rgba,
                 PngFormat format) {
    if (w < 1 || h < 1 || rgba.size() < static_cast<std::size_t>(w) * h * 4) return {EINVAL};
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
                if (k == 256) return {EINVAL};
                palette.push_back({p[0], p[1], p[2]});
            }
            rows.push_back(static_cast<std::uint8_t>(k));
            break;
        }
        }
    }
    const std::size_t stride = rows.size() / h;
    return write_atomically(path, [&](std::FILE* f) {
        return write_png_rows(f, w, h, color_type, palette, rows.data(), stride);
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
