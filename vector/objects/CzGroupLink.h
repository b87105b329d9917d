#pragma once
// Group links: the tree that groups objects, kept in the objects themselves.
// Every vector object is a CzGroupLink, and a group is a bare CzGroupLink
// that belongs to no object list. A link's children (objects and nested
// group links) are chained by sibling pointers from its first child;
// members, the objects of a tree, are its leaves.
//
//   kind              parent                 child        sibling
//   ungrouped object  null                   null         null
//   group member      its group link         null         next child or null
//   group link        enclosing link or null first child  next child or null
//   top group link    null                   first child  null
//
// The traversal order of a tree is depth first over its leaves, children in
// sibling order. Group links belong to the tree and are deleted by the
// operations that dissolve it; objects belong to their list and are never
// deleted here.
//
// A tree is carried through a document or a copy as three numbers per
// object (the group record): up-level (-1 for the first member of its top
// group, else how many nodes from the member upwards have no next sibling),
// level (the member's number of ancestors) and next (the 1-based list
// position of the next member in traversal order, 0 after the last).
// Ungrouped objects carry three zeros. A record read or copied is kept in
// fields of its own until the list rebuilds the links; the links stay null
// until then.

#include "platform/base/Export.h"
#include "platform/mfc/CObject.h"

// The three numbers of a group record.
struct tagGROUPRECORD {
    int nUpLevel;
    int nLevel;
    int nNext;
};

class KN_EXPORT CzGroupLink : public CObject {
    DECLARE_SERIAL(CzGroupLink)
public:
    CzGroupLink();
    ~CzGroupLink() override = default;

    // The link record is empty: nothing is read or written.
    void Serialize(CArchive& ar) override;

    // No parent, no sibling, a child.
    BOOL fnIsTopParentLink() const;
    // A parent and no child: an object inside a group.
    BOOL fnIsGroupObj() const;
    BOOL fnHaveParent() const { return m_pParent != nullptr; }
    BOOL fnHaveChild() const { return m_pChild != nullptr; }
    BOOL fnIsParent() const { return fnHaveChild(); }

    CzGroupLink* fnGetParentLink() const { return m_pParent; }
    CzGroupLink* fnGetChildLink() const { return m_pChild; }
    CzGroupLink* fnGetSiblingLink() const { return m_pSibling; }
    void fnSetParentLink(CzGroupLink* p) { m_pParent = p; }
    void fnSetChildLink(CzGroupLink* p) { m_pChild = p; }
    void fnSetSiblingLink(CzGroupLink* p) { m_pSibling = p; }
    void fnResetGroupLink();

    // The root of the node's tree; a node without a parent is its own root
    // when it is a top group link, else there is none (null).
    CzGroupLink* fnGetTopParentLink();
    // The number of ancestors.
    int fnGetGroupLevel() const;

    // Makes node (or, for a group member, the top link of its group) this
    // link's first child; nothing when it is this link or lies below it
    // already. Each new child goes in front, so children stand in the
    // reverse order of the calls. A null node raises the memory exception.
    void fnGroup(CzGroupLink* node);
    // Dissolves one level of a top group link: every child is detached
    // (nested links become top links of their own). Nothing for a link with
    // a parent or a sibling. The caller deletes this link.
    void fnUngroup();
    // Dissolves the node's whole tree: every object of it ends ungrouped,
    // and every group link of it is deleted, except this node itself when
    // it is the top link (its holder deletes it).
    void fnDeleteAllParentLinks();

    // The first member of the node's tree in traversal order; null for an
    // ungrouped object.
    CzGroupLink* fnGetFirstGroupObj();
    // The member after this one in traversal order; null after the last,
    // for a group link and for an ungrouped object.
    CzGroupLink* fnGetNextGroupObj();

    // The group record this member writes, given each object's 1-based
    // list position through order(); (0, 0, 0) for an ungrouped object.
    template <class Order> tagGROUPRECORD fnGetGroupRecord(Order&& order);

    // The record read or copied in, kept until the rebuild.
    const tagGROUPRECORD& fnGetReadRecord() const { return m_readRecord; }
    void fnSetReadRecord(const tagGROUPRECORD& record) { m_readRecord = record; }
    void fnClearReadRecord() { m_readRecord = tagGROUPRECORD{0, 0, 0}; }

protected:
    // How many nodes, from this one upwards through its parents, have no
    // next sibling.
    int fnGetNextUpLevel() const;
    // This link, or any node below it. A null node raises the memory
    // exception.
    BOOL fnIsInThisGroup(CzGroupLink* node);

    CzGroupLink* m_pParent;
    CzGroupLink* m_pChild;
    CzGroupLink* m_pSibling;
    tagGROUPRECORD m_readRecord;

private:
    static CzGroupLink* LeftmostLeaf(CzGroupLink* node);
    // Detaches the link's children, dissolving nested links, and deletes
    // those nested links.
    static void Dissolve(CzGroupLink* link);
};

template <class Order> tagGROUPRECORD CzGroupLink::fnGetGroupRecord(Order&& order) {
    if (!fnIsGroupObj())
        return tagGROUPRECORD{0, 0, 0};
    CzGroupLink* next = fnGetNextGroupObj();
    return tagGROUPRECORD{fnGetFirstGroupObj() == this ? -1 : fnGetNextUpLevel(), fnGetGroupLevel(),
                          next ? order(next) : 0};
}
