// The Windows version, read once with GetVersionExA and classified into a
// platform family and a platform kind.
#include "env/OSVersion.h"

#include <cstring>

static_assert(sizeof(OSVERSIONINFOA) == 148, "the version record is 148 bytes");

COSVersion::COSVersion()
{
    std::memset(&versionInfo, 0, sizeof versionInfo);
    versionInfo.dwOSVersionInfoSize = sizeof versionInfo;
    if (!GetVersionExA(&versionInfo)) {
        // A failed read leaves an all-zero record: neither Win32s, 9x nor NT.
        std::memset(&versionInfo, 0, sizeof versionInfo);
        return;
    }
    Classify();
}

COSVersion::COSVersion(const OSVERSIONINFOA* info)
{
    std::memset(&versionInfo, 0, sizeof versionInfo);
    if (!info)
        return;
    versionInfo = *info;
    Classify();
}

void COSVersion::Classify()
{
    const DWORD major = versionInfo.dwMajorVersion;
    const DWORD minor = versionInfo.dwMinorVersion;
    platformFamily = PF_UNKNOWN;
    platformKind = OS_UNKNOWN;

    switch (versionInfo.dwPlatformId) {
    case VER_PLATFORM_WIN32s:
        platformFamily = PF_WIN32S;
        platformKind = OS_WIN32S;
        break;
    case VER_PLATFORM_WIN32_WINDOWS:
        // The 9x generations differ in the minor version only.
        platformFamily = PF_WIN9X;
        if (minor == 0)
            platformKind = OS_WIN95;
        else if (minor == 10)
            platformKind = OS_WIN98;
        else if (minor == 90)
            platformKind = OS_WINME;
        break;
    case VER_PLATFORM_WIN32_NT:
        platformFamily = PF_NT;
        if (major == 3)
            platformKind = OS_NT3;
        else if (major == 4)
            platformKind = OS_NT4;
        else if (major == 5)
            platformKind = (minor == 1) ? OS_WINXP : OS_WIN2000;
        else if (major == 6)
            platformKind = OS_VISTA;
        break;
    default:
        break;
    }
}
