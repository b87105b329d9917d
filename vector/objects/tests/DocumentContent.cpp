/*
 * Builds the content the document tests share, once as a description for the test writer and once
 * as live library objects. ThreeObjects gives the shapes at time 0; ThreeObjectDoc wraps them in a
 * document and adapts them to the version, and BuildThreeObjects makes the same list in code for
 * comparison. CutInsideRecords comes last, on a finished description, because its block borders
 * are offsets into the body as it is then.
 */
#include "vector/objects/tests/DocumentContent.h"

namespace zvxtest {

std::vector<ObjSpec> ThreeObjects() {
    const StyleBytes a = WithShadow(FilledBordered(0x3050E0, 0x101010, 3.0), 4, 4, 0x000000, 30, 40);
    StyleBytes b = WithShadow(FilledBordered(0x20C0F0, 0x500000, 5.0), 6, 2, 0x202020, 0, 20);
    StyleBytes c = WithShadow(FilledBordered(0xF03030, 0x101010, 1.5), 2, 8, 0x000000, 50, 60);
    ObjSpec square = Obj({Square(-120, -80, 60)}, FilledBordered(0x2020C0, 0x000000, 2.0), 0, {}, {});
    ObjSpec triangle = Obj({Triangle(-20, -50, 70)}, a, 0, Route(-60, 30, 90, -20),
                           {KeySpec{0.0, 0.0, 1.0, 1.0, 0.0, 0, a}, KeySpec{0.4, 0.3, 1.5, 1.2, 0.5, 30, b},
                            KeySpec{1.0, 1.0, 0.8, 0.8, -0.4, 70, c}});
    ObjSpec blob = Obj({Blob(100, 60, 35), Square(90, 50, 20)}, Filled(0x30B040), 0, {}, {});
    return {square, triangle, blob};
}

DocSpec ThreeObjectDoc(uint32_t version, bool preview) {
    DocSpec d;
    d.version = version;
    d.objects = ThreeObjects();
    d.first = "";
    d.second = "";
    if (preview) {
        d.preview = true;
        d.previewImage = PreviewPattern(80, 60);
    }
    // The program's font table after the list: a count and a face name.
    d.font = {1, 0, 0, 0};
    const std::string face = "DejaVu Sans";
    // One length byte, 11 here, is enough for a name below 255 characters.
    d.font.push_back(static_cast<uint8_t>(face.size()));
    d.font.insert(d.font.end(), face.begin(), face.end());
    d.trailer = 12345;
    if (version >= 87) {
        // In these records next counts objects from 1: 2 leads to the second object, and 0 ends
        // the chain.
        d.objects[0].upLevel = -1;
        d.objects[0].level = 1;
        d.objects[0].next = 2;
        d.objects[1].upLevel = 2;
        d.objects[1].level = 1;
        d.objects[1].next = 0;
    } else {
        // Stored away from time 0: the paths there, the time-0 ones saved.
        ObjSpec& t = d.objects[1];
        auto moving = MakeObj(t);
        // The library itself moves a copy to 0.5, which gives the geometry and style to store.
        EXPECT_TRUE(moving->fnGoTo(0.5, TRUE));
        t.time = 0.5;
        // The time-0 paths must be saved before the next line overwrites them.
        t.startPaths = t.paths;
        t.paths = Describe(*moving->fnGetGraphics());
        std::memcpy(t.style.data(), moving->fnGetGraphics()->fnGetStyle(), t.style.size());
    }
    return d;
}

void BuildThreeObjects(CvxObjs& list, uint32_t version) {
    for (const ObjSpec& s : ThreeObjects())
        EXPECT_TRUE(list.fnAddObj(MakeObj(s).release(), nullptr));
    if (version >= 87) {
        auto* g = new CzGroupLink;
        // Members join from the last to the first, as in DocumentTest, where the records of groups
        // built this way are compared.
        g->fnGroup(list.fnGetObj(1));
        g->fnGroup(list.fnGetObj(0));
    }
}

void CutInsideRecords(DocSpec& spec) {
    const Written body = WriteBody(spec);
    // The offset 10 falls within the node's second double, and 100 and 4000 within the 8728 style
    // bytes. Three cuts make four blocks, one for each flag below.
    spec.cuts = {body.fields.at("obj[0].path[0].node[1]").offset + 10,
                 body.fields.at("obj[1].style").offset + 100,
                 body.fields.at("obj[1].key[2].style").offset + 4000};
    spec.deflate = {true, false, true, false};
}

} // namespace zvxtest
