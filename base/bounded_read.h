#pragma once
// Reading a whole file with an upper limit. Every reader that takes a file whole
// goes through here with a limit far above any valid input of its kind, so a huge
// or endless file (a disk image picked by mistake, a device) is refused with a
// clear message before it fills the memory.

#include <cstdint>
#include <filesystem>
#include <string>

namespace tarrock {

struct WholeFile {
    enum class Result { Read, CannotOpen, TooLarge };
    Result result = Result::CannotOpen;
    std::string bytes;  // the contents when Read
};

// Folders and devices count as files that cannot be opened. A file that grows past
// `limit` while it is read is too large as well.
WholeFile readWholeFile(const std::filesystem::path& path, std::uintmax_t limit);

// "Error: File too large: <name> (more than <limit> bytes)"
std::string fileTooLargeMessage(const std::string& name, std::uintmax_t limit);

}  // namespace tarrock
