#include "base/atomic_file.h"

#include <system_error>

#include "base/platform.h"

namespace tarrock {

AtomicFile::AtomicFile(std::filesystem::path target) : target_(std::move(target)) {
    temp_ = target_;
    temp_ += ".tmp" + std::to_string(currentProcessId());
    out_.open(temp_, std::ios::out | std::ios::binary | std::ios::trunc);
}

AtomicFile::~AtomicFile() {
    if (committed_) return;
    if (out_.is_open()) out_.close();
    std::error_code ignored;
    std::filesystem::remove(temp_, ignored);
}

bool AtomicFile::commit() {
    if (!out_.is_open()) return false;
    out_.flush();
    const bool written = out_.good();
    out_.close();
    if (!written || out_.fail()) return false;
    std::error_code ec;
    std::filesystem::rename(temp_, target_, ec);
    if (ec) return false;
    committed_ = true;
    return true;
}

bool writeFileAtomically(const std::filesystem::path& target, std::string_view bytes) {
    AtomicFile file(target);
    if (!file.isOpen()) return false;
    file.write(bytes);
    return file.commit();
}

}  // namespace tarrock
