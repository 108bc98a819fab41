// The test world: puts a printer maker's installation into the Wine prefix
// (driver files, printer drivers, printers with the maker's printer data, a
// default printer, uninstall scripts, registry values, INI entries, files)
// and takes it out again.
//
// Every change is first written to a journal file in the user's temporary
// directory, so that another process ("testworld remove") can undo what an
// earlier one did. Removal undoes the journal in reverse order and tolerates
// items that are already gone (the program under test may have removed them);
// what existed before is restored (files are backed up, old registry and INI
// values are remembered).
//
// Extending the world: add an action that journals one entry kind before it
// changes the prefix, and an undo case for that kind in TestWorld.cpp.
#pragma once

#include <windows.h>
#include <winspool.h>

#include <string>
#include <vector>

namespace testworld {

// A printer driver. The world copies its stand-in driver and configuration
// DLLs to the given file names in the driver directory, writes a small data
// file and registers the driver (AddPrinterDriverA level 3, file names only).
struct DriverSpec {
    std::string name;
    std::string environment;   // empty: the machine's own ("Windows 4.0" etc. otherwise)
    std::string driverFile = "ORVDRV02.DLL";
    std::string configFile = "ORVCFG02.DLL";
    std::string dataFile = "ORVDATA.PPD";
    std::vector<std::string> dependentFiles; // written as small text files
};

// A printer (AddPrinterA level 2) with the maker's printer data.
struct PrinterSpec {
    std::string name;
    std::string driver;
    std::string port = "FILE:";
    bool driverTag = false;     // printer data "TavrelDriver02"
    std::string veilorPrinter;  // printer data "VeilorPrinter": the printer it is tied to
    DWORD attributes = 0;       // PRINTER_INFO_2 Attributes given to AddPrinterA
};

// Names of the demo world (InstallDemo).
namespace demo {
constexpr const char* DRIVER_880N = "ORVANTA Pixora 880N";
constexpr const char* DRIVER_660 = "ORVANTA Pixora 660";
constexpr const char* DRIVER_VEILOR = "Veilor Virtual Printer (PSCRIPT)";
constexpr const char* DRIVER_OTHER = "Quellon LaserBase 5";

constexpr const char* PRINTER_880N = "ORVANTA Pixora 880N";            // tag, default printer
constexpr const char* PRINTER_660 = "ORVANTA Pixora 660 Office";       // tag
constexpr const char* PRINTER_MASKED = "ORVANTA Pixora 880N (Veilor)"; // masks PRINTER_880N
constexpr const char* PRINTER_OTHER = "Quellon LaserBase 5";           // another maker

constexpr const char* SCRIPT_NAME = "RDSCRIPT.unm";
} // namespace demo

// Where a file of the world goes.
enum class Place {
    DriverDir,      // GetPrinterDriverDirectoryA, machine's environment
    DriverDir3,     // its sub-folder "3"
    DriverDirW40,   // GetPrinterDriverDirectoryA "Windows 4.0"
    SystemDir,
    WindowsDir,
    ProgramDir,     // the folder of the running program (the build's bin folder)
    TempDir,
};

class TestWorld {
public:
    // journalName names the journal file "<journalName>.journal" in the
    // temporary directory; entries an earlier process journaled are kept.
    explicit TestWorld(const std::string& journalName = "testworld");

    // --- spooler ---
    bool InstallDriver(const DriverSpec& driver);
    bool InstallPrinter(const PrinterSpec& printer);
    // The same two under their other names. winspool.h (included above)
    // spells AddPrinter as AddPrinterA everywhere, consistently.
    bool AddDriver(const DriverSpec& driver) { return InstallDriver(driver); }
    bool AddPrinter(const PrinterSpec& printer) { return InstallPrinter(printer); }
    // SetDefaultPrinterA; the old WIN.INI [windows] "device" entry is restored on removal.
    bool MakeDefault(const std::string& printerName);

    // --- files ---
    // Writes a file (an existing one is backed up and put back on removal).
    bool PutFile(const std::string& path, const std::string& content);
    bool PutFileAt(Place place, const std::string& name, const std::string& content);
    // Copies a file of the program's folder (a stand-in built by the project).
    bool CopyFileTo(const std::string& sourceName, const std::string& targetPath);
    // Creates a folder and the missing folders above it.
    bool MakeDirectory(const std::string& path);
    // An uninstall script ("RDSCRIPT.unm" unless named otherwise).
    bool InstallScript(Place place, const std::string& content,
                       const std::string& name = demo::SCRIPT_NAME);

    // --- registry ---
    // Creates the key (and missing keys above it) and sets a value.
    bool SetRegistryString(HKEY root, const std::string& subKey, const std::string& valueName,
                           const std::string& data);
    bool SetRegistryDword(HKEY root, const std::string& subKey, const std::string& valueName,
                          DWORD data);
    bool SetRegistryValue(HKEY root, const std::string& subKey, const std::string& valueName,
                          DWORD type, const void* data, DWORD size);
    // Creates an empty key (and missing keys above it).
    bool CreateRegistryKey(HKEY root, const std::string& subKey);
    // Wine's per-program Windows version:
    // HKCU\Software\Wine\AppDefaults\<exeName> "Version" = win98, winxp, win31 ...
    bool SetWineVersion(const std::string& exeName, const std::string& version);

    // --- INI files ---
    // WritePrivateProfileStringA; "win.ini" goes through WriteProfileStringA.
    // The old value (or its absence) is restored on removal.
    bool SetIniString(const std::string& file, const std::string& section, const std::string& key,
                      const std::string& value);

    // --- settings: registry keys that refuse access (SettingsWorld.cpp) ---
    // Gives an existing key an empty access list, so that it refuses every
    // opening but by its owner (READ_CONTROL, WRITE_DAC). Removal puts the
    // key's old list back before the key itself is undone.
    bool LockRegistryKey(HKEY root, const std::string& subKey);
    // The key's access list as text (SDDL), or "" when it cannot be read.
    static std::string RegistryKeyDacl(HKEY root, const std::string& subKey);
    // --- files: locked files, read-only files, shell folders (FileWorld.cpp) ---
    // Holds an existing file open, shared for reading only (filelock.exe, a process of
    // its own) until UnlockFiles or Remove.
    bool LockFile(const std::string& path);
    // Ends every lock this world object started.
    void UnlockFiles();
    // Sets or clears the read-only attribute of a file of the world.
    bool SetReadOnly(const std::string& path, bool readOnly = true);
    // A file the program under test will create (journaled so that removal
    // deletes it, with any old content put back).
    bool ExpectFile(const std::string& path);
    // A shell folder (CSIDL_...) with a trailing backslash; empty if unknown.
    static std::string ShellFolder(int csidl);
    // A link the file system follows, made as a user of the Linux side makes
    // one: a Unix symbolic link at linkPath (a Windows path; no trailing
    // backslash) to the folder target, a Windows path on the same drive.
    // Wine shows it as a reparse point that leads to the target; it cannot
    // make one itself (CreateSymbolicLinkA makes nothing). Removal deletes
    // the link, never what it leads to.
    bool MakeUnixLink(const std::string& linkPath, const std::string& target);

    // --- presets ---
    // The maker's installation: drivers, printers, default printer, script.
    bool InstallDemo();
    // A maker's installation beside another maker's: the maker's driver with
    // a printer of that name on it (with the maker's driver tag), another
    // maker's driver OtherMakersDriver(otherName, otherTag) with a printer of
    // the same name as the default printer, and the maker's script in the
    // driver directory.
    bool InstallMakerBesideOther(const DriverSpec& maker, const std::string& printer, const std::string& otherName,
                                 const std::string& otherTag, const std::string& script);

    // --- drivers, monitors, print processors, services (DriverWorld.cpp) ---
    // A port monitor: the stand-in monitor DLL copied into the system
    // directory as dllName and registered with AddMonitorA level 2.
    bool InstallMonitor(const std::string& name, const std::string& dllName = "ORVMON02.DLL");
    // A print processor: a stand-in DLL copied into the environment's print
    // processor directory as dllName and registered with AddPrintProcessorA.
    bool InstallPrintProcessor(const std::string& name, const std::string& dllName,
                               const std::string& environment = "");
    // Moves a printer of the world to another print processor and data type
    // (SetPrinterA level 2; the printer's removal takes the change with it).
    bool SetPrinterProcessor(const std::string& printerName, const std::string& processor,
                             const std::string& dataType);
    // A demand-start service of the own process type whose binary is never
    // started (CreateServiceA).
    bool InstallService(const std::string& name, const std::string& binaryPath);
    // The folder for all users' application data, with a trailing backslash.
    static std::string CommonAppDataDirectory();
    // --- printers: class key, per-user values, companion program ---
    // Printer data of an installed printer (SetPrinterDataA); the value is
    // deleted again on removal (nothing to do when the printer went).
    bool PutPrinterData(const std::string& printerName, const std::string& valueName, DWORD type,
                        const void* data, DWORD size);
    // A "UniqueID" string (its terminator included) and, when classKey is not
    // empty, that key under HKEY_CLASSES_ROOT with the given sub-keys.
    bool SetUniqueId(const std::string& printerName, const std::string& uniqueId,
                     const std::string& classKey, const std::vector<std::string>& subKeys);
    // The printer's values in the four per-user printer keys (DevModes2,
    // Settings, Devices, PrinterPorts under HKEY_CURRENT_USER).
    bool SetPerUserPrinterValues(const std::string& printerName);
    static const std::vector<std::string>& PerUserPrinterKeys();
    // The companion stand-in copied as fileName into folder, and the folder
    // named by a value of HKLM\<locationKey> (written as given).
    bool InstallCompanion(const std::string& folder, const std::string& locationKey,
                          const std::string& valueName, const std::string& fileName = "VEILOR32.EXE");

    // Undoes every journaled change, newest first, and deletes the journal.
    // Returns false when something could not be put back (see Errors()).
    bool Remove();

    // Journal entries, oldest first (one line each), and the same split
    // into their fields (kind first: "file", "regkey", "regvalue", ...).
    std::vector<std::string> Entries() const;
    std::vector<std::vector<std::string>> EntryFields() const;
    const std::vector<std::string>& Errors() const { return errors; }

    // --- facts about the prefix ---
    static std::string PlacePath(Place place);      // with trailing backslash; empty if unknown
    static std::string DriverDirectory(const std::string& environment = "");
    static std::string ProgramDirectory();
    static std::string TempDirectory();

private:
    // Undoes a journal entry of the settings actions: 1 done, 0 failed,
    // SETTINGS_NOT_MINE when the kind is not one of theirs.
    static constexpr int SETTINGS_NOT_MINE = -1;
    int UndoSettings(const std::vector<std::string>& fields);
    void Journal(const std::vector<std::string>& fields);
    bool Fail(const std::string& what);
    bool Undo(const std::vector<std::string>& fields);
    // The undo of the entry kinds of DriverWorld.cpp: -1 when the entry is of
    // another kind, else 1 (undone or already gone) or 0 (failed).
    int UndoDriverEntry(const std::vector<std::string>& fields);
    // Undoes the printer area's entry kinds; false when the kind is not one.
    bool UndoPrinterEntry(const std::vector<std::string>& fields, bool& ok);
    bool EnsureKey(HKEY root, const std::string& subKey);
    bool EnsureDirectory(const std::string& path);
    bool Journaled(const std::string& kind, const std::string& first) const;
    bool JournalFile(const std::string& path);
    void JournalSideEffectKey(HKEY root, const std::string& subKey);
    // Undo of the file actions; false when the entry is not one of theirs.
    bool UndoFileEntry(const std::vector<std::string>& fields, bool& result);

    std::string journalPath;
    std::string backupDir;
    std::vector<std::string> errors;
    std::vector<void*> lockers; // processes of LockFile
};

// Another maker's driver whose files are named by tag: QLNDRV<tag>.DLL,
// QLNUI<tag>.DLL, QLN<tag>.GPD.
DriverSpec OtherMakersDriver(const std::string& name, const std::string& tag);
// A printer on a driver, with the maker's driver tag when driverTag.
PrinterSpec PrinterOn(const std::string& name, const std::string& driver, bool driverTag = false);

// A file opened as a test looks at it: shared for reading, writing and
// deletion, so that renaming the file away or deleting it (a restart
// archiving WININIT.INI) never fails because a test reads it. A rename over
// the file still fails while it is open (5), whatever the sharing.
HANDLE OpenForLooking(const std::string& path);
// A file's whole content, read through OpenForLooking; empty when it cannot
// be read.
std::string FileText(const std::string& path);
// Deletes a folder tree the test made (a link inside is removed as itself,
// not followed).
void DeleteFolderTree(const std::string& folder);
// The folders in a folder (names only), sorted.
std::vector<std::string> FoldersIn(const std::string& folder);
// Where a removal keeps its backups by default: %ProgramData%\drvuninst\Backups,
// without a trailing backslash.
std::string DefaultBackupsFolder();
// Deletes a file and waits until it is gone, trying again meanwhile. A file
// a child process had as its output stays after DeleteFileA until its last
// handle is closed, which under Wine comes some tens of milliseconds after
// the child's end (longer on a loaded machine). False when the file is still
// there after timeoutMs.
bool DeleteAndWaitUntilGone(const std::string& path, DWORD timeoutMs = 10000);
// Whether a file (not a folder), a folder, a registry key or a service of
// that name is there as this process sees it.
bool FileThere(const std::string& path);
bool FolderThere(const std::string& path);
bool KeyThere(HKEY root, const std::string& subKey);
bool ServiceThere(const std::string& name);

// Whether the spooler knows a printer of that name (OpenPrinterA).
bool PrinterInstalled(const std::string& name);
// The local printers the spooler lists, and whether it lists one of that
// name: names only (level 4), so that Wine does not load the driver's
// configuration library into this process and keep it.
std::vector<std::string> ListedPrinters();
bool PrinterListed(const std::string& name);

// Names HKLM, HKCU, HKCR, HKU for the journal and back.
const char* RootName(HKEY root);
HKEY RootFromName(const std::string& name);

} // namespace testworld
