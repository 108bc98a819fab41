// Platform facts: the Windows version read once and classified.
//
// The Windows build reads the version record; the native build of the
// portable code (which only asks for the family) is given the family and
// kind directly.
#pragma once

#ifdef _WIN32
#include <windows.h>
#endif

enum PlatformFamily { PF_UNKNOWN = 0, PF_WIN32S = 1, PF_WIN9X = 2, PF_NT = 3 };

enum PlatformKind {
    OS_UNKNOWN = 0,
    OS_WIN32S = 1,
    OS_WIN95 = 2,
    OS_WIN98 = 3,
    OS_NT3 = 4,
    OS_NT4 = 5,
    OS_WIN2000 = 6,
    OS_WINME = 7,
    OS_WINXP = 8,
    OS_VISTA = 9,
};

class COSVersion {
public:
#ifdef _WIN32
    COSVersion();                                  // reads GetVersionExA
    explicit COSVersion(const OSVERSIONINFOA* info); // classifies a given record (nullptr: failed read)
#else
    explicit COSVersion(int family = PF_NT, int kind = OS_VISTA) : platformKind(kind), platformFamily(family) {}
#endif

    int GetKind() const { return platformKind; }
    int GetFamily() const { return platformFamily; }
    int IsWin32s() const { return platformFamily == PF_WIN32S; }
    int IsWin9x() const { return platformFamily == PF_WIN9X; }
    int IsNT() const { return platformFamily == PF_NT; }

#ifdef _WIN32
    OSVERSIONINFOA versionInfo;
#endif
    int platformKind = 0;
    int platformFamily = 0;

#ifdef _WIN32
private:
    void Classify();
#endif
};

#ifdef _WIN32
// Whether the current process may act as administrator.
int IsAdministrator(const COSVersion& os);

// How a token's information is read: GetTokenInformation, or in tests a
// reader that gives a token Wine cannot make (one of many directory groups).
using TokenInformationReader = BOOL(WINAPI*)(HANDLE, TOKEN_INFORMATION_CLASS, LPVOID, DWORD, PDWORD);

// 1 when the token's group list holds the Administrators group enabled and
// not for deny checks only. The list is read in the size the token names,
// however many groups it holds.
int TokenHoldsAdministrators(HANDLE token, TokenInformationReader read = GetTokenInformation);
#endif
