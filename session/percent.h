#pragma once
// Progress bar values of the configuration transfers.

#include <cstdint>

namespace tarrock {

// done × 100 / size, 0-100; 100 for an empty transfer.
inline int percentDone(std::uint64_t done, std::uint64_t size) {
    return size == 0 ? 100 : static_cast<int>(done * 100 / size);
}

}  // namespace tarrock
