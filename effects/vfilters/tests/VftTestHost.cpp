/*
 * Plays the host's part when a test drives a filter plug-in. Plugin finds the exports, MakePicture
 * and KeySeq supply the data, Param points a VFPARAM at them, and FilterOnce sends that record
 * through a whole pass. The record only borrows its pictures and keys, so they must outlive it.
 * Messages from a plug-in reach HostProc and gather in one log shared by the whole process.
 */
#include "effects/vfilters/tests/VftTestHost.h"

#include <random>

#include "platform/kernel/Modules.h"
#include "tests/TestSupport.h"

namespace vfttest {

// A failed load leaves all the pointers null, and a missing export leaves its own null, so callers
// check before calling.
Plugin::Plugin(const std::string& name) {
    const std::string path = kntest::TreeFolder() + "/vft_plug/" + name + ".vft";
    module = LoadLibrary(path.c_str());
    if (!module)
        return;
    express = reinterpret_cast<VfExpressProc>(GetProcAddress(module, "vfExpress"));
    getInfo = reinterpret_cast<VfGetInfoProc>(GetProcAddress(module, "vfGetInfo"));
    action = reinterpret_cast<VfActionProc>(GetProcAddress(module, "vfAction"));
}

Plugin::~Plugin() {
    if (module)
        FreeLibrary(module);
}

Picture::Picture(int width, int height, int bitCount) {
    header.biSize = 40;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = WORD(bitCount);
    // The stride function takes bytes per pixel, so 24 bits go in as 3.
    stride = filterhostStride(width, bitCount / 8);
    bits.assign(size_t(stride) * height, 0);
}

Picture MakePicture(int width, int height, Fill fill, unsigned seed) {
    Picture p(width, height);
    std::mt19937 random(seed);
    for (int k = 0; k < height; ++k)
        for (int x = 0; x < width; ++x)
            for (int ch = 0; ch < 3; ++ch) {
                BYTE v = 128;
                if (fill == Fill::Gradient)
                    v = BYTE((k * 7 + x * 3 + ch * 50) & 0xFF);
                else if (fill == Fill::Random)
                    v = BYTE(random() & 0xFF);
                p.at(k, x, ch) = v;
            }
    return p;
}

KeySeq::KeySeq(unsigned end, const std::vector<std::pair<unsigned, std::vector<BYTE>>>& keys) {
    seq.endPosition = end;
    seq.keyCount = int(keys.size());
    // The key array and each record are blocks of their own, which the destructor hands back
    // through filterhostFreeKeySeq. A plug-in may overwrite a record without touching the caller's
    // vectors.
    seq.keys = static_cast<DSKEY*>(kn::AllocLocked(sizeof(DSKEY) * keys.size(), true));
    for (size_t i = 0; i < keys.size(); ++i) {
        seq.keys[i].time = keys[i].first;
        seq.keys[i].options = kn::AllocLocked(keys[i].second.size(), true);
        std::copy(keys[i].second.begin(), keys[i].second.end(), static_cast<BYTE*>(seq.keys[i].options));
    }
}

KeySeq::~KeySeq() {
    filterhostFreeKeySeq(&seq);
}

HostLog& Log() {
    static HostLog log;
    return log;
}

int CALLBACK HostProc(int op, int, void* data, intptr_t) {
    if (op == VFHOST_MESSAGE)
        Log().messages.push_back(static_cast<const char*>(data));
    return 1;
}

VFPARAM Param(int action, const Picture& src, Picture& dst, DSKEYSEQ* seq, int frameCount, unsigned time) {
    VFPARAM p{};
    p.action = action;
    p.frameCount = frameCount;
    p.time = time;
    p.keySeq = seq;
    p.hostProc = HostProc;
    // VFPARAM has no const pointers, hence the casts; the source is still meant for reading only.
    p.srcHeader = const_cast<BITMAPINFOHEADER*>(&src.header);
    p.srcBits = const_cast<BYTE*>(src.bits.data());
    p.dstHeader = &dst.header;
    p.dstBits = dst.bits.data();
    return p;
}

int FilterOnce(Plugin& plugin, const Picture& src, Picture& dst, DSKEYSEQ* seq, int frameCount, unsigned time,
               int fieldCode, int flag) {
    VFPARAM p = Param(VFACTION_BEGIN, src, dst, seq, frameCount, time);
    p.fieldCode = fieldCode;
    p.flag = flag;
    int result = plugin.action(nullptr, &p);
    // A refused BEGIN ends the pass at once, without FILTER or END.
    if (result != 1)
        return result;
    p.action = VFACTION_FILTER;
    result = plugin.action(nullptr, &p);
    p.action = VFACTION_END;
    // END runs even when FILTER failed, so the pass is closed either way. The filter's failure is
    // reported ahead of END's.
    const int ended = plugin.action(nullptr, &p);
    return result != 1 ? result : ended;
}

} // namespace vfttest
