// Every input with which fuzzing found a fault, through the checks of its
// input kind in the Windows build: the same invariants the native fuzzing
// checks, with the system's code page 932 lead-byte test and the Win32 file
// side of the INI store.
#include "fuzz/targets/FuzzCheck.h"
#include "tests/fuzzcases/FuzzCases.h"

#include "env/PathRecord.h"
#include "removal/NameRules.h"
#include "scripts/RemovalPlan.h"
#include "scripts/ScriptLoader.h"
#include "scripts/TextUtil.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <set>
#include <string>

namespace {

// The input being checked. The checks report through FuzzFailure, which knows nothing of the
// table, so the name of the input reaches the message this way; null between inputs.
const FuzzCase* g_case = nullptr;
int g_failures = 0;

// The process id keeps two test programs running at once from writing the same file. GetTempPathA
// returns its path with a final backslash, so the name can follow directly.
std::string TempScriptPath()
{
    char folder[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    return std::string(folder) + "fuzzcase" + std::to_string(GetCurrentProcessId()) + ".unm";
}

// CREATE_ALWAYS empties the file left by the previous script, so a shorter one has no old tail.
// The handle is closed before returning, since it shares the file with no other reader. A partial
// write counts as failure.
bool WriteBytes(const std::string& path, const std::string& bytes)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == bytes.size();
}

// Two registries are compared through this text, so it has to hold whatever should be equal:
// names, prefixes, flags and each list in order. A profile field that is not written here is not
// compared.
std::string Describe(const ProfileList& registry)
{
    std::string out;
    for (const CUninstallProfile& p : registry) {
        out += p.name + "|" + p.prefix + "|" + std::to_string(p.isMfg) + std::to_string(p.isCatchAll) +
               std::to_string(p.isIgnore) + "\n";
        for (int i = 0; i < CUninstallProfile::LIST_COUNT; ++i)
            for (const std::string& item : p.List(i))
                out += std::string("  ") + CUninstallProfile::ListName(i) + ": " + item + "\n";
    }
    return out;
}

} // namespace

// Outside the unnamed namespace so that the checks in other source files can link to it. The
// failure is not fatal: the check runs on, and the counter lets the calling test see that
// something was reported.
void FuzzFailure(const char* file, int line, const char* what, const std::string& detail)
{
    ++g_failures;
    ADD_FAILURE_AT(file, line) << (g_case ? g_case->name : "?") << ": " << what << "\n  " << detail;
}

// The byte strings below rest on this code page. In it 0x81 and 0xFC start a two-byte character,
// while 0x5C, the backslash, can also be the second byte of one.
TEST(FuzzCases, RunWithTheSystemCodePage932)
{
    ASSERT_EQ(GetACP(), 932u);
    EXPECT_TRUE(IsLeadByte(0x81) && IsLeadByte(0xFC) && !IsLeadByte(0x5C) && !IsLeadByte(0xA0));
}

TEST(FuzzCases, EveryKeptInputHoldsTheInvariantsOfItsKind)
{
    std::set<std::string> kinds;
    int count = 0;
    for (const FuzzCase* c = kFuzzCases; c->kind; ++c) {
        const FuzzTarget* target = FindFuzzTarget(c->kind);
        ASSERT_NE(target, nullptr) << c->name << ": no input kind " << c->kind;
        g_case = c;
        const int before = g_failures;
        // The size is passed along, so zero bytes inside an input reach the check. Faults come
        // back only through the failure counter.
        target->check(reinterpret_cast<const std::uint8_t*>(c->bytes), c->size);
        EXPECT_EQ(g_failures, before) << c->name;
        g_case = nullptr;
        kinds.insert(c->kind);
        ++count;
    }
    // Every input kind that found a fault keeps its inputs here.
    EXPECT_GE(count, 14);
    for (const char* kind : {"ini", "script", "plan", "path", "names", "cmdline", "regentry", "initext"})
        EXPECT_EQ(kinds.count(kind), 1u) << kind;
}

// A kept script read from a file (CreateFileA and one ReadFile) gives the
// registry that the same bytes give from memory.
TEST(FuzzCases, ScriptsReadFromFilesAsFromMemory)
{
    const std::string path = TempScriptPath();
    int scripts = 0;
    for (const FuzzCase* c = kFuzzCases; c->kind; ++c) {
        if (std::strcmp(c->kind, "script") != 0 && std::strcmp(c->kind, "plan") != 0)
            continue;
        // The text ends at the input's first zero byte, even where its stated size is larger.
        const std::string text(c->bytes, std::strlen(c->bytes));
        ASSERT_TRUE(WriteBytes(path, text)) << path;
        ProfileList fromFile, fromMemory;
        const int fileResult = LoadScript(fromFile, path.c_str());
        // The same path goes to both loaders, so the source of the bytes is the only difference
        // between the two results.
        const int memoryResult = LoadScriptText(fromMemory, path.c_str(), text.data(), text.size());
        EXPECT_EQ(fileResult, memoryResult) << c->name;
        EXPECT_EQ(Describe(fromFile), Describe(fromMemory)) << c->name;
        EXPECT_FALSE(fromFile.empty()) << c->name;
        for (const CUninstallProfile& p : fromFile)
            EXPECT_FALSE(EndsInLoneLeadByte(p.name.c_str())) << c->name << ": " << p.name;
        ++scripts;
    }
    DeleteFileA(path.c_str());
    EXPECT_GE(scripts, 3);
}

// The faults the kept inputs found, each as the operation's own answer.
TEST(FuzzCases, FieldsNeverKeepHalfACharacterAtTheirEnd)
{
    // A lone lead byte at the end is dropped, while the same byte followed by 0x5C is a whole
    // character and stays.
    EXPECT_EQ(FitText("ab\x81"), "ab");
    EXPECT_EQ(FitText("ab\x81\x5C"), "ab\x81\x5C");
    // Eight bytes are ample for two characters, so the loss of 0x9F is not a matter of room.
    char field[8];
    CopyText(field, sizeof field, "k\x9F");
    EXPECT_STREQ(field, "k");
    char text[] = "\"abc\"\x81";
    EXPECT_STREQ(TrimField(text, '"'), "abc");
    // Read from the front, 0x83 0x5C is one character and the last 0x83 stands alone. In the
    // second text the final 0x5C belongs to its lead byte, so nothing is left over.
    EXPECT_TRUE(EndsInLoneLeadByte("a\x83\x5C\x83"));
    EXPECT_FALSE(EndsInLoneLeadByte("a\x83\x5C"));
}

TEST(FuzzCases, NoSeparatorBecomesATrailByte)
{
    // Three bytes, a backslash and the final zero would fit in eight. It is refused because 0x83
    // followed by 0x5C would read as one character and not as a separator.
    char text[8] = "a\\\x83";
    EXPECT_FALSE(AddBackslash(text, sizeof text));
    EXPECT_STREQ(text, "a\\\x83");
    // A part that ends in half a character and has something after it makes the whole path empty;
    // with nothing after it, the part is kept as it is. In the last row the directory's final 0x5C
    // is a trail byte, so a real separator still has to be added.
    struct Case {
        const char *drive, *dir, *fname, *ext, *path;
    } cases[] = {
        {"C:", "\\dir\x81", "name", ".txt", ""},
        {"", "\\dir\\", "name\x81", ".txt", ""},
        {"\x81", "\\dir\\", "name", ".txt", ""},
        {"", "\\dir\\", "name\x81", "", "\\dir\\name\x81"},
        {"C:", "\\dir\x81\x5C", "name", ".txt", "C:\\dir\x81\x5C\\name.txt"},
    };
    for (const Case& c : cases) {
        char path[TEXT_SIZE];
        JoinPath(path, c.drive, c.dir, c.fname, c.ext);
        EXPECT_STREQ(path, c.path) << c.dir << " " << c.fname;
    }
}

TEST(FuzzCases, SubKeysAreRefusedWhateverTheirEnding)
{
    // Once blanks, tabs and backslashes at the ends are disregarded, each of these names only
    // SOFTWARE itself. The accepted key still has a name below it.
    for (const char* key : {"SOFTWARE\\ \\", "SOFTWARE\\ \\ \t", "SOFTWARE \\ \\\\ ", " \\SOFTWARE\\\t\\"})
        EXPECT_FALSE(IsRemovableSubKey(key, true)) << key;
    EXPECT_TRUE(IsRemovableSubKey("SOFTWARE\\ORVANTA \\ ", true));
}

TEST(FuzzCases, RegistryEntriesCarryOnlyWhatReadsBackTheSame)
{
    struct Case {
        const char* subKey;
        const char* valueName;
        int result;
    } cases[] = {
        {"System\\CurrentControlSet\\control\\Print\\Printers\\A,B", "", 0},
        {"SOFTWARE\\ORVANTA", "a,b", 0},
        {"\"SOFTWARE\\ORVANTA", "", 0},
        {"SOFTWARE\\ORVANTA", "\"v\"", 0},
        {"SOFTWARE\\ORV\x83", "", 0},
        {"SOFTWARE\\ORV\x83\x5C", "", 1},
        {"SOFTWARE\\OR\"VANTA", "v\"w", 1},
    };
    for (const Case& c : cases) {
        CUninstallProfile profile;
        // Both forms of the root key go into the same profile, so an accepted case leaves two
        // entries and a refused one none.
        EXPECT_EQ(AddRegistryEntry(profile, HKEY_LOCAL_MACHINE, c.subKey, c.valueName, 1), c.result) << c.subKey;
        EXPECT_EQ(AddRegistryEntry(profile, "HKLM", c.subKey, c.valueName, 1), c.result) << c.subKey;
        EXPECT_EQ(profile.RegistryKeys.size(), c.result ? 2u : 0u);
    }
}
