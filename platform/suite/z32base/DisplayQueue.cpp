// The suite's display queue and display facts.

#include "platform/suite/z32base/DisplayQueue.h"

#include <cmath>
#include <deque>

#include "platform/suite/z32comm/ErrCodes.h"
#include "platform/suite/z32comm/ErrInfo.h"

namespace {

constexpr int kModule = 19700; // this library in the suite's error record
constexpr int kFnAddQueue = 1;

struct Request {
    HWND hwnd;
    RECT rect;
    int kind;
    int factor;
    D32QUEUEREQ req;
};

struct State {
    std::deque<Request> requests;
    HWND first = nullptr;
    double gamma[3] = {1.0, 1.0, 1.0};
};

State& Queue() {
    static State state;
    return state;
}

bool TakeRequest(HWND only, Request* out) {
    State& s = Queue();
    auto pick = s.requests.end();
    if (only) {
        for (auto it = s.requests.begin(); it != s.requests.end(); ++it)
            if (it->hwnd == only) {
                pick = it;
                break;
            }
    } else {
        if (s.first)
            for (auto it = s.requests.begin(); it != s.requests.end(); ++it)
                if (it->hwnd == s.first) {
                    pick = it;
                    break;
                }
        if (pick == s.requests.end() && !s.requests.empty())
            pick = s.requests.begin();
    }
    if (pick == s.requests.end())
        return false;
    *out = *pick;
    s.requests.erase(pick);
    return true;
}

// Taken out before its callback runs, so that the callback may queue again.
void Serve(Request& r) {
    r.req.cb(D32_CODE_DRAW, 0, &r.rect, r.req.user);
}

} // namespace

BOOL d32AddQueue(HWND hwnd, const RECT* pRect, int nKind, int nFactor, const D32QUEUEREQ* pReq) {
    if (!hwnd || !pRect || !pReq || pReq->nOne != 1 || !pReq->cb || nKind < 0 || nKind > 2) {
        c32SetDLLErrInfo(nullptr, C32ERR_BADARGUMENT, 1, kModule, kFnAddQueue, 1);
        return FALSE;
    }
    if (pRect->right <= pRect->left || pRect->bottom <= pRect->top)
        return TRUE;
    Queue().requests.push_back(Request{hwnd, *pRect, nKind, nFactor, *pReq});
    return TRUE;
}

void d32DeleteQueue(HWND hwnd) {
    auto& requests = Queue().requests;
    for (auto it = requests.begin(); it != requests.end();)
        it = it->hwnd == hwnd ? requests.erase(it) : it + 1;
}

void d32SetFirstService(HWND hwnd) {
    Queue().first = hwnd;
}

BOOL d32IsInQueue(HWND hwnd, BOOL bDrawNow) {
    bool any = false;
    for (const Request& r : Queue().requests)
        if (r.hwnd == hwnd) {
            any = true;
            break;
        }
    if (any && bDrawNow) {
        Request r{};
        while (TakeRequest(hwnd, &r))
            Serve(r);
    }
    return any ? TRUE : FALSE;
}

int d32DispatchQueue() {
    Request r{};
    if (!TakeRequest(nullptr, &r))
        return 0;
    Serve(r);
    return 1;
}

int d32QueueLength() {
    return static_cast<int>(Queue().requests.size());
}

int disp32GetDevInfo(int* pnKind, int* pnBitsPerPixel) {
    if (pnKind)
        *pnKind = DISP32_TRUECOLOR;
    if (pnBitsPerPixel)
        *pnBitsPerPixel = 24;
    return DISP32_TRUECOLOR;
}

int disp32SetDevType(int) {
    return DISP32_TRUECOLOR;
}

BOOL disp32NewScreenGamma(double dRed, double dGreen, double dBlue) {
    const double values[3] = {dRed, dGreen, dBlue};
    for (double v : values)
        if (!std::isfinite(v) || v < 0.1 || v > 10.0)
            return FALSE;
    State& s = Queue();
    for (int i = 0; i < 3; ++i)
        s.gamma[i] = values[i];
    return TRUE;
}

void disp32GetScreenGamma(double* pdRed, double* pdGreen, double* pdBlue) {
    const State& s = Queue();
    if (pdRed)
        *pdRed = s.gamma[0];
    if (pdGreen)
        *pdGreen = s.gamma[1];
    if (pdBlue)
        *pdBlue = s.gamma[2];
}
