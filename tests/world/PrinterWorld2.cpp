// The test world's printer additions: printer data such as "UniqueID" with
// its class key, the per-user printer values, and the companion stand-in
// found through an OEMPaths value.
#include "TestWorld.h"

#include <winspool.h>

namespace testworld {

namespace {

constexpr const char* UNIQUE_ID = "UniqueID";
constexpr const char* PRINTERS_KEY = "System\\CurrentControlSet\\Control\\Print\\Printers\\";

std::string Field(const std::vector<std::string>& f, std::size_t i)
{
    return i < f.size() ? f[i] : std::string();
}

} // namespace

const std::vector<std::string>& TestWorld::PerUserPrinterKeys()
{
    static const std::vector<std::string> keys = {
        "Printers\\DevModes2",
        "Printers\\Settings",
        "Software\\Microsoft\\Windows NT\\CurrentVersion\\Devices",
        "Software\\Microsoft\\Windows NT\\CurrentVersion\\PrinterPorts",
    };
    return keys;
}

bool TestWorld::PutPrinterData(const std::string& printerName, const std::string& valueName,
                               DWORD type, const void* data, DWORD size)
{
    HANDLE printer = nullptr;
    PRINTER_DEFAULTSA defaults = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterA(const_cast<char*>(printerName.c_str()), &printer, &defaults))
        return Fail("OpenPrinterA " + printerName);
    Journal({"printerdata", printerName, valueName});
    const DWORD rc = SetPrinterDataA(printer, const_cast<char*>(valueName.c_str()), type,
                                     static_cast<BYTE*>(const_cast<void*>(data)), size);
    ClosePrinter(printer);
    if (rc != ERROR_SUCCESS) {
        SetLastError(rc);
        return Fail("SetPrinterDataA " + printerName + " " + valueName);
    }
    return true;
}

bool TestWorld::SetUniqueId(const std::string& printerName, const std::string& uniqueId,
                            const std::string& classKey, const std::vector<std::string>& subKeys)
{
    if (!classKey.empty()) {
        if (!CreateRegistryKey(HKEY_CLASSES_ROOT, classKey) ||
            !SetRegistryString(HKEY_CLASSES_ROOT, classKey, "", "stand-in printer class"))
            return false;
        for (const std::string& sub : subKeys)
            if (!CreateRegistryKey(HKEY_CLASSES_ROOT, classKey + "\\" + sub))
                return false;
    }
    return PutPrinterData(printerName, UNIQUE_ID, REG_SZ, uniqueId.c_str(),
                          static_cast<DWORD>(uniqueId.size() + 1));
}

bool TestWorld::SetPerUserPrinterValues(const std::string& printerName)
{
    for (const std::string& key : PerUserPrinterKeys()) {
        if (!EnsureKey(HKEY_CURRENT_USER, key))
            return false;
        Journal({"peruservalue", key, printerName});
        HKEY opened = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_ALL_ACCESS, &opened) != ERROR_SUCCESS)
            return Fail("RegOpenKeyExA " + key);
        const std::string data = "winspool,FILE:";
        const LONG rc = RegSetValueExA(opened, printerName.c_str(), 0, REG_SZ,
                                       reinterpret_cast<const BYTE*>(data.c_str()),
                                       static_cast<DWORD>(data.size() + 1));
        RegCloseKey(opened);
        if (rc != ERROR_SUCCESS) {
            SetLastError(static_cast<DWORD>(rc));
            return Fail("RegSetValueExA " + key + "\\" + printerName);
        }
    }
    return true;
}

bool TestWorld::InstallCompanion(const std::string& folder, const std::string& locationKey,
                                 const std::string& valueName, const std::string& fileName)
{
    std::string target = folder;
    if (!target.empty() && target.back() != '\\')
        target += '\\';
    return CopyFileTo("veilor_standin.exe", target + fileName) &&
           SetRegistryString(HKEY_LOCAL_MACHINE, locationKey, valueName, folder);
}

bool TestWorld::UndoPrinterEntry(const std::vector<std::string>& f, bool& ok)
{
    const std::string kind = Field(f, 0);
    ok = true;
    if (kind == "printerdata") {
        // Wine 8 has no DeletePrinterDataA; its spooler keeps printer data in
        // the printer's registry key, where the value is deleted instead.
        const std::string key = std::string(PRINTERS_KEY) + Field(f, 1) + "\\PrinterDriverData";
        HKEY opened = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_ALL_ACCESS, &opened) == ERROR_SUCCESS) {
            RegDeleteValueA(opened, Field(f, 2).c_str());
            RegCloseKey(opened);
        }
        return true;
    }
    if (kind == "peruservalue") {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, Field(f, 1).c_str(), 0, KEY_ALL_ACCESS, &key) ==
            ERROR_SUCCESS) {
            RegDeleteValueA(key, Field(f, 2).c_str());
            RegCloseKey(key);
        }
        return true;
    }
    return false;
}

} // namespace testworld
