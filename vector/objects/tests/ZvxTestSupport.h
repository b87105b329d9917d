#pragma once
// Content for the object-model tests: nodes, styles by their stored
// offsets, objects made from the test writer's descriptions, comparisons,
// error records and buffer pixels.

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/suite/z32comm/ErrInfo.h"
#include "vector/objects/CvxObjs.h"
#include "vector/objects/tests/DocWriter.h"

namespace zvxtest {

// A straight corner: both control points on the node, hit detail 9.
tagZNODE LineNode(double x, double y);
// A node with active control points.
tagZNODE CurveNode(double x, double y, double px, double py, double nx, double ny);
PathSpec Square(double x, double y, double size);
PathSpec Triangle(double x, double y, double size);
// A closed curve of four nodes around (cx, cy).
PathSpec Blob(double cx, double cy, double r);
// An open two-node route.
PathSpec Route(double x0, double y0, double x1, double y1);

// The bytes of the default style, and styles set by their stored offsets:
// fill type at 2156 and colour at 2160, line type at 16 and colour at 20,
// width at 0, uniform transparency percentage at 6436, a drop shadow from
// 6504 (type), 6512 and 6520 (offsets), 6528 (colour), 6532 (soft edge) and
// 6536 (transparency).
StyleBytes DefaultStyle();
StyleBytes Filled(COLORREF fill);
StyleBytes FilledBordered(COLORREF fill, COLORREF line, double width);
StyleBytes WithShadow(StyleBytes s, double dx, double dy, COLORREF colour, int soft, int transparency);
CzStyle ToStyle(const StyleBytes& bytes);

// A description of an object without group or full-record fields.
ObjSpec Obj(std::vector<PathSpec> paths, StyleBytes style, uint32_t hidden = 0,
            PathSpec route = PathSpec{{}, 0, false}, std::vector<KeySpec> keys = {});

// An object made in code from a description; the group record and the full
// record's time and start paths are not applied.
std::unique_ptr<CvxObj> MakeObj(const ObjSpec& spec);
void FillPaths(CzPaths& paths, const std::vector<PathSpec>& specs);
// The description of an object's state, for comparing or writing.
std::vector<PathSpec> Describe(const CzPaths& paths);

// Node for node, the closed and layer flags.
void ExpectPaths(const CzPaths& paths, const std::vector<PathSpec>& specs);
void ExpectPath(const CzPath& path, const PathSpec& spec);
// Paths, style bytes, hidden flag, route and keys; the object at time 0,
// unselected.
void ExpectObj(CvxObj& obj, const ObjSpec& spec);

// The last error record; code 0 when none.
struct ErrorRecord {
    int code, module, function, place;
    bool operator==(const ErrorRecord&) const = default;
};
ErrorRecord LastError();
std::ostream& operator<<(std::ostream& os, const ErrorRecord& e);

// A list that deletes its objects.
struct OwnedObjs : CvxObjs {
    using CvxObjs::CvxObjs;
    using CvxObjs::fnBuildGroupLink;
    ~OwnedObjs() override { fnDeleteAll(); }
};

// A buffer's pixels as packed rows, and one that frees its buffer.
Bytes Pixels(const CBuf& buf);
struct OwnedBuf : CBuf {
    OwnedBuf() = default;
    OwnedBuf(const OwnedBuf&) = delete;
    ~OwnedBuf() {
        if (m_hBuf)
            bufFree();
    }
};

// Files under the test's root folder.
std::string WriteTestFile(const std::string& name, const Bytes& bytes);
// The names in the temporary folder.
std::vector<std::string> TempFolderEntries();

// A pattern of preview pixels.
PreviewSpec PreviewPattern(int w, int h);

} // namespace zvxtest
