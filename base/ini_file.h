#pragma once
// Our own INI codec for project files and the product catalogue.
//
// A line "[name]" opens a section; a line "key=value" holds a value. Sections and
// keys match without regard to ASCII case; blanks around names and values are not
// part of them. Lines of any other form (comments starting ';', garbage, binary
// bytes) are ignored when reading and kept when writing. Where a section or a key
// occurs twice, the first occurrence counts.
//
// A write replaces the value where it stands, or appends the key to its section,
// or appends the section to the text; every other byte of the text stays as it
// was. New lines use the line end of the text's first line ("\n" for a new text).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarrock {

class IniDocument {
public:
    IniDocument() = default;
    explicit IniDocument(std::string text) : text_(std::move(text)) {}

    // The whole text, as it would be saved.
    const std::string& text() const { return text_; }

    // The value of `key` in `section`; nullopt when either is missing.
    std::optional<std::string> read(std::string_view section, std::string_view key) const;
    std::string readString(std::string_view section, std::string_view key, std::string_view fallback) const;

    // Section names in file order, each once, spelled as at its first occurrence.
    std::vector<std::string> sectionNames() const;

    // Sets `key` in `section` to `value`. Refuses (returns false, text unchanged)
    // names or values that would not read back as written: an empty or blank-edged
    // name, a section name holding ']', a key holding '=' or starting ';' or '[',
    // a value with blanks at its edges, or any line break.
    bool write(std::string_view section, std::string_view key, std::string_view value);

private:
    std::string text_;
};

// An INI file on disk: read whole at construction, written whole by save().
class IniFile {
public:
    // Far more than any project or catalogue holds.
    static constexpr std::uintmax_t kMaxSize = 16 << 20;

    // A missing or unreadable file reads as empty; so does a file larger than
    // kMaxSize, which tooLarge() then tells and save() never replaces.
    explicit IniFile(std::filesystem::path path);

    const std::filesystem::path& path() const { return path_; }
    bool tooLarge() const { return tooLarge_; }
    // "Error: File too large: <path> (more than ... bytes)"
    std::string tooLargeMessage() const;
    const IniDocument& document() const { return document_; }

    std::optional<std::string> read(std::string_view section, std::string_view key) const {
        return document_.read(section, key);
    }
    std::string readString(std::string_view section, std::string_view key, std::string_view fallback) const {
        return document_.readString(section, key, fallback);
    }
    std::vector<std::string> sectionNames() const { return document_.sectionNames(); }

    // Changes the text in memory only; save() puts it on disk.
    bool write(std::string_view section, std::string_view key, std::string_view value) {
        return document_.write(section, key, value);
    }

    // Replaces the file durably (base/atomic_file.h), creating it if missing; false
    // (file untouched) when that fails or the file was too large to read.
    bool save() const;

private:
    std::filesystem::path path_;
    IniDocument document_;
    bool tooLarge_ = false;
};

// Whether the file exists and opens for reading (the catalogue's first check).
bool fileOpensForReading(const std::filesystem::path& path);

}  // namespace tarrock
