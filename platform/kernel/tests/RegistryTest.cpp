/*
 * Exercises a registry API that keeps its keys in a REGEDIT4 text file, writing through the Reg*
 * calls and checking the result through the same calls, in the file's text and from a helper run
 * as a separate process. The small functions at the top wrap one set, get or create call so the
 * tests can compare type and bytes together. The tests share the predefined roots and a few paths,
 * and several count entries or read index 0, so they need a registry that starts empty.
 */
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/kernel/Errors.h"
#include "platform/kernel/Registry.h"
#include "platform/kernel/Root.h"
#include "platform/kernel/tests/helpers/RunHelper.h"
#include "tests/TestSupport.h"

namespace {

using Bytes = std::vector<BYTE>;

// Has no root name in it: the tests pair it with HKEY_CURRENT_USER, and the helper program is
// handed the same bare path.
const char kKey[] = "Software\\Quarro Systems\\Quarro Kinovia Pro\\6.0";

// Copies embedded zeros too. A plain literal would stop at its first zero on the way to
// std::string, so callers give the length: std::string("hello\0", 6) keeps five letters and the
// terminator.
Bytes B(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Creates missing levels of the path and opens those that exist, so it also serves to open a key.
// The caller must close the handle. A failure is recorded without ending the test, because a
// function that returns a value cannot use ASSERT.
HKEY Create(HKEY parent, const char* path) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyEx(parent, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                             nullptr),
              ERROR_SUCCESS)
        << path;
    return key;
}

// Stores the bytes exactly as given, so a text must bring its own terminator. For empty data the
// pointer may be null, which has to be accepted along with a size of 0.
LONG Set(HKEY key, const char* name, DWORD type, const Bytes& data) {
    return RegSetValueEx(key, name, 0, type, data.data(), static_cast<DWORD>(data.size()));
}

// Stores the terminator as well: "hello" is written as 6 bytes. A null name addresses the key's
// default value.
LONG SetText(HKEY key, const char* name, const std::string& text) {
    return RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                         static_cast<DWORD>(text.size() + 1));
}

// The value as type and bytes; type 0xFFFF when it cannot be read.
std::pair<DWORD, Bytes> Get(HKEY key, const char* name) {
    DWORD type = 0, size = 0;
    // A null data pointer asks just for type and size, which gives the buffer length for the
    // second query.
    if (RegQueryValueEx(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return {0xFFFF, {}};
    Bytes data(size);
    if (RegQueryValueEx(key, name, nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
        return {0xFFFF, {}};
    // The second query reports the size again, and it can be smaller if another process changed
    // the value in between. If the value grew, that query fails instead and the result is 0xFFFF.
    data.resize(size);
    return {type, data};
}

// Reads the file anew on each call, so it shows what has reached the disk and not what the API
// holds in memory.
std::string HiveText() {
    return kntest::ReadWholeFile(kn::RegistryFilePath());
}

// The value read by another program, as "<type>:<bytes>"; empty when missing.
std::string GetInHelper(const std::string& key, const std::string& name) {
    std::string out = kntest::ScratchFolder() + "/value.bin";
    // Removes the result of an earlier call, so that old bytes cannot pass for the value asked for
    // now. It does nothing when the file is absent.
    std::filesystem::remove(out);
    if (kntest::RunHelper({"reg-get", out, key, name}) != 0)
        return "";
    return kntest::ReadWholeFile(out);
}

// One value to store, with the text expected for it in the hive. A null line means that the hive
// text is not compared, while the round trip still is.
struct ValueCase {
    const char* name;
    DWORD type;
    Bytes data;
    const char* line; // the hive line, when it has a fixed form
};

// The order matters: the helper's dump is compared as one string, so enumeration must return the
// values in the order they were set. Names must also differ by more than case, or two entries
// would become one value.
const std::vector<ValueCase>& ValueCases() {
    // Text with one final zero and no line break is written in quotes, with backslashes and quotes
    // escaped. Data that does not fit its type's plain form becomes hex with the type number in
    // hex: a REG_DWORD of 3 bytes gives hex(4), and REG_QWORD, type 11, gives hex(b). A full dword
    // is little-endian in memory, so 2a,00,00,00 reads dword:0000002a.
    static const std::vector<ValueCase> cases = {
        {"Text", REG_SZ, B(std::string("hello\0", 6)), "\"Text\"=\"hello\""},
        {"Empty", REG_SZ, Bytes{0}, "\"Empty\"=\"\""},
        {"Quoted \"name\"", REG_SZ, B(std::string("C:\\Video\\\"A\".avi\0", 17)),
         "\"Quoted \\\"name\\\"\"=\"C:\\\\Video\\\\\\\"A\\\".avi\""},
        {"Lines", REG_SZ, B(std::string("one\ntwo\0", 8)), "\"Lines\"=hex(1):6f,6e,65,0a,74,77,6f,00"},
        {"Inner zero", REG_SZ, B(std::string("a\0b\0", 4)), "\"Inner zero\"=hex(1):61,00,62,00"},
        {"Latin", REG_SZ, B(std::string("caf\xe9\0", 5)), nullptr},
        {"Count", REG_DWORD, Bytes{0x2a, 0, 0, 0}, "\"Count\"=dword:0000002a"},
        {"Max", REG_DWORD, Bytes{0xff, 0xff, 0xff, 0xff}, "\"Max\"=dword:ffffffff"},
        {"Short dword", REG_DWORD, Bytes{1, 2, 3}, "\"Short dword\"=hex(4):01,02,03"},
        {"Binary", REG_BINARY, Bytes{1, 2, 0, 255}, "\"Binary\"=hex:01,02,00,ff"},
        {"No bytes", REG_BINARY, Bytes{}, "\"No bytes\"=hex:"},
        {"Expand", REG_EXPAND_SZ, B(std::string("%TEMP%\\x\0", 9)), nullptr},
        {"Multi", REG_MULTI_SZ, B(std::string("a\0bc\0\0", 6)), "\"Multi\"=hex(7):61,00,62,63,00,00"},
        {"Big", REG_QWORD, Bytes{1, 2, 3, 4, 5, 6, 7, 8}, "\"Big\"=hex(b):01,02,03,04,05,06,07,08"},
        {"Big binary", REG_BINARY, Bytes(3000, 0xab), nullptr},
    };
    return cases;
}

// Stores the whole table first and reads it back afterwards, so a write that harmed a neighbouring
// value would show. The same table is then checked against the file and against a second process.
TEST(Registry, ValuesOfEachTypeRoundTripInThisAndAnotherProgram) {
    HKEY key = Create(HKEY_CURRENT_USER, kKey);
    for (const ValueCase& c : ValueCases())
        ASSERT_EQ(Set(key, c.name, c.type, c.data), ERROR_SUCCESS) << c.name;
    for (const ValueCase& c : ValueCases()) {
        auto [type, data] = Get(key, c.name);
        EXPECT_EQ(type, c.type) << c.name;
        EXPECT_EQ(data, c.data) << c.name;
    }
    RegCloseKey(key);

    std::string hive = HiveText();
    // rfind with position 0 can match at the start alone, so this tests that the file begins with
    // the header.
    EXPECT_EQ(hive.rfind("REGEDIT4\n", 0), 0u);
    EXPECT_NE(hive.find("\n[HKEY_CURRENT_USER\\Software\\Quarro Systems\\Quarro Kinovia Pro\\6.0]\n"),
              std::string::npos);
    for (const ValueCase& c : ValueCases()) {
        if (!c.line)
            continue;
        // The line breaks on both sides make this a match of a whole line; a longer line that
        // merely contains the text does not count.
        EXPECT_NE(hive.find(std::string("\n") + c.line + "\n"), std::string::npos) << c.line << "\n" << hive;
    }

    // Another program enumerates the same values, in the same order.
    std::string out = kntest::ScratchFolder() + "/dump.bin";
    ASSERT_EQ(kntest::RunHelper({"reg-dump", out, kKey}), 0u);
    std::string dump = kntest::ReadWholeFile(out), expected;
    // Each record is name, type and size, each closed by a zero, then the raw data. The size has
    // to precede the data because the data may hold zeros itself: "Count" gives Count, 4, 4 and
    // then the bytes 2a,00,00,00.
    for (const ValueCase& c : ValueCases())
        expected += std::string(c.name) + '\0' + std::to_string(c.type) + '\0' +
                    std::to_string(c.data.size()) + '\0' + std::string(c.data.begin(), c.data.end());
    EXPECT_EQ(dump, expected);
}

TEST(Registry, SizesAndMoreData) {
    HKEY key = Create(HKEY_CURRENT_USER, kKey);
    ASSERT_EQ(SetText(key, "Folder", "hello"), ERROR_SUCCESS);
    DWORD type = 0, size = 0;
    EXPECT_EQ(RegQueryValueEx(key, "Folder", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 6u) << "texts count their terminator";

    char small[5] = {'x', 'x', 'x', 'x', 'x'};
    // The size goes in as the buffer's capacity and comes out as the size needed. Here 5 goes in,
    // the value needs 6, and the call reports 6 with ERROR_MORE_DATA.
    size = sizeof small;
    EXPECT_EQ(RegQueryValueEx(key, "Folder", nullptr, &type, reinterpret_cast<BYTE*>(small), &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, 6u);
    char exact[6];
    size = sizeof exact;
    EXPECT_EQ(RegQueryValueEx(key, "Folder", nullptr, nullptr, reinterpret_cast<BYTE*>(exact), &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(exact, "hello");

    EXPECT_EQ(RegQueryValueEx(key, "Missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
    // A buffer without a size pointer is refused, since its capacity would be unknown.
    EXPECT_EQ(RegQueryValueEx(key, "Folder", nullptr, &type, reinterpret_cast<BYTE*>(exact), nullptr),
              ERROR_INVALID_PARAMETER);

    // A text stored without its terminator still reads back terminated.
    ASSERT_EQ(RegSetValueEx(key, "Bare", 0, REG_SZ, reinterpret_cast<const BYTE*>("abc"), 3), ERROR_SUCCESS);
    // Three bytes went in and four come out, so Get may return more than was set for a text type.
    EXPECT_EQ(Get(key, "Bare").second, B(std::string("abc\0", 4)));
    RegCloseKey(key);
}

// Opens one key twice under different spellings and changes the value through the second handle,
// then looks at it through the first.
TEST(Registry, NamesIgnoreCaseAndKeepTheirSpelling) {
    HKEY key = Create(HKEY_CURRENT_USER, kKey);
    ASSERT_EQ(SetText(key, "WorkFolder", "/video"), ERROR_SUCCESS);
    HKEY same = nullptr;
    DWORD disposition = 0;
    // The path differs in case and ends in a backslash, yet must lead to the existing key; the
    // disposition tells opening from creating.
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "SOFTWARE\\quarro systems\\QUARRO KINOVIA PRO\\6.0\\", 0,
                             nullptr, 0, KEY_READ, nullptr, &same, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    EXPECT_EQ(Get(same, "workfolder").second, B(std::string("/video\0", 7)));
    ASSERT_EQ(SetText(same, "WORKFOLDER", "/other"), ERROR_SUCCESS);
    char name[32];
    DWORD nameSize = sizeof name;
    ASSERT_EQ(RegEnumValue(key, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name, "WorkFolder") << "one value, with its first spelling";
    EXPECT_EQ(RegEnumValue(key, 1, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

    HKEY software = nullptr;
    // A leading backslash in the path is accepted as well.
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "\\software", 0, KEY_READ, &software), ERROR_SUCCESS);
    nameSize = sizeof name;
    ASSERT_EQ(RegEnumKeyEx(software, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name, "Quarro Systems");
    // Name lengths leave out the terminator, 14 for "Quarro Systems", whereas the sizes of text
    // data include it.
    EXPECT_EQ(nameSize, 14u);

    HKEY other = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &other), ERROR_FILE_NOT_FOUND)
        << "each predefined key has its own tree";
    RegCloseKey(software);
    RegCloseKey(same);
    RegCloseKey(key);
}

// Subkeys come back sorted without regard to case, values in the order they were first set.
TEST(Registry, EnumerationOrder) {
    HKEY key = Create(HKEY_CURRENT_USER, "Software\\Order");
    for (const char* sub : {"beta", "Alpha", "_under", "gamma", "ALPHA2", "Zeta"})
        RegCloseKey(Create(key, sub));
    std::vector<std::string> keys;
    char name[16];
    DWORD nameSize;
    LONG r;
    // The size is reset inside the call because each success overwrites it with the name's length.
    // Without that, the 5 left by "Alpha" would make "ALPHA2" fail with ERROR_MORE_DATA.
    for (DWORD i = 0; (r = RegEnumKeyEx(key, i, name, &(nameSize = sizeof name), nullptr, nullptr, nullptr,
                                        nullptr)) == ERROR_SUCCESS;
         ++i)
        keys.push_back(name);
    EXPECT_EQ(r, ERROR_NO_MORE_ITEMS);
    // "_under" tells how case is ignored: the underscore sorts after Z but before a, so its last
    // place means that names compare as upper case. "Alpha" precedes "ALPHA2" because it is a
    // prefix of it.
    EXPECT_EQ(keys, (std::vector<std::string>{"Alpha", "ALPHA2", "beta", "gamma", "Zeta", "_under"}));

    for (const char* v : {"z", "a", "m"})
        SetText(key, v, v);
    SetText(key, "a", "again"); // keeps its place
    std::vector<std::string> values;
    for (DWORD i = 0; RegEnumValue(key, i, name, &(nameSize = sizeof name), nullptr, nullptr, nullptr,
                                   nullptr) == ERROR_SUCCESS;
         ++i)
        values.push_back(name);
    EXPECT_EQ(values, (std::vector<std::string>{"z", "a", "m"}));

    // The value's data comes with the enumeration, with the usual sizes.
    DWORD type = 0, dataSize = 2;
    BYTE data[16];
    nameSize = sizeof name;
    // Index 1 is "a", which now holds "again": 5 letters and a terminator. The capacity of 2 is
    // too small, and the call must answer with 6.
    EXPECT_EQ(RegEnumValue(key, 1, name, &nameSize, nullptr, &type, data, &dataSize), ERROR_MORE_DATA);
    EXPECT_EQ(dataSize, 6u);
    dataSize = sizeof data;
    nameSize = sizeof name;
    EXPECT_EQ(RegEnumValue(key, 1, name, &nameSize, nullptr, &type, data, &dataSize), ERROR_SUCCESS);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data)), "again");
    EXPECT_EQ(nameSize, 1u);

    nameSize = 6; // "ALPHA2" needs 7 with its terminator
    EXPECT_EQ(RegEnumKeyEx(key, 1, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);

    DWORD subKeys = 0, maxSub = 0, valueCount = 0, maxName = 0, maxData = 0;
    FILETIME written{};
    ASSERT_EQ(RegQueryInfoKey(key, nullptr, nullptr, nullptr, &subKeys, &maxSub, nullptr, &valueCount,
                              &maxName, &maxData, nullptr, &written),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 6u);
    // The longest names, "ALPHA2" and "_under", have 6 characters without terminator; the largest
    // data, "again", has 6 bytes with it.
    EXPECT_EQ(maxSub, 6u);
    EXPECT_EQ(valueCount, 3u);
    EXPECT_EQ(maxName, 1u);
    EXPECT_EQ(maxData, 6u);
    // The high half counts steps of about 429 seconds since 1601, so any present-day time makes it
    // nonzero.
    EXPECT_NE(written.dwHighDateTime, 0u);
    RegCloseKey(key);
}

// Keeps a handle open on the deepest key while its parents are deleted, to check both what
// disappears and how a handle to a deleted key behaves.
TEST(Registry, DeletingKeysWithSubkeys) {
    HKEY parent = Create(HKEY_CURRENT_USER, "Software\\Tree");
    HKEY child = Create(parent, "Child\\Grandchild");
    SetText(child, "v", "1");
    SetText(parent, "kept", "1");

    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "Software\\Tree"), ERROR_ACCESS_DENIED) << "has subkeys";
    EXPECT_EQ(Get(child, "v").first, REG_SZ) << "nothing was deleted";
    EXPECT_EQ(RegDeleteKey(parent, "Missing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, ""), ERROR_ACCESS_DENIED) << "a predefined key stays";

    // Removes Child together with Grandchild, although a handle to Grandchild is still open. That
    // handle stays recognised but answers ERROR_KEY_DELETED, and it is closed as usual at the end.
    EXPECT_EQ(RegDeleteTree(parent, "child"), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueEx(child, "v", nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
    EXPECT_EQ(SetText(child, "v", "2"), ERROR_KEY_DELETED);
    HKEY again = nullptr;
    EXPECT_EQ(RegOpenKeyEx(parent, "Child", 0, KEY_READ, &again), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(HiveText().find("Grandchild"), std::string::npos);
    EXPECT_EQ(Get(parent, "kept").first, REG_SZ);

    RegCloseKey(Create(parent, "Leaf"));
    EXPECT_EQ(RegDeleteKey(parent, "LEAF"), ERROR_SUCCESS);
    // Gives the next call a subkey to remove in addition to the value "kept", which survived the
    // earlier deletions.
    RegCloseKey(Create(parent, "Leaf2"));
    EXPECT_EQ(RegDeleteTree(parent, nullptr), ERROR_SUCCESS) << "empties the key itself";
    // Starts at 9 so that the zeros below must come from the call.
    DWORD subKeys = 9, values = 9;
    ASSERT_EQ(RegQueryInfoKey(parent, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr,
                              nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 0u);
    EXPECT_EQ(values, 0u);
    // Works because the key was emptied above; with subkeys left it would be refused like the
    // first attempt.
    EXPECT_EQ(RegDeleteKey(parent, ""), ERROR_SUCCESS) << "an empty subkey deletes the key itself";
    EXPECT_EQ(RegQueryInfoKey(parent, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr),
              ERROR_KEY_DELETED);
    RegCloseKey(child);
    RegCloseKey(parent);
}

TEST(Registry, DefaultValueAndTheOlderFunctions) {
    HKEY classes = nullptr;
    ASSERT_EQ(RegCreateKey(HKEY_CLASSES_ROOT, ".avi", &classes), ERROR_SUCCESS);
    ASSERT_EQ(SetText(classes, nullptr, "AviFile"), ERROR_SUCCESS);
    // In the hive the default value is written as @ without quotes, directly under its key's line.
    EXPECT_NE(HiveText().find("\n[HKEY_CLASSES_ROOT\\.avi]\n@=\"AviFile\"\n"), std::string::npos)
        << HiveText();
    EXPECT_EQ(Get(classes, "").second, B(std::string("AviFile\0", 8))) << "\"\" and null both name it";

    // Creates the missing levels on the way and sets the default value of the last one. The size
    // argument is 0, yet the whole text is stored: 9 characters and a terminator, the 10 read
    // below.
    ASSERT_EQ(RegSetValue(HKEY_CLASSES_ROOT, "AviFile\\shell\\MovimOpen\\Command", REG_SZ, "prog \"%1\"", 0),
              ERROR_SUCCESS);
    char text[64];
    LONG size = sizeof text;
    ASSERT_EQ(RegQueryValue(HKEY_CLASSES_ROOT, "AviFile\\shell\\MovimOpen\\Command", text, &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(text, "prog \"%1\"");
    EXPECT_EQ(size, 10);
    size = 3;
    EXPECT_EQ(RegQueryValue(HKEY_CLASSES_ROOT, "AviFile\\shell\\MovimOpen\\Command", text, &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, 10);
    size = sizeof text;
    // This key exists just as a level on the way to Command, so nothing has set its default value.
    ASSERT_EQ(RegQueryValue(HKEY_CLASSES_ROOT, "AviFile\\shell", text, &size), ERROR_SUCCESS);
    EXPECT_STREQ(text, "") << "a key without a default value reads as empty text";
    EXPECT_EQ(size, 1);
    EXPECT_EQ(RegQueryValue(HKEY_CLASSES_ROOT, "NoSuchType", text, &size), ERROR_FILE_NOT_FOUND);

    HKEY same = nullptr;
    ASSERT_EQ(RegOpenKey(classes, nullptr, &same), ERROR_SUCCESS);
    // The same handle comes back and not a second one, so the test closes it once.
    EXPECT_EQ(same, classes) << "an empty subkey gives the key back";
    char name[8];
    // ".avi" comes before "AviFile" because the dot sorts ahead of letters. This needs the root to
    // hold no key that sorts earlier.
    ASSERT_EQ(RegEnumKey(HKEY_CLASSES_ROOT, 0, name, sizeof name), ERROR_SUCCESS);
    EXPECT_STREQ(name, ".avi");
    RegCloseKey(classes);
}

TEST(Registry, BadHandlesAndNames) {
    HKEY key = Create(HKEY_CURRENT_USER, "Software\\Bad");
    HKEY result = nullptr;
    EXPECT_EQ(RegOpenKeyEx(reinterpret_cast<HKEY>(0x7777), "x", 0, KEY_READ, &result), ERROR_INVALID_HANDLE);
    // Control characters are refused in key names and, with the tab below, in value names.
    EXPECT_EQ(RegCreateKeyEx(key, "line\nbreak", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &result, nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(SetText(key, "tab\there", "x"), ERROR_INVALID_PARAMETER);
    // Null data is an error when the size is not zero; the table's "No bytes" case covers the
    // allowed size of 0.
    EXPECT_EQ(RegSetValueEx(key, "null data", 0, REG_BINARY, nullptr, 4), ERROR_INVALID_PARAMETER);
    // Starts with one level and adds 511 more, which reaches the limit of 512 exactly. One key
    // below that must fail.
    std::string deep = "d";
    for (int i = 1; i < 512; ++i)
        deep += "\\d";
    HKEY bottom = nullptr;
    EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, deep.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &bottom,
                             nullptr),
              ERROR_SUCCESS)
        << "512 levels";
    EXPECT_EQ(RegCreateKeyEx(bottom, "one more", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &result, nullptr),
              ERROR_INVALID_PARAMETER);
    RegCloseKey(bottom);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    // Closing a predefined key reports success, unlike closing an ordinary handle twice.
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
}

TEST(Registry, TwoProgramsSeeEachOthersValues) {
    HKEY key = Create(HKEY_CURRENT_USER, kKey);
    ASSERT_EQ(SetText(key, "Shared", "first"), ERROR_SUCCESS);
    EXPECT_EQ(Get(key, "Shared").second, B(std::string("first\0", 6))) << "read once, so it is in our copy";

    ASSERT_EQ(kntest::RunHelper({"reg-set", kKey, "Shared", "from the helper"}), 0u);
    // The handle was opened before the helper wrote, so the API has to notice the changed file and
    // refresh its copy without the key being reopened.
    EXPECT_EQ(Get(key, "Shared").second, B(std::string("from the helper\0", 16)));
    ASSERT_EQ(kntest::RunHelper({"reg-set", std::string(kKey) + "\\VX", "New", "v"}), 0u);
    HKEY vx = nullptr;
    EXPECT_EQ(RegOpenKeyEx(key, "VX", 0, KEY_READ, &vx), ERROR_SUCCESS);
    RegCloseKey(vx);

    ASSERT_EQ(SetText(key, "Back", "from the test"), ERROR_SUCCESS);
    EXPECT_EQ(GetInHelper(kKey, "Back"), "1:" + std::string("from the test\0", 14));
    // The test wrote "Back" after the helper changed "Shared". Had that write saved an outdated
    // copy of the tree, the helper's text would be gone.
    EXPECT_EQ(GetInHelper(kKey, "Shared"), "1:" + std::string("from the helper\0", 16));
    RegCloseKey(key);
}

// Three helpers and the test itself fill one key at once, each with its own name prefix so that no
// two write the same value. A writer that saved over another's work would leave the count short.
TEST(Registry, WritersAtTheSameTimeLoseNothing) {
    const int kPerWriter = 25;
    std::vector<HANDLE> writers;
    for (const char* prefix : {"a", "b", "c"})
        writers.push_back(
            kntest::StartHelper({"reg-fill", "Software\\Busy", prefix, std::to_string(kPerWriter)}));
    HKEY key = Create(HKEY_CURRENT_USER, "Software\\Busy");
    for (DWORD i = 0; i < DWORD(kPerWriter); ++i) {
        std::string name = "t" + std::to_string(i);
        ASSERT_EQ(RegSetValueEx(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&i), sizeof i),
                  ERROR_SUCCESS);
    }
    for (HANDLE h : writers) {
        ASSERT_NE(h, nullptr);
        // All helpers must have ended before the values are counted. The limit of 20 seconds turns
        // a hang into a failure.
        ASSERT_EQ(WaitForSingleObject(h, 20000), WAIT_OBJECT_0);
        // A nonzero start value keeps a failed query of the exit code from looking like success.
        DWORD code = 9;
        GetExitCodeProcess(h, &code);
        EXPECT_EQ(code, 0u);
        CloseHandle(h);
    }
    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKey(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                              nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(values, DWORD(4 * kPerWriter));
    for (const char* prefix : {"a", "b", "c", "t"})
        for (DWORD i = 0; i < DWORD(kPerWriter); ++i) {
            std::string name = prefix + std::to_string(i);
            // The numbers stay below 25, so a little-endian DWORD holds them in its first byte and
            // the other three are 0.
            EXPECT_EQ(Get(key, name.c_str()).second, (Bytes{BYTE(i), 0, 0, 0})) << name;
        }
    RegCloseKey(key);
}

// Places a hive on disk behind the API's back, mixing readable lines with broken ones, then checks
// what is read, what the next write saves and where the old file goes.
TEST(Registry, DamagedHiveKeepsWhatCanBeReadAndIsSavedAside) {
    const std::string damaged = std::string("REGEDIT4\n"
                                            "\n"
                                            "[HKEY_CURRENT_USER\\Software\\Good]\n"
                                            "\"Text\"=\"kept\"\n"
                                            "\"Broken dword\"=dword:123456789\n"
                                            "\"Bad hex\"=hex:01,zz\n"
                                            "\"Unterminated\"=\"abc\n"
                                            "garbage line\n"
                                            "\"Long\"=hex:01,02,\\\n"
                                            "  03,04\n"
                                            "[HKEY_NOWHERE\\Lost]\n"
                                            "\"Orphan\"=\"x\"\n"
                                            "[HKEY_CURRENT_USER\\Software\\Good\\Sub]\n"
                                            "@=dword:00000007\n"
                                            "\"Cut\"=hex:0\n"
                                            "[HKEY_CURRENT_USER\\Deep") +
                                [] {
                                    std::string deep;
                                    // With 100000 levels the path lies far beyond the limit of
                                    // 512, so the reader must also cope with a very long line.
                                    for (int i = 0; i < 100000; ++i)
                                        deep += "\\d";
                                    return deep;
                                }() +
                                "]\n";
    { std::ofstream(kn::RegistryFilePath(), std::ios::binary) << damaged; }

    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Good", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    EXPECT_EQ(Get(key, "Text").second, B(std::string("kept\0", 5)));
    EXPECT_EQ(Get(key, "Long").second, (Bytes{1, 2, 3, 4})) << "continued hex lines";
    // The dword has 9 digits, zz is not hex, and the third text lacks its closing quote. "Orphan"
    // stands under an unknown root, so it must be dropped with that key and not end up in the one
    // before it.
    for (const char* bad : {"Broken dword", "Bad hex", "Unterminated", "Orphan"})
        EXPECT_EQ(Get(key, bad).first, 0xFFFFu) << bad;
    HKEY sub = nullptr;
    ASSERT_EQ(RegOpenKeyEx(key, "Sub", 0, KEY_READ, &sub), ERROR_SUCCESS);
    EXPECT_EQ(Get(sub, nullptr).second, (Bytes{7, 0, 0, 0}));
    // A single hex digit still counts as a byte, so hex:0 gives one zero byte.
    EXPECT_EQ(Get(sub, "Cut").second, (Bytes{0}));
    HKEY deep = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Deep", 0, KEY_READ, &deep), ERROR_FILE_NOT_FOUND)
        << "a key nested too deep is not read";
    RegCloseKey(sub);

    // This write replaces the hive, and the file as it was must be found under the .bad name
    // afterwards, byte for byte.
    ASSERT_EQ(SetText(key, "Added", "new"), ERROR_SUCCESS);
    EXPECT_EQ(kntest::ReadWholeFile(kn::RegistryFilePath() + ".bad"), damaged)
        << "the old file is kept aside";
    std::string rewritten = HiveText();
    EXPECT_NE(rewritten.find("\"Text\"=\"kept\""), std::string::npos);
    EXPECT_NE(rewritten.find("\"Added\"=\"new\""), std::string::npos);
    EXPECT_EQ(rewritten.find("garbage"), std::string::npos);
    RegCloseKey(key);

    // A file that is no hive at all reads as an empty registry.
    { std::ofstream(kn::RegistryFilePath(), std::ios::binary) << std::string("\x00\xff\x01[", 4); }
    // The key was readable a moment ago, so this also requires the API to notice the replaced file
    // and drop its copy. The length of 4 is given because the content starts with a zero.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Good", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

} // namespace
