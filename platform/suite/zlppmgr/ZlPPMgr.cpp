/*
 * Keeps the process-wide table that gives equal material equal identity numbers, and answers
 * queries by asking the host through one callback. A query lists its segments on the first lookup,
 * finds the one that contains the time and asks for its digest once; IdentityOf turns that digest
 * into a number. Each query remembers the numbers it gave out, and PPQueryPPIdEnd takes those
 * holds back. The lock guards the table and the callback pointer and stays held while the host
 * runs, so the host must not call back into functions here that take it.
 */
#include "platform/suite/zlppmgr/ZlPPMgr.h"

#include <array>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <tuple>
#include <vector>

namespace {

using Digest = std::array<BYTE, kDigestBytes>;
using Material = std::tuple<int, DWORD, Digest>; // kind, selection, digest

// Can be forgotten only when both counters are zero. The material is kept here so that Forget can
// find the matching entry in byMaterial.
struct Identity {
    Material material;
    int references = 0;
    int handedOut = 0; // open queries that gave it out
};

// Covers start up to but not including end. asked is separate from identity because -1 is also a
// valid remembered answer: the host gave no digest, and it is not asked again.
struct Segment {
    int start = 0, end = 0;
    bool asked = false;
    int identity = -1;
};

struct Query {
    DSQUERYPPID request{};
    bool listed = false;
    std::vector<Segment> segments;
    // Identities whose handedOut this query has raised, each by exactly one.
    std::set<int> given;
    int clipIdentity = -2; // -2 not asked yet
};

struct Manager {
    std::mutex lock;
    RENDERHOSTPROC host = nullptr;
    // identities and byMaterial describe the same set from two sides, so an entry must be added to
    // both and erased from both.
    std::map<int, Identity> identities;
    std::map<Material, int> byMaterial;
    // Only ever counts up, so a forgotten number is not given to other material.
    int next = 1;
};

Manager& M() {
    // Never deleted, so the manager remains usable while other static objects are being destroyed.
    static Manager* m = new Manager;
    return *m;
}

int Ask(Manager& m, int operation, void* record, void* answer) {
    return m.host ? m.host(operation, record, answer, nullptr) : 0;
}

// The return value tells whether the host answered; the comparison itself arrives in sign. The
// host is given the address of a pointer to the result, hence the extra cell.
bool Compare(Manager& m, int a, int b, int* sign) {
    DSQUERYTIME t{};
    t.nSize = sizeof t;
    t.nSubOperation = DSTIME_COMPARE;
    t.nFirst = a;
    t.nSecond = b;
    *sign = 0;
    int* cell = sign;
    return Ask(m, DSOP_TIME, &t, &cell) != 0;
}

bool Subtract(Manager& m, int a, int b, int* out) {
    DSQUERYTIME t{};
    t.nSize = sizeof t;
    t.nSubOperation = DSTIME_SUBTRACT;
    t.nFirst = a;
    t.nSecond = b;
    *out = 0;
    int* cell = out;
    return Ask(m, DSOP_TIME, &t, &cell) != 0;
}

// Asks for the count in step 1, fetches each segment in step 2 and closes the listing with step 3,
// which is sent even after a failure. A listing that breaks off is cleared, so no partial list is
// searched.
bool List(Manager& m, Query& q) {
    q.listed = true;
    DSQUERYSEG r{};
    r.nSize = 120;
    r.nStep = 1;
    r.nProject = q.request.nProject;
    r.nSelection = int(q.request.dwSelection ? q.request.dwSelection : DSSEL_ALL);
    r.nMinus20 = -1;
    r.nAudio = q.request.nKind == 0 ? 1 : 0;
    int count = 0;
    int* cell = &count;
    bool ok = Ask(m, DSOP_SEGMENTS, &r, &cell) != 0;
    for (int i = 0; ok && i < count; ++i) {
        DSSEGITEM item{};
        item.nSize = sizeof item;
        DSQUERYSEG f = r;
        f.nStep = 2;
        f.nIndex = i;
        f.pItem = &item;
        f.nAudio = r.nAudio;
        if (!Ask(m, DSOP_SEGMENTS, &f, nullptr)) {
            ok = false;
            break;
        }
        q.segments.push_back(Segment{item.nStart, item.nEnd});
    }
    DSQUERYSEG end = r;
    end.nStep = 3;
    Ask(m, DSOP_SEGMENTS, &end, nullptr);
    if (!ok)
        q.segments.clear();
    return ok;
}

// The identity of a digest (made when new); -1 without an answer.
int IdentityOf(Manager& m, Query& q, int segment) {
    Digest digest{};
    DSQUERYDIGEST r{};
    r.nSize = 32;
    r.nKind = q.request.nKind;
    r.nProject = q.request.nProject;
    r.nSelection = int(q.request.dwSelection ? q.request.dwSelection : DSSEL_ALL);
    r.nSegment = segment;
    r.pDigest = digest.data();
    if (!Ask(m, DSOP_DIGEST, &r, nullptr))
        return -1;
    // Uses the selection after 0 has been replaced by DSSEL_ALL, so both spellings of a request
    // reach the same identity.
    Material key{q.request.nKind, DWORD(r.nSelection), digest};
    auto found = m.byMaterial.find(key);
    int id;
    if (found != m.byMaterial.end()) {
        id = found->second;
    } else {
        id = m.next++;
        m.byMaterial[key] = id;
        m.identities[id] = Identity{key};
    }
    // Raises the count only the first time this query meets the identity. PPQueryPPIdEnd lowers it
    // once per identity, so counting repeats would keep the identity alive for good.
    if (q.given.insert(id).second)
        ++m.identities[id].handedOut;
    return id;
}

void Forget(Manager& m, int id) {
    auto i = m.identities.find(id);
    if (i == m.identities.end() || i->second.references > 0 || i->second.handedOut > 0)
        return;
    // Must come before the erase below, which destroys the material used as the key here.
    m.byMaterial.erase(i->second.material);
    m.identities.erase(i);
}

} // namespace

int PPInit(const PPINITREC* init) {
    if (!init || !init->pfnCallback)
        return 0;
    Manager& m = M();
    std::lock_guard<std::mutex> hold(m.lock);
    m.host = init->pfnCallback;
    return 1;
}

int PPUninit() {
    Manager& m = M();
    std::lock_guard<std::mutex> hold(m.lock);
    // Identities and open queries are left in place; lookups fail until PPInit supplies a host
    // again.
    m.host = nullptr;
    return 1;
}

int PPQueryPPIdBegin(int, void** ppQuery, const DSQUERYPPID* query) {
    if (!ppQuery)
        return 0;
    *ppQuery = nullptr;
    if (!query)
        return 0;
    Query* q = new Query;
    // The request is copied, so the caller's record may go away after this call. No lock is needed
    // because the manager is not touched. The kind that counts is the one in the request, not the
    // ignored first argument.
    q->request = *query;
    *ppQuery = q;
    return 1;
}

int PPQueryPPId(int, void* pQuery, int nTime, int* pnIdentity, int* pnOffset) {
    if (pnIdentity)
        *pnIdentity = -1;
    if (pnOffset)
        *pnOffset = 0;
    Query* q = static_cast<Query*>(pQuery);
    if (!q || !pnIdentity)
        return 0;
    Manager& m = M();
    std::lock_guard<std::mutex> hold(m.lock);
    if (!m.host)
        return 0;
    if (q->request.nClip) {
        // -2 marks a question not yet put, so a remembered -1 is returned without asking the host
        // again.
        if (q->clipIdentity == -2)
            q->clipIdentity = IdentityOf(m, *q, -1);
        *pnIdentity = q->clipIdentity;
        if (pnOffset)
            *pnOffset = nTime;
        return 1;
    }
    if (!q->listed && !List(m, *q))
        return 0;
    for (size_t i = 0; i < q->segments.size(); ++i) {
        Segment& s = q->segments[i];
        int a = 0, b = 0;
        if (!Compare(m, s.start, nTime, &a) || !Compare(m, s.end, nTime, &b))
            return 0;
        // a compares the start with the time and b the end. For a segment 100 to 200, time 100
        // gives a = 0 and b > 0 and matches; time 200 gives b = 0 and moves on to the next
        // segment.
        if (a > 0 || b <= 0)
            continue;
        if (!s.asked) {
            s.identity = IdentityOf(m, *q, int(i));
            s.asked = true;
        }
        *pnIdentity = s.identity;
        if (pnOffset && !Subtract(m, nTime, s.start, pnOffset))
            return 0;
        return 1;
    }
    // A time outside the segments is a successful call with identity -1; 0 is kept for failures.
    return 1;
}

int PPQueryPPIdEnd(int, void* pQuery) {
    Query* q = static_cast<Query*>(pQuery);
    if (!q)
        return 0;
    Manager& m = M();
    std::lock_guard<std::mutex> hold(m.lock);
    for (int id : q->given) {
        auto i = m.identities.find(id);
        // The hold is dropped before Forget, which would otherwise leave the identity in place.
        if (i != m.identities.end())
            --i->second.handedOut;
        Forget(m, id);
    }
    delete q;
    return 1;
}

int PPAddRef(int, int nIdentity) {
    Manager& m = M();
    std::lock_guard<std::mutex> hold(m.lock);
    auto i = m.identities.find(nIdentity);
    if (i == m.identities.end())
        return 0;
    ++i->second.references;
    return 1;
}

int PPRelease(int, int nIdentity) {
    Manager& m = M();
    std::lock_guard<std::mutex> hold(m.lock);
    auto i = m.identities.find(nIdentity);
    // Refuses to go below zero, so an identity held only by open queries cannot be released
    // through this call.
    if (i == m.identities.end() || i->second.references <= 0)
        return 0;
    --i->second.references;
    Forget(m, nIdentity);
    return 1;
}

int PPGetUsage(int* pnIdentities, int* pnReferences) {
    Manager& m = M();
    std::lock_guard<std::mutex> hold(m.lock);
    int refs = 0;
    for (auto& [id, i] : m.identities)
        refs += i.references;
    if (pnIdentities)
        *pnIdentities = int(m.identities.size());
    if (pnReferences)
        *pnReferences = refs;
    return 1;
}
