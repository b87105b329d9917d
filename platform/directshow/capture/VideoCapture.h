#pragma once
// The video capture device filter: one capture pin over a video device of
// the devices layer, offering each of the device's formats as a
// VIDEOINFOHEADER type, with stream control, the stream format
// (IAMStreamConfig), dropped-frame counts (IAMDroppedFrames) and the
// capture category (IKsPropertySet). It has no preview pin. Samples carry
// the device's capture times on the graph's clock.
//
// The devices of KINOVIA_VIDEO_IN join the system device enumerator's
// video input category while the media layer is loaded: a comma list of
// "v4l2" (the system's V4L2 capture nodes), "sim[:key=value,...]" (a
// synthetic camera each) and "none"; the default is "v4l2,sim".

#include <memory>

#include "platform/devices/video/VideoDevice.h"
#include "platform/directshow/core/Streams.h"

namespace kn::dshow {

// {6E2C4D61-7A3B-4E10-9B51-4B494E4F5601}
DEFINE_GUID(CLSID_KinoviaVideoCapture, 0x6E2C4D61, 0x7A3B, 0x4E10, 0x9B, 0x51, 0x4B, 0x49, 0x4E, 0x4F, 0x56,
            0x01);

KN_EXPORT HRESULT CreateVideoCaptureFilter(std::shared_ptr<kn::devices::VideoDevice> device,
                                           IBaseFilter** filter);

// The video devices the enumerator lists, made from KINOVIA_VIDEO_IN on
// first use and kept for the life of the process (the same device for
// every enumeration, so that a test hook reaches the filter's device).
KN_EXPORT std::vector<std::shared_ptr<kn::devices::VideoDevice>> VideoInputDevices();

} // namespace kn::dshow
