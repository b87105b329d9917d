/*
 * Keeps each element in its own heap node and hands out the node's address, merely cast, as its
 * POSITION, so a position stays usable until that element is removed. New nodes are linked by
 * InsertBefore or InsertAfter and single nodes leave through Unlink; these three keep head, tail
 * and count in step. Accessors send their node through Checked before touching it. Nothing here
 * locks, so callers sharing a list must serialize access themselves.
 */
#pragma once
// The members the class library's lists share: a doubly linked list whose
// POSITION is a node. Reaching past the ends (the head of an empty list, a
// null position) raises CMemoryException.

#include <new>
#include <utility>

#include "platform/mfc/CObject.h"
#include "platform/mfc/CString.h"

namespace kn::mfc {

template <class TYPE, class ARG_TYPE> class KN_EXPORT ListBase : public CObject {
protected:
    // NewNode fills this struct by brace initialization, so the order of the members matters.
    struct CNode {
        CNode* pNext;
        CNode* pPrev;
        TYPE data;
    };

public:
    explicit ListBase(INT_PTR nBlockSize = 10) : m_nBlockSize(nBlockSize) {}
    // Destroys the nodes only; when TYPE is a pointer, the objects pointed to are left alone.
    ~ListBase() override { RemoveAll(); }

    INT_PTR GetCount() const { return m_nCount; }
    INT_PTR GetSize() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }

    TYPE& GetHead() { return Checked(m_pNodeHead)->data; }
    const TYPE& GetHead() const { return Checked(m_pNodeHead)->data; }
    TYPE& GetTail() { return Checked(m_pNodeTail)->data; }
    const TYPE& GetTail() const { return Checked(m_pNodeTail)->data; }

    TYPE RemoveHead() {
        // An empty list throws here, before anything has changed.
        CNode* pNode = Checked(m_pNodeHead);
        // The value is moved out first because Unlink destroys the node that holds it.
        TYPE value = std::move(pNode->data);
        Unlink(pNode);
        return value;
    }
    TYPE RemoveTail() {
        CNode* pNode = Checked(m_pNodeTail);
        TYPE value = std::move(pNode->data);
        Unlink(pNode);
        return value;
    }

    POSITION AddHead(ARG_TYPE newElement) { return InsertBefore(nullptr, newElement); }
    POSITION AddTail(ARG_TYPE newElement) { return InsertAfter(nullptr, newElement); }
    void AddHead(const ListBase* pNewList) {
        if (!pNewList)
            return;
        // Working from a copy lets a list be added to itself. The copy is walked from its tail
        // because each AddHead goes in front of the last: adding [1, 2] to [3, 4] inserts 2, then
        // 1, and gives [1, 2, 3, 4].
        ListBase copy;
        for (CNode* p = pNewList->m_pNodeHead; p; p = p->pNext)
            copy.AddTail(p->data);
        for (CNode* p = copy.m_pNodeTail; p; p = p->pPrev)
            AddHead(p->data);
    }
    void AddTail(const ListBase* pNewList) {
        if (!pNewList)
            return;
        INT_PTR n = pNewList->m_nCount; // the list may be this one
        CNode* p = pNewList->m_pNodeHead;
        // The count taken beforehand ends the walk: [1, 2] added to itself stops after two steps
        // as [1, 2, 1, 2], where following pNext alone would run on into the new nodes forever.
        for (INT_PTR i = 0; i < n && p; ++i, p = p->pNext)
            AddTail(p->data);
    }

    void RemoveAll() {
        CNode* p = m_pNodeHead;
        while (p) {
            // The link has to be read before the node holding it is freed.
            CNode* pNext = p->pNext;
            p->~CNode();
            ::operator delete(p);
            p = pNext;
        }
        m_pNodeHead = m_pNodeTail = nullptr;
        m_nCount = 0;
    }

    POSITION GetHeadPosition() const { return ToPos(m_pNodeHead); }
    POSITION GetTailPosition() const { return ToPos(m_pNodeTail); }
    // Returns the element at rPosition and moves rPosition on, leaving NULL after the tail, so a
    // loop runs while the position is not null. To remove the element just returned, keep a copy
    // of the position from before the call.
    TYPE& GetNext(POSITION& rPosition) {
        CNode* pNode = Checked(FromPos(rPosition));
        rPosition = ToPos(pNode->pNext);
        return pNode->data;
    }
    const TYPE& GetNext(POSITION& rPosition) const {
        CNode* pNode = Checked(FromPos(rPosition));
        rPosition = ToPos(pNode->pNext);
        return pNode->data;
    }
    TYPE& GetPrev(POSITION& rPosition) {
        CNode* pNode = Checked(FromPos(rPosition));
        rPosition = ToPos(pNode->pPrev);
        return pNode->data;
    }
    const TYPE& GetPrev(POSITION& rPosition) const {
        CNode* pNode = Checked(FromPos(rPosition));
        rPosition = ToPos(pNode->pPrev);
        return pNode->data;
    }

    TYPE& GetAt(POSITION position) { return Checked(FromPos(position))->data; }
    const TYPE& GetAt(POSITION position) const { return Checked(FromPos(position))->data; }
    void SetAt(POSITION pos, ARG_TYPE newElement) { Checked(FromPos(pos))->data = newElement; }
    // The position is dead afterwards; fetch the next one first when removing inside a loop.
    void RemoveAt(POSITION position) { Unlink(Checked(FromPos(position))); }

    // A null position inserts at the head (before) or the tail (after).
    POSITION InsertBefore(POSITION position, ARG_TYPE newElement) {
        CNode* pOld = FromPos(position);
        // Allocation comes before any link is changed, so a failure leaves the list as it was.
        CNode* pNode = NewNode(newElement);
        if (!pOld) {
            pNode->pNext = m_pNodeHead;
            if (m_pNodeHead)
                m_pNodeHead->pPrev = pNode;
            else
                m_pNodeTail = pNode;
            m_pNodeHead = pNode;
        } else {
            // The new node takes over pOld's back link before that link is overwritten below; the
            // other order would lose the predecessor.
            pNode->pPrev = pOld->pPrev;
            pNode->pNext = pOld;
            if (pOld->pPrev)
                pOld->pPrev->pNext = pNode;
            else
                m_pNodeHead = pNode;
            pOld->pPrev = pNode;
        }
        ++m_nCount;
        return ToPos(pNode);
    }
    POSITION InsertAfter(POSITION position, ARG_TYPE newElement) {
        CNode* pOld = FromPos(position);
        CNode* pNode = NewNode(newElement);
        // On an empty list both ends are null, so the node becomes head as well as tail.
        if (!pOld) {
            pNode->pPrev = m_pNodeTail;
            if (m_pNodeTail)
                m_pNodeTail->pNext = pNode;
            else
                m_pNodeHead = pNode;
            m_pNodeTail = pNode;
        } else {
            pNode->pNext = pOld->pNext;
            pNode->pPrev = pOld;
            if (pOld->pNext)
                pOld->pNext->pPrev = pNode;
            else
                m_pNodeTail = pNode;
            pOld->pNext = pNode;
        }
        ++m_nCount;
        return ToPos(pNode);
    }

    // The first element equal to searchValue after startAfter (from the
    // head when NULL), or NULL.
    POSITION Find(ARG_TYPE searchValue, POSITION startAfter = nullptr) const {
        // The search starts behind startAfter, so passing the last hit back in finds the next
        // match instead of the same one.
        CNode* p = startAfter ? Checked(FromPos(startAfter))->pNext : m_pNodeHead;
        for (; p; p = p->pNext)
            if (p->data == searchValue)
                return ToPos(p);
        return nullptr;
    }
    // The position of the element at a 0-based index, or NULL.
    POSITION FindIndex(INT_PTR nIndex) const {
        if (nIndex < 0 || nIndex >= m_nCount)
            return nullptr;
        // Walks from the head, one step per index, so calling this in a loop over the whole list
        // costs quadratic time.
        CNode* p = m_pNodeHead;
        while (nIndex-- > 0)
            p = p->pNext;
        return ToPos(p);
    }

protected:
    static POSITION ToPos(CNode* p) { return reinterpret_cast<POSITION>(p); }
    // A plain cast: nothing verifies that the position belongs to this list or is still alive.
    static CNode* FromPos(POSITION pos) { return reinterpret_cast<CNode*>(pos); }
    static CNode* Checked(CNode* p) {
        if (!p)
            ThrowMemory();
        return p;
    }
    static CNode* NewNode(ARG_TYPE value) {
        // The nothrow form returns null on failure, which is then reported through ThrowMemory
        // instead of std::bad_alloc.
        void* p = ::operator new(sizeof(CNode), std::nothrow);
        if (!p)
            ThrowMemory();
        return new (p) CNode{nullptr, nullptr, TYPE(value)};
    }
    // Joins the two neighbours, or moves the head or tail where there is no neighbour; removing
    // the sole node sets both ends to null. The node must belong to this list, since the count
    // drops as well.
    void Unlink(CNode* pNode) {
        if (pNode->pPrev)
            pNode->pPrev->pNext = pNode->pNext;
        else
            m_pNodeHead = pNode->pNext;
        if (pNode->pNext)
            pNode->pNext->pPrev = pNode->pPrev;
        else
            m_pNodeTail = pNode->pPrev;
        pNode->~CNode();
        ::operator delete(pNode);
        --m_nCount;
    }

    CNode* m_pNodeHead = nullptr;
    CNode* m_pNodeTail = nullptr;
    INT_PTR m_nCount = 0;
    INT_PTR m_nBlockSize;
};

} // namespace kn::mfc
