// Gallery files: what is opened and refused, linked files and their cycles,
// reloading, and other programs holding a file or its mutex.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>

#include "gallery/core/GalleryLibrary.h"
#include "gallery/core/GalleryModule.h"
#include "gallery/core/tests/GalleryTestSupport.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Process.h"
#include "platform/kernel/tests/helpers/RunHelper.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "tests/TestSupport.h"

using namespace galtest;

namespace {

std::string Scratch(const std::string& name) {
    return kntest::ScratchFolder() + "/" + name;
}

// Makes a gallery file whose root holds the given sub-folders (a folder
// with a path is a link to that file) and one item in a folder "Clips".
void MakeGallery(const std::string& path, const std::vector<std::string>& links = {}) {
    CZGallery g("Root " + CString(path.c_str()), HW_TRUSTY_ADD_FOLDER, 0, 0);
    ASSERT_EQ(g.CreateFileA(path.c_str()), 1);
    ASSERT_EQ(g.CreateStorage(), 1);
    CZFolder* clips = new CZFolder("Clips", HW_TRUSTY_ADD_ITEM, 0, 0);
    g.AddFolder(clips, 1);
    CZItem* item = new CZItem("Intro");
    item->ChangeBlackBox(Block(Bytes(16, 4)), 16);
    clips->AddItem(item, 1);
    for (const std::string& link : links) {
        CZFolder* linked = new CZFolder("Link", 0, 0, 0);
        linked->GetFilePath() = link.c_str();
        g.AddFolder(linked, 0);
        linked->SetModified(0); // an unread link must not write its file
    }
    ASSERT_EQ(SaveGalleryFile(&g, nullptr), 1);
    // A gallery drops its links when it goes; these stay in the file, and
    // the links' own files are not written here.
    CZFolderList* list = g.GetFolderList();
    for (POSITION pos = list->GetHeadPosition(); pos;) {
        POSITION at = pos;
        CZFolder* f = list->GetNext(pos);
        if (f->GetFilePath().IsEmpty())
            continue;
        list->RemoveAt(at);
        f->SetDeleteFlag();
        delete f;
    }
}

int RecordedCode(int* module = nullptr) {
    return c32GetDLLErrorInfo(nullptr, nullptr, nullptr, module, nullptr, nullptr);
}

std::string HelperPath() {
    return kntest::TestBinFolder() + "/gallery_test_helper";
}

// The gallery helper holding a file open until it is told to let go.
struct FileHolder {
    HANDLE process = nullptr;
    std::string stop;
    bool Start(const std::string& path) {
        std::string folder = kntest::ScratchFolder("holder");
        stop = folder + "/stop";
        std::string ready = folder + "/ready";
        PROCESS_INFORMATION info{};
        if (!kn::StartProcess(HelperPath(), {HelperPath(), "hold-file", path, ready, stop}, "", &info))
            return false;
        CloseHandle(info.hThread);
        process = info.hProcess;
        return kntest::WaitForFile(ready);
    }
    ~FileHolder() {
        if (!process)
            return;
        std::ofstream(stop) << "stop";
        WaitForSingleObject(process, 10000);
        CloseHandle(process);
    }
};

TEST(Files, WhatIsOpenedAndWhatIsRefused) {
    std::string good = Scratch("good.gal");
    MakeGallery(good);

    c32ResetDLLErrInfo();
    CZGallery missing;
    EXPECT_EQ(missing.OpenFile(Scratch("missing.gal").c_str(), 0), 0);
    EXPECT_EQ(RecordedCode(), 0) << "a missing file records nothing";

    std::string readOnly = Scratch("readonly.gal");
    MakeGallery(readOnly);
    ASSERT_TRUE(SetFileAttributes(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    CZGallery ro;
    EXPECT_EQ(ro.OpenFile(readOnly.c_str(), 0), 0);
    EXPECT_EQ(RecordedCode(), 0) << "a read-only file is not opened and records nothing";

    std::string plain = Scratch("plain.gal");
    std::ofstream(plain) << "not a compound file";
    CZGallery notCompound;
    EXPECT_EQ(notCompound.OpenFile(plain.c_str(), 0), 0);
    int module = 0;
    EXPECT_EQ(RecordedCode(&module), 4003);
    EXPECT_EQ(module, 1500);
    c32ResetDLLErrInfo();

    // A compound file without a tree stream is an empty gallery.
    std::string bare = Scratch("bare.gal");
    IStorage* storage = nullptr;
    ASSERT_EQ(StgCreateDocfile(O(W(bare)), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &storage), S_OK);
    storage->Release();
    CZGallery empty;
    EXPECT_EQ(empty.OpenFile(bare.c_str(), 0), 1);
    EXPECT_EQ(empty.GetFirstSubFolder(), nullptr);
    EXPECT_EQ(empty.GetItemArray(), nullptr);

    CZGallery g;
    ASSERT_EQ(g.OpenFile(good.c_str(), 0), 1);
    EXPECT_EQ(g.GetFolderName(), ("Root " + good).c_str());
    ASSERT_NE(g.GetFirstSubFolder(), nullptr);
    EXPECT_EQ(g.GetFirstSubFolder()->GetParent(), &g);
}

TEST(Files, NewFileHoldsItsTreeAfterTheFirstSave) {
    std::string path = Scratch("new.gal");
    {
        CZGallery g("New", 0, 0, 0);
        ASSERT_EQ(g.CreateFileA(path.c_str()), 1);
        ASSERT_EQ(g.CreateStorage(), 1);
        Bytes tree;
        EXPECT_FALSE(ReadStream(path, "zHoardTree", &tree)) << "no tree before the first save";
        ASSERT_EQ(SaveGalleryFile(&g, nullptr), 1);
    }
    Bytes tree;
    EXPECT_TRUE(ReadStream(path, "zHoardTree", &tree));
    CZGallery again;
    ASSERT_EQ(again.OpenFile(path.c_str(), 0), 1);
    EXPECT_EQ(again.GetFolderName(), "New");
}

TEST(Files, LinkedFilesAndTheirCycles) {
    std::string a = Scratch("a.gal"), b = Scratch("b.gal"), self = Scratch("self.gal"), c = Scratch("c.gal");
    MakeGallery(c);
    MakeGallery(a, {b});
    MakeGallery(b, {a});
    MakeGallery(self, {self});

    {
        CZGallery g;
        c32ResetDLLErrInfo();
        EXPECT_EQ(g.OpenFile(self.c_str(), 0), 0) << "a file linking itself";
        EXPECT_EQ(RecordedCode(), 4003);
        g.SetDeleteFlag();
    }
    {
        CZGallery g;
        c32ResetDLLErrInfo();
        EXPECT_EQ(g.OpenFile(a.c_str(), 0), 0) << "A -> B -> A";
        EXPECT_EQ(RecordedCode(), 4003);
        g.SetDeleteFlag();
    }
    {
        // Linking B into the gallery of C works; linking into A a file that
        // links A back is refused.
        CZGallery g;
        ASSERT_EQ(g.OpenFile(c.c_str(), 0), 1);
        std::string d = Scratch("d.gal");
        MakeGallery(d);
        ASSERT_EQ(g.LinkFile(d.c_str()), 1);
        CZFolder* last = g.GetFolderList()->GetTail();
        EXPECT_EQ(last->GetFilePath(), d.c_str());
        ASSERT_NE(last->GetFirstSubFolder(), nullptr) << "the linked file's folders are read";
        EXPECT_EQ(last->GetFirstSubFolder()->GetFolderName(), "Clips");
        ASSERT_EQ(SaveGalleryFile(&g, nullptr), 1);
        {
            CZGallery reader;
            ASSERT_EQ(reader.OpenFile(c.c_str(), 0), 1) << "C with its link reads again";
            EXPECT_EQ(reader.GetFolderList()->GetCount(), 2);
            reader.SetDeleteFlag();
            reader.GetFolderList()->GetTail()->SetDeleteFlag();
        }

        std::string e = Scratch("e.gal"), f = Scratch("f.gal");
        MakeGallery(e);
        MakeGallery(f, {e});
        CZGallery ge;
        ASSERT_EQ(ge.OpenFile(e.c_str(), 0), 1);
        EXPECT_EQ(ge.LinkFile(f.c_str()), 0) << "F links E, which would link F";
        ge.SetDeleteFlag();
    }
    // A gallery drops its links from its file when it goes.
    CZGallery again;
    ASSERT_EQ(again.OpenFile(c.c_str(), 0), 1);
    EXPECT_EQ(again.GetFolderList()->GetCount(), 1);
}

TEST(Files, SecondProgramIsRefusedWhileTheFirstHoldsTheFile) {
    std::string path = Scratch("held.gal");
    MakeGallery(path);
    Bytes before;
    ASSERT_TRUE(ReadStream(path, "zHoardTree", &before));
    CZGallery g;
    ASSERT_EQ(g.OpenFile(path.c_str(), 0), 1);
    {
        FileHolder holder;
        ASSERT_TRUE(holder.Start(path));
        CZGallery refused;
        c32ResetDLLErrInfo();
        EXPECT_EQ(refused.OpenFile(path.c_str(), 0), 0);
        EXPECT_EQ(RecordedCode(), 4003);
        refused.SetDeleteFlag();

        // A reload while the other program holds the file keeps the tree.
        CString file = path.c_str();
        EXPECT_EQ(g.Reload(file), 0);
        ASSERT_NE(g.GetFirstSubFolder(), nullptr);
        EXPECT_EQ(g.GetFirstSubFolder()->GetFolderName(), "Clips");
        EXPECT_EQ(g.GetFirstSubFolder()->GetItemArray()->GetSize(), 1);
    }
    // The failed reload wrote nothing: the file is as it was, and a save of
    // the kept tree writes the same tree.
    Bytes after;
    ASSERT_TRUE(ReadStream(path, "zHoardTree", &after));
    EXPECT_EQ(after, before);
    CString file = path.c_str();
    EXPECT_EQ(g.Reload(file), 1) << "once the file is free";
    EXPECT_EQ(g.GetFirstSubFolder()->GetFolderName(), "Clips");
}

// Another program holds the mutex of a linked file (as it does while it
// reads that file inside its own): this program's read of a gallery that
// links it gives up after a while instead of waiting for ever.
TEST(Files, NestedReadGivesUpOnAMutexHeldElsewhere) {
    std::string a = Scratch("outer.gal"), b = Scratch("inner.gal");
    MakeGallery(b);
    MakeGallery(a, {b});
    std::string name = b; // the mutex's name: the path with "|" for "\"
    std::string folder = kntest::ScratchFolder("mutex");
    HANDLE holder = kntest::StartHelper({"hold-mutex", name, folder + "/ready", folder + "/stop"});
    ASSERT_NE(holder, nullptr);
    ASSERT_TRUE(kntest::WaitForFile(folder + "/ready"));
    auto start = std::chrono::steady_clock::now();
    CZGallery g;
    c32ResetDLLErrInfo();
    EXPECT_EQ(g.OpenFile(a.c_str(), 0), 0);
    EXPECT_EQ(RecordedCode(), 4003);
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(1500));
    EXPECT_LT(waited, std::chrono::milliseconds(3500)) << "one wait, and nothing waits again as the read unwinds";
    g.SetDeleteFlag();
    std::ofstream(folder + "/stop") << "stop";
    ASSERT_EQ(WaitForSingleObject(holder, 10000), WAIT_OBJECT_0);
    CloseHandle(holder);
    CZGallery free;
    EXPECT_EQ(free.OpenFile(a.c_str(), 0), 1) << "read once the mutex is free";
    EXPECT_EQ(kntest::RunHelper({"wait-mutex", name, "0"}), 0u) << "and given back";
}

// Damaged tree streams: the read fails with 4003, whatever the damage.
TEST(Files, DamagedTreesFailTheRead) {
    std::string path = Scratch("tree.gal");
    MakeGallery(path);
    auto root = [](uint32_t items, uint32_t folders) {
        ByteWriter w;
        w.str("Root").str("").str("").u32(0).u32(0).u32(0).u32(items).u32(folders).str("").u32(0).u32(0);
        return w;
    };
    auto folder = [](ByteWriter& w, uint32_t items) {
        w.str("Clips").u32(0).u32(0).u32(0).u32(items).u32(0).str("").u32(1).u32(1);
    };
    std::vector<std::pair<const char*, Bytes>> cases;
    {
        ByteWriter w = root(0, 1);
        w.u16(1).newClass("CZFolder");
        folder(w, 1);
        w.u16(1).newClass("CZItem").u32(0);
        Bytes whole = w.out;
        cases.push_back({"cut in the middle of the sub-folder", Bytes(whole.begin(), whole.end() - 20)});
        cases.push_back({"cut in the item number", Bytes(whole.begin(), whole.end() - 2)});
    }
    {
        ByteWriter w = root(0, 1);
        w.u16(1).newClass("CzListViewInfo");
        w.u32(1).u32(2).u32(3).u32(4);
        cases.push_back({"a class that is not a folder", w.out});
    }
    {
        ByteWriter w = root(0, 1);
        w.u16(1).newClass("CZMystery").raw(Bytes(40, 0));
        cases.push_back({"a class nobody knows", w.out});
    }
    {
        ByteWriter w = root(0, 1);
        w.u16(1).newClass("CZFolder", 2);
        folder(w, 0);
        cases.push_back({"another schema", w.out});
    }
    {
        ByteWriter w = root(1, 0);
        w.u16(0xFFFF).u32(0x7FFFFFFF);
        cases.push_back({"an absurd item count", w.out});
    }
    {
        ByteWriter w = root(0, 1);
        w.u16(0xFFFF).u32(0xFFFFFFFF);
        cases.push_back({"an absurd sub-folder count", w.out});
    }
    {
        ByteWriter w = root(2, 0);
        w.u16(2).newClass("CZItem").u32(0).u16(2); // the second element refers to the first item again
        cases.push_back({"one item twice", w.out});
    }
    {
        ByteWriter w = root(1, 0);
        w.u16(1).u16(0);
        cases.push_back({"a null item", w.out});
    }
    for (const auto& [what, tree] : cases) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(WriteStream(path, "zHoardTree", tree));
        CZGallery g;
        c32ResetDLLErrInfo();
        EXPECT_EQ(g.OpenFile(path.c_str(), 0), 0);
        EXPECT_EQ(RecordedCode(), 4003);
        g.SetDeleteFlag();
    }
}

// A gallery whose read failed after a link was read is thrown away without
// writing anything over its file.
TEST(Files, FailedReadWithALinkWritesNothing) {
    std::string path = Scratch("broken.gal"), linked = Scratch("linked.gal");
    MakeGallery(linked);
    ByteWriter w;
    w.str("Root").str("").str("").u32(0).u32(0).u32(0).u32(0).u32(2).str("").u32(0).u32(0);
    w.u16(2).newClass("CZFolder");
    w.str("Link").u32(0).u32(0).u32(0).u32(0).u32(0).str(linked).u32(0).u32(0);
    w.newClass("CZMystery");
    MakeGallery(path);
    ASSERT_TRUE(WriteStream(path, "zHoardTree", w.out));
    Bytes before, after;
    ASSERT_TRUE(ReadStream(path, "zHoardTree", &before));
    {
        CZGallery g;
        EXPECT_EQ(g.OpenFile(path.c_str(), 0), 0);
        ASSERT_NE(g.GetFirstSubFolder(), nullptr) << "the link was read before the damage";
        g.SetDeleteFlag();
    }
    ASSERT_TRUE(ReadStream(path, "zHoardTree", &after));
    EXPECT_EQ(after, before);
}

TEST(Files, FileMutexesByPath) {
    CMutex* a = GetFileMutex("C:\\Data\\library.gal");
    EXPECT_EQ(GetFileMutex("C:|Data|library.gal"), a) << "backslashes are written as |";
    EXPECT_NE(GetFileMutex("C:\\Data\\other.gal"), a);
    ASSERT_NE(a, nullptr);
    CSingleLock lock(a, TRUE);
    EXPECT_EQ(kntest::RunHelper({"wait-mutex", "C:|Data|library.gal", "0"}), 1u) << "known to other programs";
}

} // namespace
