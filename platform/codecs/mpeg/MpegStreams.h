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

extern "C" {
#include <libavformat/avformat.h>
}

#include "platform/codecs/mpeg/MpegErrors.h"

namespace kn::mpeg {

void QuietLog();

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

inline uint32_t ReadNumber(const void* record) {
    uint32_t number = 0;
    std::memcpy(&number, record, sizeof(number));
    return number;
}
inline void WriteNumber(void* record, uint32_t number) {
    std::memcpy(record, &number, sizeof(number));
}

// Reports through the hook (when set) and answers 0.
int Fail(MOSLErrorFunc hook, const std::string& message);

// Opens a file with its streams found; null with the reason on failure.
AVFormatContext* OpenInput(const char* name, std::string& error);

// The MPEG frame-rate code of a rate (the nearest table rate within 0.1 %),
// or 0.
int RateCodeOf(AVRational rate);
AVRational RateOfCode(int code);

} // namespace kn::mpeg
