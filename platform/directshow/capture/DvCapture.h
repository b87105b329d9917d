#pragma once
// The IEEE 1394 DV device filter over a DV unit of the devices layer: a
// camcorder or deck on the bus (or the simulated deck over a DV file).
//
// Its pins, in order: the DV output (interleaved DV, whole DIF frames, as
// the unit sends them while it plays) and an input that transmits DV to the
// unit (done once end of stream has gone out). The tape subunit is driven
// through IKsPropertySet on PROPSETID_DvTapeControl, each property an AV/C
// command or status query; property 14 hands over an event that is set at
// every bus reset or loss of the unit.
//
// The units of KINOVIA_1394 join the video input category: "none" (the
// default), "real" (the AV/C tape units on the machine's IEEE 1394 buses),
// or "sim:<file.dv>[,pal|ntsc,medium=..,vendor=..,name=..]" for the
// simulated deck.

#include <memory>

#include "platform/devices/firewire/DvUnit.h"
#include "platform/directshow/core/Streams.h"

namespace kn::dshow {

// {6E2C4D61-7A3B-4E10-9B51-4B494E4F5604}
DEFINE_GUID(CLSID_KinoviaDvCapture, 0x6E2C4D61, 0x7A3B, 0x4E10, 0x9B, 0x51, 0x4B, 0x49, 0x4E, 0x4F, 0x56, 0x04);
// The tape subunit's properties: {6BC68780-09B1-11D2-A4C7-00A024A40059}.
DEFINE_GUID(PROPSETID_DvTapeControl, 0x6BC68780, 0x09B1, 0x11D2, 0xA4, 0xC7, 0x00, 0xA0, 0x24, 0xA4, 0x00, 0x59);

// Property ids of PROPSETID_DvTapeControl; every call passes 8-byte buffers.
enum DvTapeProperty : DWORD {
    DVPROP_PLAY = 0,
    DVPROP_RECORD = 1,
    DVPROP_RECORD_PAUSE = 2,
    DVPROP_STOP = 3,
    DVPROP_FORWARD = 4, // wind forward; while paused, the next frame
    DVPROP_BACK = 5,    // wind back; while paused, the frame before
    DVPROP_PAUSE = 6,
    DVPROP_TRANSPORT_STATE = 7, // byte 0 the state operand, byte 1 the opcode
    DVPROP_MEDIUM = 8,
    DVPROP_TIME_CODE = 11, // frames, seconds, minutes, hours as BCD
    DVPROP_VENDOR = 12,    // 0x0C000000 + the company id
    DVPROP_TRANSMIT_DONE = 13,
    DVPROP_BUS_EVENT = 14, // set: the event handle
    DVPROP_PAL = 35,
};

KN_EXPORT HRESULT CreateDvCaptureFilter(std::shared_ptr<kn::devices::DvUnit> unit, IBaseFilter** filter);

// The units of KINOVIA_1394, made on first use and kept (the same unit for
// every enumeration, so that a test reaches the filter's unit).
KN_EXPORT std::vector<std::shared_ptr<kn::devices::DvUnit>> DvUnits();

} // namespace kn::dshow
