// benchrun: one scale of the benchmark (tools/bench.sh runs it in a throwaway
// prefix, once per scale).
//
//   benchrun SCALE RESULTS.json
//
// Builds a maker's installation SCALE times the size of the small one, runs
// the real drvuninst.exe through its loading and the removal of every maker's
// printer (driven from outside like a user), reads the program's timing trace
// (DRV_BENCH_TRACE) and then measures the bare platform calls of the same
// work on a world of the same size. Writes one JSON array of result rows.
//
// The small world (SCALE 1): 1 uninstall profile with 4 of the maker's
// printers and 1 printer of another maker (5 printers), 20 Files entries,
// 500 files in the searched folders, 50 registry keys and an INI file of 100
// lines; every figure grows with SCALE.
#include "Process.h"
#include "ProgramRun.h"
#include "TestWorld.h"

#include "removal/RegistryEntry.h"
#include "removal/RemovalContext.h"
#include "removal/RemovalSteps.h"
#include "removal/backup/Backup.h"

#include <windows.h>
#include <aclapi.h>
#include <shlobj.h>
#include <winspool.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace drive;
using testworld::Place;
using testworld::TestWorld;

namespace {

constexpr DWORD kTimeout = 30 * 60 * 1000;
constexpr char kProgramDir[] = "C:\\drvbench\\";
constexpr char kOemFolder[] = "C:\\ORVBENCH\\OEM";
constexpr char kForeignDriver[] = "Quellon LaserBase 5";
constexpr int kMakerPrintersPerProfile = 4;
constexpr int kFilesPerProfile = 20;
constexpr int kFillerPerScale = 500;
constexpr int kKeysPerProfile = 50;
constexpr int kIniSections = 10;
constexpr int kIniKeysPerSection = 9; // with the header: 100 lines a file
constexpr int kIniEntriesPerProfile = 10;
constexpr int kLoadingPeriod = 300;
constexpr int kRemovalPeriod = 200;
constexpr int kLastRemovalStep = STEP_PASS_COMPLETE;
// The OEM tree: kOemBranches folders, each with kOemLeaves sub-folders.
constexpr int kOemBranches = 10;
constexpr int kOemLeaves = 2;

std::string Format(const char* format, int n)
{
    char text[64];
    std::snprintf(text, sizeof text, format, n);
    return text;
}

std::string ProfileName(int profile) { return Format("Q%03d", profile); }

double Now()
{
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

bool WriteFileText(const std::string& path, const std::string& text)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
              written == text.size();
    CloseHandle(file);
    return ok;
}

// The folders of the OEM tree, the tree's top first.
std::vector<std::string> OemFolders()
{
    std::vector<std::string> folders{kOemFolder};
    for (int b = 0; b < kOemBranches; ++b) {
        const std::string branch = std::string(kOemFolder) + Format("\\D%02d", b);
        folders.push_back(branch);
        for (int l = 0; l < kOemLeaves; ++l)
            folders.push_back(branch + Format("\\L%d", l));
    }
    return folders;
}

// Copies of a file name where the files step finds them: the driver
// directory and one folder of the OEM tree.
std::vector<std::string> CopiesOf(const std::string& name, int index)
{
    const std::vector<std::string> oem = OemFolders();
    return {TestWorld::DriverDirectory() + name, oem[1 + index % (oem.size() - 1)] + "\\" + name};
}

class BenchWorld {
public:
    explicit BenchWorld(int scale) : scale(scale) {}

    bool Build(std::string& error)
    {
        if (!MakeFolders(error) || !Drivers(error) || !Printers(error) || !Scripts(error) ||
            !Files(error) || !Registry(error) || !IniFiles(error))
            return false;
        return true;
    }

    int scale;
    TestWorld world{"bench"};
    std::vector<std::string> makerPrinters;

private:
    int Profiles() const { return scale; }

    bool MakeFolders(std::string& error)
    {
        for (const std::string& folder : OemFolders())
            if (!world.MakeDirectory(folder)) {
                error = "folder " + folder;
                return false;
            }
        const std::string fill = TestWorld::DriverDirectory() + "FILL";
        CreateDirectoryA(fill.c_str(), nullptr);
        CreateDirectoryA(kProgramDir, nullptr);
        ProgramCopy copy;
        if (!copy.Place(kProgramDir, {"drvuninst.exe"}, &world)) {
            error = copy.Error();
            return false;
        }
        return true;
    }

    bool Drivers(std::string& error)
    {
        if (!world.InstallDriver(testworld::OtherMakersDriver(kForeignDriver, "5"))) {
            error = "foreign driver";
            return false;
        }
        for (int p = 1; p <= Profiles(); ++p) {
            testworld::DriverSpec driver;
            driver.name = ProfileName(p);
            driver.dataFile = ProfileName(p) + ".PPD";
            if (!world.InstallDriver(driver)) {
                error = "driver " + driver.name;
                return false;
            }
        }
        return true;
    }

    bool Printers(std::string& error)
    {
        for (int p = 1; p <= Profiles(); ++p) {
            for (int k = 1; k <= kMakerPrintersPerProfile; ++k) {
                const testworld::PrinterSpec printer =
                    testworld::PrinterOn(ProfileName(p) + Format(" Bench %d", k), ProfileName(p), true);
                if (!world.InstallPrinter(printer)) {
                    error = "printer " + printer.name;
                    return false;
                }
                makerPrinters.push_back(printer.name);
            }
            const testworld::PrinterSpec foreign =
                testworld::PrinterOn(std::string(kForeignDriver) + Format(" #%d", p), kForeignDriver);
            if (!world.InstallPrinter(foreign)) {
                error = "printer " + foreign.name;
                return false;
            }
        }
        return true;
    }

    // The program finds scripts under one name in four folders; the profiles
    // are spread over those four scripts.
    bool Scripts(std::string& error)
    {
        const Place places[] = {Place::DriverDir, Place::DriverDir3, Place::SystemDir};
        const int fileCount = std::min(4, Profiles());
        for (int f = 0; f < fileCount; ++f) {
            std::string starters = "[UnPrinterDrivers]\r\n";
            std::string sections;
            for (int p = 1 + f; p <= Profiles(); p += fileCount) {
                const std::string name = ProfileName(p);
                starters += name + "," + name + "\r\n";
                sections += "[" + name + ".Files]\r\n";
                for (int n = 1; n <= kFilesPerProfile; ++n)
                    sections += name + Format("F%02d.DAT\r\n", n);
                sections += "[" + name + ".RegistryKeys]\r\n";
                for (int n = 1; n <= kKeysPerProfile; ++n)
                    sections += "HKLM,\"SOFTWARE\\ORVBENCH\\" + name + Format("\\K%02d\",\"\",0\r\n", n);
                sections += "[" + name + ".DeleteIni]\r\n";
                for (int n = 1; n <= kIniEntriesPerProfile; ++n)
                    sections += name + Format(".INI,S%02d,", n) + Format("K%02d\r\n", n % kIniKeysPerSection + 1);
            }
            const std::string text = "; bench world\r\n" + starters + sections;
            bool ok = f < 3 ? world.InstallScript(places[f], text)
                            : world.PutFile(std::string(kProgramDir) + "RDSCRIPT.unm", text);
            if (!ok) {
                error = "script";
                return false;
            }
        }
        return true;
    }

    bool Files(std::string& error)
    {
        int index = 0;
        for (int p = 1; p <= Profiles(); ++p)
            for (int n = 1; n <= kFilesPerProfile; ++n, ++index)
                for (const std::string& path : CopiesOf(ProfileName(p) + Format("F%02d.DAT", n), index))
                    if (!WriteFileText(path, "bench file\r\n")) {
                        error = "file " + path;
                        return false;
                    }
        // Files of nobody in the searched folders: a fifth in the driver
        // directory's FILL folder, the rest over the OEM tree.
        const std::vector<std::string> oem = OemFolders();
        const std::string fill = TestWorld::DriverDirectory() + "FILL\\";
        const int fillers = kFillerPerScale * scale;
        for (int n = 0; n < fillers; ++n) {
            const std::string name = Format("KEEP%05d.BIN", n);
            const std::string path = n % 5 == 0 ? fill + name : oem[n % oem.size()] + "\\" + name;
            if (!WriteFileText(path, "kept\r\n")) {
                error = "file " + path;
                return false;
            }
        }
        if (!world.SetRegistryString(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVANTA\\OEM02\\OEMPaths", "1",
                                     kOemFolder)) {
            error = "OEMPaths";
            return false;
        }
        return true;
    }

    bool Registry(std::string& error)
    {
        for (int p = 1; p <= Profiles(); ++p)
            for (int n = 1; n <= kKeysPerProfile; ++n) {
                const std::string key = "SOFTWARE\\ORVBENCH\\" + ProfileName(p) + Format("\\K%02d", n);
                HKEY handle = nullptr;
                if (RegCreateKeyA(HKEY_LOCAL_MACHINE, key.c_str(), &handle) != ERROR_SUCCESS) {
                    error = "key " + key;
                    return false;
                }
                RegSetValueExA(handle, "Value", 0, REG_SZ, reinterpret_cast<const BYTE*>("bench"), 6);
                RegCloseKey(handle);
            }
        return true;
    }

    bool IniFiles(std::string& error)
    {
        const std::string windows = TestWorld::PlacePath(Place::WindowsDir);
        for (int p = 1; p <= Profiles(); ++p) {
            std::string text;
            for (int s = 1; s <= kIniSections; ++s) {
                text += Format("[S%02d]\r\n", s);
                for (int k = 1; k <= kIniKeysPerSection; ++k)
                    text += Format("K%02d=", k) + Format("value %d\r\n", k);
            }
            if (!WriteFileText(windows + ProfileName(p) + ".INI", text)) {
                error = "INI file";
                return false;
            }
        }
        return true;
    }
};

// --- the program's trace ---

struct Span {
    int count = 0;
    double sum = 0.0;
    double max = 0.0;
    void Add(double value)
    {
        ++count;
        AddSlice(value);
    }
    // A slice of a tick's step: its time, no tick of the schedule.
    void AddSlice(double value)
    {
        sum += value;
        max = std::max(max, value);
    }
};

struct Trace {
    std::map<int, Span> loadTicks, removeTicks, removeSteps;
    // A step in slices, from its tick to its last slice's end: its part
    // thread works between the slices too.
    std::map<int, double> loadWall, removeWall;
    Span loadScripts, buildPlan, files;
    // The printer listing on its own thread, from the spooler's start to the
    // end of its last printer (it runs while the scripts load).
    Span loadListing;
    // The other parts of the files step, for its profile.
    std::map<std::string, Span> filesParts;
    // Where a step's time goes ("part_<name>" events of that step), by step
    // and name.
    std::map<std::pair<int, std::string>, Span> stepParts;
    double loadStart = -1, loadEnd = -1, removeStart = -1, removeEnd = -1;
    int loadedScripts = 0;
    // The longest time the program took no message from its queue, in the
    // loading and in the removal (the trace is in time order).
    double loadGap = 0, removeGap = 0;
    // The backup's own time in the removal (its saves, journal lines and
    // manifests), traced at each manifest it writes.
    Span backup;
};

bool ReadTrace(const std::string& path, Trace& trace)
{
    std::ifstream in(path);
    std::string event;
    int step = 0;
    double value = 0;
    bool any = false;
    while (in >> event >> step >> value) {
        any = true;
        if (event == "load_tick")
            trace.loadTicks[step].Add(value);
        else if (event == "load_slice")
            trace.loadTicks[step].AddSlice(value);
        else if (event == "remove_tick")
            trace.removeTicks[step].Add(value);
        else if (event == "remove_slice")
            trace.removeTicks[step].AddSlice(value);
        else if (event == "load_step_wall")
            trace.loadWall[step] += value;
        else if (event == "remove_step_wall")
            trace.removeWall[step] += value;
        else if (event == "remove_step")
            trace.removeSteps[step].Add(value);
        else if (event == "load_listing")
            trace.loadListing.Add(value);
        else if (event == "load_scripts") {
            trace.loadScripts.Add(value);
            trace.loadedScripts = step;
        } else if (event == "build_plan")
            trace.buildPlan.Add(value);
        else if (event == "files")
            trace.files.Add(value);
        else if (event == "backup")
            trace.backup.Add(value);
        else if (event.compare(0, 5, "part_") == 0)
            trace.stepParts[{step, event.substr(5)}].Add(value);
        else if (event == "oem_inf" || event == "driver_packages" || event == "driver_data")
            trace.filesParts[event].Add(value);
        else if (event == "load_start")
            trace.loadStart = value;
        else if (event == "load_end")
            trace.loadEnd = value;
        else if (event == "remove_start")
            trace.removeStart = value;
        else if (event == "remove_end")
            trace.removeEnd = value;
        else if (event == "message_gap") {
            if (trace.loadStart >= 0 && trace.loadEnd < 0)
                trace.loadGap = std::max(trace.loadGap, value);
            else if (trace.removeStart >= 0 && trace.removeEnd < 0)
                trace.removeGap = std::max(trace.removeGap, value);
        }
    }
    return any;
}

// --- driving the program ---

// Keeps messages waiting in the program's queue, as a user moving the mouse
// would: the main window gets WM_NULL every 10 ms, so the trace's gaps
// between messages taken are the times the program did not answer.
struct Pinger {
    DWORD pid = 0;
    volatile LONG stop = 0;
    HANDLE thread = nullptr;

    static DWORD WINAPI Run(void* self)
    {
        Pinger& p = *static_cast<Pinger*>(self);
        while (!p.stop) {
            HWND main = FindWindowA(kMainClass, nullptr);
            if (main && ProcessOf(main) == p.pid)
                PostMessageA(main, WM_NULL, 0, 0);
            Sleep(10);
        }
        return 0;
    }
    explicit Pinger(DWORD pid) : pid(pid) { thread = CreateThread(nullptr, 0, Run, this, 0, nullptr); }
    ~Pinger()
    {
        stop = 1;
        if (thread) {
            WaitForSingleObject(thread, 5000);
            CloseHandle(thread);
        }
    }
};

// The outside traffic the program has while it runs, kept up while the floors
// are measured, so that a step and its floor are timed alike: a window of the
// benchmark's own, of the main window's class, takes the pinger's message
// every 10 ms on a thread of its own, and every 20 ms the top windows are
// looked over for a message box, as the wait for the completion message does.
// Each of them costs the wineserver a few requests, which every other call
// then waits behind.
class FloorTraffic {
public:
    FloorTraffic()
    {
        windowThread = CreateThread(nullptr, 0, Window, this, 0, nullptr);
        WaitUntil([&] { return window != nullptr; }, 5000);
        pinger.reset(new Pinger(GetCurrentProcessId()));
        looker = CreateThread(nullptr, 0, Look, this, 0, nullptr);
    }
    ~FloorTraffic()
    {
        stop = 1;
        if (looker) {
            WaitForSingleObject(looker, 5000);
            CloseHandle(looker);
        }
        pinger.reset();
        if (window)
            PostMessageA(window, WM_CLOSE, 0, 0);
        if (windowThread) {
            WaitForSingleObject(windowThread, 5000);
            CloseHandle(windowThread);
        }
    }
    FloorTraffic(const FloorTraffic&) = delete;
    FloorTraffic& operator=(const FloorTraffic&) = delete;

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_DESTROY)
            PostQuitMessage(0);
        return DefWindowProcA(window, message, wParam, lParam);
    }
    static DWORD WINAPI Window(void* self)
    {
        FloorTraffic& traffic = *static_cast<FloorTraffic*>(self);
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = Procedure;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = kMainClass;
        RegisterClassA(&windowClass);
        traffic.window = CreateWindowA(kMainClass, "floors", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                       windowClass.hInstance, nullptr);
        MSG message;
        while (traffic.window && GetMessageA(&message, nullptr, 0, 0) > 0)
            DispatchMessageA(&message);
        return 0;
    }
    static DWORD WINAPI Look(void* self)
    {
        FloorTraffic& traffic = *static_cast<FloorTraffic*>(self);
        while (!traffic.stop) {
            FindMessageBox(GetCurrentProcessId());
            Sleep(20);
        }
        return 0;
    }

    HWND volatile window = nullptr;
    HANDLE windowThread = nullptr;
    HANDLE looker = nullptr;
    volatile LONG stop = 0;
    std::unique_ptr<Pinger> pinger;
};

bool RunProgram(const std::string& tracePath, std::string& error)
{
    DeleteFileA(tracePath.c_str());
    SetEnvironmentVariableA("DRV_BENCH_TRACE", tracePath.c_str());
    ProgramRun app;
    if (!app.Launch(std::string(kProgramDir) + "drvuninst.exe").empty()) {
        error = "the program did not start";
        return false;
    }
    Pinger pinger(app.pid);
    const std::string loading = app.WaitForSelection({}, kTimeout);
    if (!loading.empty()) {
        error = "loading did not end: " + loading;
        return false;
    }
    HWND main = app.MainWindow();
    if (!app.SelectView()) {
        error = "no selection view";
        return false;
    }
    {
        const auto list = app.Selection();
        const int count = list->Count();
        for (int item = 0; item < count; ++item)
            list->SetSelected(item, true);
        std::fprintf(stderr, "benchrun: %d printers offered and selected\n", count);
    }
    error = app.Uninstall(60000);
    if (!error.empty())
        return false;
    HWND box = app.NextMessageBox(kTimeout);
    if (!box) {
        error = "no completion message";
        return false;
    }
    std::fprintf(stderr, "benchrun: completion message answered\n");
    HWND answer = GetDlgItem(box, IDOK);
    Click(answer ? answer : GetDlgItem(box, IDNO));
    WaitUntil([&] { return !app.AnswerBackupNotice() && !FindMessageBox(app.pid) && Enabled(main, IDC_EXIT); }, 60000);
    PostMessageA(main, WM_CLOSE, 0, 0);
    DWORD code = 0;
    if (!app.WaitExit(60000, &code)) {
        TerminateProcess(app.process, 1);
        error = "the program did not end";
        return false;
    }
    return true;
}

// --- the bare platform calls ---

struct Baselines {
    double printers = 0, drivers = 0, registry = 0, files = 0;
    // The parts of two baselines, for the profile of their steps: the
    // listing and the deletions of the files, and the registry step's test
    // for sub-keys (open, enumerate, close) before each deletion.
    double filesListing = 0, filesDeletion = 0, registrySubKeyTest = 0;
    // The printers' opening alone (the rest of base.printers is their
    // deletion and closing), beside the step's open and deletion parts.
    double printersOpen = 0;
    // Of the printers' own calls: the listing of the printers that stay.
    double printersListing = 0;
    // What the steps must ask besides their deletions, made bare too: each
    // printer's jobs, class key id and user values, and the listing of the
    // printers that stay once they went; the listings that tell
    // the drivers step which drivers are there and which printers stay; each
    // deleted file's Windows-own test (the header, the owner, the system's
    // protection). With them a step's floor is baseline plus these.
    double printersOwnCalls = 0, driversListings = 0, filesWindowsOwnTest = 0;
    // The files step's OEM INF files: it asks once which printers stay (one
    // EnumPrintersA level 2) and lists the INF folder's "oem*.inf".
    double filesOemInf = 0;
    // The files step's listing of the drivers that stay (EnumPrinterDriversA
    // level 3 in each environment), whose files it keeps.
    double filesDriverListing = 0;
    unsigned long listed = 0;
};

// The same calls as the files step's Windows-own test of one file.
using SfcQuery = BOOL(WINAPI*)(HANDLE, LPCWSTR);

void WindowsOwnTest(const std::string& path, SfcQuery sfc)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    char header[2];
    DWORD read = 0;
    ReadFile(file, header, sizeof header, &read, nullptr);
    if (sfc) {
        wchar_t wide[MAX_PATH];
        if (MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH))
            sfc(nullptr, wide);
    }
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &descriptor) == ERROR_SUCCESS)
        LocalFree(descriptor);
    CloseHandle(file);
}

void ListTree(const std::string& folder, int depth, unsigned long& listed)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*.*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    std::vector<std::string> subfolders;
    do {
        ++listed;
        if (found.cFileName[0] != '.' && (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
            !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            subfolders.push_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    if (depth <= 0)
        return;
    for (const std::string& sub : subfolders)
        ListTree(folder + "\\" + sub, depth - 1, listed);
}

std::string WithoutBackslash(std::string folder)
{
    while (folder.size() > 3 && folder.back() == '\\')
        folder.pop_back();
    return folder;
}

// The three environments the drivers and files steps ask about.
const char* const kEnvironments[] = {nullptr, "Windows NT x86", "Windows 4.0"};

// The drivers of every environment, at level 2 (the drivers step's listing
// of what is there) or 3 (the files step's, with each driver's files).
void ListDriversOfEveryEnvironment(DWORD level)
{
    for (const char* environment : kEnvironments) {
        DWORD needed = 0, returned = 0;
        EnumPrinterDriversA(nullptr, const_cast<char*>(environment), level, nullptr, 0, &needed, &returned);
        std::vector<BYTE> buffer(needed ? needed : 1);
        EnumPrinterDriversA(nullptr, const_cast<char*>(environment), level, buffer.data(), needed, &needed,
                            &returned);
    }
}

// The listing the printers, drivers and files steps each make once to learn
// which printers stay and the driver of each: EnumPrintersA level 2.
void ListPrintersWithDrivers()
{
    DWORD needed = 0, returned = 0;
    EnumPrintersA(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 2, nullptr, 0, &needed, &returned);
    std::vector<BYTE> buffer(needed ? needed : 1);
    EnumPrintersA(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 2, buffer.data(), needed, &needed,
                  &returned);
}

bool MeasureBaselines(BenchWorld& bench, Baselines& base, std::string& error)
{
    TestWorld& world = bench.world;
    const int scale = bench.scale;

    // Drivers: one for each the program removed (deleted below, in the three
    // environments the drivers step asks about).
    std::vector<std::string> drivers;
    for (int p = 1; p <= scale; ++p) {
        testworld::DriverSpec driver;
        driver.name = Format("Bench Baseline Driver %d", p);
        driver.dataFile = Format("BASE%03d.PPD", p);
        if (!world.InstallDriver(driver)) {
            error = "baseline driver";
            return false;
        }
        drivers.push_back(driver.name);
    }

    // Printers: as many as the program removed and of the same kind as the
    // maker's, each driver with as many printers and each printer with the
    // maker's printer data: a printer with data of its own takes longer to
    // delete than one without (a third longer in Wine 8).
    std::vector<std::string> printers;
    for (std::size_t n = 0; n < bench.makerPrinters.size(); ++n) {
        const testworld::PrinterSpec printer =
            testworld::PrinterOn(Format("Bench Baseline %d", static_cast<int>(n)),
                                 drivers[n / kMakerPrintersPerProfile % drivers.size()], true);
        if (!world.InstallPrinter(printer)) {
            error = "baseline printer";
            return false;
        }
        printers.push_back(printer.name);
    }
    // The printers step's own calls beside the deletion, timed apart: the
    // jobs, the class key id while the printer is open, then the values named
    // like it in the user's four printer keys (opened once).
    const char* const userKeyNames[] = {"Printers\\DevModes2", "Printers\\Settings",
                                        "Software\\Microsoft\\Windows NT\\CurrentVersion\\Devices",
                                        "Software\\Microsoft\\Windows NT\\CurrentVersion\\PrinterPorts"};
    HKEY userKeys[4] = {};
    double start = Now();
    for (int k = 0; k < 4; ++k)
        if (RegOpenKeyExA(HKEY_CURRENT_USER, userKeyNames[k], 0, KEY_ALL_ACCESS, &userKeys[k]) != ERROR_SUCCESS)
            userKeys[k] = nullptr;
    base.printersOwnCalls += Now() - start;
    for (const std::string& name : printers) {
        HANDLE printer = nullptr;
        PRINTER_DEFAULTSA defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
        start = Now();
        const BOOL opened = OpenPrinterA(const_cast<char*>(name.c_str()), &printer, &defaults);
        base.printersOpen += Now() - start;
        base.printers += Now() - start;
        if (!opened)
            continue;
        start = Now();
        DWORD needed = 0, returned = 0;
        EnumJobsA(printer, 0, 100, 1, nullptr, 0, &needed, &returned);
        char id[32] = {};
        DWORD type = 0;
        GetPrinterDataA(printer, const_cast<char*>("UniqueID"), &type, reinterpret_cast<BYTE*>(id), sizeof id,
                        &needed);
        base.printersOwnCalls += Now() - start;
        start = Now();
        DeletePrinter(printer);
        ClosePrinter(printer);
        base.printers += Now() - start;
        start = Now();
        for (HKEY key : userKeys)
            if (key)
                RegDeleteValueA(key, name.c_str());
        base.printersOwnCalls += Now() - start;
    }
    start = Now();
    for (HKEY key : userKeys)
        if (key)
            RegCloseKey(key);
    base.printersOwnCalls += Now() - start;
    // Then, as the step does once its printers went, the spooler's listing
    // of the printers that stay (level 2: each one's driver), so that a
    // printer the list does not hold keeps its driver's items.
    start = Now();
    ListPrintersWithDrivers();
    base.printersListing = Now() - start;
    base.printersOwnCalls += base.printersListing;

    // The drivers' deletions, their printers gone. The listings the step
    // needs: which drivers each environment has, and (once for all three)
    // which printers stay and the driver each uses.
    start = Now();
    ListDriversOfEveryEnvironment(2);
    ListPrintersWithDrivers();
    base.driversListings = Now() - start;
    start = Now();
    for (const std::string& name : drivers)
        for (const char* environment : kEnvironments)
            DeletePrinterDriverA(nullptr, const_cast<char*>(environment), const_cast<char*>(name.c_str()));
    base.drivers = Now() - start;

    // Registry keys: as many, of the same shape (a value each, 50 below each
    // of SCALE parents), deleted one by one in the order the registry step
    // deletes its entries (its own ordering of the same entry texts: the
    // highest first).
    TextList entries;
    for (int p = 1; p <= scale; ++p)
        for (int n = 1; n <= kKeysPerProfile; ++n) {
            const std::string key = Format("SOFTWARE\\ORVBASE\\B%03d", p) + Format("\\K%02d", n);
            HKEY handle = nullptr;
            if (RegCreateKeyA(HKEY_LOCAL_MACHINE, key.c_str(), &handle) != ERROR_SUCCESS) {
                error = "baseline key";
                return false;
            }
            RegSetValueExA(handle, "Value", 0, REG_SZ, reinterpret_cast<const BYTE*>("bench"), 6);
            RegCloseKey(handle);
            entries.push_back("HKLM,\"" + key + "\",\"\",0");
        }
    OrderRegistryEntries(entries);
    std::vector<std::string> keys;
    for (const std::string& entry : entries)
        keys.push_back(ParseRegistryEntry(entry.c_str()).subKey);
    start = Now();
    for (const std::string& key : keys) {
        HKEY handle = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &handle) == ERROR_SUCCESS) {
            char name[MAX_PATH];
            RegEnumKeyA(handle, 0, name, sizeof name);
            RegCloseKey(handle);
        }
    }
    base.registrySubKeyTest = Now() - start;
    start = Now();
    for (const std::string& key : keys)
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, key.c_str());
    base.registry = Now() - start;

    // Files: the same number of copies where the program found its copies,
    // then one listing of every folder the files step searches (system
    // folders alone, spooler folders two levels deep, the OEM tree three)
    // and the deletions.
    std::vector<std::string> copies;
    for (int n = 0; n < scale * kFilesPerProfile; ++n)
        for (const std::string& path : CopiesOf(Format("BASE%05d.DAT", n), n)) {
            if (!WriteFileText(path, "bench file\r\n")) {
                error = "baseline file";
                return false;
            }
            copies.push_back(path);
        }
    CRemovalContext context;
    BuildDirectoryLists(context);
    start = Now();
    for (const std::string& folder : context.systemDirs)
        ListTree(WithoutBackslash(folder), 0, base.listed);
    for (const std::string& folder : context.spoolerDirs)
        ListTree(WithoutBackslash(folder), 2, base.listed);
    ListTree(kOemFolder, 3, base.listed);
    base.filesListing = Now() - start;
    const double deletions = Now();
    for (const std::string& path : copies)
        DeleteFileA(path.c_str());
    base.filesDeletion = Now() - deletions;
    base.files = Now() - start;

    // The Windows-own test of as many files, on copies made again.
    for (const std::string& path : copies)
        if (!WriteFileText(path, "bench file\r\n")) {
            error = "baseline file";
            return false;
        }
    char system[MAX_PATH] = {};
    GetSystemDirectoryA(system, sizeof system);
    HMODULE sfcLibrary = LoadLibraryA((std::string(system) + "\\sfc_os.dll").c_str());
    const SfcQuery sfc = sfcLibrary ? reinterpret_cast<SfcQuery>(reinterpret_cast<void (*)()>(
                                          GetProcAddress(sfcLibrary, "SfcIsFileProtected")))
                                    : nullptr;
    start = Now();
    for (const std::string& path : copies)
        WindowsOwnTest(path, sfc);
    base.filesWindowsOwnTest = Now() - start;
    // The drivers that stay, with their files, asked once at the step's start.
    start = Now();
    ListDriversOfEveryEnvironment(3);
    base.filesDriverListing = Now() - start;
    start = Now();
    {
        ListPrintersWithDrivers();
        char windowsDir[MAX_PATH] = {};
        GetWindowsDirectoryA(windowsDir, sizeof windowsDir);
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((std::string(windowsDir) + "\\inf\\oem*.inf").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            while (FindNextFileA(search, &found)) {
            }
            FindClose(search);
        }
    }
    base.filesOemInf = Now() - start;
    for (const std::string& path : copies)
        DeleteFileA(path.c_str());
    if (sfcLibrary)
        FreeLibrary(sfcLibrary);
    return true;
}

// The printer listing of the loading, call by call (its profile): one
// EnumPrintersA level 4, then for every printer OpenPrinterA, two
// GetPrinterDataA, GetPrinterA level 2 and ClosePrinter.
struct ListingProfile {
    double enumerate = 0, open = 0, data = 0, record = 0, close = 0;
    int printers = 0;
};

ListingProfile ProfilePrinterListing()
{
    ListingProfile profile;
    double start = Now();
    DWORD needed = 0, returned = 0;
    EnumPrintersA(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 4, nullptr, 0, &needed, &returned);
    std::vector<BYTE> buffer(needed ? needed : 1);
    if (!EnumPrintersA(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 4, buffer.data(), needed, &needed,
                       &returned))
        returned = 0;
    profile.enumerate = Now() - start;
    const auto* entries = reinterpret_cast<const PRINTER_INFO_4A*>(buffer.data());
    std::vector<BYTE> details(16384);
    for (DWORD n = 0; n < returned; ++n) {
        PRINTER_DEFAULTSA defaults = {nullptr, nullptr, PRINTER_READ};
        HANDLE printer = nullptr;
        start = Now();
        BOOL opened = OpenPrinterA(entries[n].pPrinterName, &printer, &defaults);
        profile.open += Now() - start;
        if (!opened)
            continue;
        ++profile.printers;
        start = Now();
        char data[257];
        DWORD type = 0, size = 0;
        GetPrinterDataA(printer, const_cast<char*>("TavrelDriver02"), &type, reinterpret_cast<BYTE*>(data),
                        sizeof data, &size);
        GetPrinterDataA(printer, const_cast<char*>("VeilorPrinter"), &type, reinterpret_cast<BYTE*>(data),
                        sizeof data, &size);
        profile.data += Now() - start;
        start = Now();
        DWORD detailNeeded = 0;
        GetPrinterA(printer, 2, details.data(), static_cast<DWORD>(details.size()), &detailNeeded);
        profile.record += Now() - start;
        start = Now();
        ClosePrinter(printer);
        profile.close += Now() - start;
    }
    return profile;
}

// --- unmdump lint ---

// Runs unmdump.exe (beside this program) with the arguments, its output
// discarded; the wall time in ms, process start included, or -1.
double TimeUnmdump(const std::string& arguments)
{
    const std::string exe = TestWorld::ProgramDirectory() + "unmdump.exe";
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE nul = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOA startup = testworld::StartupWithOutput(nul, nul);
    PROCESS_INFORMATION process = {};
    std::string command = "\"" + exe + "\" " + arguments;
    const double start = Now();
    const bool started = CreateProcessA(exe.c_str(), &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                        &startup, &process) != FALSE;
    double elapsed = -1;
    if (started) {
        if (WaitForSingleObject(process.hProcess, 600000) == WAIT_OBJECT_0)
            elapsed = Now() - start;
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    if (nul != INVALID_HANDLE_VALUE)
        CloseHandle(nul);
    return elapsed;
}

// The restore of the backup the window's removal kept: the newest folder of
// %ProgramData%\drvuninst\Backups put back by drvuninstc.exe --restore,
// timed from the process's start to its end (-1 when it did not run); items
// is what its manifest holds.
struct RestoreTime {
    double ms = -1;
    int items = 0;
    unsigned long long bytes = 0;
};

RestoreTime TimeRestore()
{
    RestoreTime result;
    char base[MAX_PATH] = {};
    SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, base);
    const std::string backups = std::string(base) + "\\drvuninst\\Backups\\";
    std::string newest;
    WIN32_FIND_DATAA entry = {};
    HANDLE find = FindFirstFileA((backups + "*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = entry.cFileName;
            if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != "." && name != ".." && name > newest)
                newest = name;
        } while (FindNextFileA(find, &entry));
        FindClose(find);
    }
    if (newest.empty())
        return result;
    CBackupReader reader;
    std::string reason;
    if (reader.Open(backups + newest, reason)) {
        result.items = static_cast<int>(reader.items.size());
        for (const CBackupItem& item : reader.items)
            for (const CBackupDataFile& file : item.files)
                result.bytes += file.size;
    }
    const std::string exe = TestWorld::ProgramDirectory() + "drvuninstc.exe";
    const std::string report = TestWorld::TempDirectory() + "drvbench-restore.json";
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE nul = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOA startup = testworld::StartupWithOutput(nul, nul);
    PROCESS_INFORMATION process = {};
    std::string command = "\"" + exe + "\" --restore \"" + backups + newest + "\" --report \"" + report + "\"";
    const double start = Now();
    if (CreateProcessA(exe.c_str(), &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                       &process)) {
        if (WaitForSingleObject(process.hProcess, 1200000) == WAIT_OBJECT_0)
            result.ms = Now() - start;
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    if (nul != INVALID_HANDLE_VALUE)
        CloseHandle(nul);
    DeleteFileA(report.c_str());
    return result;
}

// A script of 3,000 lines per scale for the lint: profiles whose category
// sections repeat, sections no profile reads, repeated entries, lines that
// begin with a blank and section lines without "]" (300,000 lines at 100x).
std::string LintScriptText(int lines)
{
    std::string text = "[UnPrinterDrivers]\r\nDrv0,P0,1\r\nDrv1,P1,1\r\n[Unx_Ignore]\r\nIgn0,I0,1\r\n";
    const char* const block[] = {"[P0.Files]", "a", "A", "b", "[I0.Files]", "a", "[P1.Files]", "c", "C", " x"};
    for (int n = 5; n < lines; ++n) {
        const int k = n % 12;
        if (k < 10)
            text += block[k];
        else if (k == 10)
            text += "[Q" + std::to_string(n) + ".Files]";
        else
            text += "[bad" + std::to_string(n);
        text += "\r\n";
    }
    return text;
}

struct LintTimes {
    double world = -1, script = -1;
    int lines = 0;
};

LintTimes MeasureLint(int scale)
{
    LintTimes times;
    times.world = TimeUnmdump("lint");
    times.lines = 3000 * scale;
    const std::string path = TestWorld::TempDirectory() + "drvbench-lint.unm";
    if (WriteFileText(path, LintScriptText(times.lines)))
        times.script = TimeUnmdump("lint \"" + path + "\"");
    DeleteFileA(path.c_str());
    return times;
}

// --- results ---

struct Row {
    std::string step;
    double time = 0;
    double baseline = -1;
    double largestTick = -1;
    int ticks = 0;
};

std::string Number(double value)
{
    if (value < 0)
        return "null";
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

std::string JsonText(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// The short names of the rows (the benchmark's own, which its checks read).
const char* BenchStepName(int step)
{
    struct StepName {
        RemovalStep step;
        const char* name;
    };
    static const StepName names[] = {
        {STEP_PASS_START, "start and plan"}, {STEP_COMPANION, "companion"},
        {STEP_HOOKS, "hooks"},               {STEP_PRINTERS, "printers"},
        {STEP_DRIVERS, "drivers"},           {STEP_MONITORS, "monitors"},
        {STEP_PROCESSORS, "processors"},     {STEP_SERVICES, "services"},
        {STEP_SPOOLER, "spooler"},           {STEP_OEM_PATHS, "OEM paths"},
        {STEP_SHORTCUTS, "shortcuts"},       {STEP_NOTHING, "(none)"},
        {STEP_INI_ENTRIES, "INI entries"},   {STEP_STARTUP_ENTRIES, "startup"},
        {STEP_FILES, "files"},               {STEP_REGISTRY, "registry"},
        {STEP_SPOOLER_START, "spooler restart"}, {STEP_PASS_COMPLETE, "complete"},
    };
    for (const StepName& n : names) {
        if (n.step == step)
            return n.name;
    }
    return "?";
}

std::vector<Row> Rows(const Trace& trace, const Baselines& base, const ListingProfile& listing, const RestoreTime& restore,
                      const LintTimes& lint)
{
    std::vector<Row> rows;
    rows.push_back({"unmdump lint: the world's scripts", lint.world, -1, -1, 0});
    rows.push_back({Format("unmdump lint: %d lines", lint.lines), lint.script, -1, -1, 0});
    rows.push_back({"bare listing: EnumPrintersA", listing.enumerate, -1, -1, listing.printers});
    rows.push_back({"bare listing: OpenPrinterA", listing.open, -1, -1, listing.printers});
    rows.push_back({"bare listing: GetPrinterDataA x2", listing.data, -1, -1, listing.printers});
    rows.push_back({"bare listing: GetPrinterA level 2", listing.record, -1, -1, listing.printers});
    rows.push_back({"bare listing: ClosePrinter", listing.close, -1, -1, listing.printers});
    double loadLargest = 0;
    int loadTicks = 0;
    for (const auto& tick : trace.loadTicks) {
        Row row;
        row.step = Format("loading step %d", tick.first);
        row.time = trace.loadWall.count(tick.first) ? trace.loadWall.at(tick.first) : tick.second.sum;
        row.largestTick = tick.second.max;
        row.ticks = tick.second.count;
        rows.push_back(row);
        loadLargest = std::max(loadLargest, tick.second.max);
        loadTicks += tick.second.count;
    }
    rows.push_back({Format("LoadScript (%d scripts)", trace.loadedScripts), trace.loadScripts.sum, -1,
                    trace.loadScripts.max, trace.loadScripts.count});
    rows.push_back({"loading: printer listing on its thread", trace.loadListing.sum, -1, trace.loadListing.max,
                    trace.loadListing.count});
    if (trace.loadStart >= 0 && trace.loadEnd >= 0)
        rows.push_back({"loading run / schedule", trace.loadEnd - trace.loadStart,
                        static_cast<double>(loadTicks) * kLoadingPeriod, loadLargest, loadTicks});
    rows.push_back({"loading largest gap between messages", trace.loadGap, -1, -1, 0});

    rows.push_back({"BuildPlan", trace.buildPlan.sum, -1, trace.buildPlan.max, trace.buildPlan.count});
    double removeLargest = 0;
    int removeTicks = 0;
    for (const auto& tick : trace.removeTicks) {
        const int step = tick.first;
        Row row;
        row.step = Format("removal step %d ", step) + BenchStepName(step);
        row.time = trace.removeWall.count(step) ? trace.removeWall.at(step) : tick.second.sum;
        row.ticks = tick.second.count;
        // The last step's tick waits for the user's answer to the completion
        // message: its duration is not the program's.
        row.largestTick = step == kLastRemovalStep ? -1 : tick.second.max;
        if (step == STEP_PRINTERS)
            row.baseline = base.printers;
        else if (step == STEP_DRIVERS)
            row.baseline = base.drivers;
        else if (step == STEP_FILES)
            row.baseline = base.files;
        else if (step == STEP_REGISTRY)
            row.baseline = base.registry;
        if (step != kLastRemovalStep)
            removeLargest = std::max(removeLargest, tick.second.max);
        removeTicks += tick.second.count;
        rows.push_back(row);
    }
    if (trace.files.count)
        rows.push_back({"files search and deletion", trace.files.sum, base.files, trace.files.max, 1});
    for (const auto& part : trace.filesParts)
        rows.push_back({"files step: " + part.first, part.second.sum, -1, part.second.max, part.second.count});
    for (const auto& part : trace.stepParts)
        rows.push_back({Format("step %d part: ", part.first.first) + part.first.second, part.second.sum, -1,
                        part.second.max, part.second.count});
    // Each step against its floor: the same deletions with the calls it
    // must make besides them (see Baselines).
    auto floorRow = [&](int step, const char* name, double baseline, double ownCalls) {
        const auto tick = trace.removeTicks.find(step);
        if (tick == trace.removeTicks.end() || baseline < 0)
            return;
        const double time = trace.removeWall.count(step) ? trace.removeWall.at(step) : tick->second.sum;
        rows.push_back({Format("removal step %d ", step) + name + " / floor", time, baseline + ownCalls, -1, 0});
    };
    floorRow(STEP_PRINTERS, "printers", base.printers, base.printersOwnCalls);
    floorRow(STEP_DRIVERS, "drivers", base.drivers, base.driversListings);
    floorRow(STEP_FILES, "files", base.files, base.filesWindowsOwnTest + base.filesOemInf + base.filesDriverListing);
    floorRow(STEP_REGISTRY, "registry", base.registry, 0);
    rows.push_back({"bare: printers' own calls (jobs, class key id, user values, listing)", base.printersOwnCalls, -1, -1, 0});
    rows.push_back({"bare: printers' OpenPrinterA", base.printersOpen, -1, -1, 0});
    rows.push_back({"bare: printers' listing of what stays", base.printersListing, -1, -1, 0});
    rows.push_back({"bare: printers' DeletePrinter and ClosePrinter", base.printers - base.printersOpen, -1, -1, 0});
    rows.push_back({"bare: drivers' listings", base.driversListings, -1, -1, 0});
    rows.push_back({"bare: files' Windows-own test", base.filesWindowsOwnTest, -1, -1, 0});
    rows.push_back({"bare: files' OEM INF listings (printers that stay, oem*.inf)", base.filesOemInf, -1, -1, 0});
    rows.push_back({"bare: files' listing of the drivers that stay", base.filesDriverListing, -1, -1, 0});
    rows.push_back({"bare: files listing", base.filesListing, -1, -1, 0});
    rows.push_back({"bare: files deletions", base.filesDeletion, -1, -1, 0});
    rows.push_back({"bare: registry sub-key test", base.registrySubKeyTest, -1, -1, 0});
    if (trace.removeStart >= 0 && trace.removeEnd >= 0) {
        const double run = trace.removeEnd - trace.removeStart;
        const double schedule = static_cast<double>(removeTicks) * kRemovalPeriod;
        rows.push_back({"removal run / schedule", run, schedule, removeLargest, removeTicks});
        // What the run cannot be shorter than: its schedule, or the steps'
        // own work where that is longer (the completion's tick waits for
        // the user, so it is left out). Time beyond it is time the window
        // waited for nothing the run needed (at most a tenth at 100x).
        double work = 0;
        for (const auto& tick : trace.removeTicks)
            if (tick.first != kLastRemovalStep)
                work += trace.removeWall.count(tick.first) ? trace.removeWall.at(tick.first) : tick.second.sum;
        rows.push_back({"removal run / larger of schedule and steps' work", run, std::max(schedule, work), -1,
                        removeTicks});
    }
    rows.push_back({"removal largest gap between messages", trace.removeGap, -1, -1, 0});
    // The backup's share: its own time in the removal over the rest of the
    // steps' work (at most a half at 100x); the restore of that backup over
    // the removal's run (at most 1 at 100x). Their "ticks" are the backup's
    // manifests written and the items of the backup.
    double stepsWork = 0;
    for (const auto& tick : trace.removeTicks)
        if (tick.first != kLastRemovalStep)
            stepsWork += trace.removeWall.count(tick.first) ? trace.removeWall.at(tick.first) : tick.second.sum;
    rows.push_back({"backup in the removal / the steps' other work", trace.backup.sum,
                    stepsWork - trace.backup.sum, trace.backup.max, trace.backup.count});
    if (trace.removeStart >= 0 && trace.removeEnd >= 0)
        rows.push_back({"restore of the backup / removal run", restore.ms, trace.removeEnd - trace.removeStart, -1,
                        restore.items});
    return rows;
}

bool WriteRows(const std::string& path, int scale, const std::vector<Row>& rows, const Baselines& base)
{
    std::ofstream out(path);
    out << "[\n";
    for (std::size_t n = 0; n < rows.size(); ++n) {
        const Row& row = rows[n];
        const double ratio = row.baseline > 0 ? row.time / row.baseline : -1;
        out << "  {\"step\": " << JsonText(row.step) << ", \"scale\": " << scale
            << ", \"time_ms\": " << Number(row.time) << ", \"baseline_ms\": " << Number(row.baseline)
            << ", \"ratio\": " << Number(ratio) << ", \"largest_tick_ms\": " << Number(row.largestTick)
            << ", \"ticks\": " << row.ticks << "}" << (n + 1 < rows.size() ? ",\n" : "\n");
    }
    out << "]\n";
    std::fprintf(stderr, "benchrun: baseline listing saw %lu entries\n", base.listed);
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: benchrun SCALE RESULTS.json\n");
        return 2;
    }
    const int scale = std::atoi(argv[1]);
    if (scale < 1 || scale > 1000) {
        std::fprintf(stderr, "benchrun: scale must be 1 to 1000\n");
        return 2;
    }
    BenchWorld bench(scale);
    std::string error;
    double start = Now();
    if (!bench.Build(error)) {
        std::fprintf(stderr, "benchrun: the world could not be built: %s\n", error.c_str());
        return 1;
    }
    std::fprintf(stderr, "benchrun: scale %d world built in %.1f s\n", scale, (Now() - start) / 1000.0);

    const ListingProfile listing = ProfilePrinterListing();
    const LintTimes lint = MeasureLint(scale);
    const std::string tracePath = TestWorld::TempDirectory() + "drvbench.trace";
    start = Now();
    if (!RunProgram(tracePath, error)) {
        std::fprintf(stderr, "benchrun: %s\n", error.c_str());
        return 1;
    }
    std::fprintf(stderr, "benchrun: program ran in %.1f s\n", (Now() - start) / 1000.0);
    Trace trace;
    if (!ReadTrace(tracePath, trace)) {
        std::fprintf(stderr, "benchrun: the program wrote no trace to %s\n", tracePath.c_str());
        return 1;
    }
    Baselines base;
    bool measured = false;
    {
        FloorTraffic traffic;
        measured = MeasureBaselines(bench, base, error);
    }
    if (!measured) {
        std::fprintf(stderr, "benchrun: baseline: %s\n", error.c_str());
        return 1;
    }
    // The restore last: it puts back what the removal took.
    start = Now();
    const RestoreTime restore = TimeRestore();
    std::fprintf(stderr, "benchrun: restore of %d items (%llu bytes) ran in %.1f s\n", restore.items, restore.bytes,
                 (Now() - start) / 1000.0);
    return WriteRows(argv[2], scale, Rows(trace, base, listing, restore, lint), base) ? 0 : 1;
}
