// The operations that make a new untitled document out of one or two open
// ones: split a stereo document, merge two mono ones, mix two documents
// and cross-fade one into another. The sources stay as they are and no
// undo is recorded.

#include <cstdio>

#include "audioeditor/core/AEEditKit.h"
#include "platform/suite/z32comm/PathText.h"
#include "platform/user/User.h"

AEDocOpSettings AEDocOps = {1, {100, 100}, 0, 107};

using aekit::Get16;
using aekit::Put16;

namespace {

constexpr int kModule = 6014;

// A new untitled document with a buffer of a format, or 0 (nothing left).
int NewDoc(const PCMWAVEFORMAT& format, DWORD frames, int* buffer) {
    const int slot = AENewDocSlot(1, 1, nullptr);
    if (!slot)
        return 0;
    *buffer = AEAllocBuffer(&format, frames, 0);
    if (!*buffer) {
        AEFreeDocSlot(slot);
        return 0;
    }
    AEDoc(slot)->buffer = *buffer;
    return slot;
}

void Drop(int slot) {
    if (slot)
        AEDiscardDoc(slot);
}

// Puts a new document on screen; false when its window cannot be made.
bool Show(int slot) {
    AEDocSlot* d = AEDoc(slot);
    d->modified = 1;
    d->selStart = -1;
    if (AEMakeDocWindow && !AEMakeDocWindow(slot))
        return false;
    AEMarkChanged(slot, -1, 0);
    return true;
}

void Inform(int textId, int site, int code, int a, int b, int c) {
    char names[3][AE_MAX_PATH];
    AEDocName(a, names[0], sizeof names[0]);
    AEDocName(b, names[1], sizeof names[1]);
    AEDocName(c, names[2], sizeof names[2]);
    char text[3 * AE_MAX_PATH + 512];
    std::snprintf(text, sizeof text, AEString(textId).c_str(), names[0], names[1], names[2]);
    AEMessageText(AEhwndFrame, AECaption, text, MB_ICONINFORMATION, kModule, site, code);
}

// Copies a source's cue list (with names) into a new document.
void CopyCues(int from, int to) {
    AEDocSlot* s = AEDoc(from);
    AEDocSlot* d = AEDoc(to);
    if (!s || !d || !s->cueCount || !AEGrowCues(to, s->cueCapacity))
        return;
    for (int i = 0; i < s->cueCount; ++i) {
        d->cuePos[i] = s->cuePos[i];
        std::memcpy(d->cueNames[i], s->cueNames[i], AE_CUE_NAME);
    }
    d->cueCount = s->cueCount;
}

struct Pair {
    int a = 0, p = 0;
    int ba = 0, bp = 0;
    PCMWAVEFORMAT fa{}, fp{};
    DWORD na = 0, np = 0;
};

bool TakePair(int partner, Pair& pr) {
    pr.a = AECurDoc;
    pr.p = partner;
    const AEDocSlot* da = AEDoc(pr.a);
    const AEDocSlot* dp = AEDoc(pr.p);
    if (!da || !dp || pr.a == pr.p || !AEBuffer(da->buffer) || !AEBuffer(dp->buffer))
        return false;
    pr.ba = da->buffer;
    pr.bp = dp->buffer;
    pr.fa = aekit::Format(pr.ba);
    pr.fp = aekit::Format(pr.bp);
    pr.na = aekit::Frames(pr.ba);
    pr.np = aekit::Frames(pr.bp);
    return true;
}

} // namespace

void AEDocName(int slot, char* name, int size) {
    const AEDocSlot* d = AEDoc(slot);
    if (!d) {
        std::snprintf(name, static_cast<size_t>(size), "%s", "");
        return;
    }
    char leaf[MAX_PATH] = "";
    if (std::strlen(d->path) < MAX_PATH && zfdSplitPathname(d->path, nullptr, leaf)) {
        std::snprintf(name, static_cast<size_t>(size), "%s", leaf);
        return;
    }
    const char* slash = std::strrchr(d->path, '/');
    std::snprintf(name, static_cast<size_t>(size), "%s", slash ? slash + 1 : d->path);
}

int AEPartnerList(int forMerge, int* slots) {
    const PCMWAVEFORMAT f = aekit::Format(AEDoc(AECurDoc) ? AEDoc(AECurDoc)->buffer : 0);
    int count = 0;
    for (int slot = 1; slot <= AE_MAX_DOCS; ++slot) {
        if (slot == AECurDoc)
            continue;
        const AEDocSlot* d = AEDoc(slot);
        if (!d || !AEBuffer(d->buffer))
            continue;
        const PCMWAVEFORMAT g = aekit::Format(d->buffer);
        const bool channels = forMerge ? (g.wf.nChannels == 1 && f.wf.nChannels == 1) : g.wf.nChannels == f.wf.nChannels;
        if (channels && g.wf.nSamplesPerSec == f.wf.nSamplesPerSec && g.wBitsPerSample == f.wBitsPerSample)
            slots[count++] = slot;
    }
    return count;
}

void AECrossFadeCurve(int curve) {
    if (curve == 108)
        for (int k = 0; k <= 250; ++k)
            AECurveW[k] = AEExpTable[k];
    else if (curve == 109)
        for (int k = 0; k <= 250; ++k)
            AECurveW[k] = 1.0f - AEExpTable[250 - k];
}

int AESplitStereoRun() {
    const int source = AECurDoc;
    const AEDocSlot* sd = AEDoc(source);
    if (!sd || !AEBuffer(sd->buffer))
        return 0;
    const int sb = sd->buffer;
    const PCMWAVEFORMAT sf = aekit::Format(sb);
    if (sf.wf.nChannels != 2)
        return 0;
    PCMWAVEFORMAT mono = sf;
    mono.wf.nChannels = 1;
    mono.wf.nBlockAlign = static_cast<WORD>(sf.wf.nBlockAlign / 2);
    mono.wf.nAvgBytesPerSec = sf.wf.nAvgBytesPerSec / 2;
    const DWORD N = aekit::Frames(sb);
    int left = 0, right = 0;
    const int first = NewDoc(mono, N, &left);
    const int second = first ? NewDoc(mono, N, &right) : 0;
    if (!second) {
        Drop(first);
        return 0;
    }
    bool ok = true;
    bool cancelled = false;
    {
        aekit::Locked ls(sb), ll(left), lr(right);
        ok = ls && ll && lr;
        const DWORD chunk = aekit::Chunk(32760, sf);
        const WORD half = mono.wf.nBlockAlign;
        std::vector<BYTE> in(static_cast<size_t>(chunk) * sf.wf.nBlockAlign);
        std::vector<BYTE> l(static_cast<size_t>(chunk) * half), r(l.size());
        aekit::Progress progress(4021, N);
        for (DWORD done = 0; ok && done < N;) {
            const DWORD t = std::min(chunk, N - done);
            ok = AEReadNext(sb, t, in.data()) != 0;
            for (DWORD i = 0; ok && i < t; ++i) {
                std::memcpy(l.data() + i * half, in.data() + i * 2 * half, half);
                std::memcpy(r.data() + i * half, in.data() + i * 2 * half + half, half);
            }
            ok = ok && AEWriteNext(left, t, l.data()) && AEWriteNext(right, t, r.data());
            done += t;
            if (ok && progress.Step(done)) {
                cancelled = true;
                break;
            }
        }
    }
    if (!ok || cancelled) {
        Drop(second);
        Drop(first);
        AECurDoc = source;
        return 0;
    }
    CopyCues(source, first);
    CopyCues(source, second);
    if (!Show(first) || !Show(second)) {
        Drop(second);
        Drop(first);
        AECurDoc = source;
        return 0;
    }
    AECurDoc = second;
    Inform(1014, 1, 1, source, first, second);
    return 1;
}

int AEMergeStereoRun(int partner) {
    Pair pr;
    if (!TakePair(partner, pr) || pr.fa.wf.nChannels != 1 || pr.fp.wf.nChannels != 1)
        return 0;
    PCMWAVEFORMAT stereo = pr.fa;
    stereo.wf.nChannels = 2;
    stereo.wf.nBlockAlign = static_cast<WORD>(pr.fa.wf.nBlockAlign * 2);
    stereo.wf.nAvgBytesPerSec = pr.fa.wf.nAvgBytesPerSec * 2;
    const DWORD m = std::min(pr.na, pr.np);
    const DWORD M = std::max(pr.na, pr.np);
    int buffer = 0;
    const int made = NewDoc(stereo, M, &buffer);
    if (!made)
        return 0;
    const int activeChannel = AEDocOps.mergeActiveLeft ? 0 : 1;
    const WORD half = pr.fa.wf.nBlockAlign;
    const BYTE silence = aekit::SilenceByte(pr.fa);
    bool ok = true;
    bool cancelled = false;
    {
        aekit::Locked la(pr.ba), lp(pr.bp), lb(buffer);
        ok = la && lp && lb;
        const int shares[2] = {M ? static_cast<int>(static_cast<long long>(m) * 100 / (m + M)) : 50, 0};
        aekit::Stages stages(4029, 2, shares);
        const DWORD chunk = aekit::Chunk(32760, stereo);
        std::vector<BYTE> a(static_cast<size_t>(chunk) * half), p(a.size()), out(2 * a.size());
        for (int stage = 0; ok && stage < 2 && !cancelled; ++stage) {
            const DWORD from = stage ? m : 0;
            const DWORD to = stage ? M : m;
            aekit::Progress progress(4029, to - from);
            for (DWORD done = from; ok && done < to;) {
                const DWORD t = std::min(chunk, to - done);
                std::memset(a.data(), silence, a.size());
                std::memset(p.data(), silence, p.size());
                if (done < pr.na)
                    ok = AEReadAt(pr.ba, done, t, a.data()) != 0;
                if (ok && done < pr.np)
                    ok = AEReadAt(pr.bp, done, t, p.data()) != 0;
                for (DWORD i = 0; ok && i < t; ++i) {
                    std::memcpy(out.data() + (2 * i + activeChannel) * half, a.data() + i * half, half);
                    std::memcpy(out.data() + (2 * i + 1 - activeChannel) * half, p.data() + i * half, half);
                }
                ok = ok && AEWriteAt(buffer, done, t, out.data());
                done += t;
                if (ok && progress.Step(done - from)) {
                    cancelled = true;
                    break;
                }
            }
        }
    }
    if (!ok || cancelled) {
        Drop(made);
        AECurDoc = pr.a;
        return 0;
    }
    // Cues: the list of the document that has cues first (the active one
    // when both have), then the other's, without repeating a position.
    const AEDocSlot* da = AEDoc(pr.a);
    const AEDocSlot* dp = AEDoc(pr.p);
    const int firstDoc = da->cueCount ? pr.a : pr.p;
    const int secondDoc = firstDoc == pr.a ? pr.p : pr.a;
    (void)dp;
    CopyCues(firstDoc, made);
    AEDocSlot* dm = AEDoc(made);
    const AEDocSlot* ds = AEDoc(secondDoc);
    bool full = false;
    for (int i = 0; i < ds->cueCount && !full; ++i) {
        bool seen = false;
        for (int j = 0; j < dm->cueCount && !seen; ++j)
            seen = dm->cuePos[j] == ds->cuePos[i];
        if (seen)
            continue;
        if (dm->cueCount >= AE_MAX_CUES) {
            AEMessage(AEhInstance, 2081, 2082, AEhwndFrame, AECaption, MB_ICONEXCLAMATION, kModule, 2, 2);
            full = true;
            break;
        }
        if (!AEGrowCues(made, dm->cueCount + 1))
            break;
        dm->cuePos[dm->cueCount] = ds->cuePos[i];
        std::memcpy(dm->cueNames[dm->cueCount], ds->cueNames[i], AE_CUE_NAME);
        ++dm->cueCount;
    }
    if (!Show(made)) {
        Drop(made);
        AECurDoc = pr.a;
        return 0;
    }
    AECurDoc = made;
    Inform(1015, 2, 3, pr.a, pr.p, made);
    return 1;
}

int AEMixDocsRun(int partner) {
    Pair pr;
    if (!TakePair(partner, pr))
        return 0;
    const PCMWAVEFORMAT f = pr.fa;
    const DWORD m = std::min(pr.na, pr.np);
    const DWORD M = std::max(pr.na, pr.np);
    int buffer = 0;
    const int made = NewDoc(f, M, &buffer);
    if (!made)
        return 0;
    const long long la = AEDocOps.mixLevels[0];
    const long long lp = AEDocOps.mixLevels[1];
    const bool wide = f.wBitsPerSample == 16;
    const DWORD samples = f.wf.nChannels;
    bool ok = true;
    bool cancelled = false;
    {
        aekit::Locked ka(pr.ba), kp(pr.bp), kb(buffer);
        ok = ka && kp && kb;
        const int shares[2] = {M ? static_cast<int>(static_cast<long long>(m) * 100 / (m + M)) : 50, 0};
        aekit::Stages stages(4003, 2, shares);
        const DWORD chunk = aekit::Chunk(32760, f);
        std::vector<BYTE> a(static_cast<size_t>(chunk) * f.wf.nBlockAlign), p(a.size());
        const int longer = pr.na >= pr.np ? pr.ba : pr.bp;
        const long long own = pr.na >= pr.np ? la : lp;
        for (int stage = 0; ok && stage < 2 && !cancelled; ++stage) {
            const DWORD from = stage ? m : 0;
            const DWORD to = stage ? M : m;
            aekit::Progress progress(4003, to - from);
            for (DWORD done = from; ok && done < to;) {
                const DWORD t = std::min(chunk, to - done);
                if (stage == 0) {
                    ok = AEReadAt(pr.ba, done, t, a.data()) && AEReadAt(pr.bp, done, t, p.data());
                    for (DWORD i = 0; ok && i < t * samples; ++i) {
                        if (wide) {
                            Put16(a.data() + 2 * i,
                                  aekit::Clamp16((la * Get16(a.data() + 2 * i) + lp * Get16(p.data() + 2 * i)) / 100));
                        } else {
                            const long long v = ((a[i] - 128) * la + (p[i] - 128) * lp + 12800) / 100;
                            a[i] = static_cast<BYTE>(v > 255 ? 255 : (v < 0 ? 0 : v));
                        }
                    }
                } else {
                    ok = AEReadAt(longer, done, t, a.data()) != 0;
                    for (DWORD i = 0; ok && i < t * samples; ++i) {
                        if (wide) {
                            Put16(a.data() + 2 * i, aekit::Clamp16(Get16(a.data() + 2 * i) * own / 100));
                        } else {
                            const long long v = ((a[i] - 128) * own + 12800) / 100;
                            a[i] = static_cast<BYTE>(v > 255 ? 255 : (v < 0 ? 0 : v));
                        }
                    }
                }
                ok = ok && AEWriteAt(buffer, done, t, a.data());
                done += t;
                if (ok && progress.Step(done - from)) {
                    cancelled = true;
                    break;
                }
            }
        }
    }
    if (!ok || cancelled || !Show(made)) {
        Drop(made);
        AECurDoc = pr.a;
        return 0;
    }
    AECurDoc = made;
    Inform(1017, 5, 2, pr.a, pr.p, made);
    return 1;
}

int AECrossFadeRun(int partner) {
    Pair pr;
    if (!TakePair(partner, pr))
        return 0;
    const PCMWAVEFORMAT f = pr.fa;
    const DWORD X = std::min<DWORD>(AEDocOps.crossLength, std::min(pr.na, pr.np));
    const unsigned long long total = static_cast<unsigned long long>(pr.na) + pr.np - X;
    if (total > 0x7FFFFFFFull) {
        AEMsg(2004, MB_ICONEXCLAMATION, kModule, 6, 3);
        return 0;
    }
    int buffer = 0;
    const int made = NewDoc(f, static_cast<DWORD>(total), &buffer);
    if (!made)
        return 0;
    bool ok = (pr.na - X == 0 || AECopyFrames(buffer, 0, pr.ba, 0, pr.na - X)) &&
              (pr.np - X == 0 || AECopyFrames(buffer, pr.na, pr.bp, X, pr.np - X));
    bool cancelled = false;
    const int curve = AEDocOps.crossCurve;
    if (curve != 107)
        AECrossFadeCurve(curve);
    // The step of the exponential curves exists only for an overlap.
    const float step = X > 0 ? 250.0f / static_cast<float>(X) : 0.0f;
    const bool wide = f.wBitsPerSample == 16;
    const DWORD samples = f.wf.nChannels;
    if (ok && X > 0) {
        aekit::Locked ka(pr.ba), kp(pr.bp), kb(buffer);
        ok = ka && kp && kb;
        const DWORD chunk = aekit::Chunk(32760, f);
        std::vector<BYTE> a(static_cast<size_t>(chunk) * f.wf.nBlockAlign), p(a.size());
        aekit::Progress progress(4009, X);
        for (DWORD done = 0; ok && done < X;) {
            const DWORD t = std::min(chunk, X - done);
            ok = AEReadAt(pr.ba, pr.na - X + done, t, a.data()) && AEReadAt(pr.bp, done, t, p.data());
            for (DWORD i = 0; ok && i < t; ++i) {
                const long double n = done + i;
                const int idx = aekit::CurveIndex(done + i, step);
                const long double ga = AECurveW[idx];
                const long double gp = AECurveW[250 - idx];
                for (DWORD ch = 0; ch < samples; ++ch) {
                    const DWORD at = i * samples + ch;
                    const long double va = wide ? Get16(a.data() + 2 * at) : static_cast<int>(a[at]);
                    const long double vp = wide ? Get16(p.data() + 2 * at) : static_cast<int>(p[at]);
                    long long out = 0;
                    if (curve == 107) {
                        out = wide ? static_cast<long long>(n * vp / X + (X - n) * va / X)
                                   : static_cast<long long>(n * (vp - 128) / X + (va - 128) * (X - n) / X + 128);
                    } else if (wide) {
                        const long double sa = va * ga;
                        const long double sp = vp * gp;
                        if (curve == 109 && va >= 1 && vp >= 1 && sa > 32767 - sp)
                            out = 32767;
                        else if (curve == 109 && va < 0 && vp < 0 && -32768 - sp > sa)
                            out = -32768;
                        else
                            out = static_cast<long long>(sa + sp);
                    } else {
                        const long double sa = (va - 128) * ga;
                        const long double sp = (vp - 128) * gp;
                        if (curve == 109 && va >= 129 && vp >= 129 && sa > 127 - sp)
                            out = 255;
                        else if (curve == 109 && va < 128 && vp < 128 && -128 - sp > sa)
                            out = 0;
                        else
                            out = static_cast<long long>(sa + sp + 128);
                    }
                    if (wide)
                        Put16(a.data() + 2 * at, static_cast<int>(out));
                    else
                        a[at] = static_cast<BYTE>(out);
                }
            }
            ok = ok && AEWriteAt(buffer, pr.na - X + done, t, a.data());
            done += t;
            if (ok && progress.Step(done)) {
                cancelled = true;
                break;
            }
        }
    }
    if (!ok || cancelled || !Show(made)) {
        Drop(made);
        AECurDoc = pr.a;
        return 0;
    }
    AECurDoc = made;
    Inform(1019, 6, 2, pr.a, pr.p, made);
    return 1;
}
