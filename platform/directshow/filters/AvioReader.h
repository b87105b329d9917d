#pragma once
// libavformat reading through IAsyncReader::SyncRead: an AVIOContext whose
// reads and seeks go to the pin upstream. Each context keeps its own
// position, so that several may read one stream.

extern "C" {
#include <libavformat/avformat.h>
}

#include "platform/directshow/core/DShowInterfaces.h"

namespace kn::dshow {

class AvioReader {
public:
    // Opens the stream with the named demuxer ("mpeg", "mpegvideo", "mp3");
    // false when libavformat cannot read it.
    bool Open(IAsyncReader* reader, const char* format);
    ~AvioReader();
    AvioReader() = default;
    AvioReader(const AvioReader&) = delete;
    AvioReader& operator=(const AvioReader&) = delete;

    AVFormatContext* Context() { return m_format; }
    LONGLONG Size() const { return m_size; }
    // True once a read failed for a reason other than the end of the stream.
    bool ReadFailed() const { return m_readFailed; }

private:
    static int Read(void* opaque, uint8_t* buffer, int size);
    static int64_t Seek(void* opaque, int64_t offset, int whence);

    IAsyncReader* m_reader = nullptr;
    LONGLONG m_pos = 0;
    LONGLONG m_size = 0;
    bool m_readFailed = false;
    AVIOContext* m_io = nullptr;
    AVFormatContext* m_format = nullptr;
};

// The codec library's own messages go nowhere.
void QuietCodecLog();

} // namespace kn::dshow
