// Printer removal: local printers with their pending jobs, their class key
// and their per-user settings, printer connections, and a new default printer
// when the old one went.
#include "removal/PrinterRemoval.h"

#include "env/BenchTrace.h"
#include "env/Handles.h"
#include "removal/RemovalContext.h"
#include "removal/RemovalSteps.h"
#include "removal/NameRules.h"
#include "removal/RegistryRemoval.h"
#include "removal/SystemOwned.h"
#include "resources/resource.h"
#include "removal/UserHives.h"
#include "removal/backup/SpoolerBackup.h"
#include "removal/backup/UserBackup.h"
#include "scripts/RemovalPlan.h"
#include "scripts/TextUtil.h"

#include <winspool.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// At most this many pending jobs are cancelled per printer.
constexpr DWORD MAX_JOBS = 100;

// The printer data value that names the printer's class key, and the size
// of the buffer it is read into.
constexpr const char* UNIQUE_ID_VALUE = "UniqueID";
constexpr DWORD UNIQUE_ID_SIZE = 32;
constexpr DWORD SUB_KEY_NAME_SIZE = 256;

// Keys under HKEY_CURRENT_USER that hold a value named like each printer (NT).
constexpr const char* PER_USER_KEYS[] = {
    "Printers\\DevModes2",
    "Printers\\Settings",
    "Software\\Microsoft\\Windows NT\\CurrentVersion\\Devices",
    "Software\\Microsoft\\Windows NT\\CurrentVersion\\PrinterPorts",
};

// The printers' own keys on Windows 9x, queued for the registry step.
constexpr const char* PRINTERS_KEY_9X = "System\\CurrentControlSet\\control\\Print\\Printers\\";

// Where the step's time goes, for the benchmark: summed while the trace is
// on and traced at the end of each slice.
struct CPrinterProfile {
    double open = 0, jobs = 0, uniqueId = 0, deletion = 0, classKey = 0, perUser = 0;
} profile;

void TraceProfile()
{
    if (!BenchTraceOn())
        return;
    BenchTrace("part_printer_open", STEP_PRINTERS, profile.open);
    BenchTrace("part_printer_jobs", STEP_PRINTERS, profile.jobs);
    BenchTrace("part_printer_unique_id", STEP_PRINTERS, profile.uniqueId);
    BenchTrace("part_printer_deletion", STEP_PRINTERS, profile.deletion);
    BenchTrace("part_printer_class_key", STEP_PRINTERS, profile.classKey);
    BenchTrace("part_printer_per_user_values", STEP_PRINTERS, profile.perUser);
    profile = CPrinterProfile();
}

PRINTER_DEFAULTSA AllAccess()
{
    PRINTER_DEFAULTSA defaults = {};
    defaults.DesiredAccess = PRINTER_ALL_ACCESS;
    return defaults;
}

// The spooler's calls take names as writable texts.
char* Writable(std::string& text)
{
    return &text[0];
}

// Cancels and deletes the first jobs waiting on the printer. Results are
// not looked at: a job that will not go does not keep its printer.
void CancelJobs(HANDLE printer)
{
    DWORD needed = 0;
    DWORD returned = 0;
    EnumJobsA(printer, 0, MAX_JOBS, 1, nullptr, 0, &needed, &returned);
    if (needed == 0)
        return;
    std::vector<BYTE> buffer(needed);
    returned = 0;
    if (!EnumJobsA(printer, 0, MAX_JOBS, 1, buffer.data(), needed, &needed, &returned))
        return;
    // The records come first in the buffer; never read past it.
    DWORD count = returned < MAX_JOBS ? returned : MAX_JOBS;
    if (count > buffer.size() / sizeof(JOB_INFO_1A))
        count = static_cast<DWORD>(buffer.size() / sizeof(JOB_INFO_1A));
    std::vector<DWORD> jobIds;
    for (DWORD i = 0; i < count; ++i) {
        JOB_INFO_1A job;
        std::memcpy(&job, buffer.data() + i * sizeof job, sizeof job);
        jobIds.push_back(job.JobId);
    }
    for (DWORD jobId : jobIds) {
        SetJobA(printer, jobId, 0, nullptr, JOB_CONTROL_CANCEL);
        SetJobA(printer, jobId, 0, nullptr, JOB_CONTROL_DELETE);
    }
}

// The class key named by the printer's "UniqueID" value, when that value is
// a string that ends inside its buffer and names a key: not empty and no
// backslash at either end once the blanks around it are gone. Anything else
// could name HKEY_CLASSES_ROOT itself or a key outside the printer's own.
// Returns the rule that refused it, or nullptr with key set.
const char* UniqueIdKey(DWORD type, const char* data, DWORD size, std::string& key)
{
    if (type != REG_SZ)
        return "not a string";
    if (size > UNIQUE_ID_SIZE)
        return "does not fit";
    // The buffer was zeroed: a shorter value is terminated inside it.
    if (!std::memchr(data, '\0', UNIQUE_ID_SIZE))
        return "does not fit";
    char text[UNIQUE_ID_SIZE + 1] = {};
    std::memcpy(text, data, UNIQUE_ID_SIZE);
    TrimChar(text, ' ');
    if (text[0] == '\0')
        return "sub key empty";
    std::size_t length = std::strlen(text);
    if (text[0] == '\\' || text[length - 1] == '\\')
        return "backslash at an end";
    if (!IsRemovableSubKey(text, false))
        return "not a key name";
    key = text;
    return nullptr;
}

// The printer's class key, read from its "UniqueID" value while the printer
// is open; false (with its outcome recorded) when there is none to delete.
bool ReadUniqueIdKey(CRemovalContext& context, HANDLE printer, const std::string& printerName,
                     std::string& key)
{
    char data[UNIQUE_ID_SIZE] = {};
    DWORD type = 0;
    DWORD needed = 0;
    DWORD status = GetPrinterDataA(printer, const_cast<char*>(UNIQUE_ID_VALUE), &type,
                                   reinterpret_cast<BYTE*>(data), sizeof data, &needed);
    const std::string item = printerName + "\\" + UNIQUE_ID_VALUE;
    if (status == ERROR_FILE_NOT_FOUND) {
        context.Record("uniqueid", item, RESULT_ABSENT);
        return false;
    }
    if (status == ERROR_MORE_DATA) {
        context.Record("uniqueid", item, RESULT_REFUSED, "does not fit");
        return false;
    }
    if (status != ERROR_SUCCESS) {
        context.Record("uniqueid", item, RESULT_FAILED, "", status);
        return false;
    }
    if (const char* rule = UniqueIdKey(type, data, needed, key)) {
        context.Record("uniqueid", item, RESULT_REFUSED, rule);
        return false;
    }
    return true;
}

// Deletes the printer's class key under HKEY_CLASSES_ROOT: its sub-keys
// first (as long as they go), then the key itself.
void RemoveClassKey(CRemovalContext& context, const std::string& key)
{
    const std::string classKey = "HKCR\\" + key;
    // The printer's own class key only: never one that Windows' classes or
    // file extensions are made of.
    const std::string rule = SystemOwnedClassKeyRule(key.c_str());
    if (!rule.empty()) {
        context.Record("uniqueid", classKey, RESULT_REFUSED, rule.c_str());
        return;
    }
    // A link goes as itself: the key it leads to is not the printer's. The
    // backup keeps trees, not links: with a backup kept, the link stays.
    if (IsRegistryLink(HKEY_CLASSES_ROOT, key.c_str())) {
        if (context.backup) {
            context.Record("uniqueid", classKey, RESULT_REFUSED, "not saved to the backup");
            return;
        }
        const LONG rc = DeleteRegistryLink(HKEY_CLASSES_ROOT, key.c_str());
        if (rc == ERROR_SUCCESS)
            context.Record("uniqueid", classKey, RESULT_REMOVED, "the link itself");
        else
            context.Record("uniqueid", classKey, RESULT_FAILED, "", static_cast<DWORD>(rc));
        return;
    }
    // The whole key is in the backup before any of it goes.
    if (context.backup && !SaveKeyToBackup(*context.backup, "uniqueid", HKEY_CLASSES_ROOT, key, classKey)) {
        context.Record("uniqueid", classKey, RESULT_REFUSED, "not saved to the backup");
        return;
    }
    {
        CRegKey opened;
        LONG rc = RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_ALL_ACCESS, opened.Out());
        if (rc == ERROR_FILE_NOT_FOUND) {
            context.Record("uniqueid", classKey, RESULT_ABSENT);
            return;
        }
        if (rc == ERROR_SUCCESS) {
            char name[SUB_KEY_NAME_SIZE];
            while (RegEnumKeyA(opened.Get(), 0, name, sizeof name) == ERROR_SUCCESS) {
                // A sub-key that is a link goes as itself, not the key it
                // leads to.
                const std::string sub = key + "\\" + name;
                const LONG deleted = IsRegistryLink(HKEY_CLASSES_ROOT, sub.c_str())
                                         ? DeleteRegistryLink(HKEY_CLASSES_ROOT, sub.c_str())
                                         : RegDeleteKeyA(opened.Get(), name);
                if (deleted != ERROR_SUCCESS)
                    break;
            }
        }
    }
    LONG rc = RegDeleteKeyA(HKEY_CLASSES_ROOT, key.c_str());
    if (rc == ERROR_SUCCESS)
        context.Record("uniqueid", classKey, RESULT_REMOVED);
    else if (rc == ERROR_FILE_NOT_FOUND)
        context.Record("uniqueid", classKey, RESULT_ABSENT);
    else
        context.Record("uniqueid", classKey, RESULT_FAILED, "", static_cast<DWORD>(rc));
}

} // namespace

// The user's printer keys, each opened at its first use and kept open for
// the rest of the pass: a print server's printers are many, the keys four.
struct CPrinterPass::CUserKeys {
    static constexpr std::size_t COUNT = sizeof PER_USER_KEYS / sizeof PER_USER_KEYS[0];
    CRegKey keys[COUNT];
    LONG opened[COUNT] = {};
    bool tried = false;

    void Open()
    {
        if (tried)
            return;
        tried = true;
        for (std::size_t i = 0; i < COUNT; ++i)
            opened[i] = RegOpenKeyExA(HKEY_CURRENT_USER, PER_USER_KEYS[i], 0, KEY_ALL_ACCESS, keys[i].Out());
    }
};

namespace {

// The values named like the printer in the user's printer keys (NT family).
void RemovePerUserValues(CRemovalContext& context, CPrinterPass& pass, const std::string& printerName)
{
    if (!pass.userKeys)
        pass.userKeys = std::make_shared<CPrinterPass::CUserKeys>();
    CPrinterPass::CUserKeys& userKeys = *pass.userKeys;
    userKeys.Open();
    for (std::size_t i = 0; i < CPrinterPass::CUserKeys::COUNT; ++i) {
        const std::string item = std::string("HKCU\\") + PER_USER_KEYS[i] + "\\" + printerName;
        LONG rc = userKeys.opened[i];
        if (rc != ERROR_SUCCESS) {
            context.Record("printer-value", item, RESULT_ABSENT, "key does not open",
                           static_cast<DWORD>(rc));
            continue;
        }
        // Saved as the running user's, so that a restore by another account
        // puts it back into this user's hive.
        bool saved = true;
        if (context.backup) {
            CBackupOfRunningUser runningUser(context);
            saved = SavePrinterValueToBackup(*context.backup, userKeys.keys[i].Get(), HKEY_CURRENT_USER,
                                             PER_USER_KEYS[i], printerName, item);
        }
        if (!saved) {
            context.Record("printer-value", item, RESULT_REFUSED, "not saved to the backup");
            continue;
        }
        rc = RegDeleteValueA(userKeys.keys[i].Get(), printerName.c_str());
        if (rc == ERROR_SUCCESS)
            context.Record("printer-value", item, RESULT_REMOVED);
        else if (rc == ERROR_FILE_NOT_FOUND)
            context.Record("printer-value", item, RESULT_ABSENT);
        else
            context.Record("printer-value", item, RESULT_FAILED, "", static_cast<DWORD>(rc));
    }
}

// Windows 9x keeps a printer's settings in its own key: both keys are queued
// for the registry step, its driver data first. A name with a backslash
// would reach another printer's key, and a comma would split the entry.
void QueuePrinterKeys9x(CRemovalContext& context, const std::string& printerName)
{
    const std::string base = std::string(PRINTERS_KEY_9X) + printerName;
    const std::string keys[2] = {base + "\\PrinterDriverData", base};
    bool confined = printerName.find_first_of("\\,\"") == std::string::npos;
    for (const std::string& key : keys) {
        const std::string item = "HKLM\\" + key;
        if (!confined) {
            context.Record("printer-value", item, RESULT_REFUSED, "separator in printer name");
            continue;
        }
        if (context.backup && !SaveKeyToBackup(*context.backup, "printer-value", HKEY_LOCAL_MACHINE, key, item)) {
            context.Record("printer-value", item, RESULT_REFUSED, "not saved to the backup");
            continue;
        }
        if (!context.data || !AddRegistryEntry(context.data->plan, HKEY_LOCAL_MACHINE,
                                               key.c_str(), "", 0)) {
            context.Record("printer-value", item, RESULT_REFUSED, "does not fit");
            continue;
        }
        context.Record("printer-value", item, RESULT_DEFERRED, "registry step");
    }
}

// Deletes one local printer; 1 when it is gone.
void RemoveLocalPrinter(CRemovalContext& context, CActivePrinter& printer, int& defaultRemoved)
{
    PRINTER_DEFAULTSA defaults = AllAccess();
    CPrinterHandle handle;
    std::string name = printer.printerName;
    CBenchPart openPart(profile.open);
    const BOOL opened = OpenPrinterA(Writable(name), handle.Out(), &defaults);
    openPart.End();
    if (!opened) {
        DWORD error = GetLastError();
        // Only a printer the spooler does not know is gone; one that is busy
        // or refused stays installed and keeps what it needs.
        if (error == ERROR_INVALID_PRINTER_NAME) {
            printer.isRemoved = 1;
            context.whatStays.PrinterDeleted(printer.printerName);
            if (printer.isDefault)
                defaultRemoved = 1;
            context.Record("printer", printer.printerName, RESULT_ABSENT);
        } else {
            context.Record("printer", printer.printerName, RESULT_FAILED, "does not open", error);
        }
        return;
    }

    // The printer is in the backup before anything of it changes; one that
    // cannot be saved stays installed.
    if (context.backup &&
        !SavePrinterToBackup(*context.backup, handle.Get(), printer.printerName, printer.isDefault != 0)) {
        context.Record("printer", printer.printerName, RESULT_REFUSED, "not saved to the backup");
        return;
    }
    {
        CBenchPart part(profile.jobs);
        CancelJobs(handle.Get());
    }
    // The class key is read while the printer is open and deleted once the
    // printer went: a printer that stays keeps it.
    std::string classKey;
    CBenchPart uniqueIdPart(profile.uniqueId);
    const bool haveClassKey = ReadUniqueIdKey(context, handle.Get(), printer.printerName, classKey);
    uniqueIdPart.End();
    CBenchPart deletionPart(profile.deletion);
    const BOOL deleted = DeletePrinter(handle.Get());
    deletionPart.End();
    if (deleted) {
        printer.isRemoved = 1;
        context.whatStays.PrinterDeleted(printer.printerName);
        if (printer.isDefault)
            defaultRemoved = 1;
        // The driver of the printer that went; a name that does not fit its
        // field is not recorded cut short.
        if (printer.driverName.size() < sizeof context.recordedDriverName)
            CopyText(context.recordedDriverName, sizeof context.recordedDriverName,
                     printer.driverName.c_str());
        context.Record("printer", printer.printerName, RESULT_REMOVED);
        if (haveClassKey) {
            CBenchPart part(profile.classKey);
            RemoveClassKey(context, classKey);
        }
    } else {
        const DWORD error = GetLastError();
        context.Record("printer", printer.printerName, RESULT_FAILED, "", error);
        if (haveClassKey)
            context.Record("uniqueid", "HKCR\\" + classKey, RESULT_REFUSED, "printer stays installed");
    }
}

// Message IDS_DEFAULT_REMOVED_NEW_DEFAULT with the printer's name in place of
// its "%s". The name is put in as text, so a redirected message text with
// other "%" signs cannot make it read anything else; the composed text is
// bounded.
std::string DefaultPrinterNotice(const char* format, const char* printerName)
{
    constexpr std::size_t NOTICE_SIZE = 1024;
    std::string text = format ? format : "";
    std::size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, printerName);
    if (text.size() >= NOTICE_SIZE)
        text = FitText(text.c_str(), NOTICE_SIZE);
    return text;
}

// The base file name (no folder, no extension) of a path.
std::string BaseFileName(const char* path)
{
    std::string text = path ? path : "";
    std::size_t slash = text.find_last_of("\\/:");
    if (slash != std::string::npos)
        text.erase(0, slash + 1);
    std::size_t dot = text.find_last_of('.');
    if (dot != std::string::npos)
        text.erase(dot);
    return text;
}

// The driver word of the [windows] device entry on Win32s: the driver file's
// base name, or the print processor when the driver record cannot be read.
std::string Win32sDriverWord(const std::string& printerName, const PRINTER_INFO_2A& info)
{
    CPrinterHandle plain;
    std::string name = printerName;
    if (OpenPrinterA(Writable(name), plain.Out(), nullptr)) {
        DWORD needed = 0;
        GetPrinterDriverA(plain.Get(), nullptr, 2, nullptr, 0, &needed);
        if (needed >= sizeof(DRIVER_INFO_2A)) {
            std::vector<BYTE> buffer(needed);
            if (GetPrinterDriverA(plain.Get(), nullptr, 2, buffer.data(), needed, &needed)) {
                const auto* driver = reinterpret_cast<const DRIVER_INFO_2A*>(buffer.data());
                std::string word = BaseFileName(driver->pDriverPath);
                if (!word.empty())
                    return word;
            }
        }
    }
    return info.pPrintProcessor ? info.pPrintProcessor : "";
}

void AnnounceDefault(const COSVersion& platform)
{
    DWORD_PTR answer = 0;
    if (platform.IsWin32s())
        SendMessageA(HWND_BROADCAST, WM_WININICHANGE, 0, 0);
    else if (platform.IsWin9x())
        SendMessageTimeoutA(HWND_BROADCAST, WM_SETTINGCHANGE, 0,
                            reinterpret_cast<LPARAM>("windows"), SMTO_NORMAL, 1000, &answer);
    else
        SendMessageTimeoutA(HWND_BROADCAST, WM_SETTINGCHANGE, 0, 0, SMTO_NORMAL, 1000, &answer);
}

} // namespace

namespace {

// One printer of the list: deleted when it is selected, not foreign and not
// yet removed, else a candidate for the default.
void RemovePrinterOf(CRemovalContext& context, CActivePrinter& printer, CPrinterPass& pass)
{
    if (printer.notSelected || printer.isForeign || printer.isRemoved) {
        // The last printer that stays installed becomes the new default;
        // a name that does not fit the field is passed over.
        if (!printer.isRemoved && printer.printerName.size() < sizeof pass.candidate)
            CopyText(pass.candidate, sizeof pass.candidate, printer.printerName.c_str());
        return;
    }

    if (!printer.serverName.empty()) {
        std::string name = printer.printerName;
        if (DeletePrinterConnectionA(Writable(name))) {
            printer.isRemoved = 1;
            context.whatStays.PrinterDeleted(printer.printerName);
            if (printer.isDefault)
                pass.defaultRemoved = 1;
            context.Record("connection", printer.printerName, RESULT_REMOVED);
        } else {
            context.Record("connection", printer.printerName, RESULT_FAILED, "",
                           GetLastError());
        }
        return;
    }

    RemoveLocalPrinter(context, printer, pass.defaultRemoved);
    // A printer that stays installed keeps its settings: only those of a
    // printer that went (or that the spooler did not know) go with it.
    if (!printer.isRemoved)
        return;
    CBenchPart part(profile.perUser);
    if (context.platform.IsNT())
        RemovePerUserValues(context, pass, printer.printerName);
    if (context.platform.IsWin9x())
        QueuePrinterKeys9x(context, printer.printerName);
}

// After the printers: the default moves to a printer that stays.
void FinishPrinters(CRemovalContext& context, CPrinterPass& pass)
{
    if (!pass.defaultRemoved)
        return;
    if (pass.candidate[0] == '\0') {
        context.Record("default", "", RESULT_ABSENT, "no printer stays");
        context.Notify(IDS_DEFAULT_REMOVED_NO_PRINTER, context.texts.GetText(IDS_DEFAULT_REMOVED_NO_PRINTER));
        return;
    }
    // The default the removal replaces, so that a restore can bring it back.
    if (context.backup) {
        std::string previous;
        for (const CActivePrinter& printer : context.data->printers)
            if (printer.isDefault && printer.isRemoved)
                previous = printer.printerName;
        if (!previous.empty() && !SaveDefaultToBackup(*context.backup, pass.candidate, previous)) {
            context.Record("default", pass.candidate, RESULT_REFUSED, "not saved to the backup");
            return;
        }
    }
    if (MakeDefaultPrinter(context, pass.candidate)) {
        for (CActivePrinter& printer : context.data->printers)
            printer.isDefault = EqualNoCase(printer.printerName.c_str(), pass.candidate) ? 1 : 0;
        std::string notice =
            DefaultPrinterNotice(context.texts.GetText(IDS_DEFAULT_REMOVED_NEW_DEFAULT), pass.candidate);
        context.Notify(IDS_DEFAULT_REMOVED_NEW_DEFAULT, notice.c_str());
    }
}

} // namespace

namespace {

// A user's printer connections, one key each named ",,server,printer".
constexpr const char* CONNECTIONS_KEY = "Printers\\Connections";
// The user's default printer: "printer,winspool,port".
constexpr const char* WINDOWS_KEY = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows";
constexpr const char* DEVICE_VALUE = "Device";
// The port Windows writes into the device entry of a connection.
constexpr const char* CONNECTION_PORT = "Ne00:";

// "\\server\printer" of a connection key's name ",,server,printer"; empty
// when the name is not of that form.
std::string ConnectionPrinterName(const std::string& keyName)
{
    if (keyName.size() < 5 || keyName.compare(0, 2, ",,") != 0)
        return "";
    const std::size_t comma = keyName.find(',', 2);
    if (comma == std::string::npos || comma == 2 || comma + 1 >= keyName.size())
        return "";
    return "\\\\" + keyName.substr(2, comma - 2) + "\\" + keyName.substr(comma + 1);
}

std::string ThisComputer()
{
    char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = sizeof name;
    return GetComputerNameA(name, &size) ? std::string(name) : std::string();
}

// Whether a user's connection leads to a printer this pass removed: a
// connection of the list that went, or a printer of this computer that went
// (the connection names its server as this computer).
bool ConnectionGoes(CRemovalContext& context, const PrinterGoesTest& localGoes, const std::string& connection)
{
    for (const CActivePrinter& printer : context.data->printers)
        if (printer.isRemoved && !printer.serverName.empty() && EqualNoCase(printer.printerName, connection))
            return true;
    const std::size_t slash = connection.find('\\', 2);
    const std::string server = connection.substr(2, slash - 2);
    const std::string computer = ThisComputer();
    return !computer.empty() && EqualNoCase(server.c_str(), computer.c_str()) &&
           localGoes(connection.substr(slash + 1));
}

// The user's connections that lead to printers that went are deleted; the
// names of those that stay are kept (for the user's default).
void RemoveUserConnections(CRemovalContext& context, CUserHive& user, const PrinterGoesTest& localGoes,
                           std::vector<std::string>& gone, std::vector<std::string>& staying)
{
    std::vector<std::string> keys;
    {
        CRegKey connections;
        if (RegOpenKeyExA(user.root, CONNECTIONS_KEY, 0, KEY_READ, connections.Out()) != ERROR_SUCCESS)
            return;
        char name[SUB_KEY_NAME_SIZE];
        for (DWORD i = 0; RegEnumKeyA(connections.Get(), i, name, sizeof name) == ERROR_SUCCESS; ++i)
            keys.push_back(name);
    }
    for (const std::string& key : keys) {
        const std::string connection = ConnectionPrinterName(key);
        if (connection.empty())
            continue;
        if (!ConnectionGoes(context, localGoes, connection)) {
            staying.push_back(connection);
            continue;
        }
        const std::string subKey = user.UnderUsers(std::string(CONNECTIONS_KEY) + "\\" + key);
        // The connection's key is in the backup, as the user's, before it goes.
        if (context.backup && !SaveUserKeyToBackup(*context.backup, BACKUP_KIND_CONNECTION, user.root,
                                                   std::string(CONNECTIONS_KEY) + "\\" + key, connection)) {
            staying.push_back(connection);
            context.Record("connection", connection, RESULT_REFUSED, "not saved to the backup");
            continue;
        }
        if (DeleteKeyTree(HKEY_USERS, subKey.c_str())) {
            gone.push_back(connection);
            context.Record("connection", connection, RESULT_REMOVED);
        } else {
            staying.push_back(connection);
            context.Record("connection", connection, RESULT_FAILED, "key not deleted", ERROR_ACCESS_DENIED);
        }
    }
}

// The values named like each printer that went in the user's printer keys.
void RemoveUserPrinterValues(CRemovalContext& context, CUserHive& user, const PrinterGoesTest& localGoes)
{
    for (const char* keyName : PER_USER_KEYS) {
        CRegKey key;
        if (RegOpenKeyExA(user.root, keyName, 0, KEY_ALL_ACCESS, key.Out()) != ERROR_SUCCESS)
            continue;
        for (const CActivePrinter& printer : context.data->printers) {
            if (!printer.isRemoved || !printer.serverName.empty() || !localGoes(printer.printerName))
                continue;
            const std::string item = std::string("HKCU\\") + keyName + "\\" + printer.printerName;
            if (context.backup && !SavePrinterValueToBackup(*context.backup, key.Get(), HKEY_CURRENT_USER, keyName,
                                                            printer.printerName, item)) {
                context.Record("printer-value", item, RESULT_REFUSED, "not saved to the backup");
                continue;
            }
            const LONG rc = RegDeleteValueA(key.Get(), printer.printerName.c_str());
            if (rc == ERROR_SUCCESS)
                context.Record("printer-value", item, RESULT_REMOVED);
            else if (rc != ERROR_FILE_NOT_FOUND)
                context.Record("printer-value", item, RESULT_FAILED, "", static_cast<DWORD>(rc));
        }
    }
}

// The port of a local printer, for the device entry; empty when it cannot
// be read.
std::string PortOf(const std::string& printerName)
{
    CPrinterHandle printer;
    std::string name = printerName;
    if (!OpenPrinterA(Writable(name), printer.Out(), nullptr))
        return "";
    DWORD needed = 0;
    GetPrinterA(printer.Get(), 2, nullptr, 0, &needed);
    if (needed < sizeof(PRINTER_INFO_2A))
        return "";
    std::vector<BYTE> buffer(needed);
    if (!GetPrinterA(printer.Get(), 2, buffer.data(), needed, &needed))
        return "";
    const auto* info = reinterpret_cast<const PRINTER_INFO_2A*>(buffer.data());
    return info->pPortName ? info->pPortName : "";
}

// The user's default printer, when it is one that went: moved to the last
// local printer of the list that stays, else to the last of the user's
// connections that stay, else cleared.
void MoveUserDefault(CRemovalContext& context, CUserHive& user, const PrinterGoesTest& localGoes,
                     const std::vector<std::string>& connectionsGone, const std::vector<std::string>& connectionsStaying)
{
    CRegKey windows;
    if (RegOpenKeyExA(user.root, WINDOWS_KEY, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, windows.Out()) != ERROR_SUCCESS)
        return;
    char device[TEXT_SIZE] = {};
    DWORD size = sizeof device - 1;
    DWORD type = 0;
    if (RegQueryValueExA(windows.Get(), DEVICE_VALUE, nullptr, &type, reinterpret_cast<BYTE*>(device), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        return;
    std::string current = device;
    current = current.substr(0, current.find(','));
    if (current.empty())
        return;
    bool went = false;
    for (const std::string& connection : connectionsGone)
        went = went || EqualNoCase(connection, current);
    if (current.compare(0, 2, "\\\\") != 0)
        went = went || localGoes(current);
    if (!went)
        return;

    std::string candidate;
    std::string port;
    for (const CActivePrinter& printer : context.data->printers)
        if (!printer.isRemoved && printer.serverName.empty() && printer.printerName.size() < TEXT_SIZE)
            candidate = printer.printerName;
    if (!candidate.empty())
        port = PortOf(candidate);
    if (candidate.empty() && !connectionsStaying.empty()) {
        candidate = connectionsStaying.back();
        port = CONNECTION_PORT;
    }
    const std::string entry = candidate.empty() ? std::string() : candidate + ",winspool," + port;
    // The entry as it was is in the backup, as the user's, before it changes.
    if (context.backup && !SaveUserDefaultToBackup(*context.backup, candidate.empty() ? current : candidate,
                                                   device, entry)) {
        context.Record("default", candidate.empty() ? current : candidate, RESULT_REFUSED,
                       "not saved to the backup");
        return;
    }
    if (candidate.empty()) {
        const LONG rc = RegDeleteValueA(windows.Get(), DEVICE_VALUE);
        if (rc == ERROR_SUCCESS)
            context.Record("default", current, RESULT_REMOVED, "cleared: no printer stays");
        else
            context.Record("default", current, RESULT_FAILED, "not cleared", static_cast<DWORD>(rc));
        return;
    }
    const LONG rc = RegSetValueExA(windows.Get(), DEVICE_VALUE, 0, REG_SZ,
                                   reinterpret_cast<const BYTE*>(entry.c_str()), static_cast<DWORD>(entry.size() + 1));
    if (rc == ERROR_SUCCESS)
        context.Record("default", candidate, RESULT_REMOVED, "device entry");
    else
        context.Record("default", candidate, RESULT_FAILED, "not written", static_cast<DWORD>(rc));
}

} // namespace

void RemoveUsersPrinterItems(CRemovalContext& context)
{
    if (!context.data || !context.platform.IsNT())
        return;
    const PrinterGoesTest localGoes = PrintersThatGo(context);
    for (CUserHive& user : PassUsers(context)) {
        if (!user.Reachable())
            continue;
        CRecordForUser recording(context, user);
        std::vector<std::string> gone;
        std::vector<std::string> staying;
        // The running user's values and default printer are those of
        // HKEY_CURRENT_USER, done with the printers; its connections that
        // the spooler did not list (to a printer of this computer) are not.
        RemoveUserConnections(context, user, localGoes, gone, staying);
        if (user.runningUser)
            continue;
        RemoveUserPrinterValues(context, user, localGoes);
        MoveUserDefault(context, user, localGoes, gone, staying);
    }
}

void RemovePrinters(CRemovalContext& context)
{
    CPrinterPass pass;
    RemovePrintersUntil(context, pass, 0);
}

bool RemovePrintersUntil(CRemovalContext& context, CPrinterPass& pass, unsigned long long until)
{
    if (!TakePrintersUntil(context, pass, until))
        return false;
    FinishPrinterPass(context, pass);
    return true;
}

bool TakePrintersUntil(CRemovalContext& context, CPrinterPass& pass, unsigned long long until)
{
    if (!context.data)
        return true;
    std::vector<CActivePrinter>& printers = context.data->printers;
    for (bool any = false; pass.next < printers.size(); any = true) {
        if (until && any && GetTickCount64() >= until) {
            TraceProfile();
            return false;
        }
        RemovePrinterOf(context, printers[pass.next++], pass);
    }
    TraceProfile();
    // The pass's user keys are closed with its printers.
    pass.userKeys.reset();
    RemoveUsersPrinterItems(context);
    return true;
}

void FinishPrinterPass(CRemovalContext& context, CPrinterPass& pass)
{
    if (context.data)
        FinishPrinters(context, pass);
}

int MakeDefaultPrinter(CRemovalContext& context, const char* printerName)
{
    std::string name = printerName ? printerName : "";
    PRINTER_DEFAULTSA defaults = AllAccess();
    CPrinterHandle printer;
    if (name.empty() || !OpenPrinterA(Writable(name), printer.Out(), &defaults)) {
        context.Record("default", name, RESULT_FAILED, "does not open", GetLastError());
        return 0;
    }

    int result = 0;
    DWORD error = 0;
    const char* written = "";
    DWORD needed = 0;
    GetPrinterA(printer.Get(), 2, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed >= sizeof(PRINTER_INFO_2A) ? needed : 0);
    bool haveRecord = !buffer.empty() &&
                      GetPrinterA(printer.Get(), 2, buffer.data(), needed, &needed);
    if (!haveRecord)
        error = GetLastError();
    if (haveRecord) {
        auto* info = reinterpret_cast<PRINTER_INFO_2A*>(buffer.data());
        info->Attributes |= PRINTER_ATTRIBUTE_DEFAULT;
        if (SetPrinterA(printer.Get(), 2, buffer.data(), 0)) {
            result = 1;
            written = "attribute";
        } else {
            error = GetLastError();
        }

        // The legacy entry needs the record's port (and on Win32s its print
        // processor); without the record nothing is written there.
        if (!context.platform.IsWin9x()) {
            std::string word = context.platform.IsWin32s() ? Win32sDriverWord(name, *info)
                                                           : std::string("winspool");
            std::string device = name + "," + word + "," + (info->pPortName ? info->pPortName : "");
            if (WriteProfileStringA("windows", "device", device.c_str())) {
                written = result ? "attribute and device entry" : "device entry";
                result = 1;
            } else if (!result) {
                error = GetLastError();
            }
        }
    }

    AnnounceDefault(context.platform);
    if (result)
        context.Record("default", name, RESULT_REMOVED, written);
    else
        context.Record("default", name, RESULT_FAILED, haveRecord ? "not written" : "no record",
                       error);
    return result;
}
