#pragma once
// The batch capture list: the tasks a device-controlled capture runs, each
// a range of the deck's tape with its target file and reel.

#include <cstdint>
#include <string>
#include <vector>

namespace capdesk {

struct BatchTask {
    uint32_t markIn = 0, markOut = 0;  // time code words
    std::string file;
    std::string reel;
    bool recapture = false;  // the last run failed it
};

// Text in lower case (ASCII letters only).
std::string LowerText(std::string text);

}  // namespace capdesk
