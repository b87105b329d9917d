// The undo history: what each record hears and when, and what the history
// keeps.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/mfc/CWinApp.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/zfcundo/UndoBase.h"

namespace {

// Every step a record hears, as "<tag>:<action>", and every deletion as
// "<tag>:deleted".
std::vector<std::string> g_log;

// A record that writes its life into g_log, so a test can compare the exact order of steps and
// deletions across several records. It can be told to fail one action.
class Recorded : public CUndoBase {
public:
    // The default id names a string without a newline, "Move Selection", as the name test's table
    // shows.
    Recorded(std::string tag, UINT nameId = 20224) : CUndoBase(nameId), tag_(std::move(tag)) {}
    ~Recorded() override { g_log.push_back(tag_ + ":deleted"); }
    BOOL fnUndoProc(int action, CDocument* doc, CView* view) override {
        // Logged before the refusal check, so a refused step shows up in the log as well.
        g_log.push_back(tag_ + ":" + std::to_string(action));
        lastDoc = doc;
        if (action == refuse)
            return FALSE;
        return CUndoBase::fnUndoProc(action, doc, view);
    }
    // The action codes run from 0 to 3, so -1 refuses nothing.
    int refuse = -1; // the action this record fails
    CDocument* lastDoc = nullptr;

private:
    std::string tag_;
};

class UndoBaseTest : public ::testing::Test {
protected:
    // The log is global and managers still write to it when they are destroyed at the end of a
    // test, so each test starts by emptying it.
    void SetUp() override { g_log.clear(); }
    CWinApp app{"undo test"};
};

// Five records against a level of 3: the first three fit, then d pushes out a and e pushes out b.
TEST_F(UndoBaseTest, OldestRecordsBeyondTheLevelAreDiscardedThenDeletedInOrder) {
    CUndoBaseMgr mgr;
    ASSERT_TRUE(mgr.fnSetUndoLevel(3));
    for (const char* tag : {"a", "b", "c", "d", "e"})
        ASSERT_TRUE(mgr.fnSetUndo(new Recorded(tag), nullptr));
    // Each new record's action 0 comes before the discard it causes, since the manager trims only
    // after the new record was accepted.
    const std::vector<std::string> expected = {"a:0",       "b:0", "c:0", "d:0",      "a:3",
                                               "a:deleted", "e:0", "b:3", "b:deleted"};
    EXPECT_EQ(g_log, expected);
    EXPECT_EQ(mgr.fnGetUndoCount(), 3);
    g_log.clear();
    mgr.fnClearUndo();
    // Newest first.
    EXPECT_EQ(g_log, (std::vector<std::string>{"e:3", "e:deleted", "d:3", "d:deleted", "c:3", "c:deleted"}));
}

TEST_F(UndoBaseTest, UndoRedoMoveRecordsAndANewRecordDropsTheRedoList) {
    // Only the address matters: the manager passes the pointer on and the test compares it, so
    // nothing reads a document through it.
    int docTag = 0;
    CDocument* doc = reinterpret_cast<CDocument*>(&docTag);
    CUndoBaseMgr mgr;
    mgr.fnInit(doc);
    mgr.fnSetUndoLevel(10);
    // The pointer is kept to look at lastDoc later; the manager owns the record, and a stays in
    // the undo list throughout this test.
    auto* a = new Recorded("a");
    mgr.fnSetUndo(a, nullptr);
    mgr.fnSetUndo(new Recorded("b"), nullptr);
    mgr.fnSetUndo(new Recorded("c"), nullptr);
    g_log.clear();
    ASSERT_TRUE(mgr.fnDoUndo(nullptr));
    ASSERT_TRUE(mgr.fnDoUndo(nullptr));
    EXPECT_EQ(g_log, (std::vector<std::string>{"c:1", "b:1"}));
    EXPECT_EQ(mgr.fnGetUndoCount(), 1);
    EXPECT_EQ(mgr.fnGetRedoCount(), 2);
    ASSERT_TRUE(mgr.fnDoRedo(nullptr));
    EXPECT_EQ(g_log.back(), "b:2");
    // Puts b back on top of c in the redo list, so the new record below has two redo records to
    // drop.
    ASSERT_TRUE(mgr.fnDoUndo(nullptr));
    g_log.clear();
    ASSERT_TRUE(mgr.fnSetUndo(new Recorded("n"), nullptr));
    // The redo list goes newest first: b was undone last, c before it.
    EXPECT_EQ(g_log, (std::vector<std::string>{"n:0", "b:3", "b:deleted", "c:3", "c:deleted"}));
    EXPECT_EQ(mgr.fnGetRedoCount(), 0);
    // What remains is a, which was never undone, and n.
    EXPECT_EQ(mgr.fnGetUndoCount(), 2);
    EXPECT_EQ(a->lastDoc, doc);
    EXPECT_FALSE(mgr.fnDoRedo(nullptr));
}

// One record fails first its undo, then its redo, and the counts show which list holds it after
// each attempt.
TEST_F(UndoBaseTest, FailingStepsKeepTheRecordWhereItWas) {
    CUndoBaseMgr mgr;
    mgr.fnSetUndoLevel(5);
    auto* a = new Recorded("a");
    a->refuse = UNDO_ACTION_UNDO;
    mgr.fnSetUndo(a, nullptr);
    EXPECT_FALSE(mgr.fnDoUndo(nullptr));
    EXPECT_EQ(mgr.fnGetUndoCount(), 1);
    EXPECT_EQ(mgr.fnGetRedoCount(), 0);
    // Moving the refusal to redo lets the undo that failed before go through, which puts the
    // record in the redo list for the next check.
    a->refuse = UNDO_ACTION_REDO;
    ASSERT_TRUE(mgr.fnDoUndo(nullptr));
    EXPECT_FALSE(mgr.fnDoRedo(nullptr));
    EXPECT_EQ(mgr.fnGetRedoCount(), 1);
    EXPECT_EQ(mgr.fnGetUndoCount(), 0);
    EXPECT_FALSE(mgr.fnDoUndo(nullptr)); // nothing left to undo
}

TEST_F(UndoBaseTest, ARefusedRecordStaysTheCallersWithoutADiscard) {
    CUndoBaseMgr mgr;
    mgr.fnSetUndoLevel(2);
    mgr.fnSetUndo(new Recorded("kept"), nullptr);
    auto* refused = new Recorded("r");
    refused->refuse = UNDO_ACTION_RECORD;
    g_log.clear();
    EXPECT_FALSE(mgr.fnSetUndo(refused, nullptr));
    // Only the refused action 0 is heard: no discard for this record, and none for the one already
    // kept.
    EXPECT_EQ(g_log, (std::vector<std::string>{"r:0"}));
    EXPECT_EQ(mgr.fnGetUndoCount(), 1);
    delete refused; // its maker deletes it
    EXPECT_EQ(g_log.back(), "r:deleted");
}

TEST_F(UndoBaseTest, LevelZeroRecordsNothingAndLevelsCanBeLowered) {
    CUndoBaseMgr mgr;
    mgr.fnSetUndoLevel(0);
    // A record on the stack works here only because level 0 turns it away; a manager that took it
    // would later delete it.
    Recorded off("off");
    EXPECT_FALSE(mgr.fnSetUndo(&off, nullptr));
    EXPECT_TRUE(g_log.empty()); // action 0 never ran

    // Clears the error record so that the code read below comes from the refused level.
    c32ResetDLLErrInfo();
    EXPECT_FALSE(mgr.fnSetUndoLevel(-1));
    int code = 0;
    c32GetDLLErrorInfo(nullptr, &code, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(code, 3200);
    // The refused call left the earlier level in place.
    EXPECT_EQ(mgr.fnGetUndoLevel(), 0);

    mgr.fnSetUndoLevel(4);
    for (const char* tag : {"a", "b", "c", "d"})
        mgr.fnSetUndo(new Recorded(tag), nullptr);
    g_log.clear();
    ASSERT_TRUE(mgr.fnSetUndoLevel(1));
    // Lowering the level drops from the oldest end, the reverse of the newest-first order of
    // clearing; d is the one that stays.
    EXPECT_EQ(g_log, (std::vector<std::string>{"a:3", "a:deleted", "b:3", "b:deleted", "c:3", "c:deleted"}));
    EXPECT_EQ(mgr.fnGetUndoCount(), 1);
}

TEST_F(UndoBaseTest, LatestUndoIsHandedOverWithoutADiscard) {
    CUndoBaseMgr mgr;
    mgr.fnSetUndoLevel(3);
    auto* a = new Recorded("a");
    mgr.fnSetUndo(a, nullptr);
    EXPECT_EQ(mgr.fnGetLatestUndo(FALSE), a);
    EXPECT_EQ(mgr.fnGetUndoCount(), 1);
    g_log.clear();
    CUndoBase* taken = mgr.fnGetLatestUndo(TRUE);
    EXPECT_EQ(taken, a);
    EXPECT_EQ(mgr.fnGetUndoCount(), 0);
    // Neither a discard nor a deletion was logged, so the record left the history alive.
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(mgr.fnGetLatestUndo(TRUE), nullptr);
    // Taken out with TRUE, the record now belongs to the test.
    delete taken;
}

TEST_F(UndoBaseTest, DestructorDropsRedoThenUndoNewestFirst) {
    {
        // The inner scope ends the manager before the log is compared, so its destructor's work is
        // in the log by then.
        CUndoBaseMgr mgr;
        mgr.fnSetUndoLevel(5);
        for (const char* tag : {"a", "b", "c", "d"})
            mgr.fnSetUndo(new Recorded(tag), nullptr);
        mgr.fnDoUndo(nullptr);
        mgr.fnDoUndo(nullptr); // redo list: d, then c (newest)
        g_log.clear();
    }
    // After two undos the undo list holds a and b, so b goes before a once the redo list is empty.
    EXPECT_EQ(g_log, (std::vector<std::string>{"c:3", "c:deleted", "d:3", "d:deleted", "b:3", "b:deleted",
                                               "a:3", "a:deleted"}));
}

TEST_F(UndoBaseTest, NamesComeFromTheResourceChain) {
    struct Case {
        UINT id;
        int size;
        BOOL ok;
        const char* text;
    };
    // The cut cases follow from size - 1: 48 leaves the first 47 characters of the sixty, 5 leaves
    // "Move" and 1 leaves room for the terminator alone.
    const Case cases[] = {
        {33104, 48, TRUE, "Cut"},            // the text after the newline
        {20224, 48, TRUE, "Move Selection"}, // no newline: all of it
        {20300, 48, TRUE, "An undo name that is sixty characters long, giv"},
        {20224, 5, TRUE, "Move"},
        {20224, 1, TRUE, ""},
        {31999, 48, FALSE, ""}, // no such string
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        CUndoBaseMgr mgr;
        mgr.fnSetUndoLevel(2);
        mgr.fnSetUndo(new Recorded("x", c.id), nullptr);
        char buf[64];
        // Filling with a known letter makes a stray write visible. The buffer has 64 bytes and the
        // largest size is 48, so buf[c.size] is still inside it.
        std::memset(buf, 'Z', sizeof buf);
        EXPECT_EQ(mgr.fnGetUndoString(buf, c.size), c.ok);
        EXPECT_STREQ(buf, c.text);
        EXPECT_EQ(buf[c.size], 'Z'); // nothing written past the buffer
        // The redo list is still empty, so this call also blanks the buffer; the text found after
        // the undo must then come from the redo name.
        EXPECT_FALSE(mgr.fnGetRedoString(buf, c.size));
        mgr.fnDoUndo(nullptr);
        EXPECT_EQ(mgr.fnGetRedoString(buf, c.size), c.ok);
        EXPECT_STREQ(buf, c.text);
        EXPECT_FALSE(mgr.fnGetUndoString(buf, c.size));
    }
}

TEST_F(UndoBaseTest, RecordsKnowTheirRunTimeClass) {
    Recorded r("r", 7);
    EXPECT_TRUE(r.IsKindOf(RUNTIME_CLASS(CUndoBase)));
    // Recorded declares no run-time class of its own, so it reports that of its base.
    EXPECT_STREQ(r.GetRuntimeClass()->m_lpszClassName, "CUndoBase");
    EXPECT_EQ(r.m_nNameId, 7u);
    EXPECT_EQ(r.m_dwUser, 0u);
    g_log.clear();
}

} // namespace

// The push serial counts records taken (a refused one does not count); the
// step serial catches up with it at each undo or redo, so a caller can tell
// whether its record is still the newest, untouched step.
TEST_F(UndoBaseTest, TheSerialsTellWhetherTheNewestRecordWasStepped) {
    CUndoBaseMgr mgr;
    ASSERT_TRUE(mgr.fnSetUndoLevel(5));
    ASSERT_TRUE(mgr.fnSetUndo(new Recorded("a"), nullptr));
    const unsigned mine = mgr.fnGetPushSerial();
    EXPECT_EQ(mine, 1u);
    // No step has run yet, so the step serial is 0 and the record with number 1 could still be
    // extended.
    EXPECT_LT(mgr.fnGetStepSerial(), mine);
    auto* refused = new Recorded("r");
    // Action 0 is the record step, so fnSetUndo fails and the push serial must not move.
    refused->refuse = 0;
    EXPECT_FALSE(mgr.fnSetUndo(refused, nullptr));
    delete refused;
    EXPECT_EQ(mgr.fnGetPushSerial(), mine);
    ASSERT_TRUE(mgr.fnDoUndo(nullptr));
    // The undo brought the step serial level with the noted number, which tells the caller to stop
    // extending.
    EXPECT_EQ(mgr.fnGetStepSerial(), mine);
    EXPECT_NE(mgr.fnGetLatestRedo(), nullptr);
    ASSERT_TRUE(mgr.fnDoRedo(nullptr));
    EXPECT_EQ(mgr.fnGetLatestRedo(), nullptr);
    // Looking does not take.
    EXPECT_NE(mgr.fnGetLatestUndo(FALSE), nullptr);
    EXPECT_EQ(mgr.fnGetUndoCount(), 1);
    ASSERT_TRUE(mgr.fnSetUndo(new Recorded("b"), nullptr));
    EXPECT_EQ(mgr.fnGetPushSerial(), 2u);
    // A fresh record opens the window again: the push serial is 2 while the step serial stays at 1
    // from the undo and redo.
    EXPECT_LT(mgr.fnGetStepSerial(), mgr.fnGetPushSerial());
}
