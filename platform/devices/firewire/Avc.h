#pragma once
// AV/C frames of a tape recorder/player subunit: the command frames the DV
// driver builds and the readers of their responses. Each reader checks the
// response's length and opcode before it reads an operand; a response that
// is too short or answers another command reads as a failure.

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "platform/base/Types.h"

namespace kn::devices::avc {

// Command types and response codes (the first byte of a frame).
constexpr uint8_t kControl = 0x00;
constexpr uint8_t kStatus = 0x01;
constexpr uint8_t kNotImplemented = 0x08;
constexpr uint8_t kAccepted = 0x09;
constexpr uint8_t kRejected = 0x0A;
constexpr uint8_t kStable = 0x0C; // "implemented/stable"

// Subunit addresses: the tape subunit (type 4, id 0) and the unit itself.
constexpr uint8_t kTapeSubunit = 0x20;
constexpr uint8_t kUnit = 0xFF;

// Opcodes.
constexpr uint8_t kUnitInfo = 0x30;
constexpr uint8_t kTimeCode = 0x51;
constexpr uint8_t kOutputSignalMode = 0x78;
constexpr uint8_t kLoadMedium = 0xC1;
constexpr uint8_t kRecord = 0xC2;
constexpr uint8_t kPlay = 0xC3;
constexpr uint8_t kWind = 0xC4;
constexpr uint8_t kTransportState = 0xD0;
constexpr uint8_t kMediumInfo = 0xDA;

// Operands of PLAY, WIND and RECORD.
constexpr uint8_t kNextFrame = 0x30;
constexpr uint8_t kPreviousFrame = 0x40;
constexpr uint8_t kWindStop = 0x60;
constexpr uint8_t kReverse = 0x65; // WIND: rewind
constexpr uint8_t kReversePause = 0x6D;
constexpr uint8_t kForward = 0x75;      // PLAY: play; WIND: fast forward; RECORD: record
constexpr uint8_t kForwardPause = 0x7D; // PLAY: pause; RECORD: record pause

// The signal modes OUTPUT SIGNAL MODE answers.
constexpr uint8_t kSignal525 = 0x00;
constexpr uint8_t kSignal625 = 0x80;

using Frame = std::vector<uint8_t>;

KN_EXPORT Frame Command(uint8_t ctype, uint8_t subunit, uint8_t opcode,
                        std::initializer_list<uint8_t> operands);

// The command frames the driver sends.
KN_EXPORT Frame PlayCommand(uint8_t mode);
KN_EXPORT Frame WindCommand(uint8_t mode);
KN_EXPORT Frame RecordCommand(uint8_t mode);
KN_EXPORT Frame TransportStateQuery();
KN_EXPORT Frame TimeCodeQuery();
KN_EXPORT Frame MediumInfoQuery();
KN_EXPORT Frame OutputSignalModeQuery();
KN_EXPORT Frame UnitInfoQuery();

// The response code of a response to `command`; 0 when the response is not
// one (too short, another subunit or opcode).
KN_EXPORT uint8_t ResponseCode(const Frame& command, const Frame& response);

// Readers of stable answers; false for anything else.
// TRANSPORT STATE: the transport mode (an opcode) and its state operand.
KN_EXPORT bool ReadTransportState(const Frame& response, uint8_t* opcode, uint8_t* operand);
// TIME CODE: frames, seconds, minutes, hours, each two BCD digits as sent.
KN_EXPORT bool ReadTimeCode(const Frame& response, uint8_t bytes[4]);
KN_EXPORT bool ReadMediumInfo(const Frame& response, uint8_t* medium);
KN_EXPORT bool ReadOutputSignalMode(const Frame& response, uint8_t* mode);
// UNIT INFO: the 24-bit company id.
KN_EXPORT bool ReadUnitInfo(const Frame& response, uint32_t* companyId);

// Frames as the bus carries them: big-endian quadlets, the last one padded
// with zero bytes.
KN_EXPORT std::vector<uint32_t> ToQuadlets(const Frame& frame);
KN_EXPORT Frame FromQuadlets(const uint32_t* quadlets, size_t count);

// Two BCD digits; false when a digit is above 9.
KN_EXPORT bool FromBcd(uint8_t byte, int* value);
KN_EXPORT uint8_t ToBcd(int value);

} // namespace kn::devices::avc
