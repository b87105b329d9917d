// A drawing view over the fixture document of the undo tests: six objects
// (two with moving paths and keys, a text object, a group of two), guides
// and a background, all at non-dyadic coordinates.
#pragma once

#include <vector>

#include "vector/paths/Envelope.h"
#include "vectorapp/view/VxUndo.h"
#include "vectorapp/view/tests/ViewFixture.h"

using Bytes = std::vector<BYTE>;

class UndoTest : public ViewTest {
public:
    void SetUp() override;
    void TearDown() override;
    // The document as its file stores it: the object list, then the
    // guides, the grid and the background.
    Bytes S();
    // Indices of the selected objects.
    std::vector<int> Selection();
    void Select(const std::vector<int>& indices);
    // The fixture again: no history, the six objects, guides at x 10.0 and
    // 30.0 and y -7.7, a colour background, 30 frames, time 0.
    void ResetDocument();
    // Hands a record made in code to the document's manager.
    void Add(CVxUndo* record);
    // Appends a transform command to every selected text object.
    void AppendTextCommand(int nKind, const tagAEMATRIX3& m);
    void AppendTextDistortion(tagDSXFORM ds);
    static tagDSXFORM Distortion(double d);

    // The object clipboard's block for these objects at time t, as Copy
    // writes it: int32 count, f64 time, the list's archive.
    Bytes ArchivedBlock(const std::vector<int>& indices, double t);

    // The menu text the view's update handler gives the command.
    std::string MenuText(UINT id);
    // The texts of the message boxes shown since the last call.
    std::string Boxes();
    // Undo gives s0 and Redo s1 again, three times over.
    void ExpectUndoRedo(const Bytes& s0, const Bytes& s1);

    CVxView* view = nullptr;
    size_t boxesSeen = 0;
    CVxDoc* doc = nullptr;
};
