// The class library's mutex and single lock over the kernel's mutexes.

#include <thread>

#include <gtest/gtest.h>

#include "platform/com/HResult.h"
#include "platform/kernel/Handles.h"
#include "platform/mfc/AfxMt.h"
#include "platform/mfc/COleException.h"

namespace {

// Whether another thread could take the mutex now (it gives it back at once).
bool FreeForOthers(CMutex& mutex) {
    // The try needs a thread of its own, because a mutex belongs to a thread and its owner could
    // take it again. The join comes before the result is read, and the local lock's end releases
    // what it took.
    bool taken = false;
    std::thread([&] {
        CSingleLock lock(&mutex);
        taken = lock.Lock(0);
    }).join();
    return taken;
}

TEST(SyncObjects, SingleLockTakesAndGivesBack) {
    CMutex mutex(FALSE, "mfc.test.single");
    {
        CSingleLock lock(&mutex, TRUE);
        EXPECT_TRUE(lock.IsLocked());
        // If this call raised the mutex's own count, the single Unlock below would leave it held.
        EXPECT_TRUE(lock.Lock()) << "a second Lock of the same lock takes nothing more";
        EXPECT_FALSE(FreeForOthers(mutex));
        EXPECT_TRUE(lock.Unlock());
        EXPECT_FALSE(lock.IsLocked());
        EXPECT_TRUE(FreeForOthers(mutex)) << "one Unlock gave it back";
        // Left locked on purpose, so that the release at the end of the block is what gets tested.
        EXPECT_TRUE(lock.Lock(0));
    }
    EXPECT_TRUE(FreeForOthers(mutex)) << "the lock's end gave it back";

    CSingleLock nothing(nullptr);
    EXPECT_FALSE(nothing.Lock(0));
}

TEST(SyncObjects, MutexesOfOneNameExcludeEachOther) {
    CMutex first(TRUE, "mfc.test.named");
    // Starts as true so that the false checked below can only come from the timed-out Lock.
    bool waited = true;
    std::thread([&] {
        CMutex second(FALSE, "mfc.test.named");
        CSingleLock lock(&second);
        waited = lock.Lock(30);
    }).join();
    EXPECT_FALSE(waited) << "the first holds it";
    EXPECT_TRUE(first.Unlock());
    EXPECT_FALSE(first.Unlock()) << "not owned any more";
    EXPECT_TRUE(FreeForOthers(first));
}

TEST(SyncObjects, AbandonedMutexIsOwnedByTheNextLock) {
    CMutex mutex(FALSE, "mfc.test.abandoned");
    // The thread ends without an Unlock, which is what makes the mutex abandoned.
    std::thread([&] { EXPECT_TRUE(mutex.Lock(0)); }).join(); // ends holding it
    CSingleLock lock(&mutex);
    EXPECT_TRUE(lock.Lock(1000));
    // An abandoned wait still grants ownership, so Lock reports success and the special result is
    // seen in the mutex's last wait.
    EXPECT_EQ(mutex.m_dwLastWait, WAIT_ABANDONED);
    EXPECT_TRUE(lock.Unlock());
    EXPECT_TRUE(FreeForOthers(mutex));
}

TEST(SyncObjects, OleExceptionCodes) {
    COleException ole;
    ole.m_sc = STG_E_SHAREVIOLATION;
    CMemoryException memory(FALSE);
    CFileException file(CFileException::fileNotFound);
    // An OLE exception gives back its own code and a memory exception becomes E_OUTOFMEMORY; the
    // file exception has no code of its own here and becomes E_UNEXPECTED.
    EXPECT_EQ(COleException::Process(&ole), STG_E_SHAREVIOLATION);
    EXPECT_EQ(COleException::Process(&memory), E_OUTOFMEMORY);
    EXPECT_EQ(COleException::Process(&file), E_UNEXPECTED);
    SCODE thrown = 0;
    try {
        AfxThrowOleException(STG_E_MEDIUMFULL);
    } catch (CException* e) {
        thrown = COleException::Process(e);
        e->Delete();
    }
    EXPECT_EQ(thrown, STG_E_MEDIUMFULL);
}

} // namespace
