// Files written whole or not at all, and PNG pictures written so. Nothing here needs Allegro or
// a screen: the data tools link this module on its own (target qffiles).
//
// A file is written under a temporary name in its own folder (the path with ".tmp" added),
// flushed to the disk, renamed over the path, and then the folder itself is flushed, so that a
// crash or a power cut at any moment leaves either the old file or the whole new one.
#pragma once

#include <cstdint>
#include <functional>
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

// Renames from over to and flushes the folder of to: the last step of a write that puts several
// files in place together, once each of them is written and flushed. False when the rename
// fails (nothing changed) or only the folder can't be flushed.
bool rename_into_place(const std::string& from, const std::string& to);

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
