// Run-time classes, object creation, the memory exception of CObject's
// allocation, and the exception classes and their TRY/CATCH macros.

#include <memory>

#include <gtest/gtest.h>

#include "platform/kernel/Errors.h"
#include "platform/mfc/Afx.h"

// The four classes here cover the three levels of run-time support that the tests compare: serial,
// dynamically creatable and merely dynamic. Each DECLARE macro in a class needs the IMPLEMENT
// macro of the same level outside it, naming the same base. The tests then check type queries,
// factories and lookup by name, and after them the exceptions, which are thrown as pointers and
// released with Delete.
class CTestShape : public CObject {
    DECLARE_SERIAL(CTestShape)
public:
    int m_nSides = 3;
};
IMPLEMENT_SERIAL(CTestShape, CObject, 1)

class CTestSquare : public CTestShape {
    DECLARE_SERIAL(CTestSquare)
public:
    // Changes the base's 3 to 4, so an object made by name can show that the derived constructor
    // ran.
    CTestSquare() { m_nSides = 4; }
};
IMPLEMENT_SERIAL(CTestSquare, CTestShape, 1)

class CTestTool : public CObject {
    // This level has a factory but no serialization, and FromName does not find the class.
    DECLARE_DYNCREATE(CTestTool)
};
IMPLEMENT_DYNCREATE(CTestTool, CObject)

class CTestPlain : public CObject {
    // This level answers type queries only; with no factory, CreateObject gives null.
    DECLARE_DYNAMIC(CTestPlain)
};
IMPLEMENT_DYNAMIC(CTestPlain, CObject)

namespace {

TEST(RuntimeClass, KindsFollowTheDeclaredBases) {
    CTestSquare square;
    EXPECT_TRUE(square.IsKindOf(RUNTIME_CLASS(CTestSquare)));
    EXPECT_TRUE(square.IsKindOf(RUNTIME_CLASS(CTestShape)));
    EXPECT_TRUE(square.IsKindOf(RUNTIME_CLASS(CObject)));
    EXPECT_FALSE(square.IsKindOf(RUNTIME_CLASS(CTestTool)));
    CTestShape shape;
    EXPECT_FALSE(shape.IsKindOf(RUNTIME_CLASS(CTestSquare)));
    EXPECT_STREQ(square.GetRuntimeClass()->m_lpszClassName, "CTestSquare");
    // The recorded size is that of the derived class itself, not of its base.
    EXPECT_EQ(RUNTIME_CLASS(CTestSquare)->m_nObjectSize, static_cast<int>(sizeof(CTestSquare)));
    EXPECT_TRUE(square.IsSerializable());
    EXPECT_FALSE(CTestTool().IsSerializable());

    CObArray array;
    EXPECT_TRUE(array.IsKindOf(RUNTIME_CLASS(CObject)));
    EXPECT_STREQ(array.GetRuntimeClass()->m_lpszClassName, "CObArray");
    CMemFile memFile;
    EXPECT_TRUE(memFile.IsKindOf(RUNTIME_CLASS(CFile)));
}

TEST(RuntimeClass, FactoriesAndLookupByName) {
    // The caller owns what CreateObject returns. Deleting it through CObject works because that
    // destructor is virtual.
    std::unique_ptr<CObject> tool(RUNTIME_CLASS(CTestTool)->CreateObject());
    ASSERT_NE(tool, nullptr);
    EXPECT_TRUE(tool->IsKindOf(RUNTIME_CLASS(CTestTool)));
    EXPECT_EQ(RUNTIME_CLASS(CTestPlain)->CreateObject(), nullptr);

    // Serial classes of the program and of the class library are found.
    EXPECT_EQ(CRuntimeClass::FromName("CTestSquare"), RUNTIME_CLASS(CTestSquare));
    EXPECT_EQ(CRuntimeClass::FromName("CObArray"), RUNTIME_CLASS(CObArray));
    // Names must match in case, and an unknown or null name gives null instead of failing.
    EXPECT_EQ(CRuntimeClass::FromName("ctestsquare"), nullptr);
    EXPECT_EQ(CRuntimeClass::FromName("CTestTool"), nullptr);
    EXPECT_EQ(CRuntimeClass::FromName(nullptr), nullptr);

    std::unique_ptr<CObject> square(CRuntimeClass::CreateObject("CTestSquare"));
    ASSERT_NE(square, nullptr);
    // The cast itself checks nothing; it is valid because the object was created under exactly
    // this class name.
    EXPECT_EQ(static_cast<CTestSquare*>(square.get())->m_nSides, 4);
    EXPECT_EQ(CRuntimeClass::CreateObject("NoSuchClass"), nullptr);
}

#ifndef __SANITIZE_ADDRESS__
// 1 << 46 bytes is 64 TB, more than the allocation is expected to get. Such an object can only be
// asked for with new, never placed on the stack.
struct CTestHuge : public CObject {
    char m_data[1ull << 46];
};

TEST(ObjectMemory, AllocationFailureIsTheMemoryException) {
    try {
        // CObject has its own operator new, which reports failure by throwing a CMemoryException
        // pointer, not std::bad_alloc.
        CTestHuge* p = new CTestHuge;
        delete p;
        FAIL() << "64 TB allocated";
    } catch (CMemoryException* e) {
        e->Delete();
    }
}
#endif

TEST(Exceptions, MemoryExceptionIsStaticAndSurvivesDelete) {
    CMemoryException* first = nullptr;
    CMemoryException* second = nullptr;
    try {
        AfxThrowMemoryException();
    } catch (CMemoryException* e) {
        first = e;
        e->Delete();
    }
    try {
        // The same exception is caught through its base class this time, so its real type is
        // confirmed with IsKindOf.
        AfxThrowMemoryException();
    } catch (CException* e) {
        second = static_cast<CMemoryException*>(e);
        EXPECT_TRUE(e->IsKindOf(RUNTIME_CLASS(CMemoryException)));
        e->Delete();
    }
    // Equal addresses show that both throws used one shared object. It is read again below after
    // Delete, which would be invalid for an exception allocated on the heap.
    EXPECT_EQ(first, second);
    EXPECT_TRUE(second->IsKindOf(RUNTIME_CLASS(CException)));
}

TEST(Exceptions, ThrowFunctionsCarryCauseErrorAndName) {
    try {
        // The arguments are the cause, the system's error number and the file name, and each must
        // arrive in its own member.
        AfxThrowFileException(CFileException::diskFull, 112, "/tmp/x");
    } catch (CException* e) {
        ASSERT_TRUE(e->IsKindOf(RUNTIME_CLASS(CFileException)));
        auto* fe = static_cast<CFileException*>(e);
        EXPECT_EQ(fe->m_cause, CFileException::diskFull);
        EXPECT_EQ(fe->m_lOsError, 112);
        EXPECT_TRUE(fe->m_strFileName == "/tmp/x");
        e->Delete();
    }
    try {
        AfxThrowUserException();
    } catch (CUserException* e) {
        e->Delete();
    }
    EXPECT_EQ(CFileException::OsErrorToException(ERROR_FILE_NOT_FOUND), CFileException::fileNotFound);
    EXPECT_EQ(CFileException::OsErrorToException(ERROR_SHARING_VIOLATION), CFileException::sharingViolation);
    // A number without a mapping of its own falls back to the generic cause.
    EXPECT_EQ(CFileException::OsErrorToException(99999), CFileException::genericException);
}

// The handler's macros free the exception; THROW_LAST hands it on.
TEST(Exceptions, TryCatchMacros) {
    // Tells which handler ran: 1 for the file handler, 2 for the archive handler. The blocks are
    // tried in order, and the first does not match an archive exception.
    int handled = 0;
    TRY {
        AfxThrowArchiveException(CArchiveException::badClass, "doc");
    }
    CATCH(CFileException, e) {
        (void)e;
        handled = 1;
    }
    AND_CATCH(CArchiveException, e) {
        EXPECT_EQ(e->m_cause, CArchiveException::badClass);
        EXPECT_TRUE(e->m_strFileName == "doc");
        handled = 2;
    }
    END_CATCH
    EXPECT_EQ(handled, 2);

    // A handler that deletes the exception itself is safe too.
    TRY {
        AfxThrowArchiveException(CArchiveException::endOfFile);
    }
    CATCH_ALL(e) {
        e->Delete();
    }
    END_CATCH_ALL

    CException* passedOn = nullptr;
    // The plain C++ try outside receives what leaves the macro block. After THROW_LAST the block
    // no longer frees the exception, so the outer handler has to.
    try {
        TRY {
            AfxThrowUserException();
        }
        CATCH(CUserException, e) {
            (void)e;
            THROW_LAST();
        }
        END_CATCH
    } catch (CUserException* e) {
        // Kept only to show that the handler was reached; after Delete the pointer is compared
        // with null and not followed.
        passedOn = e;
        EXPECT_TRUE(e->IsKindOf(RUNTIME_CLASS(CUserException)));
        e->Delete();
    }
    EXPECT_NE(passedOn, nullptr);

    // An exception that no handler of the block takes goes on, not freed.
    try {
        TRY {
            AfxThrowFileException(CFileException::badSeek);
        }
        CATCH(CArchiveException, e) {
            (void)e;
            FAIL();
        }
        END_CATCH
    } catch (CFileException* e) {
        // The cause is still readable because the block left the exception alive; Delete must come
        // after this.
        EXPECT_EQ(e->m_cause, CFileException::badSeek);
        e->Delete();
    }
}

} // namespace
