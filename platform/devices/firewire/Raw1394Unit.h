#pragma once
// DV units on a real IEEE 1394 bus: the AV/C tape units libraw1394 finds on
// every port. AV/C frames go as one block transaction each (our frames,
// packed into big-endian quadlets), the maker's id comes from the unit's
// configuration ROM, DV frames are received and sent through libiec61883,
// and a thread of the unit's follows the bus's resets.

#include <memory>
#include <string>
#include <vector>

#include "platform/devices/firewire/DvUnit.h"

namespace kn::devices {

// The AV/C tape units on the machine's buses; empty, with a message, when
// there is no bus or no unit.
KN_EXPORT std::vector<std::shared_ptr<DvUnit>> FindRaw1394Units(std::string* message);

} // namespace kn::devices
