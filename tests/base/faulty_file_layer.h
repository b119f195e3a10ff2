#pragma once
// A file layer over the system's that records every step and can fail one of them
// (the call reports an error and does nothing) or stop the program there (that
// call and every later one, clean-up included, does nothing: a crash or a power
// cut at that moment, as far as the program can tell).

#include <string>
#include <vector>

#include "base/file_layer.h"

namespace tarrock::test {

enum class FileStep { Open, Write, Sync, Close, Rename, DirectorySync };

inline std::string stepName(FileStep step) {
    static constexpr const char* kNames[] = {"Open", "Write", "Sync", "Close", "Rename", "DirectorySync"};
    return kNames[static_cast<int>(step)];
}

class FaultyFileLayer final : public FileLayer {
public:
    enum class Fault { Fail, Stop };

    // The `occurrence`-th call of `step` from now on (1 = the next) gets `fault`.
    void inject(Fault fault, FileStep step, int occurrence = 1) {
        fault_ = fault;
        step_ = step;
        remaining_ = occurrence;
        armed_ = true;
    }
    bool stopped() const { return stopped_; }
    std::vector<FileStep> steps;  // every step attempted, in order

    std::error_code inspect(const std::filesystem::path& path, ExistingFile& out) override {
        if (stopped_) return dead();
        return real_.inspect(path, out);
    }
    std::error_code createNew(const std::filesystem::path& path, const ExistingFile& like,
                              FileHandle& out) override {
        return step(FileStep::Open, [&] { return real_.createNew(path, like, out); });
    }
    std::error_code openAppend(const std::filesystem::path& path, FileHandle& out) override {
        return step(FileStep::Open, [&] { return real_.openAppend(path, out); });
    }
    std::error_code write(FileHandle file, std::string_view bytes) override {
        return step(FileStep::Write, [&] { return real_.write(file, bytes); });
    }
    std::error_code sync(FileHandle file) override {
        return step(FileStep::Sync, [&] { return real_.sync(file); });
    }
    std::error_code close(FileHandle file) override {
        // The descriptor is released whatever happens, as a failed close or the end
        // of the program releases it.
        const std::error_code fault = stopped_ ? dead() : step(FileStep::Close, [] { return std::error_code(); });
        const std::error_code closed = real_.close(file);
        return fault ? fault : closed;
    }
    std::error_code replace(const std::filesystem::path& from, const std::filesystem::path& to) override {
        return step(FileStep::Rename, [&] { return real_.replace(from, to); });
    }
    std::error_code syncDirectory(const std::filesystem::path& folder) override {
        return step(FileStep::DirectorySync, [&] { return real_.syncDirectory(folder); });
    }
    void remove(const std::filesystem::path& path) override {
        if (!stopped_) real_.remove(path);
    }

private:
    static std::error_code dead() { return std::make_error_code(std::errc::io_error); }

    template <typename Call>
    std::error_code step(FileStep kind, Call call) {
        if (stopped_) return dead();
        steps.push_back(kind);
        if (armed_ && kind == step_ && --remaining_ == 0) {
            armed_ = false;
            if (fault_ == Fault::Stop) stopped_ = true;
            return dead();
        }
        return call();
    }

    FileLayer& real_ = systemFileLayer();
    Fault fault_ = Fault::Fail;
    FileStep step_ = FileStep::Open;
    int remaining_ = 0;
    bool armed_ = false;
    bool stopped_ = false;
};

}  // namespace tarrock::test
