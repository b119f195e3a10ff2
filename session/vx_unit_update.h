#pragma once
// One VX unit update (VxUpdater::UpdateVxUnit) with the state it builds up: the
// model, the working EFAT, the unit's user data that is to be kept. Each step is a
// member function that returns false after its level-0 line; they live in files of
// one purpose (vx_unit_update.cpp: serial number, local settings, EFAT, restart;
// vx_user_area.cpp: user settings; vx_data_flash.cpp: block data).

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "files/sf2.h"
#include "session/vx_efat.h"
#include "session/vx_model.h"

namespace tarrock {
class Clock;
class MessageBoxes;
class SerialNumberCounters;
class TargetCommands;
class Transcript;
struct ConfigImage;
struct MemoryChip;
struct ProgressBars;
struct SessionOptions;
}  // namespace tarrock

namespace tarrock::vx {

// What an update works with; the references belong to the window.
struct UpdateServices {
    TargetCommands& commands;
    Transcript& transcript;
    SessionOptions& options;
    MessageBoxes& boxes;
    ProgressBars& progress;
    ConfigImage& config;
    const Clock& clock;
    SerialNumberCounters& numbers;  // VX unit numbers
};

// A stretch of the "Write config from file" bar: from + done × span / total.
class ProgressLeg {
public:
    ProgressLeg(int& bar, int from, int span, std::uint64_t total);
    void add(std::uint64_t bytes);

private:
    int& bar_;
    int from_;
    int span_;
    std::uint64_t total_;
    std::uint64_t done_ = 0;
};

class UnitUpdate {
public:
    UnitUpdate(const UpdateServices& services, std::uint8_t flags, const Sf2File& file, const Sf2Target& target);
    bool run();

private:
    // vx_unit_update.cpp
    bool serialNumber();
    bool localSettings();
    bool readEfat();
    bool writeEfat();
    bool restart();
    // The size the unit reports for its EEPROM (kEepromInfo) or Data Flash
    // (kDataFlashInfo), and its chip type; the size is written after `sizeLine`.
    struct MemoryInfo {
        std::uint8_t chipType;
        std::uint32_t size;
    };
    std::optional<MemoryInfo> memoryInfo(std::uint8_t index, const char* sizeLine);
    // Reads or writes `data` in chunks of kChunk bytes; `leg` counts them. A
    // `chunkLine` precedes each chunk's write, followed by its address.
    bool readChunks(std::uint8_t area, std::uint32_t address, std::span<std::uint8_t> data, ProgressLeg* leg);
    bool writeChunks(std::uint8_t area, std::uint32_t address, std::span<const std::uint8_t> data, ProgressLeg* leg,
                     const char* chunkLine = nullptr);

    // vx_user_area.cpp
    // The bytes of user data to read and write, for the progress bar.
    std::uint64_t userDataBytes() const;
    bool keepsUserData() const;
    bool readUserData(ProgressLeg& leg);
    bool readFactorySettings(std::uint32_t position, std::uint32_t dataFlashSize, ProgressLeg& leg);
    bool writeUserData(ProgressLeg& leg);

    // vx_data_flash.cpp
    bool writeDataFlash();
    // The bytes of Data Flash written for the entry at `position`.
    std::uint32_t writeExtent(std::uint32_t position) const;
    bool writeBlock(std::uint32_t position, std::uint32_t dataFlashSize, const MemoryChip& chip, ProgressLeg& leg);
    bool prepareFirmware(std::span<std::uint8_t> image, std::size_t k, std::uint32_t position);
    bool writeRegion(std::uint32_t base, std::span<const std::uint8_t> region, std::uint32_t end,
                     std::uint32_t eraseSize, ProgressLeg& leg);

    const UpdateServices& s_;
    const std::uint8_t flags_;
    const Sf2File& file_;
    const Sf2Target target_;
    const Model& model_;
    const std::uint8_t writeMode_;  // of every write but the serial number's
    WorkingEfat efat_;
    // The unit's user data of the positions whose user data is kept.
    struct KeptUserData {
        std::vector<std::uint8_t> profiles;  // 7 × P
        std::vector<std::uint8_t> factory;   // P
    };
    std::vector<KeptUserData> kept_;  // per position
};

}  // namespace tarrock::vx
