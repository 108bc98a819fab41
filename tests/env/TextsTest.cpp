// Texts by id, their redirection to INI files, the font settings of the
// default script and the message box, against Wine's resources, profile
// functions and real message boxes.
#include "env/PathRecord.h"
#include "env/ResText.h"

#include "ExpectedTexts.h"
#include "Process.h"
#include "TestWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace testworld;

namespace {

// Redirecting entries of the test's own table (texts_tests.rc).
constexpr UINT TEXT_TITLE = 6001;         // @texts.ini@Main@Title
constexpr UINT TEXT_NO_KEY = 6002;        // @texts.ini@Main
constexpr UINT TEXT_DBCS_SECTION = 6003;  // @texts.ini@<double-byte char with trail byte "@">@Title
constexpr UINT TEXT_FOURTH_AT = 6004;     // @texts.ini@Main@Ti@tle
constexpr UINT TEXT_SEARCH_ONLY = 6005;   // @texts2.ini@Main@Title
constexpr UINT TEXT_OTHER = 6006;         // @texts.ini@Other@Key
constexpr UINT TEXT_LINES = 6007;         // @texts.ini@Multi@Lines
constexpr UINT TEXT_MISSING_KEY = 6008;   // @texts.ini@Main@Missing

HMODULE Self()
{
    return GetModuleHandleA(nullptr);
}

std::string Load(UINT id)
{
    char buffer[1024] = {};
    LoadStringA(Self(), id, buffer, sizeof buffer);
    return buffer;
}

TEST(Texts, TheStringTableHoldsEveryTextInTheAnsiCodePage)
{
    ASSERT_EQ(932u, GetACP()) << "the tests run with LANG=ja_JP.UTF-8";
    CResText texts;
    texts.SetModule(Self());
    int count = 0;
    for (const ExpectedTextEntry& e : EXPECTED_TEXTS) {
        SCOPED_TRACE(e.id);
        const std::string expected = ToAnsi(e.utf8);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(expected, Load(static_cast<UINT>(e.id)));
        if (expected[0] != '@') { // IDS_INI_TEXT_SAMPLE redirects to a file that does not exist
            EXPECT_EQ(expected, texts.GetText(static_cast<UINT>(e.id)));
        }
        ++count;
    }
    EXPECT_EQ(69, count);
    // Line breaks are real characters in the table.
    EXPECT_NE(std::string::npos, Load(IDS_SPOOLER_UNSTABLE).find('\n'));
    EXPECT_EQ(std::string::npos, Load(IDS_SPOOLER_UNSTABLE).find("\\n"));
    EXPECT_EQ("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", Load(IDS_RUN_KEY));
    EXPECT_EQ("", std::string(texts.GetText(5000)));
    EXPECT_EQ("", std::string(texts.GetText(5070)));
    EXPECT_EQ("", std::string(texts.GetText(IDS_INI_TEXT_SAMPLE)));
}

BOOL CALLBACK CollectLanguage(HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR found)
{
    reinterpret_cast<std::vector<WORD>*>(found)->push_back(language);
    return TRUE;
}

TEST(Texts, TheTableIsJapanese)
{
    // Every block of ids IDS_RUN_KEY to IDS_POPUP_MORE_DETAILS is stored for
    // language 1041 alone: no neutral or other table that a lookup could fall
    // back to.
    for (UINT block = IDS_RUN_KEY / 16 + 1; block <= IDS_POPUP_MORE_DETAILS / 16 + 1; ++block) {
        SCOPED_TRACE(block);
        std::vector<WORD> languages;
        EnumResourceLanguagesA(Self(), RT_STRING, MAKEINTRESOURCEA(block), CollectLanguage,
                               reinterpret_cast<LONG_PTR>(&languages));
        EXPECT_EQ(std::vector<WORD>{MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT)}, languages);
    }
}

class Redirection : public ::testing::Test {
protected:
    void SetUp() override
    {
        texts.SetModule(Self());
        const char* windowsIni =
            "[Main]\r\n"
            "Title=From Windows\r\n"
            "Ti@tle=At the key\r\n"
            "[Multi]\r\n"
            "Lines=one\\ntwo\\n\\nthree\\\\n\r\n"
            "[\x83\x40]\r\n"
            "Title=Double-byte section\r\n";
        // Beside the program: found along the search path only.
        const char* besideProgram =
            "[Main]\r\n"
            "Title=Beside the program\r\n"
            "[Other]\r\n"
            "Key=Only beside the program\r\n";
        ASSERT_TRUE(world.PutFileAt(Place::WindowsDir, "texts.ini", windowsIni));
        ASSERT_TRUE(world.PutFileAt(Place::ProgramDir, "texts.ini", besideProgram));
        ASSERT_TRUE(world.PutFileAt(Place::ProgramDir, "texts2.ini", "[Main]\r\nTitle=Search path only\r\n"));
    }
    void TearDown() override
    {
        EXPECT_TRUE(world.Remove()) << ::testing::PrintToString(world.Errors());
    }

    TestWorld world{"texts-tests"};
    CResText texts;
};

TEST_F(Redirection, FileSectionAndKeyAreRead)
{
    EXPECT_STREQ("From Windows", texts.GetText(TEXT_TITLE)); // the Windows directory first
    EXPECT_STREQ("Only beside the program", texts.GetText(TEXT_OTHER)); // then the search path
    EXPECT_STREQ("Search path only", texts.GetText(TEXT_SEARCH_ONLY));
    EXPECT_STREQ("", texts.GetText(TEXT_MISSING_KEY));
    EXPECT_STREQ("", texts.GetText(TEXT_NO_KEY)); // file and section only
}

TEST_F(Redirection, WalkKeepsDoubleByteCharactersWhole)
{
    EXPECT_STREQ("Double-byte section", texts.GetText(TEXT_DBCS_SECTION));
    EXPECT_STREQ("At the key", texts.GetText(TEXT_FOURTH_AT)); // a fourth "@" is part of the key
}

TEST_F(Redirection, BackslashNBecomesALineBreak)
{
    EXPECT_STREQ("one\ntwo\n\nthree\\\n", texts.GetText(TEXT_LINES));
}

TEST_F(Redirection, NoFileMeansTheProgramsOwnIni)
{
    // texts_tests.exe -> texts_tests.ini beside it.
    ASSERT_TRUE(world.PutFileAt(Place::ProgramDir, "texts_tests.ini", "[Own]\r\nName=Own file\r\n"));
    EXPECT_STREQ("Own file", texts.ReadIniText(nullptr, "Own", "Name"));
    EXPECT_STREQ("", texts.ReadIniText(nullptr, "Own", "Missing"));
}

TEST_F(Redirection, ARedirectedTextTakesTwoBuffersOfTheRing)
{
    const char* redirected = texts.GetText(TEXT_TITLE);
    texts.GetText(IDS_CAPTION);
    texts.GetText(IDS_UNINSTALL_BUTTON);
    texts.GetText(IDS_CANCEL_BUTTON);
    EXPECT_STREQ("From Windows", redirected);
    texts.GetText(IDS_COLUMN_NAME);
    EXPECT_EQ(ExpectedText(IDS_COLUMN_NAME), redirected);
}

TEST(Texts, FiveTextsInARowReuseTheFirstBuffer)
{
    CResText texts;
    texts.SetModule(Self());
    const char* first = texts.GetText(IDS_CAPTION);
    const char* second = texts.GetText(IDS_UNINSTALL_BUTTON);
    texts.GetText(IDS_CANCEL_BUTTON);
    texts.GetText(IDS_COLUMN_NAME);
    EXPECT_EQ(ExpectedText(IDS_CAPTION), first);
    const char* fifth = texts.GetText(IDS_YES);
    EXPECT_EQ(first, fifth);
    EXPECT_EQ(ExpectedText(IDS_YES), first);
    EXPECT_EQ(ExpectedText(IDS_UNINSTALL_BUTTON), second);
}

TEST(Texts, WindowTextsChangeOnlyForNonEmptyTexts)
{
    CResText texts;
    texts.SetModule(Self());
    HWND parent = CreateWindowExA(0, "STATIC", "parent keeps", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr,
                                  Self(), nullptr);
    ASSERT_TRUE(parent != nullptr);
    HWND child = CreateWindowExA(0, "STATIC", "child keeps", WS_CHILD, 0, 0, 10, 10, parent,
                                 reinterpret_cast<HMENU>(77), Self(), nullptr);
    ASSERT_TRUE(child != nullptr);
    char text[512];

    EXPECT_EQ(0, texts.SetWindowTextById(parent, 5099)); // no such id
    GetWindowTextA(parent, text, sizeof text);
    EXPECT_STREQ("parent keeps", text);
    EXPECT_EQ(0, texts.SetDlgItemTextById(parent, 77, TEXT_NO_KEY)); // redirected to nothing
    GetWindowTextA(child, text, sizeof text);
    EXPECT_STREQ("child keeps", text);

    EXPECT_NE(0, texts.SetWindowTextById(parent, IDS_CAPTION));
    GetWindowTextA(parent, text, sizeof text);
    EXPECT_EQ(ExpectedText(IDS_CAPTION), text);
    EXPECT_NE(0, texts.SetDlgItemTextById(parent, 77, IDS_COLUMN_NAME));
    GetWindowTextA(child, text, sizeof text);
    EXPECT_EQ(ExpectedText(IDS_COLUMN_NAME), text);
    DestroyWindow(parent);
}

// --- font settings ---

class Fonts : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::strcpy(savedPath, DefaultScriptPath);
        script = TestWorld::TempDirectory() + "fonts-test.unm";
        CopyText(DefaultScriptPath, sizeof DefaultScriptPath, script.c_str());
        FontSettings = {};
    }
    void TearDown() override
    {
        std::strcpy(DefaultScriptPath, savedPath);
        FontSettings = {};
        EXPECT_TRUE(world.Remove()) << ::testing::PrintToString(world.Errors());
    }
    void Script(const std::string& strings)
    {
        ASSERT_TRUE(world.PutFile(script, "[UnPrinterDrivers]\r\nX,Y,1\r\n[Strings]\r\n" + strings));
    }

    TestWorld world{"texts-fonts"};
    std::string script;
    char savedPath[256] = {};
};

TEST_F(Fonts, SettingsComeFromTheStringsSection)
{
    Script("Language=JPN\r\nFontCharSet=SHIFTJIS\r\nFontPitch=VARIABLE\r\nFontFamily=SWISS\r\n"
           "FontType=IPAPGothic\r\nFontHeight=-12\r\n");
    LoadFontSettings();
    EXPECT_STREQ("JPN", FontSettings.language);
    EXPECT_STREQ("SHIFTJIS", FontSettings.charSetName);
    EXPECT_EQ(128, FontSettings.charSet);
    EXPECT_EQ(2, FontSettings.pitch);
    EXPECT_EQ(32, FontSettings.family);
    EXPECT_STREQ("IPAPGothic", FontSettings.faceName);
    EXPECT_EQ(-12, FontSettings.height);
    EXPECT_EQ(1, FontSettings.width); // missing key
}

TEST_F(Fonts, NamesCountOnlyInTheirOwnCase)
{
    Script("FontCharSet=shiftjis\r\nFontPitch=fixed\r\n");
    LoadFontSettings();
    EXPECT_EQ(0, FontSettings.charSet);
    EXPECT_EQ(0, FontSettings.pitch);
}

TEST_F(Fonts, OnlyUnsetValuesAreReadAgain)
{
    Script("FontCharSet=shiftjis\r\nFontFamily=ROMAN\r\nLanguage=NOT\r\n");
    LoadFontSettings();
    EXPECT_EQ(0, FontSettings.charSet);
    EXPECT_EQ(16, FontSettings.family);
    Script("FontCharSet=SHIFTJIS\r\nFontFamily=MODERN\r\nLanguage=ARA\r\n");
    LoadFontSettings();
    EXPECT_EQ(128, FontSettings.charSet); // 0 counted as unset: read again
    EXPECT_EQ(16, FontSettings.family);   // kept
    EXPECT_STREQ("NOT", FontSettings.language);
}

// The main window reads the settings before each of its messages. While the
// script and the settings stay as they were, a call reads nothing: a run of
// calls costs less than as many readings of one key, where each call with
// four keys unset read four. A changed script, or settings set back, are read
// again.
TEST_F(Fonts, AnUnchangedScriptIsNotReadAgain)
{
    Script("FontCharSet=shiftjis\r\nLanguage=JPN\r\n");
    LoadFontSettings();
    ASSERT_STREQ("JPN", FontSettings.language);
    ASSERT_EQ(0, FontSettings.charSet); // unset: its key would be read at every call

    constexpr int CALLS = 2000;
    DWORD start = GetTickCount();
    for (int i = 0; i < CALLS; ++i)
        LoadFontSettings();
    const DWORD calls = GetTickCount() - start;
    char text[256];
    start = GetTickCount();
    for (int i = 0; i < CALLS; ++i)
        GetPrivateProfileStringA("Strings", "FontCharSet", "", text, sizeof text, DefaultScriptPath);
    const DWORD reads = GetTickCount() - start;
    EXPECT_LT(calls, reads) << CALLS << " calls took " << calls << " ms, as many readings of one key " << reads
                            << " ms";

    Script("FontCharSet=SHIFTJIS\r\nLanguage=JPN\r\n");
    LoadFontSettings();
    EXPECT_EQ(128, FontSettings.charSet) << "a changed script was not read";
    FontSettings = {};
    LoadFontSettings();
    EXPECT_STREQ("JPN", FontSettings.language) << "settings set back were not read";
    EXPECT_EQ(128, FontSettings.charSet);
}

TEST_F(Fonts, AMissingScriptLeavesOnlyTheSizes)
{
    LoadFontSettings(); // the file was never written
    EXPECT_STREQ("", FontSettings.language);
    EXPECT_STREQ("", FontSettings.faceName);
    EXPECT_EQ(0, FontSettings.charSet);
    EXPECT_EQ(1, FontSettings.height);
    EXPECT_EQ(1, FontSettings.width);
}

TEST(FontNames, GdiNumbers)
{
    const struct {
        const char* name;
        int charSet;
    } charSets[] = {
        {"ANSI", 0},      {"BALTIC", 186},  {"CHINESEBIG5", 136}, {"DEFAULT", 1},   {"EASTEUROPE", 238},
        {"GB2312", 134},  {"GREEK", 161},   {"HANGUL", 129},      {"MAC", 77},      {"OEM", 255},
        {"RUSSIAN", 204}, {"SHIFTJIS", 128}, {"SYMBOL", 2},       {"TURKISH", 162}, {"VIETNAMESE", 163},
        {"JOHAB", 130},   {"ARABIC", 178},  {"HEBREW", 177},      {"THAI", 222},    {"shiftjis", 0},
        {"SHIFTJIS ", 0}, {"", 0},
    };
    for (const auto& c : charSets)
        EXPECT_EQ(c.charSet, CharSetFromName(c.name)) << c.name;
    EXPECT_EQ(SHIFTJIS_CHARSET, CharSetFromName("SHIFTJIS"));
    EXPECT_EQ(HEBREW_CHARSET, CharSetFromName("HEBREW"));

    EXPECT_EQ(DEFAULT_PITCH, PitchFromName("DEFAULT"));
    EXPECT_EQ(FIXED_PITCH, PitchFromName("FIXED"));
    EXPECT_EQ(VARIABLE_PITCH, PitchFromName("VARIABLE"));
    EXPECT_EQ(0, PitchFromName("Variable"));

    EXPECT_EQ(FF_DECORATIVE, FamilyFromName("DECORATIVE"));
    EXPECT_EQ(FF_DONTCARE, FamilyFromName("DONTCARE"));
    EXPECT_EQ(FF_MODERN, FamilyFromName("MODERN"));
    EXPECT_EQ(FF_ROMAN, FamilyFromName("ROMAN"));
    EXPECT_EQ(FF_SCRIPT, FamilyFromName("SCRIPT"));
    EXPECT_EQ(FF_SWISS, FamilyFromName("SWISS"));
    EXPECT_EQ(0, FamilyFromName("swiss"));
}

// --- message boxes ---

struct BoxCall {
    HWND owner;
    std::string text, caption;
    UINT type;
    int result;
};

DWORD WINAPI ShowOnThread(void* parameter)
{
    auto* call = static_cast<BoxCall*>(parameter);
    call->result = ShowMessage(call->owner, call->text.c_str(), call->caption.c_str(), call->type);
    return 0;
}

struct SeenBox {
    bool found = false;
    LONG exStyle = 0;
    HWND owner = nullptr;
    std::vector<std::string> texts;
    int result = 0;
};

// Shows a box on another thread, looks at it from here like a user would,
// and presses OK.
SeenBox ShowAndRead(const char* language, HWND owner, UINT type)
{
    CopyText(FontSettings.language, sizeof FontSettings.language, language);
    static int serial = 0;
    BoxCall call = {owner, "Message text", "Box " + std::to_string(++serial), type, 0};
    HANDLE thread = CreateThread(nullptr, 0, ShowOnThread, &call, 0, nullptr);
    SeenBox seen;
    HWND box = nullptr;
    const DWORD start = GetTickCount();
    while (!box && GetTickCount() - start < 30000) {
        Sleep(25);
        box = FindProcessWindow(GetCurrentProcessId(), "#32770", call.caption);
    }
    if (box) {
        seen.found = true;
        seen.exStyle = GetWindowLongA(box, GWL_EXSTYLE);
        seen.owner = GetWindow(box, GW_OWNER);
        seen.texts = ChildTexts(box, "Static");
        PostMessageA(box, WM_COMMAND, IDOK, 0);
    }
    WaitForSingleObject(thread, 30000);
    CloseHandle(thread);
    seen.result = call.result;
    FontSettings = {};
    return seen;
}

// Wine 8 draws every message box left to right and keeps no trace of
// MB_RTLREADING on the box or its controls, so the type that reaches the
// system is recorded on the way: the program's import of MessageBoxA is
// pointed at a recorder that passes every call on unchanged.
class MessageBoxRecorder {
public:
    MessageBoxRecorder()
    {
        real = reinterpret_cast<Fn>(
            reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("user32.dll"), "MessageBoxA")));
        slot = FindImportSlot(reinterpret_cast<void*>(real));
        if (slot)
            Write(reinterpret_cast<void*>(&Record));
    }
    ~MessageBoxRecorder()
    {
        if (slot)
            Write(reinterpret_cast<void*>(real));
    }
    bool Installed() const { return slot != nullptr; }
    static UINT lastType;

private:
    using Fn = int(WINAPI*)(HWND, LPCSTR, LPCSTR, UINT);

    static int WINAPI Record(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
    {
        lastType = type;
        return real(owner, text, caption, type);
    }

    // The import address table entry of this program that holds target.
    static void** FindImportSlot(void* target)
    {
        auto* base = reinterpret_cast<BYTE*>(GetModuleHandleA(nullptr));
        auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
        auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
        const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        for (auto* imp = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); imp->Name; ++imp) {
            for (auto* thunk = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->FirstThunk); thunk->u1.Function;
                 ++thunk) {
                if (reinterpret_cast<void*>(thunk->u1.Function) == target)
                    return reinterpret_cast<void**>(&thunk->u1.Function);
            }
        }
        return nullptr;
    }

    void Write(void* value)
    {
        DWORD old = 0;
        VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old);
        *slot = value;
        VirtualProtect(slot, sizeof *slot, old, &old);
    }

    static Fn real;
    void** slot = nullptr;
};

UINT MessageBoxRecorder::lastType = 0;
MessageBoxRecorder::Fn MessageBoxRecorder::real = nullptr;

TEST(Messages, ArabicAndHebrewReadRightToLeft)
{
    MessageBoxRecorder recorder;
    ASSERT_TRUE(recorder.Installed());
    const struct {
        const char* language;
        bool rightToLeft;
    } cases[] = {{"HEB", true}, {"ARA", true}, {"heb", false}, {"ara", false}, {"JPN", false}, {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        MessageBoxRecorder::lastType = 0xFFFFFFFF;
        const SeenBox seen = ShowAndRead(c.language, nullptr, MB_OK | MB_ICONHAND);
        ASSERT_TRUE(seen.found); // the real box was shown
        EXPECT_EQ(IDOK, seen.result);
        EXPECT_NE(seen.texts.end(), std::find(seen.texts.begin(), seen.texts.end(), "Message text"));
        const UINT expected = MB_OK | MB_ICONHAND | (c.rightToLeft ? MB_RTLREADING : 0);
        EXPECT_EQ(expected, MessageBoxRecorder::lastType) << std::hex << MessageBoxRecorder::lastType;
    }
}

TEST(Messages, TheBoxHasNoOwnerWindow)
{
    HWND owner = CreateWindowExA(0, "STATIC", "owner", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                                 Self(), nullptr);
    ASSERT_TRUE(owner != nullptr);
    const SeenBox seen = ShowAndRead("", owner, MB_OK | MB_ICONHAND);
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(nullptr, seen.owner);
    DestroyWindow(owner);
}

} // namespace
