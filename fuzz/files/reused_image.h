#pragma once
// A code buffer that a fuzz target hands from one input to the next. Under
// AddressSanitizer every allocation above 128 KB is mapped afresh and its pages
// faulted in one by one: a new 512 KB code buffer per input cost more than reading
// the input. The image made from it is in the state a new one would be.

#include <cstdint>
#include <vector>

#include "files/firmware_image.h"

namespace tarrock::fuzz {

// A firmware image as a new one is (every code byte 0xFF), in a code buffer that
// goes back to `spare` when the image goes out of scope.
class ReusedImage {
public:
    explicit ReusedImage(std::vector<std::uint8_t>& spare) : spare_(spare) {
        spare_.assign(kCodeBufferSize, 0xFF);
        image_ = FirmwareImage{.code = std::move(spare_)};
    }
    ~ReusedImage() { spare_ = std::move(image_.code); }
    ReusedImage(const ReusedImage&) = delete;
    ReusedImage& operator=(const ReusedImage&) = delete;

    FirmwareImage& operator*() { return image_; }
    FirmwareImage* operator->() { return &image_; }

private:
    std::vector<std::uint8_t>& spare_;
    FirmwareImage image_{.code = {}};
};

}  // namespace tarrock::fuzz
