// AV/C command frames and the readers of their responses.

#include "platform/devices/firewire/Avc.h"

namespace kn::devices::avc {

// Places the three header bytes at indexes 0 to 2, the fixed places ResponseCode and the readers
// look at; operands follow from index 3.
Frame Command(uint8_t ctype, uint8_t subunit, uint8_t opcode, std::initializer_list<uint8_t> operands) {
    Frame f;
    f.reserve(3 + operands.size());
    f.push_back(ctype);
    f.push_back(subunit);
    f.push_back(opcode);
    for (uint8_t operand : operands)
        f.push_back(operand);
    return f;
}

Frame PlayCommand(uint8_t mode) {
    return Command(kControl, kTapeSubunit, kPlay, {mode});
}
Frame WindCommand(uint8_t mode) {
    return Command(kControl, kTapeSubunit, kWind, {mode});
}
Frame RecordCommand(uint8_t mode) {
    return Command(kControl, kTapeSubunit, kRecord, {mode});
}
Frame TransportStateQuery() {
    return Command(kStatus, kTapeSubunit, kTransportState, {0x7F});
}
Frame TimeCodeQuery() {
    return Command(kStatus, kTapeSubunit, kTimeCode, {0x71, 0xFF, 0xFF, 0xFF, 0xFF});
}
Frame MediumInfoQuery() {
    return Command(kStatus, kTapeSubunit, kMediumInfo, {0x7F, 0x7F});
}
Frame OutputSignalModeQuery() {
    return Command(kStatus, kTapeSubunit, kOutputSignalMode, {0xFF});
}
Frame UnitInfoQuery() {
    return Command(kStatus, kUnit, kUnitInfo, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
}

// Both frames need their three header bytes before any is compared, and the subunit must match, so
// an answer from the unit can't pass for one from the tape.
uint8_t ResponseCode(const Frame& command, const Frame& response) {
    if (command.size() < 3 || response.size() < 3 || response[1] != command[1])
        return 0;
    // TRANSPORT STATE answers with the transport mode in the opcode's place.
    if (command[2] == kTransportState) {
        if (response[2] != kTransportState && response[2] != kLoadMedium && response[2] != kRecord &&
            response[2] != kPlay && response[2] != kWind)
            return 0;
    } else if (response[2] != command[2]) {
        return 0;
    }
    // Only the low four bits hold the code. A value below 0x08 is a command type, not an answer,
    // so 0x09 gives 9 while an echoed 0x01 gives 0.
    uint8_t code = response[0] & 0x0F;
    return code >= kNotImplemented ? code : 0;
}

namespace {

// The size test runs first and keeps the indexing in range, so callers must pass a size of at
// least 3. An opcode of 0 skips the opcode comparison.
bool Stable(const Frame& response, size_t size, uint8_t opcode) {
    return response.size() >= size && (response[0] & 0x0F) == kStable &&
           (opcode == 0 || response[2] == opcode);
}

} // namespace

// Passes opcode 0 to Stable because byte 2 carries the transport mode here, then checks that mode
// itself. The outputs are written only on success.
bool ReadTransportState(const Frame& response, uint8_t* opcode, uint8_t* operand) {
    if (!Stable(response, 4, 0) || response[1] != kTapeSubunit)
        return false;
    uint8_t op = response[2];
    if (op != kLoadMedium && op != kRecord && op != kPlay && op != kWind)
        return false;
    *opcode = op;
    *operand = response[3];
    return true;
}

// Eight bytes are the header, the 0x71 operand and the four digits pairs at indexes 4 to 7.
bool ReadTimeCode(const Frame& response, uint8_t bytes[4]) {
    if (!Stable(response, 8, kTimeCode) || response[3] != 0x71)
        return false;
    for (int i = 0; i < 4; ++i)
        bytes[i] = response[4 + i];
    return true;
}

bool ReadMediumInfo(const Frame& response, uint8_t* medium) {
    if (!Stable(response, 5, kMediumInfo))
        return false;
    *medium = response[3];
    return true;
}

bool ReadOutputSignalMode(const Frame& response, uint8_t* mode) {
    if (!Stable(response, 4, kOutputSignalMode))
        return false;
    *mode = response[3];
    return true;
}

// The id is sent high byte first: 08 00 46 at indexes 5 to 7 reads as 0x080046.
bool ReadUnitInfo(const Frame& response, uint32_t* companyId) {
    if (!Stable(response, 8, kUnitInfo) || response[1] != kUnit)
        return false;
    *companyId = (uint32_t{response[5]} << 16) | (uint32_t{response[6]} << 8) | response[7];
    return true;
}

// 0x25 gives 25; 0x2A fails on its low digit and leaves *value as it was.
bool FromBcd(uint8_t byte, int* value) {
    int high = byte >> 4, low = byte & 0x0F;
    if (high > 9 || low > 9)
        return false;
    *value = high * 10 + low;
    return true;
}

// Keeps the last two decimal digits of a non-negative value: 25 becomes 0x25, and 123 becomes
// 0x23.
uint8_t ToBcd(int value) {
    return static_cast<uint8_t>(((value / 10) % 10) << 4 | (value % 10));
}

// Rounds up to whole quadlets, so 5 bytes take 2. The first byte lands in the top bits: 01 20 D0
// 7F becomes 0x0120D07F.
std::vector<uint32_t> ToQuadlets(const Frame& frame) {
    std::vector<uint32_t> quadlets((frame.size() + 3) / 4, 0);
    for (size_t i = 0; i < frame.size(); ++i)
        quadlets[i / 4] |= static_cast<uint32_t>(frame[i]) << (24 - 8 * (i % 4));
    return quadlets;
}

// The length is a multiple of four, so padding bytes stay in the frame. The readers accept this
// because they test for a minimum size, not an exact one.
Frame FromQuadlets(const uint32_t* quadlets, size_t count) {
    Frame frame(count * 4);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<uint8_t>(quadlets[i / 4] >> (24 - 8 * (i % 4)));
    return frame;
}

} // namespace kn::devices::avc
