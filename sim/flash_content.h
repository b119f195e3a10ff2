#pragma once
// A unit's code flash content (512 KB), shared by every unit built from the same
// content until one of them changes its flash: benches and fuzz targets build many
// units from one image, and copying it for each cost more than what the unit did.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace tarrock::sim {

class FlashContent {
public:
    FlashContent() = default;
    // Takes the bytes over; a vector converts, so options can be given plain bytes.
    FlashContent(std::vector<std::uint8_t> bytes)
        : bytes_(std::make_shared<std::vector<std::uint8_t>>(std::move(bytes))) {}

    std::span<const std::uint8_t> bytes() const {
        return bytes_ ? std::span<const std::uint8_t>(*bytes_) : std::span<const std::uint8_t>();
    }
    bool empty() const { return bytes().empty(); }

    // The bytes to change: copied first while another owner shares them.
    std::vector<std::uint8_t>& writable() {
        if (!bytes_) bytes_ = std::make_shared<std::vector<std::uint8_t>>();
        if (bytes_.use_count() > 1) bytes_ = std::make_shared<std::vector<std::uint8_t>>(*bytes_);
        return *bytes_;
    }

private:
    std::shared_ptr<std::vector<std::uint8_t>> bytes_;
};

}  // namespace tarrock::sim
