// Files written whole or not at all, and PNG pictures written so; files read only when they are
// files. Nothing here needs Allegro or a screen: the data tools link this module on its own
// (target qffiles).
//
// A file is written under a temporary name in its own folder (the path with ".tmp" added),
// flushed to the disk, renamed over the path, and then the folder itself is flushed, so that a
// crash or a power cut at any moment leaves either the old file or the whole new one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace files {

// `fill` writes the temporary file whose path it is given, by whatever means, and closes it;
// false from it means the writing failed. False on any failure, with the temporary file removed
// and the old file untouched; false too when only the folder can't be flushed after the rename
// (the new file is in place then, but a power cut might still lose it).
bool write_atomically(const std::string& path,
                      const std::function<bool(const std::string& tmp)>& fill);
// The same for bytes already in memory.
bool write_atomically(const std::string& path, const std::string& contents);

// Writes run on a thread of their own, one at a time in the order given: `write` does the whole
// of one (a write_atomically and whatever its failure needs). A write given for a path whose
// earlier one has not begun takes its place, since that one would only be written over. Without
// a thread to be had, the write runs at once on the caller's. A child made by fork has no
// writer: whatever its parent was writing is the parent's.
void write_in_background(const std::string& path, std::function<void()> write);
// Returns once every write given so far is done.
void finish_background_writes();

// Renames from over to and flushes the folder of to: the last step of a write that puts several
// files in place together, once each of them is written and flushed. False when the rename
// fails (nothing changed) or only the folder can't be flushed.
bool rename_into_place(const std::string& from, const std::string& to);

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

// rgba: w * h * 4 bytes, rows top down. Written atomically; false when the size or the data
// doesn't fit (a side below 1, a short buffer, more than 256 colours for PALETTE) or the file
// can't be written.
bool write_png(const std::string& path, int w, int h, const std::vector<std::uint8_t>& rgba,
               PngFormat format = PngFormat::RGBA);

} // namespace files
