#pragma once
// A DV unit on an IEEE 1394 bus: the one seam between the DV capture filter
// and a camcorder or deck, real or simulated. It carries AV/C transactions
// (a command frame in, the response frame out), the DV stream as whole DIF
// frames both ways, the bus's events and the unit's maker.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/Types.h"

namespace kn::devices {

enum class BusEvent {
    Reset,    // the bus was reset (a node came or the topology changed)
    UnitLost, // the unit left the bus
    UnitBack, // the unit is on the bus again
};

class KN_EXPORT DvUnit {
public:
    virtual ~DvUnit();

    virtual std::string Name() const = 0;
    // The maker's 24-bit IEEE company id, from the unit's configuration ROM.
    virtual uint32_t VendorId() const = 0;
    // A path that stays the same while the unit is on the bus.
    virtual std::string Path() const = 0;

    // One AV/C transaction; 0, or ENODEV when the unit is gone, ETIMEDOUT
    // when it did not answer.
    virtual int Transaction(const std::vector<uint8_t>& command, std::vector<uint8_t>& response) = 0;

    // Whole DIF frames (120,000 or 144,000 bytes) as the unit sends them, on
    // a thread of the unit's.
    virtual int StartReceive(std::function<void(const uint8_t* frame, size_t size)> frame) = 0;
    virtual void StopReceive() = 0;
    // Sends one whole DIF frame to the unit.
    virtual int Transmit(const uint8_t* frame, size_t size) = 0;

    // Bus events, on a thread of the unit's.
    virtual void SetBusHandler(std::function<void(BusEvent event)> handler) = 0;
};

} // namespace kn::devices
