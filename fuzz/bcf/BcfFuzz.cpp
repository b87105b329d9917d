// Damaged batch capture files: a file the reader takes has exactly the
// bytes its header promises, its texts fit their fields, and writing it
// again gives a file the reader takes with the same tasks.

#include <cstdint>
#include <vector>

#include "capture/app/core/Batch.h"
#include "fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    for (int format : {0, 1}) {
        capdesk::BatchFile file;
        if (!capdesk::ReadBatchFile(bytes, 30, format, &file))
            continue;
        CHECK(file.subject.size() <= 130 && file.description.size() <= 510);
        CHECK(file.safeFrames >= 0 && file.safeFrames <= 99);
        for (const capdesk::BatchTask& t : file.tasks)
            CHECK(t.file.size() <= 260 && t.reel.size() <= 52 && !t.recapture);
        capdesk::BatchFile again;
        CHECK(capdesk::ReadBatchFile(capdesk::WriteBatchFile(file), 30, format, &again));
        CHECK(again.tasks.size() == file.tasks.size());
        for (size_t i = 0; i < file.tasks.size(); ++i)
            CHECK(again.tasks[i].markIn == file.tasks[i].markIn && again.tasks[i].markOut == file.tasks[i].markOut);
    }
    std::string subject, description;
    if (capdesk::ReadBatchHeaderStrings(bytes, &subject, &description))
        CHECK(subject.size() <= 130 && description.size() <= 510);
    return 0;
}
