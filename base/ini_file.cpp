/*
 * Keeps an INI text as one string and edits it in place, so comments, blank lines, order and line
 * ends outside the touched key survive. classify() sorts each line into section, key or other, and
 * read(), sectionNames() and write() walk the lines with forEachLine(), matching names without
 * ASCII case. IniFile loads the text through the bounded reader and saves it atomically.
 */
#include "base/ini_file.h"

#include <fstream>

#include "base/atomic_file.h"
#include "base/bounded_read.h"

namespace tarrock {

namespace {

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool hasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// One line of the text and what it holds.
struct Line {
    enum class Kind { Other, Section, Key };
    std::size_t begin = 0;       // first byte
    std::size_t contentEnd = 0;  // before "\r\n" or "\n"
    std::size_t end = 0;         // after the line end
    bool terminated = false;     // ends with '\n' (a last line may not)
    Kind kind = Kind::Other;
    std::string_view name;       // section name or key, trimmed
    std::string_view value;      // trimmed value of a key line
    std::size_t valueBegin = 0;  // first byte after '=' of a key line
};

Line classify(std::string_view text, std::size_t begin) {
    Line line;
    line.begin = begin;
    const std::size_t newline = text.find('\n', begin);
    line.end = newline == std::string_view::npos ? text.size() : newline + 1;
    line.contentEnd = newline == std::string_view::npos ? text.size() : newline;
    line.terminated = newline != std::string_view::npos;
    // A CR before the LF is left out of the content but kept within [begin, end), so rewriting a
    // value never touches the line end.
    if (line.contentEnd > begin && text[line.contentEnd - 1] == '\r') --line.contentEnd;
    const std::string_view content = text.substr(begin, line.contentEnd - begin);
    const std::string_view trimmed = trim(content);
    if (trimmed.empty() || trimmed.front() == ';') return line;
    if (trimmed.front() == '[') {
        const std::size_t close = trimmed.find(']');
        // A '[' line without a ']' stays Other and is never a key, even when it holds '='.
        if (close == std::string_view::npos) return line;
        line.kind = Line::Kind::Section;
        // Anything after the first ']' is ignored: "[ Main ] x" names the section "Main".
        line.name = trim(trimmed.substr(1, close - 1));
        return line;
    }
    // The '=' is looked up in the untrimmed content, so valueBegin is an offset into the text; " k
    // = v " yields the name "k" and the value "v".
    const std::size_t equals = content.find('=');
    if (equals == std::string_view::npos) return line;
    line.name = trim(content.substr(0, equals));
    if (line.name.empty()) return line;
    line.kind = Line::Kind::Key;
    line.valueBegin = begin + equals + 1;
    line.value = trim(content.substr(equals + 1));
    return line;
}

// Calls `visit(line)` for each line until it returns false.
template <typename Visit>
void forEachLine(std::string_view text, Visit visit) {
    for (std::size_t pos = 0; pos < text.size();) {
        const Line line = classify(text, pos);
        if (!visit(line)) return;
        pos = line.end;
    }
}

// Where a section's lines are: its header, the end of its last non-blank line, and
// whether that line has a line end.
struct SectionSpan {
    bool found = false;
    std::size_t lastLineEnd = 0;
    bool lastLineTerminated = false;
};

}  // namespace

std::optional<std::string> IniDocument::read(std::string_view section, std::string_view key) const {
    std::optional<std::string> result;
    bool inSection = false;
    bool sectionSeen = false;
    forEachLine(text_, [&](const Line& line) {
        if (line.kind == Line::Kind::Section) {
            // Once the matching section has been entered, the next header ends the search, so a
            // later header with the same name is never read.
            if (sectionSeen && inSection) return false;  // only the first such section counts
            inSection = sameName(line.name, section);
            sectionSeen = sectionSeen || inSection;
        } else if (inSection && line.kind == Line::Kind::Key && sameName(line.name, key)) {
            result = std::string(line.value);
            return false;
        }
        return true;
    });
    return result;
}

std::string IniDocument::readString(std::string_view section, std::string_view key, std::string_view fallback) const {
    std::optional<std::string> value = read(section, key);
    return value ? std::move(*value) : std::string(fallback);
}

std::vector<std::string> IniDocument::sectionNames() const {
    std::vector<std::string> names;
    forEachLine(text_, [&](const Line& line) {
        if (line.kind != Line::Kind::Section) return true;
        // Names are compared without case, so [A] and [a] are listed once, under the first
        // spelling.
        for (const std::string& known : names)
            if (sameName(known, line.name)) return true;
        names.emplace_back(line.name);
        return true;
    });
    return names;
}

bool IniDocument::write(std::string_view section, std::string_view key, std::string_view value) {
    // A name or value that the parser would read back differently is refused. Surrounding blanks
    // would be trimmed, a ']' or '=' would end the name, a leading ';' or '[' would make a comment
    // or a header, and a line break would split the line.
    const bool sectionOk = !section.empty() && trim(section) == section && section.find(']') == std::string_view::npos &&
                           !hasLineBreak(section);
    const bool keyOk = !key.empty() && trim(key) == key && key.find('=') == std::string_view::npos &&
                       key.front() != ';' && key.front() != '[' && !hasLineBreak(key);
    const bool valueOk = trim(value) == value && !hasLineBreak(value);
    if (!sectionOk || !keyOk || !valueOk) return false;

    // New lines take the line end of the first line, which is "\n" for an empty text or one
    // without any line end.
    const std::size_t firstNewline = text_.find('\n');
    const bool crlf = firstNewline != std::string::npos && firstNewline > 0 && text_[firstNewline - 1] == '\r';
    const std::string_view eol = crlf ? "\r\n" : "\n";
    SectionSpan span;
    bool inSection = false;
    std::optional<Line> keyLine;
    forEachLine(text_, [&](const Line& line) {
        if (line.kind == Line::Kind::Section) {
            if (span.found && inSection) return false;
            inSection = sameName(line.name, section);
            if (inSection) {
                span.found = true;
                span.lastLineEnd = line.end;
                span.lastLineTerminated = line.terminated;
            }
            return true;
        }
        if (!inSection) return true;
        if (line.kind == Line::Kind::Key && sameName(line.name, key)) {
            keyLine = line;
            return false;
        }
        // Only non-blank lines move the insertion point, so a new key follows the section's last
        // entry, ahead of the blank lines before the next section.
        if (!trim(std::string_view(text_).substr(line.begin, line.contentEnd - line.begin)).empty()) {
            span.lastLineEnd = line.end;
            span.lastLineTerminated = line.terminated;
        }
        return true;
    });

    if (keyLine) {
        // Only the bytes between '=' and the line end change, so "k = old" becomes "k =new".
        text_.replace(keyLine->valueBegin, keyLine->contentEnd - keyLine->valueBegin, value);
        return true;
    }
    std::string addition;
    std::size_t at = text_.size();
    bool terminated = text_.empty() || text_.back() == '\n';
    if (span.found) {
        at = span.lastLineEnd;
        terminated = span.lastLineTerminated;
    }
    // An unterminated last line first gets a line end, so the addition never joins it.
    if (!terminated) addition += eol;
    if (!span.found) addition.append("[").append(section).append("]").append(eol);
    addition.append(key).append("=").append(value).append(eol);
    text_.insert(at, addition);
    return true;
}

IniFile::IniFile(std::filesystem::path path) : path_(std::move(path)) {
    WholeFile file = readWholeFile(path_, kMaxSize);
    tooLarge_ = file.result == WholeFile::Result::TooLarge;
    // Only a full read replaces the document; a missing or unreadable file keeps the default one.
    if (file.result == WholeFile::Result::Read) document_ = IniDocument(std::move(file.bytes));
}

std::string IniFile::tooLargeMessage() const { return fileTooLargeMessage(path_.string(), kMaxSize); }

// A too-large file was never loaded, so saving is refused rather than replacing its contents with
// the default document plus any writes made since.
bool IniFile::save() const { return !tooLarge_ && writeFileAtomically(path_, document_.text()); }

// Reports whether the path is a regular file that opens for reading, without reading it; folders
// and devices give false.
bool fileOpensForReading(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    return in.is_open();
}

}  // namespace tarrock
