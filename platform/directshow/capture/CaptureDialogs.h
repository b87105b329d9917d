#pragma once
// The video capture filter's dialogs and property page.
//
// The source dialog picks the device's input and sets its picture controls;
// the format dialog picks the size, subtype and frame rate; the controls
// page shows the picture controls in a property frame; the crossbar and
// tuner in front of an analog device have a page each. Each works on the
// device behind the filter, reached through IKinoviaVideoDevice.

#include "platform/com/PropertyFrame.h"
#include "platform/devices/video/VideoDevice.h"
#include "platform/directshow/core/Streams.h"

// {6E2C4D61-7A3B-4E10-9B51-4B494E4F5610}
DEFINE_GUID(IID_IKinoviaVideoDevice, 0x6E2C4D61, 0x7A3B, 0x4E10, 0x9B, 0x51, 0x4B, 0x49, 0x4E, 0x4F, 0x56, 0x10);

namespace kn::dshow {

// {6E2C4D61-7A3B-4E10-9B51-4B494E4F5611}
DEFINE_GUID(CLSID_KinoviaVideoControlsPage, 0x6E2C4D61, 0x7A3B, 0x4E10, 0x9B, 0x51, 0x4B, 0x49, 0x4E, 0x4F, 0x56,
            0x11);

// {6E2C4D61-7A3B-4E10-9B51-4B494E4F5612}
DEFINE_GUID(CLSID_KinoviaCrossbarPage, 0x6E2C4D61, 0x7A3B, 0x4E10, 0x9B, 0x51, 0x4B, 0x49, 0x4E, 0x4F, 0x56, 0x12);
// {6E2C4D61-7A3B-4E10-9B51-4B494E4F5613}
DEFINE_GUID(CLSID_KinoviaTvTunerPage, 0x6E2C4D61, 0x7A3B, 0x4E10, 0x9B, 0x51, 0x4B, 0x49, 0x4E, 0x4F, 0x56, 0x13);

// The device behind a capture filter or its pins.
struct IKinoviaVideoDevice : public IUnknown {
    STDMETHOD_(kn::devices::VideoDevice*, Device)() PURE;

protected:
    ~IKinoviaVideoDevice() = default;
};

// Control ids of the dialogs and the page.
enum : int {
    IDC_CAPTURE_INPUT = 200,   // combo box of inputs (source dialog)
    IDC_CAPTURE_SIZE = 201,    // combo box of sizes (format dialog)
    IDC_CAPTURE_SUBTYPE = 202, // combo box of subtypes
    IDC_CAPTURE_RATE = 203,    // edit: frames per second
    IDC_CAPTURE_CONTROL = 300, // trackbar of control n: 300 + n (brightness, contrast, hue, saturation, sharpness, gain)
    IDC_CROSSBAR_INPUT = 210,  // combo box of the video inputs (crossbar page)
    IDC_TUNER_COUNTRY = 220,   // edit: country code (tuner page)
    IDC_TUNER_INPUT = 221,     // combo box: antenna, cable
    IDC_TUNER_CHANNEL = 222,   // edit: channel
    IDC_TUNER_RANGE = 223,     // the channels of the country's table
};

// The source dialog, modal on `owner`: S_OK after OK (the input and
// controls set), S_FALSE after Cancel.
KN_EXPORT HRESULT ShowSourceDialog(HWND owner, kn::devices::VideoDevice& device);
// The format dialog: the chosen format goes through `apply` after OK (its
// result is the dialog's); S_FALSE after Cancel.
KN_EXPORT HRESULT ShowFormatDialog(HWND owner, kn::devices::VideoDevice& device,
                                   const std::function<HRESULT(const kn::devices::VideoFormat&)>& apply);

// Makes a controls page (the factory of CLSID_KinoviaVideoControlsPage).
KN_EXPORT CUnknown* CreateVideoControlsPage(LPUNKNOWN outer, HRESULT* phr);
// The crossbar's page (CLSID_KinoviaCrossbarPage) over any IAMCrossbar: the
// video input routed to the video output, its sound routed with it.
KN_EXPORT CUnknown* CreateCrossbarPage(LPUNKNOWN outer, HRESULT* phr);
// The TV tuner's page (CLSID_KinoviaTvTunerPage) over any IAMTVTuner:
// country code, antenna or cable, channel.
KN_EXPORT CUnknown* CreateTvTunerPage(LPUNKNOWN outer, HRESULT* phr);

} // namespace kn::dshow
