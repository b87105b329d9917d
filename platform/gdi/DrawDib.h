#pragma once
// DrawDib: drawing DIBs to a device context through a reusable drawing
// handle, stretched when the sizes differ.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gdi/GdiTypes.h"

DECLARE_HANDLE(HDRAWDIB);

#define DDF_UPDATE 0x0002
#define DDF_SAME_HDC 0x0004
#define DDF_SAME_DRAW 0x0008
#define DDF_DONTDRAW 0x0010
#define DDF_ANIMATE 0x0020
#define DDF_BUFFER 0x0040
#define DDF_JUSTDRAWIT 0x0080
#define DDF_FULLSCREEN 0x0100
#define DDF_BACKGROUNDPAL 0x0200
#define DDF_NOTKEYFRAME 0x0400
#define DDF_HURRYUP 0x0800
#define DDF_HALFTONE 0x1000
#define DDF_SAME_SIZE DDF_SAME_DRAW

KN_EXPORT HDRAWDIB DrawDibOpen();
KN_EXPORT BOOL DrawDibClose(HDRAWDIB hdd);
KN_EXPORT BOOL DrawDibBegin(HDRAWDIB hdd, HDC dc, int dxDest, int dyDest, const BITMAPINFOHEADER* header,
                            int dxSrc, int dySrc, UINT flags);
KN_EXPORT BOOL DrawDibEnd(HDRAWDIB hdd);
// Null bits take the pixels right after the header and its colours.
KN_EXPORT BOOL DrawDibDraw(HDRAWDIB hdd, HDC dc, int xDst, int yDst, int dxDst, int dyDst,
                           const BITMAPINFOHEADER* header, const void* bits, int xSrc, int ySrc, int dxSrc,
                           int dySrc, UINT flags);
KN_EXPORT UINT DrawDibRealize(HDRAWDIB hdd, HDC dc, BOOL background);
KN_EXPORT BOOL DrawDibSetPalette(HDRAWDIB hdd, HPALETTE palette);
KN_EXPORT HPALETTE DrawDibGetPalette(HDRAWDIB hdd);

namespace kn {

// Compressed DIBs (biCompression a four-character code) are decoded before
// they are drawn, by a decoder that the multimedia layer's compressor
// catalogue supplies. A handle keeps one decoder from DrawDibBegin (or the
// first compressed frame drawn) to DrawDibEnd, so frames that depend on
// earlier ones must come in order. DDF_HURRYUP decodes without drawing.
class KN_EXPORT DrawDibDecoder {
public:
    virtual ~DrawDibDecoder();
    // Decodes one frame of `format` (biSizeImage its bytes); `picture` gets
    // the decoded packed DIB (header, colours, bits). False on failure.
    virtual bool Decode(const BITMAPINFOHEADER* format, const void* data, std::vector<uint8_t>& picture) = 0;
    // True when every frame of the format decodes alone (no frame depends
    // on another), so that frames may be decoded out of turn.
    virtual bool IntraOnly() const { return false; }
};
// Makes a decoder for a compressed format, or null when none decodes it.
using DrawDibDecoderFactory = std::unique_ptr<DrawDibDecoder> (*)(const BITMAPINFOHEADER* format);
KN_EXPORT void SetDrawDibDecoderFactory(DrawDibDecoderFactory factory);

} // namespace kn

// Decoding ahead, for formats whose frames decode alone: a compressed frame
// that is to be drawn soon (header with biSizeImage, and its bytes, which
// are copied) starts decoding on one of the handle's worker threads, each
// with a decoder of its own. A later DrawDibDraw of a frame with the same
// header and bytes takes that picture instead of decoding it again; frames
// given before it that were never drawn are dropped then. At most
// kDrawDibAheadFrames wait; the oldest is dropped for a new one. FALSE (and
// nothing done) for an uncompressed frame, a format whose frames depend on
// others, or a handle without a decoder for it.
constexpr int kDrawDibAheadFrames = 8;
KN_EXPORT BOOL DrawDibDecodeAhead(HDRAWDIB hdd, const BITMAPINFOHEADER* header, const void* bits);
