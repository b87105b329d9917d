#pragma once
// The device types a V-LAN controller reports to "DT": the type code, the
// name shown to the user, and whether the device is random access (disk
// recorders and laser discs), in the order they are searched.

#include <cstddef>

namespace deckserial {

struct DeviceType {
    const char* code;
    const char* name;
    bool randomAccess;
};

extern const DeviceType kDeviceTypes[];
extern const size_t kDeviceTypeCount;

// The row of a three-character code, or null.
const DeviceType* FindDeviceType(const char* code);

} // namespace deckserial
