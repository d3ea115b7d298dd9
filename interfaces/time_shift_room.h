// The room a time-shift needs on its buffer's volume, one figure for the player, which refuses a
// start on too full a volume in words before it asks the device, and for the graphs, which size
// the buffer from what the volume holds beyond the reserve. Sizes in KB (1024 bytes) of the space
// an unprivileged writer may use.
#pragma once

#include <cstdint>

// A volume holding this much or less takes no time-shift buffer.
inline constexpr uint64_t kTimeShiftFloorKB = 409600;  // 400 MB
// What the buffer leaves free on the volume.
inline constexpr uint64_t kTimeShiftReserveKB = 307200;  // 300 MB

inline constexpr bool HasTimeShiftRoom(uint64_t freeBytes) { return freeBytes / 1024 > kTimeShiftFloorKB; }
