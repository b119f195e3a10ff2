#pragma once
// The flash loader's flash commands: checksum (21), info type 2 (22), flash write
// (30, Type 4: 32), flash read (31), flash information (41, Type 4: 45) and boot
// swap (42, Type 4: 46). A protocol 4 loader answers only the Type 4 variants, an
// older one only the others; protocol 1 loaders have no info type 2. Replies follow
// the host's command set; the status codes are those of flash_status.

#include <cstdint>
#include <optional>
#include <span>

#include "sim/flash_memory.h"
#include "sim/reply.h"

namespace tarrock::sim {

class FlashLoader {
public:
    FlashLoader(FlashMemory& flash, std::uint8_t protocolVersion) : flash_(flash), protocol_(protocolVersion) {}

    // The reply to `command`, or nothing when it is not a flash command of this loader.
    std::optional<Reply> handle(std::uint8_t command, std::span<const std::uint8_t> payload);

private:
    bool type4() const { return protocol_ >= 4; }
    Reply checksum() const;
    Reply infoType2() const;
    Reply write(std::span<const std::uint8_t> payload, bool type4Layout);
    Reply read(std::span<const std::uint8_t> payload) const;
    Reply flashInfo() const;
    Reply flashInfoType4() const;
    Reply bootSwap();

    FlashMemory& flash_;
    std::uint8_t protocol_;
};

}  // namespace tarrock::sim
