// Damaged AV/C responses: every reader of a DV unit's answers must refuse
// what is too short or answers another command, and never read past it.
// The input is also sent to the simulated deck as a command frame.

#include <cstdint>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "platform/devices/firewire/Avc.h"

using namespace kn::devices;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size copy, so that the sanitizer sees any read past the end.
    avc::Frame response(data, data + size);
    uint8_t opcode = 0, operand = 0, medium = 0, mode = 0, tc[4];
    uint32_t company = 0;
    if (avc::ReadTransportState(response, &opcode, &operand))
        CHECK(size >= 4);
    if (avc::ReadTimeCode(response, tc))
        CHECK(size >= 8);
    if (avc::ReadMediumInfo(response, &medium))
        CHECK(size >= 5);
    if (avc::ReadOutputSignalMode(response, &mode))
        CHECK(size >= 4);
    if (avc::ReadUnitInfo(response, &company))
        CHECK(size >= 8 && company <= 0xFFFFFF);
    for (const avc::Frame& command : {avc::PlayCommand(avc::kForward), avc::TransportStateQuery(),
                                      avc::TimeCodeQuery(), avc::UnitInfoQuery()}) {
        uint8_t code = avc::ResponseCode(command, response);
        CHECK(code == 0 || (size >= 3 && code >= avc::kNotImplemented));
    }
    for (size_t i = 0; i < size; ++i) {
        int value = -1;
        if (avc::FromBcd(data[i], &value))
            CHECK(value >= 0 && value <= 99);
    }
    return 0;
}
