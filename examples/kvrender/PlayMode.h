#pragma once
// kvrender --play: previews [from, to) (ticks) of the sample host's project
// in a window with sound through the render engine's preview side, the
// preview cache kept beside the project; prints what it rendered, took from
// the cache and played directly. Esc ends it; `scrub` drags the time marker
// through the range by script after playing. The preview files hold raw
// frames (`codec` 0) or Motion JPEG ("MJPG"). The exit status.

#include <string>

#include "media/render/samplehost/SampleHost.h"

int PlayProject(kvsample::SampleHost& host, const std::string& projectPath, int from, int to, bool scrub,
                DWORD codec);
