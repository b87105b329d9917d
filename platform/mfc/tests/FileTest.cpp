// Files on disk and in memory, shared memory files, file searches and
// times.

#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/kernel/Errors.h"
#include "platform/kernel/Memory.h"
#include "platform/com/CodePages.h"
#include "platform/com/Storage.h"
#include "platform/mfc/AfxOle.h"
#include "platform/mfc/tests/ArchiveBytes.h"
#include "tests/TestSupport.h"

using namespace mfctest;

namespace {

// Runs the file classes against real files, streams of a compound file, memory blocks and global
// memory, and checks searches and times beside them. Archives are laid over several of these
// files, so the lengths and bytes also show the stored format. An archive buffers its output, so
// it is closed or destroyed before the file's length or contents are looked at. Failures arrive
// either as a return value with a filled error object or as an exception pointer, which the
// catching code frees with Delete.
void WriteFileBytes(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

TEST(CFile, CreateWriteReadSeek) {
    std::string path = kntest::ScratchFolder() + "/data.bin";
    {
        CFile file;
        ASSERT_TRUE(file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite));
        file.Write("0123456789", 10);
        EXPECT_EQ(file.GetLength(), 10u);
        file.Close();
    }
    CFile file(path.c_str(), CFile::modeRead | CFile::shareDenyWrite);
    EXPECT_STREQ(static_cast<LPCSTR>(file.GetFilePath()), path.c_str());
    EXPECT_STREQ(static_cast<LPCSTR>(file.GetFileName()), "data.bin");
    EXPECT_STREQ(static_cast<LPCSTR>(file.GetFileTitle()), "data");
    char buf[16] = {};
    // Follow the position: 4, then 7 after reading three bytes, then 8 as two before the end of
    // 10. The next read asks for 16 and gets the remaining 2, and one at the end returns 0 without
    // an exception. Five back from 10 is 5.
    EXPECT_EQ(file.Seek(4, CFile::begin), 4u);
    EXPECT_EQ(file.Read(buf, 3), 3u);
    EXPECT_STREQ(buf, "456");
    EXPECT_EQ(file.Seek(-2, CFile::end), 8u);
    EXPECT_EQ(file.Read(buf, 16), 2u);
    EXPECT_EQ(file.Read(buf, 16), 0u);
    EXPECT_EQ(file.Seek(-5, CFile::current), 5u);
    EXPECT_EQ(file.GetPosition(), 5u);
    CFileStatus status;
    EXPECT_TRUE(file.GetStatus(status));
    EXPECT_EQ(status.m_size, 10u);
    EXPECT_NE(status.m_mtime.GetTime(), 0);
}

TEST(CFile, OpenModesKeepOrEmptyTheFile) {
    std::string path = kntest::ScratchFolder() + "/keep.txt";
    WriteFileBytes(path, "abc");
    {
        CFile file(path.c_str(), CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite);
        EXPECT_EQ(file.GetLength(), 3u);
        // Opening leaves the position at the start, so without this the "d" would overwrite the
        // "a" and the size would stay 3.
        file.SeekToEnd();
        file.Write("d", 1);
    }
    CFileStatus status;
    ASSERT_TRUE(CFile::GetStatus(path.c_str(), status));
    EXPECT_EQ(status.m_size, 4u);
    {
        // Without modeNoTruncate the same create flag empties the existing file.
        CFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite);
        EXPECT_EQ(file.GetLength(), 0u);
        file.Write("xyz", 3);
        file.SetLength(1);
    }
    ASSERT_TRUE(CFile::GetStatus(path.c_str(), status));
    EXPECT_EQ(status.m_size, 1u);
}

TEST(CFile, FailuresAreFileExceptions) {
    std::string folder = kntest::ScratchFolder();
    std::string missing = folder + "/missing.bin";
    CFile file;
    CFileException error;
    // Open reports the failure through its result and the error object. The constructor and Remove
    // below have no result to return, so they throw.
    EXPECT_FALSE(file.Open(missing.c_str(), CFile::modeRead, &error));
    EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
    EXPECT_EQ(error.m_lOsError, ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(error.m_strFileName == missing.c_str());
    try {
        CFile thrown(missing.c_str(), CFile::modeRead);
        FAIL() << "opened a missing file";
    } catch (CFileException* e) {
        EXPECT_EQ(e->m_cause, CFileException::fileNotFound);
        e->Delete();
    }
    try {
        CFile::Remove(missing.c_str());
        FAIL() << "removed a missing file";
    } catch (CFileException* e) {
        EXPECT_EQ(e->m_cause, CFileException::fileNotFound);
        e->Delete();
    }
    std::string locked = folder + "/locked.bin";
    // Exclusive sharing refuses any second open, even from the same process and only for reading.
    CFile first(locked.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive);
    CFile second;
    EXPECT_FALSE(second.Open(locked.c_str(), CFile::modeRead, &error));
    EXPECT_EQ(error.m_cause, CFileException::sharingViolation);
    // Closed before the rename, since a file held open without sharing cannot be renamed.
    first.Close();
    std::string renamed = folder + "/renamed.bin";
    CFile::Rename(locked.c_str(), renamed.c_str());
    CFileStatus status;
    EXPECT_TRUE(CFile::GetStatus(renamed.c_str(), status));
    EXPECT_FALSE(CFile::GetStatus(locked.c_str(), status));
}

TEST(CFile, ArchiveOverADiskFile) {
    std::string path = kntest::ScratchFolder() + "/archive.bin";
    {
        CFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite);
        // Declared after the file and therefore destroyed before it, so the archive can still
        // flush its buffer into an open file.
        CArchive ar(&file, CArchive::store);
        EXPECT_TRUE(ar.m_strFileName == file.GetFilePath());
        ar << CString("name") << static_cast<DWORD>(7);
    }
    CFile file(path.c_str(), CFile::modeRead);
    CArchive ar(&file, CArchive::load);
    CString s;
    DWORD dw = 0;
    ar >> s >> dw;
    EXPECT_TRUE(s == "name");
    EXPECT_EQ(dw, 7u);
    try {
        // The file held exactly one string and one DWORD, so this read finds nothing left. The
        // exception carries the path the archive took from its file.
        ar >> dw;
        FAIL() << "read past the end";
    } catch (CArchiveException* e) {
        EXPECT_EQ(e->m_cause, CArchiveException::endOfFile);
        EXPECT_TRUE(e->m_strFileName == path.c_str());
        e->Delete();
    }
}

TEST(COleStreamFile, ArchiveOverAStreamOfACompoundFile) {
    std::u16string path = kn::ToOle(kntest::ScratchFolder() + "/items.stg");
    // Points into path, which must stay alive as long as name is used.
    const auto* name = reinterpret_cast<const OLECHAR*>(path.c_str());
    const DWORD mode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
    IStorage* storage = nullptr;
    ASSERT_EQ(StgCreateDocfile(name, mode | STGM_CREATE, 0, &storage), S_OK);
    {
        COleStreamFile file;
        ASSERT_TRUE(file.CreateStream(storage, "Item 1", CFile::modeReadWrite));
        CArchive ar(&file, CArchive::store);
        ar << CString("clip") << static_cast<DWORD>(0x01020304);
        // Closing the archive pushes its buffer into the stream; before that the length would not
        // yet count all the bytes.
        ar.Close();
        EXPECT_EQ(file.GetLength(), 9u); // a length byte, four letters, four bytes
    }
    ASSERT_EQ(storage->Commit(STGC_DEFAULT), S_OK);
    // The storage was opened for exclusive use, so it has to be released before it can be opened
    // again.
    storage->Release();

    ASSERT_EQ(StgOpenStorage(name, nullptr, mode, nullptr, 0, &storage), S_OK);
    {
        COleStreamFile file;
        CFileException error;
        // A failed open leaves the object without a stream, and it can be used for the next open.
        EXPECT_FALSE(file.OpenStream(storage, "Item 2", CFile::modeRead, &error));
        EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
        ASSERT_TRUE(file.OpenStream(storage, "Item 1", CFile::modeRead));
        CArchive ar(&file, CArchive::load);
        CString text;
        DWORD value = 0;
        ar >> text >> value;
        EXPECT_TRUE(text == "clip");
        EXPECT_EQ(value, 0x01020304u);
        ar.Close();
        // Closing the archive does not close the file. Position 1 skips the length byte, so the
        // four letters come next.
        EXPECT_EQ(file.Seek(1, CFile::begin), 1u);
        char letters[5] = {};
        EXPECT_EQ(file.Read(letters, 4), 4u);
        EXPECT_STREQ(letters, "clip");
    }
    {
        // Kept when asked not to truncate, emptied otherwise.
        COleStreamFile file;
        // Creating over an existing stream works like creating over an existing disk file: the
        // flag decides whether the 9 bytes survive.
        ASSERT_TRUE(file.CreateStream(storage, "Item 1", CFile::modeReadWrite | CFile::modeNoTruncate));
        EXPECT_EQ(file.GetLength(), 9u);
        file.Close();
        ASSERT_TRUE(file.CreateStream(storage, "Item 1", CFile::modeReadWrite));
        EXPECT_EQ(file.GetLength(), 0u);
    }
    storage->Release();

    // A file without a stream fails its calls through the file exception.
    COleStreamFile none;
    char c = 0;
    try {
        none.Read(&c, 1);
        FAIL() << "read without a stream";
    } catch (CFileException* e) {
        e->Delete();
    }
}

TEST(CMemFile, GrowsInStepsAndZeroFillsGaps) {
    CMemFile file(1024);
    std::string text(3000, 'x');
    file.Write(text.data(), 3000);
    EXPECT_EQ(file.GetLength(), 3000u);
    // Seeking past the end does not change the length. The write that follows extends the file to
    // 5003, and bytes 3000 to 4999 become the gap.
    file.Seek(5000, CFile::begin);
    file.Write("end", 3);
    EXPECT_EQ(file.GetLength(), 5003u);
    file.Seek(2998, CFile::begin);
    // Filled with ones so that the zeros found later must have come from the file. The read covers
    // bytes 2998 to 3001: two of the text, then two of the gap.
    char buf[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(file.Read(buf, 4), 4u);
    EXPECT_EQ(buf[1], 'x');
    EXPECT_EQ(buf[2], 0);
    EXPECT_EQ(buf[3], 0);
    file.SetLength(10);
    // The position was 3002 after the read; shortening the file pulls it back to the new end.
    EXPECT_EQ(file.GetPosition(), 10u);
    EXPECT_EQ(file.Read(buf, 4), 0u);
    try {
        // From position 10 this would lead to -1.
        file.Seek(-11, CFile::current);
        FAIL() << "seek before the start";
    } catch (CFileException* e) {
        EXPECT_EQ(e->m_cause, CFileException::badSeek);
        e->Delete();
    }
    // Detach hands the block to the caller, who must free it; the file is left empty. The block
    // comes from malloc, hence the plain free.
    BYTE* p = file.Detach();
    EXPECT_EQ(p[9], 'x');
    std::free(p);
    EXPECT_EQ(file.GetLength(), 0u);
}

TEST(CMemFile, AttachedBuffers) {
    BYTE fixed[4] = {1, 2, 3, 4};
    CMemFile file(fixed, sizeof fixed);
    // Without a grow step the attached bytes count as the file's contents. With one, as further
    // below, the file starts empty and the buffer is only room to write in.
    EXPECT_EQ(file.GetLength(), 4u);
    file.Write("ab", 2);
    EXPECT_EQ(fixed[1], 'b');
    try {
        // The position is 2, so three more bytes would need 5 and the buffer has 4.
        file.Write("cde", 3);
        FAIL() << "wrote past a fixed buffer";
    } catch (CMemoryException* e) {
        e->Delete();
    }
    // With a grow step the caller's buffer is left behind when it fills.
    BYTE start[4] = {};
    CMemFile growing(start, sizeof start, 16);
    EXPECT_EQ(growing.GetLength(), 0u);
    growing.Write("12345678", 8);
    EXPECT_EQ(growing.GetLength(), 8u);
    // Eight bytes do not fit into four, so the file moved to a block of its own before writing,
    // and the caller's array kept its zeros.
    EXPECT_EQ(start[3], 0);
}

TEST(CSharedFile, DetachedBlockIsExactAndReadsBack) {
    HGLOBAL h = nullptr;
    {
        CSharedFile file;
        {
            CArchive ar(&file, CArchive::store);
            ar << CString("clipboard") << static_cast<DWORD>(0xDEADBEEF);
        }
        // One length byte, nine letters and four bytes of the DWORD make 14. The archive's scope
        // has ended, so all of them have been flushed.
        EXPECT_EQ(file.GetLength(), 14u);
        h = file.Detach();
        EXPECT_EQ(file.GetLength(), 0u);
    }
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(kn::IsGlobalHandle(h));
    // The block is cut to the length of the file, so a reader can take its size as the size of the
    // data.
    EXPECT_EQ(GlobalSize(h), 14u);
    {
        CSharedFile file;
        // FALSE forbids growing the block. The handle now belongs to the file, so h must not be
        // freed here as well.
        file.SetHandle(h, FALSE);
        EXPECT_EQ(file.GetLength(), 14u);
        {
            CArchive ar(&file, CArchive::load);
            CString s;
            DWORD dw = 0;
            ar >> s >> dw;
            EXPECT_TRUE(s == "clipboard");
            EXPECT_EQ(dw, 0xDEADBEEFu);
        }
        file.SeekToEnd();
        try {
            // The position is at the end of the 14 bytes, so even one more would need a larger
            // block.
            file.Write("x", 1);
            FAIL() << "grew a block that may not grow";
        } catch (CMemoryException* e) {
            e->Delete();
        }
    }
    // The file took the block and freed it.
    EXPECT_FALSE(kn::IsGlobalHandle(h));
}

TEST(CFileFind, MatchesByPatternWithoutCase) {
    std::string folder = kntest::ScratchFolder("find");
    WriteFileBytes(folder + "/a.txt", "1");
    WriteFileBytes(folder + "/B.TXT", "22");
    WriteFileBytes(folder + "/c.bin", "333");
    ASSERT_TRUE(CreateDirectory((folder + "/sub").c_str(), nullptr));

    CFileFind finder;
    // FindFile only prepares the first match; FindNextFile has to be called before a name or size
    // can be read. The checks count on a.txt coming before B.TXT.
    ASSERT_TRUE(finder.FindFile((folder + "/*.txt").c_str()));
    EXPECT_TRUE(finder.FindNextFile());
    EXPECT_STREQ(static_cast<LPCSTR>(finder.GetFileName()), "a.txt");
    EXPECT_STREQ(static_cast<LPCSTR>(finder.GetFilePath()), (folder + "/a.txt").c_str());
    EXPECT_STREQ(static_cast<LPCSTR>(finder.GetRoot()), folder.c_str());
    EXPECT_EQ(finder.GetLength(), 1u);
    EXPECT_FALSE(finder.FindNextFile()); // the last match, still readable
    EXPECT_STREQ(static_cast<LPCSTR>(finder.GetFileName()), "B.TXT");
    EXPECT_STREQ(static_cast<LPCSTR>(finder.GetFileTitle()), "B");
    EXPECT_EQ(finder.GetLength(), 2u);
    EXPECT_FALSE(finder.IsDirectory());
    CTime written;
    EXPECT_TRUE(finder.GetLastWriteTime(written));
    EXPECT_NE(written.GetTime(), 0);

    int files = 0, folders = 0, dots = 0;
    BOOL more = finder.FindFile((folder + "/*.*").c_str());
    while (more) {
        // FALSE arrives together with the last match, not after it, so each entry is examined
        // after the call and the result is tested only on the next round. A loop on the call
        // itself would lose the last entry.
        more = finder.FindNextFile();
        if (finder.IsDots())
            ++dots;
        else if (finder.IsDirectory())
            ++folders;
        else
            ++files;
    }
    EXPECT_EQ(files, 3);
    // The folder "sub" has no dot in its name, yet "*.*" finds it.
    EXPECT_EQ(folders, 1);
    EXPECT_EQ(dots, 2);
    EXPECT_FALSE(finder.FindFile((folder + "/*.none").c_str()));
}

TEST(CTime, ArchiveFormIsThirtyTwoBitSeconds) {
    Bytes bytes = Store([](CArchive& ar) { ar << CTime(0x12345678) << CTime(0xFFFFFFF0); });
    // Each time takes four bytes, lowest first, so 0x12345678 begins with 0x78.
    EXPECT_EQ(bytes, Bytes({0x78, 0x56, 0x34, 0x12, 0xF0, 0xFF, 0xFF, 0xFF}));
    CTime a, b;
    Load(bytes, [&](CArchive& ar) { ar >> a >> b; });
    EXPECT_EQ(a.GetTime(), 0x12345678);
    // The stored value has its top bit set. It must be widened as unsigned, since a signed reading
    // would give -16, a time before 1970.
    EXPECT_EQ(b.GetTime(), static_cast<time_t>(0xFFFFFFF0u)); // after 2038, before 2106
}

TEST(CTime, PartsAndFormats) {
    // 365 days cover the whole of 1970, so the date is January 1, 1971, and the rest adds up to
    // 13:05:09. It is formatted as GMT so that the machine's time zone has no effect.
    CTime t(86400 * 365 + 3600 * 13 + 60 * 5 + 9);
    EXPECT_STREQ(static_cast<LPCSTR>(t.FormatGmt("%H:%M:%S, %B %d, %Y")), "13:05:09, January 01, 1971");
    // This constructor takes local time and the getters give local time back, so the parts agree
    // in any time zone.
    CTime local(2001, 2, 3, 4, 5, 6);
    EXPECT_EQ(local.GetYear(), 2001);
    EXPECT_EQ(local.GetMonth(), 2);
    EXPECT_EQ(local.GetDay(), 3);
    EXPECT_EQ(local.GetHour(), 4);
    EXPECT_EQ(local.GetMinute(), 5);
    EXPECT_EQ(local.GetSecond(), 6);
    // Days of the week count from 1 for Sunday.
    EXPECT_EQ(local.GetDayOfWeek(), 7); // a Saturday
    EXPECT_STREQ(static_cast<LPCSTR>(local.Format("%Y-%m-%d")), "2001-02-03");
    FILETIME ft = UnixTimeToFileTime(1000000000, 0);
    EXPECT_EQ(CTime(ft).GetTime(), 1000000000);
    EXPECT_TRUE(CTime(5) < CTime(6));
}

} // namespace
