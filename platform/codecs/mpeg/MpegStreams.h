#pragma once
// Inside the MPEG libraries: the handle numbers they keep in their callers'
// records, the codec library's messages silenced, opening an input file and
// the MPEG frame-rate table.

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <cstdio>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "platform/codecs/mpeg/MpegErrors.h"

namespace kn::mpeg {

void QuietLog();

inline uint32_t ReadNumber(const void* record) {
    uint32_t number = 0;
    std::memcpy(&number, record, sizeof(number));
    return number;
}
inline void WriteNumber(void* record, uint32_t number) {
    std::memcpy(record, &number, sizeof(number));
}

// Objects of one library under 32-bit numbers that fit the four bytes
// its callers keep.
template <class T> class HandleTable {
public:
    uint32_t Add(std::unique_ptr<T> object) {
        std::lock_guard<std::mutex> guard(lock_);
        const uint32_t number = ++last_;
        objects_[number] = std::move(object);
        return number;
    }
    T* Find(uint32_t number) {
        std::lock_guard<std::mutex> guard(lock_);
        auto it = objects_.find(number);
        return it == objects_.end() ? nullptr : it->second.get();
    }
    // The object whose number the caller's record holds.
    T* Of(const void* record) { return record ? Find(ReadNumber(record)) : nullptr; }
    // Takes the record's object out (to be destroyed) and clears the number.
    std::unique_ptr<T> TakeOf(void* record) {
        if (!record)
            return nullptr;
        std::unique_ptr<T> object = Take(ReadNumber(record));
        WriteNumber(record, 0);
        return object;
    }
    std::unique_ptr<T> Take(uint32_t number) {
        std::lock_guard<std::mutex> guard(lock_);
        auto it = objects_.find(number);
        if (it == objects_.end())
            return nullptr;
        std::unique_ptr<T> object = std::move(it->second);
        objects_.erase(it);
        return object;
    }

private:
    std::mutex lock_;
    uint32_t last_ = 0;
    std::map<uint32_t, std::unique_ptr<T>> objects_;
};

// Reports through the hook (when set) and answers 0.
int Fail(MOSLErrorFunc hook, const std::string& message);

// Creates (or empties) an output file; null with the reason on failure.
FILE* CreateOutput(const char* name, std::string& error);

// Writes every packet the encoder has ready to the file; false with the
// reason when the encoder or the file fails.
bool WritePackets(AVCodecContext* encoder, AVPacket* packet, FILE* file, std::string& error);

// Opens a file with its streams found; null with the reason on failure.
AVFormatContext* OpenInput(const char* name, std::string& error);

// The MPEG frame-rate code of a rate (the nearest table rate within 0.1 %),
// or 0.
int RateCodeOf(AVRational rate);
AVRational RateOfCode(int code);

} // namespace kn::mpeg
