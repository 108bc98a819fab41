#include "PrinterWorld.h"

#include <winspool.h>

#include "CoInstTestSupport.h"

namespace coinst_test {

namespace {

const char* const kDriverFiles[] = {"COINSTDRV.DLL", "COINSTUI.DLL", "COINST.DAT"};

void DeletePrinterNamed(const char* name)
{
    HANDLE printer = nullptr;
    // Deleting needs full access, which a plain open would not ask for. A printer that cannot be
    // opened is passed over.
    PRINTER_DEFAULTSA defaults = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (OpenPrinterA(const_cast<char*>(name), &printer, &defaults)) {
        DeletePrinter(printer);
        ClosePrinter(printer);
    }
}

// Keys the spooler creates on the side when a driver or a printer is added
// and leaves behind, empty, when they are deleted again; deepest first.
const struct {
    HKEY root;
    const char* subKey;
} kSideEffectKeys[] = {
    {HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Print\\Environments\\Windows x64\\Drivers\\Version-3"},
    {HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Print\\Environments\\Windows x64\\Drivers"},
    {HKEY_CURRENT_USER, "Software\\Microsoft\\Windows NT\\CurrentVersion\\Devices"},
    {HKEY_CURRENT_USER, "Software\\Microsoft\\Windows NT\\CurrentVersion\\PrinterPorts"},
};

bool KeyExists(HKEY root, const char* subKey)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, subKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// Deletes the key when it holds neither values nor sub-keys.
void DeleteIfEmpty(HKEY root, const char* subKey)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, subKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    DWORD subKeys = 0, values = 0;
    // A failed query counts as not empty, so in doubt the key stays.
    const bool empty = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values,
                                        nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
        subKeys == 0 && values == 0;
    RegCloseKey(key);
    if (empty)
        RegDeleteKeyA(root, subKey);
}

} // namespace

const char* const PrinterWorld::kDriverName = "Coinst Test Driver";

PrinterWorld::PrinterWorld()
{
    // Must run before the driver is added: afterwards the spooler's new keys would look as if they
    // had been there all along and would be left behind.
    for (const auto& side : kSideEffectKeys) {
        // The path alone is enough to find the row again, since no two rows share one.
        if (!KeyExists(side.root, side.subKey))
            createdKeys_.push_back(side.subKey);
    }
    char dir[MAX_PATH];
    DWORD needed = 0;
    if (!GetPrinterDriverDirectoryA(nullptr, nullptr, 1, reinterpret_cast<BYTE*>(dir), sizeof dir,
                                    &needed))
        return;
    // Stays empty when the directory is unknown, which tells RemoveAll that there are no files to
    // delete.
    driverDir_ = dir;
    // The driver and user-interface libraries are both the stand-in; the
    // data file only has to exist.
    const std::string standIn = BinDir() + "coinst_prnui.dll";
    // A failed copy ends the set-up; RemoveAll tries all three names, so copies already made still
    // go.
    for (const char* file : kDriverFiles) {
        if (!CopyFileA(standIn.c_str(), (driverDir_ + "\\" + file).c_str(), FALSE))
            return;
    }
    // File names only: the files are already in the driver directory.
    DRIVER_INFO_3A driver = {};
    // The same 3 appears in the "Version-3" key and in the spooler's folder "3".
    driver.cVersion = 3;
    driver.pName = const_cast<char*>(kDriverName);
    driver.pDriverPath = const_cast<char*>("COINSTDRV.DLL");
    driver.pConfigFile = const_cast<char*>("COINSTUI.DLL");
    driver.pDataFile = const_cast<char*>("COINST.DAT");
    ready_ = AddPrinterDriverA(nullptr, 3, reinterpret_cast<BYTE*>(&driver)) != FALSE;
}

PrinterWorld::~PrinterWorld()
{
    RemoveAll();
}

bool PrinterWorld::AddTestPrinter(const char* name, DWORD attributes)
{
    PRINTER_INFO_2A info = {};
    info.pPrinterName = const_cast<char*>(name);
    info.pPortName = const_cast<char*>("FILE:");
    info.pDriverName = const_cast<char*>(kDriverName);
    info.pPrintProcessor = const_cast<char*>("winprint");
    info.pDatatype = const_cast<char*>("RAW");
    info.Attributes = attributes;
    HANDLE printer = AddPrinterA(nullptr, 2, reinterpret_cast<BYTE*>(&info));
    if (!printer)
        return false;
    ClosePrinter(printer);
    // Recorded only after success, so a printer that already had this name is not deleted by
    // RemoveAll.
    printers_.push_back(name);
    return true;
}

DWORD PrinterWorld::Attributes(const char* name)
{
    HANDLE printer = nullptr;
    if (!OpenPrinterA(const_cast<char*>(name), &printer, nullptr))
        return kNoPrinter;
    DWORD attributes = kNoPrinter;
    DWORD size = 0;
    // Asks only for the size, which covers the structure and the strings stored behind it; the
    // call is expected to fail.
    GetPrinterA(printer, 2, nullptr, 0, &size);
    std::vector<BYTE> buffer(size ? size : 1);
    // With size 0 the query is skipped and kNoPrinter is returned, just as for a printer that
    // cannot be opened.
    if (size && GetPrinterA(printer, 2, buffer.data(), size, &size))
        attributes = reinterpret_cast<PRINTER_INFO_2A*>(buffer.data())->Attributes;
    ClosePrinter(printer);
    return attributes;
}

void PrinterWorld::RemoveAll()
{
    // Printers go first, because the spooler refuses to delete a driver that a printer still uses.
    for (const std::string& name : printers_)
        DeletePrinterNamed(name.c_str());
    printers_.clear();
    DeletePrinterDriverA(nullptr, nullptr, const_cast<char*>(kDriverName));
    // Keeps the table's order: once "Version-3" is gone, its parent "Drivers" can be empty and go
    // too.
    for (const auto& side : kSideEffectKeys) {
        for (const std::string& created : createdKeys_) {
            if (created == side.subKey)
                DeleteIfEmpty(side.root, side.subKey);
        }
    }
    // With both lists cleared, the destructor's call after an explicit one has no printers or keys
    // left to handle.
    createdKeys_.clear();
    if (driverDir_.empty())
        return;
    // The spooler keeps its own copies in the version folder "3".
    for (const char* file : kDriverFiles) {
        DeleteFileA((driverDir_ + "\\" + file).c_str());
        DeleteFileA((driverDir_ + "\\3\\" + file).c_str());
    }
}

} // namespace coinst_test
