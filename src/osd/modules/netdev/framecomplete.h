// Frames from the host reach the emulated card as a wire carries them: at least 60 bytes, then
// the frame check sequence. Both host adapters finish their frames here, in their own buffers.
#ifndef ZELK_OSD_MODULES_NETDEV_FRAMECOMPLETE_H
#define ZELK_OSD_MODULES_NETDEV_FRAMECOMPLETE_H

#include "lib/util/coretypes.h"

// The largest frame the adapters deliver, without its check sequence; longer ones are dropped.
constexpr int NETDEV_MAX_FRAME = 2048;
constexpr int NETDEV_MIN_FRAME = 60;
constexpr int NETDEV_FCS_BYTES = 4;

// Pads the frame of `length` bytes with zeros to 60 and appends its CRC-32, least significant
// byte first; returns the length with the check bytes. The buffer holds at least
// max(length, 60) + 4 bytes.
int complete_frame(u8 *frame, int length) noexcept;

#endif
