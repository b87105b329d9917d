/*
 * Checks the chunk reader and writer of the multimedia layer on small RIFF files built byte by
 * byte. The Put helpers append to a vector, PutChunk nests one finished vector inside another, and
 * WriteFileBytes puts the result where mmioOpen can find it. The tests then descend and ascend
 * through the file, comparing positions and sizes with the known layout. Files made through the
 * API are checked the other way, by looking at the raw bytes.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/kernel/Files.h"
#include "platform/mm/Mmio.h"
#include "tests/TestSupport.h"

namespace {

// The tests here use different leaf names, so one does not overwrite another's file.
std::string TempName(const char* leaf) {
    return kntest::ScratchFolder() + "/" + leaf;
}

// Low byte first, as RIFF stores its sizes: 1000 becomes E8 03 00 00.
void Put32(std::vector<BYTE>& out, DWORD v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<BYTE>(v >> (8 * i)));
}

// Takes exactly four characters and no end mark; a shorter id has to be filled with blanks, as in
// "fmt ".
void PutId(std::vector<BYTE>& out, const char* id) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<BYTE>(id[i]));
}

// A chunk with its pad byte.
void PutChunk(std::vector<BYTE>& out, const char* id, const std::vector<BYTE>& data) {
    PutId(out, id);
    // The stored size leaves the pad byte out: three bytes of data store 3 but take up four.
    Put32(out, static_cast<DWORD>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() & 1)
        out.push_back(0);
}

// Returns void because ASSERT_NE leaves the function with a bare return. Opening with "wb" drops
// the old content, so a shorter file can replace a longer one.
void WriteFileBytes(const std::string& name, const std::vector<BYTE>& bytes) {
    FILE* f = std::fopen(name.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// A file that cannot be opened gives no bytes, so the size check in the calling test fails.
std::vector<BYTE> ReadFileBytes(const std::string& name) {
    std::vector<BYTE> bytes;
    FILE* f = std::fopen(name.c_str(), "rb");
    if (!f)
        return bytes;
    // An int, so that a byte of FF stays distinct from EOF.
    int c;
    while ((c = std::fgetc(f)) != EOF)
        bytes.push_back(static_cast<BYTE>(c));
    std::fclose(f);
    return bytes;
}

// RIFF WAVE with a LIST chunk before "fmt " and an odd-sized chunk before
// "data".
std::vector<BYTE> WaveWithExtras() {
    // Offsets in the finished file of 84 bytes: form type at 8, LIST at 12, its ICMT at 24, "fmt "
    // at 36, "junk" at 60 and "data" at 72. The RIFF size is 76.
    std::vector<BYTE> body;
    PutId(body, "WAVE");
    std::vector<BYTE> info;
    PutId(info, "INFO");
    PutChunk(info, "ICMT", {'h', 'i', 0});
    PutChunk(body, "LIST", info);
    PutChunk(body, "fmt ", std::vector<BYTE>(16, 7));
    PutChunk(body, "junk", {1, 2, 3});
    PutChunk(body, "data", {10, 20, 30, 40});
    std::vector<BYTE> file;
    PutChunk(file, "RIFF", body);
    return file;
}

// Walks to "fmt " and then to "data", giving the RIFF chunk as parent so that the search stays
// inside it.
TEST(Mmio, FindsChunksPastListsAndOddSizes) {
    const std::string name = TempName("extras.wav");
    WriteFileBytes(name, WaveWithExtras());
    HMMIO h = mmioOpen(const_cast<LPSTR>(name.c_str()), nullptr, MMIO_READ);
    ASSERT_NE(h, nullptr);
    MMCKINFO riff{};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    ASSERT_EQ(mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF), 0u);
    EXPECT_EQ(riff.dwDataOffset, 8u);
    // The data offset points at the form type; the descend has read that too, so the position is 8
    // + 4.
    EXPECT_EQ(mmioSeek(h, 0, SEEK_CUR), 12);

    MMCKINFO fmt{};
    fmt.ckid = mmioFOURCC('f', 'm', 't', ' ');
    ASSERT_EQ(mmioDescend(h, &fmt, &riff, MMIO_FINDCHUNK), 0u);
    EXPECT_EQ(fmt.cksize, 16u);
    BYTE bytes[16];
    EXPECT_EQ(mmioRead(h, reinterpret_cast<LPSTR>(bytes), 16), 16);
    EXPECT_EQ(bytes[15], 7);
    // Leaves the position at 60, the end of "fmt ". The next search starts from there and meets
    // "junk" first.
    ASSERT_EQ(mmioAscend(h, &fmt, 0), 0u);

    MMCKINFO data{};
    data.ckid = mmioFOURCC('d', 'a', 't', 'a');
    // "junk" has its data at 68 and 3 bytes of it; only with the pad byte does the next header
    // come out at 72.
    ASSERT_EQ(mmioDescend(h, &data, &riff, MMIO_FINDCHUNK), 0u);
    EXPECT_EQ(data.cksize, 4u);
    EXPECT_EQ(mmioRead(h, reinterpret_cast<LPSTR>(bytes), 4), 4);
    EXPECT_EQ(bytes[0], 10);
    EXPECT_EQ(bytes[3], 40);
    EXPECT_EQ(mmioClose(h, 0), 0u);
}

TEST(Mmio, FailedSearchEndsAtTheParentsEnd) {
    const std::string name = TempName("search.wav");
    std::vector<BYTE> file = WaveWithExtras();
    // An empty chunk of 8 bytes behind the RIFF chunk, from 84 to 92. It shows whether a search
    // runs out of its parent.
    file.insert(file.end(), {'t', 'a', 'i', 'l', 0, 0, 0, 0});
    WriteFileBytes(name, file);
    HMMIO h = mmioOpen(const_cast<LPSTR>(name.c_str()), nullptr, MMIO_READ);
    ASSERT_NE(h, nullptr);
    MMCKINFO riff{};
    // Without a find flag the descend takes whatever chunk stands at the position and fills in its
    // id.
    ASSERT_EQ(mmioDescend(h, &riff, nullptr, 0), 0u);
    EXPECT_EQ(riff.ckid, FOURCC_RIFF);
    MMCKINFO missing{};
    missing.ckid = mmioFOURCC('c', 'u', 'e', ' ');
    EXPECT_EQ(mmioDescend(h, &missing, &riff, MMIO_FINDCHUNK), static_cast<MMRESULT>(MMIOERR_CHUNKNOTFOUND));
    // The failed search stops at 8 + 76 = 84, the first byte after the RIFF chunk.
    EXPECT_EQ(mmioSeek(h, 0, SEEK_CUR), static_cast<LONG>(riff.dwDataOffset + riff.cksize));
    // The next chunk after the form is the one outside it.
    MMCKINFO next{};
    ASSERT_EQ(mmioDescend(h, &next, nullptr, 0), 0u);
    EXPECT_EQ(next.ckid, mmioFOURCC('t', 'a', 'i', 'l'));
    // The empty chunk ended at 92, the end of the file, so there is no header left to read.
    EXPECT_EQ(mmioDescend(h, &next, nullptr, 0), static_cast<MMRESULT>(MMIOERR_CHUNKNOTFOUND));
    mmioClose(h, 0);
}

TEST(Mmio, FindsListsByFormAndRefusesCutHeaders) {
    const std::string name = TempName("lists.wav");
    std::vector<BYTE> file = WaveWithExtras();
    WriteFileBytes(name, file);
    HMMIO h = mmioOpen(const_cast<LPSTR>(name.c_str()), nullptr, MMIO_READ);
    ASSERT_NE(h, nullptr);
    MMCKINFO riff{};
    riff.fccType = mmioFOURCC('A', 'V', 'I', ' ');
    EXPECT_EQ(mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF), static_cast<MMRESULT>(MMIOERR_CHUNKNOTFOUND));
    // The failed search has moved the position, so the next one has to start again from the
    // beginning.
    mmioSeek(h, 0, SEEK_SET);
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    ASSERT_EQ(mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF), 0u);
    MMCKINFO list{};
    list.fccType = mmioFOURCC('I', 'N', 'F', 'O');
    // A LIST is found by its form type, as a RIFF chunk is, and not by its id. The position is
    // then 24, at the first chunk inside it.
    ASSERT_EQ(mmioDescend(h, &list, &riff, MMIO_FINDLIST), 0u);
    EXPECT_EQ(list.ckid, FOURCC_LIST);
    MMCKINFO comment{};
    ASSERT_EQ(mmioDescend(h, &comment, &list, 0), 0u);
    EXPECT_EQ(comment.ckid, mmioFOURCC('I', 'C', 'M', 'T'));
    EXPECT_EQ(comment.cksize, 3u);
    // Ascending an odd chunk steps over its pad byte.
    ASSERT_EQ(mmioAscend(h, &comment, 0), 0u);
    // The data starts at 32 and has 3 bytes; with the pad byte the position is 36, where "fmt "
    // begins.
    EXPECT_EQ(mmioSeek(h, 0, SEEK_CUR), static_cast<LONG>(comment.dwDataOffset + 4));
    mmioClose(h, 0);

    // A file cut inside a chunk header finds nothing.
    file.resize(30);
    WriteFileBytes(name, file);
    h = mmioOpen(const_cast<LPSTR>(name.c_str()), nullptr, MMIO_READ);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF), 0u);
    MMCKINFO fmt{};
    fmt.ckid = mmioFOURCC('f', 'm', 't', ' ');
    EXPECT_EQ(mmioDescend(h, &fmt, &riff, MMIO_FINDCHUNK), static_cast<MMRESULT>(MMIOERR_CHUNKNOTFOUND));
    mmioClose(h, 0);
}

// Writes a file chunk by chunk and then reads its raw bytes. The inner chunks are ascended before
// the RIFF chunk, whose size is taken from the position reached when it is closed.
TEST(Mmio, CreatedChunksGetTheirSizesAndPadBytes) {
    const std::string name = TempName("made.wav");
    MMIOINFO info{};
    HMMIO h = mmioOpen(const_cast<LPSTR>(name.c_str()), &info, MMIO_CREATE | MMIO_READWRITE);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(info.wErrorRet, 0u);
    MMCKINFO riff{};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    ASSERT_EQ(mmioCreateChunk(h, &riff, MMIO_CREATERIFF), 0u);
    MMCKINFO fmt{};
    fmt.ckid = mmioFOURCC('f', 'm', 't', ' ');
    // The size is given in advance and matches the 18 bytes written, so the ascend has nothing to
    // correct.
    fmt.cksize = 18;
    ASSERT_EQ(mmioCreateChunk(h, &fmt, 0), 0u);
    const char format[18] = {1, 0, 1, 0};
    EXPECT_EQ(mmioWrite(h, format, 18), 18);
    ASSERT_EQ(mmioAscend(h, &fmt, 0), 0u);
    MMCKINFO data{};
    // No size is given here; the ascend fills in 3, both in the file and in this record.
    data.ckid = mmioFOURCC('d', 'a', 't', 'a');
    ASSERT_EQ(mmioCreateChunk(h, &data, 0), 0u);
    // 12 bytes of RIFF header and form type, 8 + 18 of "fmt " and 8 of "data" header make 46.
    EXPECT_EQ(data.dwDataOffset, 46u);
    EXPECT_EQ(mmioWrite(h, "abc", 3), 3);
    ASSERT_EQ(mmioAscend(h, &data, 0), 0u);
    EXPECT_EQ(data.cksize, 3u);
    ASSERT_EQ(mmioAscend(h, &riff, 0), 0u);
    ASSERT_EQ(mmioFlush(h, 0), 0u);
    ASSERT_EQ(mmioClose(h, 0), 0u);

    const std::vector<BYTE> bytes = ReadFileBytes(name);
    // The data ends at 49, and the pad byte makes it 50.
    ASSERT_EQ(bytes.size(), 50u);
    EXPECT_EQ(std::memcmp(bytes.data(), "RIFF", 4), 0);
    EXPECT_EQ(bytes[4], 42); // 4 form + 26 fmt + 8 data header + 3 + pad
    EXPECT_EQ(std::memcmp(bytes.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(bytes[16], 18);
    EXPECT_EQ(std::memcmp(bytes.data() + 38, "data", 4), 0);
    EXPECT_EQ(bytes[42], 3);
    EXPECT_EQ(bytes[49], 0);
}

TEST(Mmio, OpeningAMissingFileReportsWhy) {
    MMIOINFO info{};
    // The folder "none" is missing as well, which gives a path error; a missing file in an
    // existing folder gives MMIOERR_FILENOTFOUND, as the existence test shows.
    const std::string name = TempName("none/there.wav");
    EXPECT_EQ(mmioOpen(const_cast<LPSTR>(name.c_str()), &info, MMIO_READ), nullptr);
    EXPECT_EQ(info.wErrorRet, static_cast<UINT>(MMIOERR_PATHNOTFOUND));
    EXPECT_EQ(mmioClose(nullptr, 0), static_cast<MMRESULT>(MMSYSERR_INVALHANDLE));
}

TEST(Mmio, MemoryFilesStayInsideTheCallersBlock) {
    // Written: a RIFF file in a zero-filled block with room to spare.
    std::vector<BYTE> block(40, 0);
    MMIOINFO info{};
    info.fccIOProc = FOURCC_MEM;
    info.pchBuffer = reinterpret_cast<LPSTR>(block.data());
    info.cchBuffer = static_cast<LONG>(block.size());
    // A growth step is asked for, yet the caller's block keeps its 40 bytes, as the failing write
    // below shows.
    info.adwInfo[0] = 4096;
    HMMIO h = mmioOpen(nullptr, &info, MMIO_READWRITE);
    ASSERT_NE(h, nullptr);
    MMCKINFO riff{};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    ASSERT_EQ(mmioCreateChunk(h, &riff, MMIO_CREATERIFF), 0u);
    MMCKINFO data{};
    data.ckid = mmioFOURCC('d', 'a', 't', 'a');
    ASSERT_EQ(mmioCreateChunk(h, &data, 0), 0u);
    EXPECT_EQ(mmioWrite(h, "abc", 3), 3);
    ASSERT_EQ(mmioAscend(h, &data, 0), 0u);
    // The file now fills bytes 0 to 23: 12 of RIFF header and form type, 8 of "data" header, 3 of
    // data and a pad byte.
    ASSERT_EQ(mmioAscend(h, &riff, 0), 0u);
    EXPECT_EQ(block[4], 16); // form + data header + 3 + pad
    EXPECT_EQ(block[16], 3);
    // A write past the block fails and leaves the bytes behind it alone.
    EXPECT_EQ(mmioSeek(h, 36, SEEK_SET), 36);
    // 36 + 5 is 41, one byte too many; the whole write is refused, not cut to the four that fit.
    EXPECT_EQ(mmioWrite(h, "12345", 5), -1);
    // Position 41 lies outside the block, too.
    EXPECT_EQ(mmioSeek(h, 41, SEEK_SET), -1);
    ASSERT_EQ(mmioClose(h, 0), 0u);

    // Read back: the chunks are found, reads stop at the block's end.
    h = mmioOpen(nullptr, &info, MMIO_READ);
    ASSERT_NE(h, nullptr);
    MMCKINFO found{};
    found.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    ASSERT_EQ(mmioDescend(h, &found, nullptr, MMIO_FINDRIFF), 0u);
    MMCKINFO inner{};
    inner.ckid = mmioFOURCC('d', 'a', 't', 'a');
    ASSERT_EQ(mmioDescend(h, &inner, &found, MMIO_FINDCHUNK), 0u);
    EXPECT_EQ(inner.dwDataOffset, 20u);
    char text[64] = {0};
    EXPECT_EQ(mmioRead(h, text, 3), 3);
    EXPECT_STREQ(text, "abc");
    EXPECT_EQ(mmioSeek(h, 30, SEEK_SET), 30);
    // Of the 64 bytes asked for, the 10 from 30 to 39 are there; unlike a write, a read is cut
    // short.
    EXPECT_EQ(mmioRead(h, text, 64), 10);
    EXPECT_EQ(mmioWrite(h, "x", 1), -1); // opened for reading
    ASSERT_EQ(mmioClose(h, 0), 0u);
    // No block: the open fails.
    info.pchBuffer = nullptr;
    EXPECT_EQ(mmioOpen(nullptr, &info, MMIO_READ), nullptr);
    EXPECT_EQ(info.wErrorRet, static_cast<UINT>(MMIOERR_CANNOTOPEN));
}

} // namespace

TEST(Mmio, ExistenceTestOpensNothing) {
    const std::string name = TempName("exists.wav");
    WriteFileBytes(name, WaveWithExtras());
    const std::string missing = TempName("missing.wav");
    // The result answers whether the file exists and is not an open file, so it is not closed.
    EXPECT_NE(mmioOpenA(const_cast<LPSTR>(name.c_str()), nullptr, MMIO_EXIST | MMIO_READ), nullptr);
    MMIOINFO info{};
    EXPECT_EQ(mmioOpenA(const_cast<LPSTR>(missing.c_str()), &info, MMIO_EXIST | MMIO_READ), nullptr);
    EXPECT_EQ(info.wErrorRet, static_cast<UINT>(MMIOERR_FILENOTFOUND));

    // Opened for reading with sharing allowed, the file stays writable by
    // others while it is open, and the reader sees the same bytes.
    HMMIO h = mmioOpenA(const_cast<LPSTR>(name.c_str()), nullptr, MMIO_READ | MMIO_DENYNONE);
    ASSERT_NE(h, nullptr);
    // "r+b" asks for write access but leaves the content alone, where "wb" would empty the file
    // under the reader.
    FILE* other = std::fopen(name.c_str(), "r+b");
    ASSERT_NE(other, nullptr);
    std::fclose(other);
    char head[4] = {};
    EXPECT_EQ(mmioRead(h, head, 4), 4);
    EXPECT_EQ(std::memcmp(head, "RIFF", 4), 0);
    EXPECT_EQ(mmioClose(h, 0), 0u);
}

TEST(Mmio, ChunkRunningPastItsParentKeepsItsStoredSize) {
    // A LIST of 12 bytes whose inner chunk claims 1000 bytes of data.
    std::vector<BYTE> list;
    // The list data is 16 bytes: the form type, the inner header and four bytes of text. In the
    // file it runs from 20 to 36, where the file ends as well.
    PutId(list, "INFO");
    PutId(list, "ICMT");
    Put32(list, 1000);
    PutId(list, "abcd");
    std::vector<BYTE> body;
    PutId(body, "WAVE");
    PutChunk(body, "LIST", list);
    std::vector<BYTE> file;
    PutChunk(file, "RIFF", body);
    const std::string name = TempName("pastparent.wav");
    WriteFileBytes(name, file);
    HMMIO h = mmioOpenA(const_cast<LPSTR>(name.c_str()), nullptr, MMIO_READ);
    ASSERT_NE(h, nullptr);
    MMCKINFO riff{};
    ASSERT_EQ(mmioDescend(h, &riff, nullptr, 0), 0u);
    MMCKINFO info{};
    info.fccType = mmioFOURCC('I', 'N', 'F', 'O');
    ASSERT_EQ(mmioDescend(h, &info, &riff, MMIO_FINDLIST), 0u);
    MMCKINFO comment{};
    comment.ckid = mmioFOURCC('I', 'C', 'M', 'T');
    ASSERT_EQ(mmioDescend(h, &comment, &info, MMIO_FINDCHUNK), 0u);
    // The stored size is reported as it stands, not cut to the 4 bytes left in the parent.
    EXPECT_EQ(comment.cksize, 1000u);
    char bytes[8] = {};
    EXPECT_EQ(mmioRead(h, bytes, 8), 4); // the file ends there
    // Ascending past the parent leaves no further chunk to find in it.
    ASSERT_EQ(mmioAscend(h, &comment, 0), 0u);
    MMCKINFO next{};
    EXPECT_EQ(mmioDescend(h, &next, &info, 0), static_cast<MMRESULT>(MMIOERR_CHUNKNOTFOUND));
    mmioClose(h, 0);
}
