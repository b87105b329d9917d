/*
 * Keeps groups as trees threaded through the objects by parent, first-child and next-sibling
 * pointers. Grouping pushes a node onto the front of a link's child chain, and the dissolving
 * calls unhook nodes again and free nested group links. Queries climb the parent pointers to the
 * root or descend first children to a leaf; the traversal combines both to step from one member to
 * the next.
 */
#include "vector/objects/CzGroupLink.h"

#include "platform/mfc/CArchive.h"
#include "platform/mfc/CException.h"

IMPLEMENT_SERIAL(CzGroupLink, CObject, VERSIONABLE_SCHEMA | 0)

CzGroupLink::CzGroupLink()
    : m_pParent(nullptr), m_pChild(nullptr), m_pSibling(nullptr), m_readRecord{0, 0, 0} {}

void CzGroupLink::Serialize(CArchive&) {}

BOOL CzGroupLink::fnIsTopParentLink() const {
    return !m_pParent && !m_pSibling && m_pChild;
}

BOOL CzGroupLink::fnIsGroupObj() const {
    return m_pParent && !m_pChild;
}

void CzGroupLink::fnResetGroupLink() {
    m_pParent = m_pChild = m_pSibling = nullptr;
}

CzGroupLink* CzGroupLink::fnGetTopParentLink() {
    CzGroupLink* node = this;
    while (node->m_pParent)
        node = node->m_pParent;
    // Without a parent the node is its own root, but an ungrouped object has no child and so gives
    // null.
    if (node == this && !fnIsTopParentLink())
        return nullptr;
    return node;
}

int CzGroupLink::fnGetGroupLevel() const {
    int n = 0;
    for (const CzGroupLink* p = m_pParent; p; p = p->m_pParent)
        ++n;
    return n;
}

int CzGroupLink::fnGetNextUpLevel() const {
    int n = 0;
    // The count stops at the first node that has a next sibling. For a member last in its chain,
    // inside a nested link that still has a sibling, it is 1; a member with a sibling of its own
    // gives 0.
    for (const CzGroupLink* p = this; p && !p->m_pSibling; p = p->m_pParent)
        ++n;
    return n;
}

BOOL CzGroupLink::fnIsInThisGroup(CzGroupLink* node) {
    if (!node)
        AfxThrowMemoryException();
    if (node == this)
        return TRUE;
    for (CzGroupLink* c = m_pChild; c; c = c->m_pSibling)
        if (c->fnIsInThisGroup(node))
            return TRUE;
    return FALSE;
}

void CzGroupLink::fnGroup(CzGroupLink* node) {
    if (!node)
        AfxThrowMemoryException();
    if (node->fnIsGroupObj())
        node = node->fnGetTopParentLink();
    // Linking a node that already hangs below this link would overwrite its sibling pointer and
    // corrupt the chain it stands in.
    if (fnIsInThisGroup(node))
        return;
    node->m_pParent = this;
    node->m_pSibling = m_pChild;
    m_pChild = node;
}

void CzGroupLink::fnUngroup() {
    if (m_pParent || m_pSibling)
        return;
    CzGroupLink* c = m_pChild;
    while (c) {
        CzGroupLink* next = c->m_pSibling;
        c->m_pParent = nullptr;
        c->m_pSibling = nullptr;
        c = next;
    }
}

void CzGroupLink::Dissolve(CzGroupLink* link) {
    CzGroupLink* c = link->m_pChild;
    link->m_pChild = nullptr;
    while (c) {
        // Read before c is deleted or reset, since both lose the pointer.
        CzGroupLink* next = c->m_pSibling;
        if (c->m_pChild) {
            Dissolve(c);
            delete c;
        } else {
            c->fnResetGroupLink();
        }
        c = next;
    }
}

void CzGroupLink::fnDeleteAllParentLinks() {
    CzGroupLink* top = fnGetTopParentLink();
    if (!top)
        return;
    Dissolve(top);
    // This node may be the top link itself (a group being deleted).
    if (top != this)
        delete top;
    else
        fnResetGroupLink();
}

CzGroupLink* CzGroupLink::LeftmostLeaf(CzGroupLink* node) {
    while (node->m_pChild)
        node = node->m_pChild;
    return node;
}

CzGroupLink* CzGroupLink::fnGetFirstGroupObj() {
    CzGroupLink* top = fnGetTopParentLink();
    return top ? LeftmostLeaf(top) : nullptr;
}

CzGroupLink* CzGroupLink::fnGetNextGroupObj() {
    if (m_pChild || !m_pParent)
        return nullptr;
    // Climbs until some node has a next sibling, then goes down to that sibling's first leaf;
    // running past the root means this was the last member.
    for (CzGroupLink* node = this; node; node = node->m_pParent)
        if (node->m_pSibling)
            return LeftmostLeaf(node->m_pSibling);
    return nullptr;
}
