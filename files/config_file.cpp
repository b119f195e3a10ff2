/*
 * Loads and stores config memory images as files, binary or hex text as ConfigBinaryFormat
 * selects. Reading accepts only regular files and works in 64 KB chunks: binary bytes go straight
 * into the image, while hex text goes through HexTextReader, whose pending high digit lets a byte
 * straddle two chunks. Writing goes through an AtomicFile that is committed only after every chunk
 * is written; hex text is built one chunk at a time.
 */
#include "files/config_file.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include "base/atomic_file.h"
#include "base/format.h"
#include "base/session_options.h"
#include "base/transcript.h"

namespace tarrock {

namespace {

// One chunk is 64 KB of file per fread, and 64 KB of image per hexText call, which becomes 131072
// digits plus 8192 line-end characters.
constexpr std::size_t kChunk = 64 * 1024;
constexpr std::size_t kBytesPerLine = 16;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Opens a regular file for reading; a folder or device is refused like a missing file.
File openRegularFile(const std::string& name) {
    std::error_code ec;
    // The error_code overload does not throw; a missing name, a folder or a device all return null
    // here.
    if (!std::filesystem::is_regular_file(name, ec)) return nullptr;
    return File(std::fopen(name.c_str(), "rb"));
}

void traceByte(Transcript& t, std::size_t address, std::uint8_t value) {
    // Checked before the text is built, so the per-byte trace costs little when level 4 is not
    // shown.
    if (t.shows(4)) t.write(4, "Reading cfg adr:" + std::to_string(address) + " Dat:" + std::to_string(value));
}

int hexValue(char upper) {
    if (upper >= '0' && upper <= '9') return upper - '0';
    if (upper >= 'A' && upper <= 'F') return upper - 'A' + 10;
    return -1;
}

// Hex text, decoded chunk by chunk; a byte's two digits may lie in different chunks.
class HexTextReader {
public:
    HexTextReader(Transcript& t, const std::string& name, std::span<std::uint8_t> image)
        : t_(t), name_(name), image_(image) {}

    bool full() const { return stored_ == image_.size(); }
    std::size_t stored() const { return stored_; }

    // False after the invalid-character line.
    bool feed(const char* text, std::size_t size) {
        for (std::size_t i = 0; i < size && !full(); ++i) {
            // Upper-cased once so hexValue sees both cases; the error line below therefore shows
            // the character upper-cased.
            const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
            if (c == ' ' || c == '\t' || c == '\r') continue;
            if (c == '\n') {
                // Counts only for the error line; CR LF line ends count once, since CR is skipped.
                ++line_;
                continue;
            }
            const int value = hexValue(c);
            if (value < 0) {
                t_.write(0, std::string("Error: invalid character '") + c + "' at line: " + std::to_string(line_) +
                                " in config file: " + name_);
                return false;
            }
            // A lone final digit stays here and is never stored.
            if (high_ < 0) {
                high_ = value;
                continue;
            }
            // E.g. digits 'a' then '7': high_ is 10, and 10 << 4 | 7 gives 0xA7.
            const auto byte = static_cast<std::uint8_t>(high_ << 4 | value);
            high_ = -1;
            traceByte(t_, stored_, byte);
            image_[stored_++] = byte;
        }
        return true;
    }

private:
    Transcript& t_;
    // A reference to the caller's name, which must outlive the reader.
    const std::string& name_;
    std::span<std::uint8_t> image_;
    std::size_t stored_ = 0;
    std::uint32_t line_ = 1;
    int high_ = -1;  // pending high digit
};

std::nullopt_t readError(Transcript& t, const std::string& name) {
    t.write(0, "Error: Could not read config file: " + name);
    return std::nullopt;
}

// Both readers store up to image.size() bytes and return how many; nothing after
// their level-0 line on an error.
std::optional<std::size_t> readBinary(Transcript& t, std::FILE* in, const std::string& name,
                                      std::span<std::uint8_t> image) {
    std::size_t stored = 0;
    while (stored < image.size()) {
        // The min keeps reads inside the image; e.g. a 100000-byte image is filled by reads of
        // 65536 and 34464.
        const std::size_t got = std::fread(image.data() + stored, 1, std::min(kChunk, image.size() - stored), in);
        if (got == 0) break;
        for (std::size_t i = 0; i < got; ++i) traceByte(t, stored + i, image[stored + i]);
        stored += got;
    }
    // Only a stream error fails; a shorter file stores fewer bytes and leaves the rest of the
    // image untouched.
    if (std::ferror(in)) return readError(t, name);
    return stored;
}

std::optional<std::size_t> readHexText(Transcript& t, std::FILE* in, const std::string& name,
                                       std::span<std::uint8_t> image) {
    HexTextReader reader(t, name, image);
    std::string buffer(kChunk, '\0');
    while (!reader.full()) {
        const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), in);
        if (got == 0) break;
        if (!reader.feed(buffer.data(), got)) return std::nullopt;
    }
    if (std::ferror(in)) return readError(t, name);
    return reader.stored();
}

bool cannotCreate(Transcript& t, const std::string& name) {
    t.write(0, "Could not create config file: " + name);
    return false;
}

// A name that could be a file: not empty and not an existing folder.
bool couldBeFile(const std::string& name) {
    std::error_code ec;
    // A failed check, as for a missing name, counts as no folder.
    return !name.empty() && !std::filesystem::is_directory(name, ec);
}

std::string hexText(std::span<const std::uint8_t> data, std::size_t& done) {
    std::string text;
    const std::size_t end = std::min(data.size(), done + kChunk);
    text.reserve((end - done) * 2 + (end - done) / kBytesPerLine * 2);
    for (; done < end; ++done) {
        text += hexDigits(data[done], 2);
        // Tests the absolute index, so lines stay 16 bytes across calls; a shorter last line gets
        // no line end.
        if ((done + 1) % kBytesPerLine == 0) text += "\r\n";
    }
    return text;
}

}  // namespace

bool ReadConfigFile(Transcript& t, const SessionOptions& options, const std::string& name,
                    std::span<std::uint8_t> image) {
    const bool binary = options.ConfigBinaryFormat;
    const File in = openRegularFile(name);
    if (!in) {
        t.write(0, "Could not open config file: " + name);
        return false;
    }
    t.write(3, (binary ? "Reading binary config file:" : "Reading hex config file:") + name);
    const std::optional<std::size_t> stored =
        binary ? readBinary(t, in.get(), name, image) : readHexText(t, in.get(), name, image);
    if (!stored) return false;
    t.write(2, "Number of config bytes read: " + std::to_string(*stored));
    return true;
}

bool WriteConfigFile(Transcript& t, const SessionOptions& options, const std::string& name,
                     std::span<const std::uint8_t> data) {
    // An empty name or an existing folder is refused before any file is made.
    if (!couldBeFile(name)) return cannotCreate(t, name);
    AtomicFile out{std::filesystem::path(name)};
    if (!out.isOpen()) return cannotCreate(t, name);
    if (options.ConfigBinaryFormat) {
        out.write(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    } else {
        // Each hexText call advances done by up to one chunk, ending the loop at data.size().
        for (std::size_t done = 0; done < data.size();) out.write(hexText(data, done));
    }
    if (!out.commit()) {
        t.write(0, "Error: Writing config file failed: " + name);
        return false;
    }
    return true;
}

bool CanCreateConfigFile(const std::string& name) {
    if (!couldBeFile(name)) return false;
    // The probe's temporary file is removed again; the target is not touched.
    const AtomicFile probe{std::filesystem::path(name)};
    return probe.isOpen();
}

}  // namespace tarrock
