// What the settings tests share: a removal pass on a plan of their own, a
// platform of a given kind, registry and file facts, and the probe program.
#pragma once

#include "removal/RemovalContext.h"

#include "Process.h"
#include "TestWorld.h"

#include <windows.h>

#include <string>
#include <vector>

namespace regini {

// The test-only branch of the machine's registry every registry test works in.
constexpr const char* TEST_KEY = "SOFTWARE\\ORVANTA-TEST-REGINI";
constexpr const char* RUN_KEY = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

// A version record of the platform kind (OS_WIN32S ... OS_VISTA).
COSVersion PlatformOfKind(int kind);

// One removal pass: the context works on its own data; the texts come from
// this program's resources (the string table of drvuninst.exe).
struct CPass {
    explicit CPass(int platformKind = 0);
    CUninstallData data;
    CRemovalContext context;
    std::vector<CItemOutcome> Outcomes(const char* kind) const { return context.OutcomesOf(kind); }
    // The one outcome for item; fails the test when there is not exactly one.
    CItemOutcome Only(const char* kind, const std::string& item) const;
};

bool KeyExists(HKEY root, const std::string& subKey);
bool ValueExists(HKEY root, const std::string& subKey, const std::string& valueName);
// Whether the key opens with KEY_ALL_ACCESS (5 when its list refuses).
LONG OpenAllAccess(HKEY root, const std::string& subKey);

std::string ReadFileText(const std::string& path);
// WIN.INI through the profile functions; "<absent>" when the key is not there.
std::string WinIniValue(const char* section, const char* key, DWORD bufferSize = 4096);

// Runs the probe ("regfault\\regini_probe.exe" when fault is set) with the
// arguments, each quoted.
testworld::RunResult RunProbe(const std::vector<std::string>& arguments, bool fault = false);

struct ProbeOutcome {
    std::string kind, item, result, detail;
    unsigned long error = 0;
};
std::vector<ProbeOutcome> ProbeOutcomes(const std::string& output);

} // namespace regini
