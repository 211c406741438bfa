// WAVE files and the music bank.
#include <iterator>

#include "platform/files.h"
#include "platform/snd.h"

namespace snd {

namespace {

// Larger files are refused rather than read into memory whole.
constexpr std::size_t MAX_WAV = 64u << 20;
constexpr std::size_t MAX_BANK = 512u << 20;
constexpr std::uint32_t MAX_SONGS = 1024;

std::uint32_t le32(const std::uint8_t* p) {
    // The top byte is widened to unsigned before its shift, since a value of 0x80 or more would
    // not fit a signed int. Bytes 10 27 00 00 (hex) give 10000.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

bool read_whole(const std::string& path, std::size_t limit, std::vector<std::uint8_t>& out) {
    std::string bytes;
    if (files::read_regular(path, limit, bytes) != files::ReadResult::OK) return false;
    out.assign(bytes.begin(), bytes.end());
    return true;
}

} // namespace

Sound decode_wav(const std::uint8_t* data, std::size_t size) {
    // The 12 bytes are the RIFF tag, a length and the WAVE tag. The length is not read: all bounds
    // come from size.
    if (!data || size < 12 || std::string(reinterpret_cast<const char*>(data), 4) != "RIFF" ||
        std::string(reinterpret_cast<const char*>(data) + 8, 4) != "WAVE")
        return nullptr;
    int channels = 0, rate = 0, bits = 0, align = 0;
    const std::uint8_t* pcm = nullptr;
    std::size_t pcm_size = 0;
    std::size_t at = 12;
    while (at + 8 <= size) {
        const std::string id(reinterpret_cast<const char*>(data) + at, 4);
        // Held in 64 bits, so that body + len can't wrap round and slip past the bounds check.
        const std::uint64_t len = le32(data + at + 4);
        const std::size_t body = at + 8;
        if (body + len > size) return nullptr; // cut short
        if (id == "fmt ") {
            if (len < 16 || le16(data + body) != 1) return nullptr; // PCM only
            channels = le16(data + body + 2);
            rate = static_cast<int>(le32(data + body + 4));
            align = le16(data + body + 12);
            bits = le16(data + body + 14);
            // An accepted format has a non-zero align, which the division below relies on. It must
            // match the sample layout: 16-bit stereo needs 2 * 16 / 8 = 4.
            if ((channels != 1 && channels != 2) || rate < 1 || rate > 384000 ||
                (bits != 8 && bits != 16) || align != channels * bits / 8)
                return nullptr;
        } else if (id == "data") {
            pcm = data + body;
            pcm_size = static_cast<std::size_t>(len);
        }
        // A 5-byte chunk whose body starts at 20 is followed by one at 26. If that lies past the
        // end, the loop simply stops.
        at = body + static_cast<std::size_t>(len) + (len & 1); // chunks are padded to even
    }
    // channels is set only by an accepted format chunk, so align, rate and bits are set too. The
    // format and data chunks may come in either order, and a later one of the same kind replaces
    // the earlier.
    if (!channels || !pcm) return nullptr;
    // An incomplete last frame is dropped: 10 bytes at 4 a frame make 2 frames.
    const std::size_t frames = pcm_size / align;
    if (frames == 0) return nullptr;
    auto out = std::make_shared<Pcm>();
    out->rate = rate;
    out->channels = channels;
    out->samples.resize(frames * channels);
    for (std::size_t i = 0; i < out->samples.size(); ++i) {
        // 8-bit WAVE samples are unsigned, 16-bit ones signed. Multiplied, not
        // shifted: shifting a negative number left is undefined.
        out->samples[i] = bits == 8 ? static_cast<std::int16_t>((pcm[i] - 128) * 256)
                                    : static_cast<std::int16_t>(le16(pcm + 2 * i));
    }
    return out;
}

Sound load_wav(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    if (!read_whole(path, MAX_WAV, bytes)) return nullptr;
    return decode_wav(bytes.data(), bytes.size());
}

bool MusicBank::open(const std::string& path) {
    // Closing first means a failed open leaves the bank empty, not holding the old songs.
    close();
    std::vector<std::uint8_t> bytes;
    if (!read_whole(path, MAX_BANK, bytes)) return false;
    return open_bytes(bytes.data(), bytes.size());
}

bool MusicBank::open_bytes(const std::uint8_t* data, std::size_t size) {
    close();
    if (!data || size < 8 || std::string(reinterpret_cast<const char*>(data), 4) != "QFMB")
        return false;
    const std::uint32_t count = le32(data + 4);
    // The table has 8 bytes a song, an offset and a length, after an 8-byte header. With two songs
    // it ends at 24, the lowest offset a song may have.
    const std::uint64_t table_end = 8 + 8ull * count;
    if (count > MAX_SONGS || table_end > size) return false;
    // Songs gather here and reach songs_ only when all have decoded, so one bad song refuses the
    // whole bank.
    std::vector<Sound> songs;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t off = le32(data + 8 + 8 * i), len = le32(data + 12 + 8 * i);
        if (off < table_end || off + len > size) return false;
        Sound s = decode_wav(data + off, static_cast<std::size_t>(len));
        if (!s) return false;
        songs.push_back(std::move(s));
    }
    songs_ = std::move(songs);
    open_ = true;
    return true;
}

void MusicBank::close() {
    songs_.clear();
    open_ = false;
}

Sound MusicBank::song(int i) const {
    if (i < 0 || i >= count()) return nullptr;
    // The copy shares ownership of the samples, so they outlast close() while the caller holds it.
    return songs_[i];
}

} // namespace snd
