// The resources built into drvuninst.exe itself: the application manifest
// (administrator rights, no UI access, common controls 6 for amd64), the
// version resource and the dialog font of every template.
#include "EnvTestSupport.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

namespace {

// Each test maps the program afresh and reads its resources through Resource(), which hands back
// copies, so what a test holds does not depend on the mapping.
class ProgramResources : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Mapped as a data file, the program neither runs nor has its imports resolved.
        module = LoadLibraryExA((BinDir() + "drvuninst.exe").c_str(), nullptr,
                                LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(nullptr, module) << "drvuninst.exe cannot be loaded: " << GetLastError();
    }
    void TearDown() override
    {
        // TearDown also runs after a failed assertion in SetUp, when module is still null.
        if (module)
            FreeLibrary(module);
    }

    // The bytes of one resource; empty when it is missing.
    std::string Resource(const char* type, const char* name) const
    {
        // FindResourceA takes the name before the type, the reverse of this helper's order.
        HRSRC found = FindResourceA(module, name, type);
        if (!found)
            return {};
        HGLOBAL loaded = LoadResource(module, found);
        const char* bytes = static_cast<const char*>(LockResource(loaded));
        // The length is passed because resources hold zero bytes and need no terminator.
        return bytes ? std::string(bytes, SizeofResource(module, found)) : std::string();
    }

    HMODULE module = nullptr;
};

TEST_F(ProgramResources, ManifestAsksForAdministratorRightsAndCommonControls6)
{
    std::string manifest = Resource(MAKEINTRESOURCEA(24), MAKEINTRESOURCEA(1));
    ASSERT_FALSE(manifest.empty()) << "no application manifest with id 1";
    // The match is literal, so spacing and attribute order within each part count.
    for (const char* part :
         {"level=\"requireAdministrator\"", "uiAccess=\"false\"",
          "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
          "processorArchitecture=\"amd64\" publicKeyToken=\"6595b64144ccf1df\""})
        EXPECT_NE(std::string::npos, manifest.find(part)) << part;
}

TEST_F(ProgramResources, VersionResourceCarriesTheFileVersion)
{
    std::string version = Resource(MAKEINTRESOURCEA(16), MAKEINTRESOURCEA(1));
    ASSERT_FALSE(version.empty()) << "no version resource";
    const DWORD signature = 0xFEEF04BD;
    // The fixed block follows a header, so it is found by its signature's bytes as they lie in
    // memory: BD 04 EF FE.
    size_t at = version.find(std::string(reinterpret_cast<const char*>(&signature), 4));
    ASSERT_NE(std::string::npos, at);
    ASSERT_LE(at + sizeof(VS_FIXEDFILEINFO), version.size());
    VS_FIXEDFILEINFO info;
    std::memcpy(&info, version.data() + at, sizeof info);
    // The high word is the major version: 1.0 is 0x00010000.
    EXPECT_EQ(MAKELONG(0, 1), static_cast<LONG>(info.dwFileVersionMS)) << "file version 1.0";
    EXPECT_EQ(static_cast<DWORD>(VFT_APP), info.dwFileType);
}

// Skips a name-or-ordinal field of a dialog template.
const WORD* SkipNameOrOrdinal(const WORD* p)
{
    // 0xFFFF is followed by one ordinal word; otherwise a zero-terminated string stands here, and
    // an empty one is a single zero word, so p + 1 is returned.
    if (*p == 0xFFFF)
        return p + 2;
    while (*p)
        ++p;
    return p + 1;
}

TEST_F(ProgramResources, EveryDialogUsesTheJapaneseUiFontAtNinePoints)
{
    const wchar_t expectedFace[] = L"\uff2d\uff33 \uff30\u30b4\u30b7\u30c3\u30af";
    const char* const names[] = {MAKEINTRESOURCEA(102), "IDD_MAIN_NOBMP", "IDD_SELECT", "IDD_REMOVE",
                                 MAKEINTRESOURCEA(101), MAKEINTRESOURCEA(103)};
    for (const char* name : names) {
        // An integer id is no readable pointer and is printed as its number.
        SCOPED_TRACE(IS_INTRESOURCE(name) ? std::to_string(reinterpret_cast<UINT_PTR>(name))
                                           : std::string(name));
        std::string bytes = Resource(MAKEINTRESOURCEA(5), name);
        // The fixed header of an extended template is 26 bytes, or 13 words, with the style at
        // byte 12.
        ASSERT_GE(bytes.size(), 26u) << "no dialog template";
        const WORD* words = reinterpret_cast<const WORD*>(bytes.data());
        ASSERT_EQ(0xFFFF, words[1]) << "not an extended template";
        DWORD style;
        std::memcpy(&style, bytes.data() + 12, sizeof style);
        // The font fields exist only with this style bit; without it the words after the title
        // mean something else.
        ASSERT_NE(0u, style & DS_SETFONT);
        const WORD* p = words + 13; // after the fixed header
        p = SkipNameOrOrdinal(p);   // menu
        p = SkipNameOrOrdinal(p);   // window class
        // A title has no ordinal form, so it is skipped as a plain string.
        while (*p)                  // title
            ++p;
        ++p;
        EXPECT_EQ(9, p[0]) << "point size";
        // Point size, weight, and a word of italic and charset come before the face name.
        std::wstring face(reinterpret_cast<const wchar_t*>(p + 3));
        EXPECT_EQ(std::wstring(expectedFace), face);
    }
}

} // namespace
