// Damaged DV tapes: the input is written to a file and loaded into the
// simulated deck, which must refuse it with a message or play it, answer
// its commands and take a recording, never crash or read past a frame.

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "platform/devices/firewire/Avc.h"
#include "platform/devices/firewire/DvFileDeck.h"

using namespace kn::devices;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string name = "/tmp/fuzz_dvfile_sim_" + std::to_string(getpid()) + ".dv";
    FILE* f = std::fopen(name.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    DvDeckOptions options;
    options.file = name;
    std::string error;
    auto deck = DvFileDeck::Open(options, &error);
    if (!deck) {
        CHECK(!error.empty());
        return 0;
    }
    CHECK(deck->Length() >= 1);
    CHECK(static_cast<size_t>(deck->Length()) * deck->FrameSize() <= size);
    avc::Frame response;
    for (const avc::Frame& command :
         {avc::PlayCommand(avc::kForward), avc::TimeCodeQuery(), avc::WindCommand(avc::kForward),
          avc::PlayCommand(avc::kForwardPause), avc::PlayCommand(avc::kNextFrame),
          avc::RecordCommand(avc::kForward), avc::TransportStateQuery(), avc::MediumInfoQuery()}) {
        CHECK(deck->Transaction(command, response) == 0);
        CHECK(response.size() >= 3);
    }
    std::vector<uint8_t> frame(deck->FrameSize(), 0x1F);
    CHECK(deck->Transmit(frame.data(), frame.size()) == 0);
    std::remove(deck->Options().tape.c_str());
    return 0;
}
