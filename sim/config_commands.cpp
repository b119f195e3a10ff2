/*
 * Answers the configuration memory commands of the loader and of the application on one EEPROM and
 * one Data Flash held by reference. Each handler first checks the payload length against its fixed
 * header, then maps the request to a memory and an address. It checks the range with contains and
 * only then reads or changes bytes. Replies start with a status byte; reads append the data, and a
 * verify failure becomes a reply carrying the failing address and both bytes. A successful area
 * write answers Ack instead of a status.
 */
#include "sim/config_commands.h"

#include "link/frame.h"
#include "link/payload.h"
#include "link/protocol.h"

namespace tarrock::sim {

namespace {

constexpr std::size_t kDeviceHeader = 8;  // 51 and 52: flags, 1, device, length (2), 0, address (2)
constexpr std::size_t kAreaReadSize = 6;  // 61: area, address (4), count
constexpr std::size_t kAreaHeader = 8;    // 62: area, address (4), count, mode, control
constexpr std::size_t kFFLimitSize = 9;   // 68: selector, end (4), count (4)
constexpr std::uint8_t kDeviceBase = 0x50;
constexpr std::uint32_t kBlockSelectLimit = 2048;  // chips up to this size take block bits
// The end is exclusive, so the overlap and split tests below treat a byte as manufacturing when
// start <= byte < end.
constexpr std::uint32_t kManufacturingStart = 241;
constexpr std::uint32_t kManufacturingEnd = 256;
constexpr std::uint8_t kInfoEeprom = 10;
constexpr std::uint8_t kInfoDataFlash = 11;
constexpr std::size_t kMaxData = kMaxPayloadLength - 1;  // after the status byte

Reply status(std::uint8_t code) { return Reply::data({code}); }

// 51: status, error info, address (2); 62: status, address (4); then read, written.
Reply verifyFailure(const MemoryDifference& difference, bool deviceAddressed) {
    Reply reply = status(config_status::verifyFailed);
    if (deviceAddressed) reply.payload.push_back(0);
    payload::putBE(reply.payload, difference.address, deviceAddressed ? 2 : 4);
    reply.payload.push_back(difference.read);
    reply.payload.push_back(difference.written);
    return reply;
}

}  // namespace

std::optional<Reply> ConfigCommands::loaderCommand(std::uint8_t command, std::span<const std::uint8_t> payload) {
    if (command == command::ConfigReadDevice) return deviceRead(payload);
    if (command == command::ConfigWriteDevice) return deviceWrite(payload);
    return std::nullopt;
}

std::optional<Reply> ConfigCommands::applicationCommand(std::uint8_t command, std::span<const std::uint8_t> payload) {
    switch (command) {
    case command::InfoRequest: return info(payload);
    case command::ConfigReadArea: return areaRead(payload);
    case command::ConfigWriteArea: return areaWrite(payload);
    case command::CalcFFLimit: return ffLimit(payload);
    default: return std::nullopt;
    }
}

std::optional<std::uint32_t> ConfigCommands::deviceAddress(std::uint8_t device, std::uint16_t address) const {
    // Chips above 2048 bytes answer only at 0x50 and take the 16-bit address as it is; its range
    // is checked later with contains.
    if (eeprom_.size() > kBlockSelectLimit) {
        if (device != kDeviceBase) return std::nullopt;
        return address;
    }
    if ((device & 0xF8) != kDeviceBase) return std::nullopt;
    // For small chips the low three device bits are address bits 8-10 and only the low address
    // byte counts: device 0x53 with address 0x1234 gives 3 << 8 | 0x34 = 0x334 (820).
    const std::uint32_t at = static_cast<std::uint32_t>(device & 7) << 8 | (address & 0xFF);
    // A block beyond the chip does not answer. Device 0x57 on a 1024-byte EEPROM gives an address
    // from 0x700 up, so the reply is missing acknowledge rather than a parameter error.
    if (at >= eeprom_.size()) return std::nullopt;
    return at;
}

Reply ConfigCommands::deviceRead(std::span<const std::uint8_t> payload) const {
    // A read carries exactly the 8-byte header: the device is at byte 2, the length at bytes 3-4
    // and the address at bytes 6-7, big-endian.
    if (payload.size() != kDeviceHeader) return status(config_status::parameterError);
    const std::uint32_t length = payload::getBE(payload, 3, 2);
    const std::optional<std::uint32_t> at = deviceAddress(payload[2], static_cast<std::uint16_t>(payload::getBE(payload, 6, 2)));
    if (!at) return status(config_status::missingAcknowledge);
    // The length must fit in one reply after the status byte as well as lie inside the EEPROM.
    if (length > kMaxData || !eeprom_.contains(*at, length)) return status(config_status::parameterError);
    Reply reply = status(config_status::ok);
    const std::vector<std::uint8_t> data = eeprom_.read(*at, length);
    reply.payload.insert(reply.payload.end(), data.begin(), data.end());
    return reply;
}

Reply ConfigCommands::deviceWrite(std::span<const std::uint8_t> payload) {
    if (payload.size() < kDeviceHeader) return status(config_status::parameterError);
    const std::span<const std::uint8_t> data = payload.subspan(kDeviceHeader);
    // The length field must match exactly the number of bytes that follow the header.
    if (payload::getBE(payload, 3, 2) != data.size()) return status(config_status::parameterError);
    const std::optional<std::uint32_t> at = deviceAddress(payload[2], static_cast<std::uint16_t>(payload::getBE(payload, 6, 2)));
    if (!at) return status(config_status::missingAcknowledge);
    std::optional<MemoryDifference> difference;
    // A first byte of 1 asks for a read-back verify; a verify failure takes precedence over the
    // returned code.
    const std::uint8_t code = eeprom_.write(*at, data, payload[0] == 1, difference);
    return difference ? verifyFailure(*difference, true) : status(code);
}

Reply ConfigCommands::info(std::span<const std::uint8_t> payload) const {
    // The reply to index 10 (EEPROM) or 11 (Data Flash) is ok, the chip type, then the size as 4
    // big-endian bytes.
    if (payload.size() != 1) return status(config_status::parameterError);
    const ConfigMemory* memory = payload[0] == kInfoEeprom ? &eeprom_ : payload[0] == kInfoDataFlash ? &dataFlash_ : nullptr;
    if (!memory) return status(config_status::parameterError);
    Reply reply = Reply::data({config_status::ok, memory->chipType()});
    payload::putBE(reply.payload, memory->size(), 4);
    return reply;
}

ConfigMemory* ConfigCommands::area(std::uint8_t number) const {
    // Other area numbers give null, which each caller turns into a parameter error.
    return number == 1 ? &eeprom_ : number == 2 ? &dataFlash_ : nullptr;
}

Reply ConfigCommands::areaRead(std::span<const std::uint8_t> payload) {
    if (payload.size() != kAreaReadSize) return status(config_status::parameterError);
    ConfigMemory* memory = area(payload[0]);
    const std::uint32_t address = payload::getBE(payload, 1, 4);
    // The count is one byte, so one area read returns at most 255 bytes.
    const std::uint32_t count = payload[5];
    if (!memory || !memory->contains(address, count)) return status(config_status::parameterError);
    Reply reply = status(config_status::ok);
    const std::vector<std::uint8_t> data = memory->read(address, count);
    reply.payload.insert(reply.payload.end(), data.begin(), data.end());
    return reply;
}

Reply ConfigCommands::areaWrite(std::span<const std::uint8_t> payload) {
    if (payload.size() < kAreaHeader) return status(config_status::parameterError);
    ConfigMemory* memory = area(payload[0]);
    const std::uint32_t address = payload::getBE(payload, 1, 4);
    const std::uint8_t mode = payload[6];
    const std::uint8_t control = payload[7];
    const std::span<const std::uint8_t> data = payload.subspan(kAreaHeader);
    // The count byte must match the data that follows; an unknown area is refused before anything
    // changes.
    if (!memory || payload[5] != data.size()) return status(config_status::parameterError);
    // A command without the write bit or without data may still unprotect, erase and protect.
    const bool writing = (mode & configMode::Write) != 0 && !data.empty();
    // Tests whether [address, address + size) overlaps the manufacturing range: address 240 with 2
    // bytes covers 240-241 and counts, while any write starting at 256 does not.
    const bool inManufacturingArea = memory == &eeprom_ && address < kManufacturingEnd &&
                                     address + data.size() > kManufacturingStart;
    const bool guarded = writing && inManufacturingArea && !(mode & configMode::Manufacturing);
    // With refuse, a guarded write is rejected before the unprotect or erase steps run, so the
    // memory is left unchanged.
    if (guarded && manufacturing_ == ManufacturingWrites::refuse) return status(config_status::parameterError);

    // The steps run in the order unprotect, erase, write, protect. An erase or write failure
    // returns at once, so a requested protect is not applied and an unprotect already done stays.
    if (control & configControl::Unprotect) memory->setWriteProtected(false);
    if (control & configControl::Erase)
        if (const std::uint8_t code = memory->erase(address, control & configControl::FirstErase); code != config_status::ok)
            return status(code);
    if (writing) {
        std::optional<MemoryDifference> difference;
        // Guarded writes reach this point only when manufacturing_ is not refuse, and then skip
        // the manufacturing bytes.
        const std::uint8_t code = writeData(*memory, address, data, mode & configMode::ByteVerify, guarded, difference);
        if (difference) return verifyFailure(*difference, false);
        if (code != config_status::ok) return status(code);
    }
    if (control & configControl::Protect) memory->setWriteProtected(true);
    return Reply::of(reply::Ack);
}

std::uint8_t ConfigCommands::writeData(ConfigMemory& memory, std::uint32_t address, std::span<const std::uint8_t> data,
                                       bool verify, bool skipManufacturing,
                                       std::optional<MemoryDifference>& difference) {
    if (!skipManufacturing) return memory.write(address, data, verify, difference);
    // The whole range is checked first, so a request that reaches outside the memory writes
    // neither part.
    if (!memory.contains(address, data.size())) return config_status::parameterError;
    // The parts before and after the manufacturing bytes, each possibly empty.
    const std::uint64_t end = std::uint64_t{address} + data.size();
    // Example: address 230 with 30 bytes ends at 260, so before is 11 (230-240) and after is 4
    // (256-259), and bytes 241-255 keep their values. Data lying wholly inside the range gives 0
    // and 0, writes nothing and still reports ok.
    const std::size_t before = address < kManufacturingStart ? kManufacturingStart - address : 0;
    const std::size_t after = end > kManufacturingEnd ? static_cast<std::size_t>(end - kManufacturingEnd) : 0;
    if (before != 0)
        if (const std::uint8_t code = memory.write(address, data.first(before), verify, difference); code != config_status::ok)
            return code;
    if (after == 0) return config_status::ok;
    // The second part starts at end - after, which is 256 whenever after is not 0.
    return memory.write(static_cast<std::uint32_t>(end - after), data.last(after), verify, difference);
}

Reply ConfigCommands::ffLimit(std::span<const std::uint8_t> payload) const {
    if (payload.size() != kFFLimitSize) return status(config_status::parameterError);
    const ConfigMemory* memory = area(payload[0]);
    const std::uint32_t end = payload::getBE(payload, 1, 4);
    const std::uint32_t count = payload::getBE(payload, 5, 4);
    // The search window is the `count` bytes before `end`; count > end is refused so that end -
    // count cannot wrap.
    if (!memory || count > end || !memory->contains(end - count, count)) return status(config_status::parameterError);
    Reply reply = status(config_status::ok);
    // Example: end 0x1000 with count 0x100 searches 0xF00-0xFFF and returns the address of the
    // last byte there that is not 0xFF.
    payload::putBE(reply.payload, memory->lastNonFF(end - count, end), 4);
    return reply;
}

}  // namespace tarrock::sim
