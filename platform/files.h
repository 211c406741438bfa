// Files written whole or not at all, and PNG pictures written so; files read only when they are
// files; the few other things the game does with folders and files. Nothing here needs Allegro
// or a screen: the data tools link this module on its own (target qffiles).
//
// A file is written under a temporary name of its writer's own in the same folder, created
// exclusively (never a file or a link that is there already), flushed to the disk, renamed over
// the path, and then the folder itself is flushed, so that a crash or a power cut at any moment
// leaves either the old file or the whole new one, and two writers of one file at once leave
// the whole file of one of them. A temporary name starts with '.', so listings pass it by.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace files {

// What a write or a removal came to: the system's error number (errno) of the step that failed,
// 0 when everything held.
struct Result {
    Result(int e = 0, std::string p = std::string()) : error(e), path(std::move(p)) {}
    int error;
    std::string path; // from write_together: the file whose step failed

    bool ok() const { return error == 0; }
    explicit operator bool() const { return ok(); }
};

// The line for the player that says why path was not written or removed, one he can act on
// ("The disk is full", "The folder saves/ is read-only", ...), and the system's own text for
// the log. Empty for a result that is ok.
std::string failure_reason(const Result& r, const std::string& path);
std::string system_reason(const Result& r);

// `fill` writes the temporary file through the stream it is given and leaves it open; false
// from it means the writing failed. Every write to the stream is checked after it. A failed
// result on any failure, with the temporary file removed and the old file untouched; failed too
// when only the folder can't be flushed after the rename (the new file is in place then, but a
// power cut might still lose it).
Result write_atomically(const std::string& path, const std::function<bool(std::FILE*)>& fill);
// The same for bytes already in memory.
Result write_atomically(const std::string& path, const std::string& contents);
// Several files that belong together, each path with its bytes: all are written to temporary
// files first, and only when every one is written are they renamed into place, in the order
// given. A failure before the renames leaves every old file as it was; a failed rename leaves
// the ones before it renamed.
Result write_together(const std::vector<std::pair<std::string, std::string>>& contents);

// Writes run on a thread of their own, one at a time in the order given: `write` does the whole
// of one (a write_atomically and whatever its failure needs). A write given for a path whose
// earlier one has not begun takes its place, since that one would only be written over. Without
// a thread to be had, the write runs at once on the caller's. A child made by fork has no
// writer: whatever its parent was writing is the parent's.
void write_in_background(const std::string& path, std::function<void()> write);
// Returns once every write given so far is done.
void finish_background_writes();

// Moves from to to (both in one file system), replacing a file at to, and flushes the folder of
// to; a folder at to is never replaced.
Result rename_file(const std::string& from, const std::string& to);

// Removes the file at path; a missing one is no failure (there is nothing to remove), and a
// folder there stays (EISDIR).
Result remove_file(const std::string& path);

// Whether path names a folder (links followed).
bool is_folder(const std::string& path);
// Makes the folder at path when nothing is there; ok when a folder is there already, ENOTDIR
// when something else is.
Result make_folder(const std::string& path);

// The folder the program was started in, and the one its program file lies in, as absolute
// paths; empty when the system can't tell.
std::string current_folder();
std::string program_folder();

// Appends text and a newline to the file at path, made when missing, in one write; never
// through a link nor to anything but a regular file.
Result append_line(const std::string& path, const std::string& text);
// Empties the file at path, made when missing, likewise never through a link.
Result empty_file(const std::string& path);

// The entries of folder that are not folders themselves (links followed; an entry whose kind
// can't be told is left out), as folder/name, in no particular order. Names starting with '.'
// are left out: a stray ".gitkeep" is nobody's data. Empty when the folder can't be read.
std::vector<std::string> list_files(const std::string& folder);

// Every file from outside (saves, settings, maps, profiles, the data) is opened through these:
// only a regular file is read. The path is opened without waiting and checked before a byte is
// read, so a named pipe, a device or a folder in a file's place reads as unreadable at once
// instead of stalling the game on a pipe nobody writes to.
enum class ReadResult {
    OK,
    MISSING,    // nothing at the path
    NOT_A_FILE, // something that is no regular file
    UNREADABLE, // a file that can't be opened or read
    TOO_LARGE,  // more than the reader takes
};
// A descriptor open for reading, or -1: errno is ENOENT for a missing path, EINVAL for one that
// is no regular file.
int open_regular(const std::string& path);
// The same as a stdio stream for binary reading, or nullptr.
std::FILE* fopen_regular(const std::string& path);
// The whole file into out when it holds at most max bytes; past that only max + 1 bytes are
// read, and the result is TOO_LARGE.
ReadResult read_regular(const std::string& path, std::size_t max, std::string& out);
// The most a text file that is parsed number by number is read to: far beyond any map or
// profile the game writes.
const std::size_t TEXT_FILE_MAX = 16 << 20;
// Such a file as a stream over its bytes; a failed stream (!in) unless read_regular gives OK.
std::istringstream read_regular_stream(const std::string& path, std::size_t max = TEXT_FILE_MAX);

// The colour type a PNG is stored in, 8 bits a channel.
enum class PngFormat {
    RGBA,
    RGB,
    GRAY,    // the red channel
    PALETTE, // the distinct colours (alpha left out), at most 256
};

// rgba: w * h * 4 bytes, rows top down. Written atomically; failed (EINVAL) when the size or the
// data doesn't fit (a side below 1, a short buffer, more than 256 colours for PALETTE), or when
// the file can't be written.
Result write_png(const std::string& path, int w, int h, const std::vector<std::uint8_t>& rgba,
                 PngFormat format = PngFormat::RGBA);

} // namespace files
