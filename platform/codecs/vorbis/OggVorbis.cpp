// The wrapper's own entry points over vorbisfile, vorbisenc and libogg.

#include "platform/codecs/vorbis/OggVorbis.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <vorbis/vorbisenc.h>

namespace {

// Reading through stdio callbacks; the file is closed by ov_clear_2, not
// by vorbisfile.
size_t ReadCallback(void* buffer, size_t size, size_t count, void* source) {
    return std::fread(buffer, size, count, static_cast<FILE*>(source));
}

// Returns 0 or -1 as fseeko does; vorbisfile takes -1 as a source that cannot seek.
int SeekCallback(void* source, ogg_int64_t offset, int whence) {
    return fseeko(static_cast<FILE*>(source), static_cast<off_t>(offset), whence);
}

long TellCallback(void* source) {
    return static_cast<long>(ftello(static_cast<FILE*>(source)));
}

// Quality of the encoder's variable bit rate, -0.1 to 1.
constexpr float kQuality = 0.4f;

// Turns PCM bytes into an Ogg Vorbis file. Write gathers whole sample frames and feeds them to the
// analysis, Drain moves finished packets into pages, and Close ends the stream. The codec is set
// up by the first Write, not by the constructor.
class Encoder {
public:
    Encoder(OV_OUTPUT* output, FILE* file) : output_(output), file_(file) {}
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;
    ~Encoder() {
        // The libvorbis and libogg states are valid only once Start has got past its setup.
        if (started_) {
            ogg_stream_clear(&stream_);
            vorbis_block_clear(&block_);
            vorbis_dsp_clear(&dsp_);
            vorbis_comment_clear(&comment_);
            vorbis_info_clear(&info_);
        }
        if (file_)
            std::fclose(file_);
    }

    // Takes any number of bytes, even part of a sample frame, and returns that number or -1. After
    // a format or write error failed_ stays set and all later calls give -1.
    long Write(const BYTE* pcm, long bytes) {
        if (failed_ || bytes < 0 || (bytes > 0 && !pcm))
            return -1;
        if (!started_ && !Start())
            return -1;
        // With 16-bit stereo a frame has 4 bytes: a write of 10 encodes 2 frames and keeps 2
        // bytes, and a following write of 6 then completes 2 more.
        pending_.insert(pending_.end(), pcm, pcm + bytes);
        const size_t frames = pending_.size() / align_;
        if (frames > 0) {
            float** planes = vorbis_analysis_buffer(&dsp_, static_cast<int>(frames));
            for (size_t i = 0; i < frames; ++i) {
                const BYTE* frame = pending_.data() + i * align_;
                for (int c = 0; c < channels_; ++c) {
                    if (bits_ == 8) {
                        // 8-bit samples are unsigned around 128: 0 becomes -1.0, 128 becomes 0 and
                        // 255 about 0.99.
                        planes[c][i] = (static_cast<int>(frame[c]) - 128) / 128.0f;
                    } else {
                        // Low byte first, with the cast restoring the sign: bytes 0x00 0x80 give
                        // -32768, which becomes -1.0.
                        const auto v = static_cast<int16_t>(frame[2 * c] | (frame[2 * c + 1] << 8));
                        planes[c][i] = v / 32768.0f;
                    }
                }
            }
            // Hands over the samples just placed in the buffer; vorbis_analysis_buffer alone only
            // reserves the room.
            vorbis_analysis_wrote(&dsp_, static_cast<int>(frames));
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(frames * align_));
            if (!Drain(false))
                return -1;
        }
        return bytes;
    }

    int Close() {
        bool ok = !failed_;
        if (started_ && ok) {
            // A count of 0 marks the end of the input, so libvorbis finishes the last blocks and
            // flags the final packet as the end of the stream.
            vorbis_analysis_wrote(&dsp_, 0);
            ok = Drain(true);
        }
        if (file_) {
            // fclose stands first so that the file is closed even after an earlier failure, and
            // its own result counts because it writes out buffered data.
            ok = std::fclose(file_) == 0 && ok;
            file_ = nullptr;
        }
        return ok ? 0 : -1;
    }

private:
    bool Start() {
        // The format is read here, at the first Write, so the caller's record must be filled in by
        // then and still exist.
        const WAVEFORMATEX& format = output_->format;
        channels_ = format.nChannels;
        bits_ = format.wBitsPerSample;
        if (format.wFormatTag != WAVE_FORMAT_PCM || channels_ < 1 || channels_ > 8 ||
            (bits_ != 8 && bits_ != 16) || format.nSamplesPerSec < 1 || format.nSamplesPerSec > 200000) {
            failed_ = true;
            return false;
        }
        align_ = static_cast<size_t>(channels_ * bits_ / 8);
        vorbis_info_init(&info_);
        if (vorbis_encode_init_vbr(&info_, channels_, static_cast<long>(format.nSamplesPerSec), kQuality) !=
            0) {
            // started_ is still false, so the destructor would not clear this.
            vorbis_info_clear(&info_);
            failed_ = true;
            return false;
        }
        vorbis_comment_init(&comment_);
        vorbis_analysis_init(&dsp_, &info_);
        vorbis_block_init(&dsp_, &block_);
        // The serial number tells apart the logical streams within one file. Each file here holds
        // a single stream, so a fixed number is enough.
        ogg_stream_init(&stream_, 0x4B4E5653);
        // Set before the headers are written, so the destructor frees the states even if a page
        // write fails.
        started_ = true;
        ogg_packet identification, comments, codebooks;
        vorbis_analysis_headerout(&dsp_, &comment_, &identification, &comments, &codebooks);
        ogg_stream_packetin(&stream_, &identification);
        ogg_stream_packetin(&stream_, &comments);
        ogg_stream_packetin(&stream_, &codebooks);
        ogg_page page;
        // Flushing forces out the header pages even when they are not full; Vorbis in Ogg requires
        // the audio to begin on a fresh page.
        while (ogg_stream_flush(&stream_, &page) != 0)
            if (!WritePage(page))
                return false;
        return true;
    }

    bool WritePage(const ogg_page& page) {
        if (std::fwrite(page.header, 1, static_cast<size_t>(page.header_len), file_) !=
                static_cast<size_t>(page.header_len) ||
            std::fwrite(page.body, 1, static_cast<size_t>(page.body_len), file_) !=
                static_cast<size_t>(page.body_len)) {
            failed_ = true;
            return false;
        }
        return true;
    }

    // Encodes each block that has enough samples and writes the pages that are full. Without
    // flush, a partly filled page stays in stream_ for later calls.
    bool Drain(bool flush) {
        while (vorbis_analysis_blockout(&dsp_, &block_) == 1) {
            // The null packet sends the result through the bitrate manager, from which the inner
            // loop collects the packets.
            vorbis_analysis(&block_, nullptr);
            vorbis_bitrate_addblock(&block_);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp_, &packet) == 1) {
                ogg_stream_packetin(&stream_, &packet);
                ogg_page page;
                while (ogg_stream_pageout(&stream_, &page) != 0)
                    if (!WritePage(page))
                        return false;
            }
        }
        if (flush) {
            ogg_page page;
            while (ogg_stream_flush(&stream_, &page) != 0)
                if (!WritePage(page))
                    return false;
        }
        return true;
    }

    // Borrowed from the caller and never freed here, unlike file_, which the encoder owns.
    OV_OUTPUT* output_;
    FILE* file_;
    bool started_ = false;
    bool failed_ = false;
    int channels_ = 0;
    int bits_ = 0;
    // Bytes in one sample frame, set by Start: 2 channels of 16 bits give 4.
    size_t align_ = 1;
    std::vector<BYTE> pending_; // the part of a frame a write left over
    vorbis_info info_{};
    vorbis_comment comment_{};
    vorbis_dsp_state dsp_{};
    vorbis_block block_{};
    ogg_stream_state stream_{};
};

} // namespace

// Opens name for decoding, with state as the caller's storage for an OggVorbis_File. On success
// *handle holds the open file, which ov_clear_2 must close; on failure it is null.
int ov_open_2(void** handle, const char* name, void* state, const char* initial, long ibytes) {
    if (handle)
        *handle = nullptr;
    // Data read ahead by the caller is not supported, so initial must be null and ibytes 0.
    if (!handle || !name || !state || initial || ibytes != 0)
        return OV_EFAULT;
    FILE* file = std::fopen(name, "rb");
    if (!file)
        return OV_EREAD;
    auto* vf = static_cast<OggVorbis_File*>(state);
    std::memset(vf, 0, sizeof(*vf));
    const ov_callbacks callbacks = {ReadCallback, SeekCallback, nullptr, TellCallback};
    const int result = ov_open_callbacks(file, vf, nullptr, 0, callbacks);
    if (result < 0) {
        // vorbisfile leaves the file to the caller when opening fails, so it is closed here.
        std::fclose(file);
        std::memset(vf, 0, sizeof(*vf));
        return result;
    }
    *handle = file;
    return 0;
}

int ov_clear_2(void* handle, void* state) {
    // The decoder is cleared before its file is closed. A null handle means that opening failed,
    // and state is then left alone.
    if (state && handle)
        ov_clear(static_cast<OggVorbis_File*>(state));
    if (handle)
        std::fclose(static_cast<FILE*>(handle));
    return 0;
}

// Returns 1 or 0, whereas ov_write and ov_close signal failure with -1. An existing file of that
// name is emptied at once, before the format is checked.
int ov_create(OV_OUTPUT* output, const char* name) {
    if (!output || !name)
        return 0;
    output->encoder = nullptr;
    FILE* file = std::fopen(name, "wb");
    if (!file)
        return 0;
    // The nothrow form turns a lack of memory into a return value instead of an exception leaving
    // this function.
    auto* encoder = new (std::nothrow) Encoder(output, file);
    if (!encoder) {
        std::fclose(file);
        return 0;
    }
    output->encoder = encoder;
    return 1;
}

long ov_write(void* encoder, const void* pcm, long bytes) {
    if (!encoder)
        return -1;
    return static_cast<Encoder*>(encoder)->Write(static_cast<const BYTE*>(pcm), bytes);
}

int ov_close(void* encoder) {
    if (!encoder)
        return -1;
    auto* e = static_cast<Encoder*>(encoder);
    const int result = e->Close();
    // Deleted whatever Close returned, so the encoder must not be used again even after -1.
    delete e;
    return result;
}
