#pragma once
// What the engine's parts share: the host's callback and the engine's own
// table, the request object and the error record.

#include <memory>
#include <mutex>
#include <vector>

#include "media/render/renderhost/CzRenderInst.h"
#include "media/render/renderhost/RenderApi.h"

namespace zr {

constexpr int kModBinding = 19205, kModInstance = 19207, kModRequest = 19208, kModReuse = 19209,
              kModExport = 19210;

int Fail(int code, int module, int function, int place = 0);

struct Engine {
    bool running = false;
    RENDERHOSTPROC host = nullptr;   // the host's own callback
    DSAPIENTRYFORRENDER table{};     // the engine's copy, its callback at +4
    DSAPIENTRYFORHVRENDER hvTable{}; // for the render plug-ins
    void* cache = nullptr;           // the render cache of DSURINIT +4
    std::mutex sourceLock;           // serialises the render source's timeline frames
};
Engine& E();

// The engine's filter callback (context: the request object or null).
int CALLBACK FilterProc(int operation, void* record, void* answer, void* context);
// The host's callback itself (context 0).
int Host(int operation, void* record, void* answer);
bool HostTime(int sub, int first, int second, int* out, int sample = 0, int rate = 0, int sampleRate = 0);
// The same time query through another host callback (the preview side keeps
// its own); false without one.
bool HostTimeOf(RENDERHOSTPROC host, int sub, int first, int second, int* out, int sample = 0, int rate = 0,
                int sampleRate = 0);
// The host's segment list (operation 4): step 1 counts, step 2 fetches each
// item with `itemAudio` as its audio word, step 3 always ends the query.
// False, with `out` empty, when a step fails or, with `checkItems`, an item
// is not of the 96-byte form.
bool HostSegments(int project, DWORD selection, int audio, int itemAudio, bool checkItems,
                  std::vector<DSSEGITEM>* out);

class ReuseReader;

// The request object behind a handle.
struct RenderRequest {
    int kind = 0; // 1 timeline video, 2 clip video, 3 timeline audio, 4 clip audio
    CzRenderInst inst;
    std::unique_ptr<ReuseReader> reader;
    bool readerReady = false;
    int frameUs = 0;
    DWORD reuse = 0; // the reuse bits
    DWORD selection = DSSEL_ALL;
    DWORD options = 0;
    int item = 0, project = 0;
    std::vector<BYTE> compress; // miscellaneous data 5
    void* compressor = nullptr;
    void* monitor = nullptr;
    bool monitorQueried = false, monitorUsable = false;
    int fieldOrder = 0, width = 0, height = 0, bitCount = 0, quality = 0, frameRate = 0;
    DSSAVEVIDEO* save = nullptr;

    // Operation 10 answered for the render source.
    int Prepared(DSQUERYPREPARED* q);
};

// The reuse type 1 callback (registrations in the render cache).
int CALLBACK ReuseCallback(int code, const void* a, const void* b, int* out);

} // namespace zr
