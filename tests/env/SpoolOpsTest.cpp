// SPOOLOPS.dll behaves as Windows: the same calls made once through its
// exports and once through Windows' own functions give the same results,
// error codes and data.
#include "EnvTestSupport.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <winspool.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Each test takes two tables of function pointers, one filled from SPOOLOPS.dll and one from
// advapi32.dll and winspool.drv, and runs the same scripted scenario through both. A scenario
// makes its calls in a fixed order and turns each answer into a line of text, so comparing two
// runs comes down to comparing two logs. The tests then look for certain lines in the log from
// Windows, because equal logs alone would not show that the calls did anything. The registry
// scenario builds and removes one key tree under HKEY_CURRENT_USER, so its runs must follow one
// another and not overlap.
class CModule {
public:
    // A failed load leaves module null and raises nothing here; SetUp checks it before any
    // function is looked up.
    explicit CModule(const char* name) : module(LoadLibraryA(name)) {}
    // Pointers obtained through Get may dangle once the library is released, so the object must
    // outlive every table filled from it.
    ~CModule()
    {
        if (module)
            FreeLibrary(module);
    }
    // A copy would hold the same handle, and the library would then be released twice for one
    // load.
    CModule(const CModule&) = delete;
    CModule& operator=(const CModule&) = delete;
    // T is the full function pointer type and nothing checks it against the export, so the caller
    // must name the right one. A name that is not exported gives a null pointer. The step through
    // void* avoids the warnings some compilers give for a direct cast between function types.
    template <typename T>
    T Get(const char* name) const
    {
        return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    }
    HMODULE module;
};

// The functions a scenario calls, from one source.
struct Functions {
    // Taking the types from the Windows headers keeps parameters and calling convention the same
    // for both sources. The null defaults let Complete notice an entry that was not filled.
    decltype(&RegOpenKeyA) regOpenKey = nullptr;
    decltype(&RegOpenKeyExA) regOpenKeyEx = nullptr;
    decltype(&RegSetValueExA) regSetValueEx = nullptr;
    decltype(&RegEnumValueA) regEnumValue = nullptr;
    decltype(&RegEnumKeyA) regEnumKey = nullptr;
    decltype(&RegDeleteValueA) regDeleteValue = nullptr;
    decltype(&RegDeleteKeyA) regDeleteKey = nullptr;
    decltype(&RegCloseKey) regCloseKey = nullptr;
    decltype(&EnumPrintersA) enumPrinters = nullptr;
    decltype(&GetPrinterDriverDirectoryA) getPrinterDriverDirectory = nullptr;
    decltype(&GetPrintProcessorDirectoryA) getPrintProcessorDirectory = nullptr;
    decltype(&EnumPrintProcessorsA) enumPrintProcessors = nullptr;
    decltype(&EnumPrinterDriversA) enumPrinterDrivers = nullptr;
    decltype(&OpenPrinterA) openPrinter = nullptr;
    decltype(&ClosePrinter) closePrinter = nullptr;
    decltype(&GetPrinterDataA) getPrinterData = nullptr;
    decltype(&DeleteMonitorA) deleteMonitor = nullptr;

    // A scenario calls its pointers without checking them, so one null entry must make this false.
    // A new member has to be added here and in Fill too.
    bool Complete() const
    {
        return regOpenKey && regOpenKeyEx && regSetValueEx && regEnumValue && regEnumKey &&
               regDeleteValue && regDeleteKey && regCloseKey && enumPrinters &&
               getPrinterDriverDirectory && getPrintProcessorDirectory && enumPrintProcessors &&
               enumPrinterDrivers && openPrinter && closePrinter && getPrinterData && deleteMonitor;
    }
};

// Windows keeps the registry and spooler functions in two DLLs, hence two modules; for
// SPOOLOPS.dll the caller passes the same module twice.
void Fill(Functions& f, const CModule& registry, const CModule& spooler)
{
    f.regOpenKey = registry.Get<decltype(f.regOpenKey)>("RegOpenKeyA");
    f.regOpenKeyEx = registry.Get<decltype(f.regOpenKeyEx)>("RegOpenKeyExA");
    f.regSetValueEx = registry.Get<decltype(f.regSetValueEx)>("RegSetValueExA");
    f.regEnumValue = registry.Get<decltype(f.regEnumValue)>("RegEnumValueA");
    f.regEnumKey = registry.Get<decltype(f.regEnumKey)>("RegEnumKeyA");
    f.regDeleteValue = registry.Get<decltype(f.regDeleteValue)>("RegDeleteValueA");
    f.regDeleteKey = registry.Get<decltype(f.regDeleteKey)>("RegDeleteKeyA");
    f.regCloseKey = registry.Get<decltype(f.regCloseKey)>("RegCloseKey");
    f.enumPrinters = spooler.Get<decltype(f.enumPrinters)>("EnumPrintersA");
    f.getPrinterDriverDirectory = spooler.Get<decltype(f.getPrinterDriverDirectory)>("GetPrinterDriverDirectoryA");
    f.getPrintProcessorDirectory = spooler.Get<decltype(f.getPrintProcessorDirectory)>("GetPrintProcessorDirectoryA");
    f.enumPrintProcessors = spooler.Get<decltype(f.enumPrintProcessors)>("EnumPrintProcessorsA");
    f.enumPrinterDrivers = spooler.Get<decltype(f.enumPrinterDrivers)>("EnumPrinterDriversA");
    f.openPrinter = spooler.Get<decltype(f.openPrinter)>("OpenPrinterA");
    f.closePrinter = spooler.Get<decltype(f.closePrinter)>("ClosePrinter");
    f.getPrinterData = spooler.Get<decltype(f.getPrinterData)>("GetPrinterDataA");
    f.deleteMonitor = spooler.Get<decltype(f.deleteMonitor)>("DeleteMonitorA");
}

const char TEST_KEY[] = "Software\\DrvUninstTests\\SpoolOps";

// Writes two digits per byte, high half first, so the byte 0x95 becomes "95". Size 0 gives an
// empty string.
std::string Hex(const BYTE* data, DWORD size)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (DWORD i = 0; i < size; ++i) {
        text += digits[data[i] >> 4];
        text += digits[data[i] & 15];
    }
    return text;
}

// Sets up the key a registry scenario works on, with Windows' own calls.
void CreateTestKeys()
{
    // RegCreateKeyExA also creates missing parents, so the last entry makes both Sub2 and Deeper.
    // The test key ends up with two direct sub-keys, Sub1 and Sub2, and only Sub2 has a child.
    for (const char* sub : {"", "\\Sub1", "\\Sub2\\Deeper"}) {
        HKEY key = nullptr;
        RegCreateKeyExA(HKEY_CURRENT_USER, (std::string(TEST_KEY) + sub).c_str(), 0, nullptr, 0,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr);
        if (key)
            RegCloseKey(key);
    }
}

// Writes, walks and deletes under the test key; one line per call.
std::vector<std::string> RegistryScenario(const Functions& f)
{
    std::vector<std::string> log;
    auto note = [&](const std::string& what, LONG rc) { log.push_back(what + " rc=" + std::to_string(rc)); };
    const std::string base = TEST_KEY;
    // Each run starts from freshly made keys, so the second one meets the same state as the first.
    CreateTestKeys();

    HKEY key = nullptr;
    note("RegOpenKeyExA missing", f.regOpenKeyEx(HKEY_CURRENT_USER, (base + "\\Missing").c_str(), 0,
                                                  KEY_ALL_ACCESS, &key));
    note("RegOpenKeyA missing", f.regOpenKey(HKEY_CURRENT_USER, (base + "\\Missing").c_str(), &key));
    // This handle serves every call below up to RegCloseKey; the two failing opens come first so
    // that they cannot disturb it.
    note("RegOpenKeyExA", f.regOpenKeyEx(HKEY_CURRENT_USER, base.c_str(), 0, KEY_ALL_ACCESS, &key));

    // The text holds a byte outside ASCII followed by the byte of a backslash. They appear as 955c
    // in the hex dump, so a change to either byte shows up in the log. The size passed below
    // includes the closing NUL, making 18 bytes.
    const char text[] = "RDSCRIPT \x95\x5C value";
    note("RegSetValueExA text", f.regSetValueEx(key, "Text", 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                                                 sizeof text));
    // Logged from memory in little-endian order, 42 reads 2a000000.
    const DWORD number = 42;
    note("RegSetValueExA number", f.regSetValueEx(key, "Number", 0, REG_DWORD,
                                                   reinterpret_cast<const BYTE*>(&number), sizeof number));

    // RegEnumValueA overwrites both sizes with the lengths it found, so they are set afresh for
    // each index. The first code other than success ends the walk, and its index is the number of
    // values: with Text and Number stored, the end is noted at 2.
    for (DWORD index = 0;; ++index) {
        char name[260];
        DWORD nameSize = sizeof name, type = 0;
        BYTE data[260];
        DWORD dataSize = sizeof data;
        const LONG rc = f.regEnumValue(key, index, name, &nameSize, nullptr, &type, data, &dataSize);
        if (rc != ERROR_SUCCESS) {
            note("RegEnumValueA end " + std::to_string(index), rc);
            break;
        }
        // On return nameSize leaves out the NUL, so "Text" is logged with size 4.
        note("RegEnumValueA " + std::to_string(index) + " " + name + " size " + std::to_string(nameSize) +
                 " type " + std::to_string(type) + " data " + Hex(data, dataSize),
             rc);
    }
    {
        // Two bytes are too few for either "Text" or "Number", so the result does not depend on
        // which value is listed first.
        char name[2];
        DWORD nameSize = sizeof name;
        note("RegEnumValueA short name", f.regEnumValue(key, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr));
    }
    // Only direct children are listed, so Deeper does not appear and the walk ends at index 2.
    // Unlike RegEnumValueA, this call takes the buffer size by value.
    for (DWORD index = 0;; ++index) {
        char name[260];
        const LONG rc = f.regEnumKey(key, index, name, sizeof name);
        if (rc != ERROR_SUCCESS) {
            note("RegEnumKeyA end " + std::to_string(index), rc);
            break;
        }
        note("RegEnumKeyA " + std::to_string(index) + " " + name, rc);
    }

    {
        char name[8];
        note("RegEnumKeyA exact buffer", f.regEnumKey(key, 0, name, 5)); // "Sub1" and its NUL
        // One byte less leaves no room for the NUL. Sub1 and Sub2 are equally long, so the order
        // of the keys does not matter for either call.
        note("RegEnumKeyA short buffer", f.regEnumKey(key, 0, name, 4));
    }
    // RegDeleteKeyA refuses a key that still has sub-keys, so the first attempt on Sub2 must fail
    // and the same call succeeds once Deeper is gone. Changing this order changes the logged
    // codes.
    note("RegDeleteKeyA with sub-keys", f.regDeleteKey(key, "Sub2"));
    note("RegDeleteKeyA deeper", f.regDeleteKey(key, "Sub2\\Deeper"));
    note("RegDeleteKeyA emptied", f.regDeleteKey(key, "Sub2"));
    note("RegDeleteKeyA leaf", f.regDeleteKey(key, "Sub1"));
    note("RegDeleteKeyA missing", f.regDeleteKey(key, "Sub1"));
    note("RegDeleteValueA", f.regDeleteValue(key, "Text"));
    note("RegDeleteValueA missing", f.regDeleteValue(key, "Text"));
    // Both sub-keys are gone by now, so index 0 names nothing. This code is only compared between
    // the two runs.
    note("RegEnumKeyA after deleting", f.regEnumKey(key, 0, nullptr, 0));
    note("RegCloseKey", f.regCloseKey(key));

    HKEY again = nullptr;
    note("RegOpenKeyA", f.regOpenKey(HKEY_CURRENT_USER, base.c_str(), &again));
    note("RegCloseKey again", f.regCloseKey(again));
    note("RegCloseKey null", f.regCloseKey(nullptr));

    // Removes the parent of the test key as well. The next run then starts from nothing, and the
    // registry test checks at its end that the parent is gone.
    DeleteTree(HKEY_CURRENT_USER, "Software\\DrvUninstTests");
    return log;
}

// The error code is read only on failure. Callers set the last error to 0 before each call, so a
// function that fails without setting one is logged as 0 and not with a leftover code.
std::string Outcome(BOOL ok)
{
    return ok ? "ok" : "failed " + std::to_string(GetLastError());
}

// The two-call pattern: size query, then the filling call; the name of each
// record is noted.
template <typename Record, typename Call, typename Name>
void NoteEnumeration(std::vector<std::string>& log, const std::string& what, Call call, Name nameOf)
{
    DWORD needed = 0, returned = 0;
    SetLastError(0);
    const BOOL sized = call(nullptr, 0, &needed, &returned);
    log.push_back(what + " size query " + Outcome(sized) + " needed " + std::to_string(needed));
    // Keeps at least one byte, so data() is a real address even when nothing is needed.
    std::vector<BYTE> buffer(needed ? needed : 1);
    SetLastError(0);
    // The size goes in by value while the address of the same variable receives the new size, so
    // the callee's write cannot alter the size it was given.
    const BOOL filled = call(buffer.data(), needed, &needed, &returned);
    std::string line = what + " " + Outcome(filled) + " returned " + std::to_string(returned);
    const auto* records = reinterpret_cast<const Record*>(buffer.data());
    // Records are read only after a successful fill. Their string pointers lead into buffer, so
    // the names are copied into the line while it still exists.
    for (DWORD i = 0; filled && i < returned; ++i)
        line += std::string(" [") + nameOf(records[i]) + "]";
    log.push_back(line);
}

std::vector<std::string> SpoolerScenario(const Functions& f)
{
    std::vector<std::string> log;
    // The flags become part of the label, giving "EnumPrintersA 2" and "EnumPrintersA 6", which
    // keeps the two listings apart in the log.
    for (DWORD flags : {DWORD(PRINTER_ENUM_LOCAL), DWORD(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS)}) {
        NoteEnumeration<PRINTER_INFO_2A>(
            log, "EnumPrintersA " + std::to_string(flags),
            [&](BYTE* b, DWORD s, DWORD* n, DWORD* r) { return f.enumPrinters(flags, nullptr, 2, b, s, n, r); },
            [](const PRINTER_INFO_2A& p) { return std::string(p.pPrinterName); });
    }
    NoteEnumeration<PRINTPROCESSOR_INFO_1A>(
        log, "EnumPrintProcessorsA",
        [&](BYTE* b, DWORD s, DWORD* n, DWORD* r) { return f.enumPrintProcessors(nullptr, nullptr, 1, b, s, n, r); },
        [](const PRINTPROCESSOR_INFO_1A& p) { return std::string(p.pName); });
    // The driver path is logged beside the name, so a driver reported from another folder counts
    // as a difference.
    NoteEnumeration<DRIVER_INFO_2A>(
        log, "EnumPrinterDriversA",
        [&](BYTE* b, DWORD s, DWORD* n, DWORD* r) { return f.enumPrinterDrivers(nullptr, nullptr, 2, b, s, n, r); },
        [](const DRIVER_INFO_2A& d) { return std::string(d.pName) + " " + d.pDriverPath; });

    // A null environment asks for that of the local machine. The cast gives all entries one type,
    // which the braced list needs.
    for (const char* environment : {static_cast<const char*>(nullptr), "Windows 4.0", "Windows NT x86",
                                    "Windows x64", "No Such Environment"}) {
        // The API takes a non-const string, so the name is copied into a writable array; 32 bytes
        // hold the longest one here, 19 characters and a NUL.
        char env[32] = {};
        if (environment)
            std::strcpy(env, environment);
        LPSTR arg = environment ? env : nullptr;
        const std::string label = environment ? environment : "NULL";
        BYTE buffer[260] = {};
        DWORD needed = 0;
        SetLastError(0);
        BOOL ok = f.getPrinterDriverDirectory(nullptr, arg, 1, buffer, sizeof buffer, &needed);
        log.push_back("GetPrinterDriverDirectoryA " + label + " " + Outcome(ok) + " " +
                      (ok ? reinterpret_cast<char*>(buffer) : ""));
        SetLastError(0);
        // Four bytes cannot hold a directory path, so a known environment fails here and reports
        // the size it needs.
        ok = f.getPrinterDriverDirectory(nullptr, arg, 1, buffer, 4, &needed);
        log.push_back("GetPrinterDriverDirectoryA short " + label + " " + Outcome(ok) + " needed " +
                      std::to_string(needed));
        SetLastError(0);
        ok = f.getPrintProcessorDirectory(nullptr, arg, 1, buffer, sizeof buffer, &needed);
        log.push_back("GetPrintProcessorDirectoryA " + label + " " + Outcome(ok) + " " +
                      (ok ? reinterpret_cast<char*>(buffer) : ""));
    }

    char missing[] = "DrvUninst No Such Printer";
    HANDLE printer = nullptr;
    SetLastError(0);
    log.push_back("OpenPrinterA missing " + Outcome(f.openPrinter(missing, &printer, nullptr)));
    SetLastError(0);
    // A null printer name opens the local print server, which gives a handle even when no printer
    // is installed.
    const BOOL server = f.openPrinter(nullptr, &printer, nullptr);
    log.push_back("OpenPrinterA server " + Outcome(server));
    if (server) {
        char value[] = "DrvUninstNoSuchValue";
        BYTE data[64];
        DWORD type = 0, needed = 0;
        // GetPrinterDataA returns its error code directly, so it is logged as rc and does not go
        // through Outcome.
        log.push_back("GetPrinterDataA missing rc=" +
                      std::to_string(f.getPrinterData(printer, value, &type, data, sizeof data, &needed)));
        SetLastError(0);
        log.push_back("ClosePrinter " + Outcome(f.closePrinter(printer)));
    }
    // The monitor does not exist, so the call can be made for real without removing anything from
    // the system.
    char monitor[] = "DrvUninst No Such Monitor";
    SetLastError(0);
    log.push_back("DeleteMonitorA missing " + Outcome(f.deleteMonitor(nullptr, nullptr, monitor)));
    return log;
}

// Joined into one text, two differing logs are shown by the test framework as a line-by-line
// difference.
std::string Lines(const std::vector<std::string>& log)
{
    std::ostringstream out;
    for (const std::string& line : log)
        out << line << "\n";
    return out.str();
}

// Compares whole lines, so looking for an ending of "rc=2" does not match a line ending in
// "rc=259".
bool Has(const std::vector<std::string>& log, const std::string& line)
{
    for (const std::string& l : log)
        if (l == line)
            return true;
    return false;
}

// For lines that hold paths: the system directory and the spooler may spell the same folder with
// different case.
bool HasNoCase(const std::vector<std::string>& log, const std::string& line)
{
    for (const std::string& l : log)
        if (_stricmp(l.c_str(), line.c_str()) == 0)
            return true;
    return false;
}

class SpoolOps : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed assertion here keeps the test body from running, so no scenario calls through a
        // null pointer.
        ASSERT_NE(spoolOps.module, nullptr) << "SPOOLOPS.dll does not load: " << GetLastError();
        ASSERT_NE(advapi32.module, nullptr);
        ASSERT_NE(winspool.module, nullptr);
        Fill(viaSpoolOps, spoolOps, spoolOps);
        Fill(viaWindows, advapi32, winspool);
        ASSERT_TRUE(viaSpoolOps.Complete());
        ASSERT_TRUE(viaWindows.Complete());
    }

    // The modules are members so that the libraries stay loaded for as long as the two tables are
    // in use.
    CModule spoolOps{"SPOOLOPS.dll"};
    CModule advapi32{"advapi32.dll"};
    CModule winspool{"winspool.drv"};
    Functions viaSpoolOps;
    Functions viaWindows;
};

TEST_F(SpoolOps, EveryFunctionIsExported)
{
    for (const std::string& name : SpoolOpsFunctions())
        EXPECT_NE(GetProcAddress(spoolOps.module, name.c_str()), nullptr) << name;
    // Its own names for the functions stay inside.
    EXPECT_EQ(GetProcAddress(spoolOps.module, "So_EnumPrintersA"), nullptr);
}

TEST_F(SpoolOps, RegistryCallsAnswerAsWindows)
{
    const auto windows = RegistryScenario(viaWindows);
    const auto spoolOpsLog = RegistryScenario(viaSpoolOps);
    EXPECT_EQ(Lines(spoolOpsLog), Lines(windows));

    // The scenario itself did what it set out to do.
    EXPECT_TRUE(Has(windows, "RegOpenKeyExA missing rc=2")) << Lines(windows);
    // If this open had failed, every later call would fail alike in both runs and the logs would
    // still be equal; the checks from here on rule that out.
    EXPECT_TRUE(Has(windows, "RegOpenKeyExA rc=0")) << Lines(windows);
    EXPECT_TRUE(Has(windows, "RegEnumValueA end 2 rc=259")) << Lines(windows);
    EXPECT_TRUE(Has(windows, "RegEnumValueA short name rc=234")) << Lines(windows);
    EXPECT_TRUE(Has(windows, "RegEnumKeyA end 2 rc=259")) << Lines(windows);
    EXPECT_TRUE(Has(windows, "RegEnumKeyA exact buffer rc=0")) << Lines(windows);
    EXPECT_TRUE(Has(windows, "RegEnumKeyA short buffer rc=234")) << Lines(windows);
    EXPECT_TRUE(Has(windows, "RegDeleteKeyA with sub-keys rc=5")) << Lines(windows);
    EXPECT_TRUE(Has(windows, "RegDeleteValueA missing rc=2")) << Lines(windows);
    EXPECT_TRUE(Has(windows, "RegCloseKey null rc=6")) << Lines(windows);
    // The open must fail, which shows that the scenarios left no key behind.
    HKEY left = nullptr;
    EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\DrvUninstTests", 0, KEY_READ, &left), ERROR_SUCCESS);
}

TEST_F(SpoolOps, SpoolerCallsAnswerAsWindows)
{
    const auto windows = SpoolerScenario(viaWindows);
    const auto spoolOpsLog = SpoolerScenario(viaSpoolOps);
    EXPECT_EQ(Lines(spoolOpsLog), Lines(windows));

    EXPECT_TRUE(Has(windows, "OpenPrinterA missing failed " + std::to_string(ERROR_INVALID_PRINTER_NAME)))
        << Lines(windows);
    char system[MAX_PATH];
    GetSystemDirectoryA(system, MAX_PATH);
    // With C:\windows\system32 as the system directory, drivers is
    // C:\windows\system32\spool\drivers\x64, 37 characters, so the short call must ask for 38
    // bytes with the NUL. The x64 folder is expected for a null environment, which ties these
    // checks to a 64-bit system.
    const std::string spool = std::string(system) + "\\spool\\";
    const std::string drivers = spool + "drivers\\x64";
    EXPECT_TRUE(Has(windows, "GetPrinterDriverDirectoryA short NULL failed " +
                                 std::to_string(ERROR_INSUFFICIENT_BUFFER) + " needed " +
                                 std::to_string(drivers.size() + 1)))
        << Lines(windows);
    EXPECT_TRUE(HasNoCase(windows, "GetPrinterDriverDirectoryA NULL ok " + drivers)) << Lines(windows);
    EXPECT_TRUE(HasNoCase(windows, "GetPrinterDriverDirectoryA Windows 4.0 ok " + spool + "drivers\\win40"))
        << Lines(windows);
    EXPECT_TRUE(HasNoCase(windows, "GetPrintProcessorDirectoryA NULL ok " + spool + "prtprocs\\x64"))
        << Lines(windows);
    EXPECT_TRUE(Has(windows, "DeleteMonitorA missing failed 3000")) << Lines(windows);
}

} // namespace
