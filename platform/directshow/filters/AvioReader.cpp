/*
 * Lets libavformat demux a stream that is read through an upstream IAsyncReader. Open takes the
 * length once, builds an AVIOContext around the two static callbacks and has the library open the
 * stream through it; from then on libavformat drives Read and Seek, which share m_pos and m_size.
 * The object is the callbacks' opaque pointer, so it must outlive the context. No reference is
 * taken on the reader, so the caller keeps it alive.
 */
#include "platform/directshow/filters/AvioReader.h"

#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

namespace kn::dshow {

namespace {
constexpr int kIoBuffer = 65536;
} // namespace

void QuietCodecLog() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

bool AvioReader::Open(IAsyncReader* reader, const char* format) {
    QuietCodecLog();
    m_reader = reader;
    LONGLONG available = 0;
    if (FAILED(reader->Length(&m_size, &available)) || m_size < 0)
        return false;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBuffer));
    if (!buffer)
        return false;
    m_io = avio_alloc_context(buffer, kIoBuffer, 0, this, &AvioReader::Read, nullptr, &AvioReader::Seek);
    if (!m_io) {
        av_free(buffer);
        return false;
    }
    m_format = avformat_alloc_context();
    if (!m_format)
        return false;
    m_format->pb = m_io;
    m_format->flags |= AVFMT_FLAG_CUSTOM_IO;
    const AVInputFormat* input = av_find_input_format(format);
    if (avformat_open_input(&m_format, nullptr, input, nullptr) < 0) {
        m_format = nullptr; // freed by avformat_open_input
        return false;
    }
    if (avformat_find_stream_info(m_format, nullptr) < 0)
        return false;
    return true;
}

AvioReader::~AvioReader() {
    if (m_format)
        avformat_close_input(&m_format);
    // Custom I/O is not freed by avformat_close_input. The buffer is freed through m_io because
    // libavformat may have replaced the one Open allocated.
    if (m_io) {
        av_freep(&m_io->buffer);
        avio_context_free(&m_io);
    }
}

int AvioReader::Read(void* opaque, uint8_t* buffer, int size) {
    auto* self = static_cast<AvioReader*>(opaque);
    // Seek accepts targets past the end, so the position may exceed the size; that reads as the
    // end of the stream, not as a negative count.
    if (self->m_pos >= self->m_size)
        return AVERROR_EOF;
    LONGLONG left = self->m_size - self->m_pos;
    LONG n = static_cast<LONG>(left < size ? left : size);
    HRESULT hr = self->m_reader->SyncRead(self->m_pos, n, buffer);
    if (FAILED(hr)) {
        self->m_readFailed = true;
        return AVERROR(EIO);
    }
    self->m_pos += n;
    return n;
}

int64_t AvioReader::Seek(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<AvioReader*>(opaque);
    // A size query leaves the position where it is.
    if (whence & AVSEEK_SIZE)
        return self->m_size;
    whence &= ~AVSEEK_FORCE;
    int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? self->m_pos : whence == SEEK_END ? self->m_size : -1;
    if (base < 0)
        return AVERROR(EINVAL);
    int64_t target = base + offset;
    if (target < 0)
        return AVERROR(EINVAL);
    self->m_pos = target;
    return target;
}

} // namespace kn::dshow
