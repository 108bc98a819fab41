// envprobe.exe: prints what the environment library sees in this process, one
// "key=value" line each, for tests that start it under other Windows version
// settings, code pages, tokens or environments.
#include "env/PathRecord.h"
#include "env/OSVersion.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string Joined(const CFileSpec& place)
{
    return std::string(place.drive) + place.dir + place.fname + place.ext;
}

std::string Location(int kind)
{
    CFileSpec place;
    place.SetLocation(kind);
    return Joined(place);
}

// The Administrators group's attributes as the token holds them, read here
// independently of IsAdministrator; "none" when the token lacks the group.
std::string AdminGroupAttributes()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return "error";
    DWORD needed = 0;
    GetTokenInformation(token, TokenGroups, nullptr, 0, &needed);
    std::string result = "error";
    void* storage = needed ? HeapAlloc(GetProcessHeap(), 0, needed) : nullptr;
    if (storage && GetTokenInformation(token, TokenGroups, storage, needed, &needed)) {
        SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
        PSID admins = nullptr;
        if (AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS,
                                     0, 0, 0, 0, 0, 0, &admins)) {
            result = "none";
            const auto* groups = static_cast<const TOKEN_GROUPS*>(storage);
            for (DWORD i = 0; i < groups->GroupCount; ++i) {
                if (EqualSid(groups->Groups[i].Sid, admins)) {
                    char text[16];
                    std::snprintf(text, sizeof text, "0x%lx", groups->Groups[i].Attributes);
                    result = text;
                }
            }
            FreeSid(admins);
        }
    }
    if (storage)
        HeapFree(GetProcessHeap(), 0, storage);
    CloseHandle(token);
    return result;
}

} // namespace

int main()
{
    COSVersion os;
    std::printf("platformId=%lu\n", os.versionInfo.dwPlatformId);
    std::printf("version=%lu.%lu\n", os.versionInfo.dwMajorVersion, os.versionInfo.dwMinorVersion);
    std::printf("family=%d\n", os.GetFamily());
    std::printf("kind=%d\n", os.GetKind());
    std::printf("admin=%d\n", IsAdministrator(os));
    // A version that could not be read: the token decides.
    std::printf("adminUnknownPlatform=%d\n", IsAdministrator(COSVersion(nullptr)));
    std::printf("adminGroup=%s\n", AdminGroupAttributes().c_str());
    std::printf("acp=%u\n", GetACP());

    // A lead byte of code page 932 followed by a backslash: a separator only
    // where the code page has no such lead byte.
    char drive[TEXT_SIZE], dir[TEXT_SIZE], fname[TEXT_SIZE], ext[TEXT_SIZE];
    SplitPath("C:\\a\x83\\b.c", drive, dir, fname, ext);
    std::printf("splitDir=%s\n", dir);

    std::printf("desktop=%s\n", Location(LOC_DESKTOP).c_str());
    std::printf("fonts=%s\n", Location(LOC_FONTS).c_str());
    std::printf("colordir=%s\n", Location(LOC_COLORDIR).c_str());
    std::printf("sysdir=%s\n", Location(LOC_SYSDIR).c_str());
    std::printf("moduleFile=%s\n", Location(LOC_MODULE_FILE).c_str());
    CFileSpec moduleDir;
    moduleDir.SetLocation(LOC_MODULE_DIR);
    std::printf("moduleDir=%s\n", moduleDir.path);
    std::printf("tempDir=%s\n", Location(LOC_TEMP_DIR).c_str());

    CFileSpec temp;
    temp.SetLocation(LOC_TEMP_FILE);
    const std::string tempFile = Joined(temp);
    std::printf("tempFile=%s\n", tempFile.c_str());
    if (!tempFile.empty())
        DeleteFileA(tempFile.c_str());

    BuildDefaultScriptPath();
    std::printf("defaultScript=%s\n", DefaultScriptPath);
    std::fflush(stdout);
    return 0;
}
