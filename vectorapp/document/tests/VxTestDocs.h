// Documents the video tests render: a square that crosses the frame and
// changes colour over a plain background.
#pragma once

#include <gtest/gtest.h>

#include "vector/objects/tests/ZvxTestSupport.h"
#include "vectorapp/document/VxDoc.h"

// A document the test owns (not deleted when it closes); closes are counted.
struct VxTestDoc : CVxDoc {
    VxTestDoc() { m_bAutoDelete = FALSE; }
    void OnCloseDocument() override { ++closed; }
    int closed = 0;
};

// w x h, `frames` frames at 25 fps, the square moving from left to right.
inline void VxFillMovingSquare(CVxDoc& doc, int w, int h, int frames) {
    using namespace zvxtest;
    doc.m_nFrameWidth = w;
    doc.m_nFrameHeight = h;
    doc.m_nFrameCount = frames;
    doc.m_dFrameRate = 25.0;
    const ObjSpec moving =
        Obj({Square(-w / 4.0, -h / 4.0, w / 2.0)}, Filled(0x2040C0), 0, Route(-w / 4.0, 0, w / 4.0, 0),
            {KeySpec{0, 0, 1, 1, 0, 0, Filled(0x00C000)}, KeySpec{1, 1, 1, 1, 0, 0, Filled(0xC00000)}});
    ASSERT_TRUE(doc.m_objs.fnAddObj(MakeObj(moving).release(), nullptr));
    doc.m_background.m_crColor = 0x506070;
    doc.m_background.fnSetRect(-(w >> 1), -(h >> 1), w - (w >> 1), h - (h >> 1));
}
