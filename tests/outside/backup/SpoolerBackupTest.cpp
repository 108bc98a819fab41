// The spooler's items through a backup and back, against Wine's real
// spooler, registry and files: the executors of the printers, drivers,
// monitors and print processors remove a maker's world with a backup kept;
// the restorers read that backup folder and put everything back, and the
// removal scope's snapshot after the restore equals the one before. A
// machine changed since (a printer added again) keeps what it has unless the
// restore is forced, which saves what it replaces.

#include "removal/DriverRemoval.h"
#include "removal/MonitorRemoval.h"
#include "removal/PrintProcessorRemoval.h"
#include "removal/PrinterRemoval.h"
#include "removal/RemovalContext.h"
#include "removal/RemovalSteps.h"
#include "removal/backup/Backup.h"
#include "removal/backup/SpoolerBackup.h"

#include "RegistryLinks.h"
#include "Snapshot.h"
#include "TestWorld.h"

#include <sddl.h>
#include <windows.h>
#include <winspool.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace testworld;

namespace {

constexpr const char* DRIVER = "ORVANTA Backup 990";
constexpr const char* DRIVER_X86 = "ORVANTA Backup 990 x86";
constexpr const char* DRIVER_W40 = "ORVANTA Backup 990 9x";
constexpr const char* DRIVER_KEPT = "Quellon Backup Kept";
constexpr const char* PRINTER_DEFAULT = "ORVANTA Backup 990 Office";
constexpr const char* PRINTER_SECOND = "ORVANTA Backup 990 Hall";
constexpr const char* PRINTER_KEPT = "Quellon Backup Kept Printer";
constexpr const char* MONITOR = "ORVANTA Backup Monitor";
constexpr const char* MONITOR_KEY = "System\\CurrentControlSet\\control\\Print\\Monitors\\ORVANTA Backup Monitor";
constexpr const char* PROCESSOR = "ORVANTA Backup Proc";
constexpr const char* CLASS_KEY = "ORVANTA.BackupPrinter.1";
constexpr const char* PRINTERS_KEY = "SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\";

class CSilentFront : public CRemovalFront {
public:
    void ShowNotice(UINT, const char*) override {}
};

std::string TempRoot(const char* name)
{
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    return std::string(temp) + name + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount());
}

CBackupRunFacts Facts()
{
    CBackupRunFacts facts;
    facts.programVersion = "1.0.0";
    facts.machine = "ORVMACHINE";
    facts.windowsVersion = "6.1";
    facts.architecture = "x64";
    facts.account = "ORV\\admin";
    facts.runId = "spooler";
    return facts;
}

CActivePrinter Listed(const std::string& name, const std::string& driver, bool stays, bool isDefault = false)
{
    CActivePrinter printer;
    printer.printerName = name;
    printer.driverName = driver;
    printer.notSelected = stays ? 1 : 0;
    printer.isDefault = isDefault ? 1 : 0;
    return printer;
}

bool PrinterInstalled(const std::string& name)
{
    HANDLE printer = nullptr;
    if (!OpenPrinterA(const_cast<char*>(name.c_str()), &printer, nullptr))
        return false;
    ClosePrinter(printer);
    return true;
}

std::string DefaultPrinter()
{
    char name[512] = {};
    DWORD size = sizeof name;
    return GetDefaultPrinterA(name, &size) ? name : "";
}

// Printer data in a nested key and of every type the spooler keeps.
bool PutNestedPrinterData(const std::string& printerName)
{
    HANDLE printer = nullptr;
    PRINTER_DEFAULTSA all = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterA(const_cast<char*>(printerName.c_str()), &printer, &all))
        return false;
    const wchar_t text[] = L"nested text";
    const wchar_t multi[] = L"one\0two\0";
    const unsigned long long qword = 0x1122334455667788ull;
    const BYTE binary[] = {0, 1, 2, 0xFE, 0xFF};
    bool ok = SetPrinterDataExW(printer, L"ORVANTA\\Nested", L"Text", REG_SZ, (BYTE*)text, sizeof text) == 0 &&
              SetPrinterDataExW(printer, L"ORVANTA\\Nested", L"Multi", REG_MULTI_SZ, (BYTE*)multi, sizeof multi) == 0 &&
              SetPrinterDataExW(printer, L"ORVANTA", L"Qword", REG_QWORD, (BYTE*)&qword, sizeof qword) == 0 &&
              SetPrinterDataExW(printer, L"PrinterDriverData", L"Binary", REG_BINARY, (BYTE*)binary,
                                sizeof binary) == 0;
    ClosePrinter(printer);
    return ok;
}

// Gives a key a protected access list of its own (administrators, the
// system, users reading).
bool ProtectKey(const std::string& subKey)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P(A;;KA;;;BA)(A;;KA;;;SY)(A;;KR;;;BU)",
                                                              SDDL_REVISION_1, &descriptor, nullptr))
        return false;
    HKEY key = nullptr;
    LONG rc = RegOpenKeyExA(HKEY_LOCAL_MACHINE, subKey.c_str(), 0, WRITE_DAC, &key);
    if (rc == ERROR_SUCCESS) {
        rc = RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor);
        RegCloseKey(key);
    }
    LocalFree(descriptor);
    return rc == ERROR_SUCCESS;
}

// What a restore did, by kind and identity.
using Outcomes = std::map<std::string, CRestoreResult>;

std::string Key(const std::string& kind, const std::string& identity)
{
    return kind + " " + identity;
}

// Every item the removal took, handed to its kind's restorer in their order.
Outcomes RestoreAll(const CBackupReader& reader, bool force, CBackupStore* replaced)
{
    Outcomes outcomes;
    for (const CKindRestorer& restorer : KindRestorers())
        for (const CBackupItem& item : reader.items) {
            if (item.kind != restorer.kind || (item.files.empty() && item.fields.empty()))
                continue;
            if (item.result != RESULT_REMOVED && item.result != RESULT_DEFERRED)
                continue;
            CRestoreRequest request{reader, item};
            request.force = force;
            request.replaced = replaced;
            outcomes[Key(item.kind, item.identity)] = restorer.restore(request);
        }
    return outcomes;
}

std::string Describe(const Outcomes& outcomes)
{
    std::string text;
    for (const auto& entry : outcomes)
        text += entry.first + ": " + RestoreOutcomeName(entry.second.outcome) + " " + entry.second.detail +
                (entry.second.error ? " (" + std::to_string(entry.second.error) + ")" : "") + "\n";
    return text;
}

class SpoolerBackupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        context.data = &data;
        context.front = &front;
        folder = TempRoot("orvspool");
    }
    void TearDown() override
    {
        EXPECT_TRUE(world.Remove()) << (world.Errors().empty() ? "" : world.Errors().front());
        testworld::DeleteFolderTree(folder);
        for (const std::string& other : otherFolders)
            testworld::DeleteFolderTree(other);
    }

    std::string Errors() const { return world.Errors().empty() ? "" : world.Errors().front(); }

    // The maker's spooler world: drivers in the three environments, two
    // printers of the maker (the default with printer data, a class key and
    // the users' values), another maker's printer that stays, a monitor with
    // a port, a print processor.
    void BuildWorld()
    {
        for (const auto& entry : {std::make_pair(DRIVER, ""), std::make_pair(DRIVER_X86, "Windows NT x86"),
                                 std::make_pair(DRIVER_W40, "Windows 4.0")}) {
            DriverSpec driver;
            driver.name = entry.first;
            driver.environment = entry.second;
            driver.driverFile = "ORVBK990.DLL";
            driver.configFile = "ORVBK99C.DLL";
            driver.dataFile = "ORVBK990.PPD";
            driver.dependentFiles = {"ORVBK990.INI", "ORVBK990.HLP"};
            ASSERT_TRUE(world.InstallDriver(driver)) << Errors();
        }
        DriverSpec kept;
        kept.name = DRIVER_KEPT;
        kept.driverFile = "QLNBK01.DLL";
        kept.configFile = "QLNBK01C.DLL";
        kept.dataFile = "QLNBK01.PPD";
        ASSERT_TRUE(world.InstallDriver(kept)) << Errors();

        for (const char* name : {PRINTER_DEFAULT, PRINTER_SECOND}) {
            PrinterSpec printer;
            printer.name = name;
            printer.driver = DRIVER;
            printer.driverTag = true;
            ASSERT_TRUE(world.InstallPrinter(printer)) << Errors();
        }
        PrinterSpec other;
        other.name = PRINTER_KEPT;
        other.driver = DRIVER_KEPT;
        ASSERT_TRUE(world.InstallPrinter(other)) << Errors();
        ASSERT_TRUE(world.MakeDefault(PRINTER_DEFAULT)) << Errors();
        ASSERT_TRUE(PutNestedPrinterData(PRINTER_DEFAULT));
        ASSERT_TRUE(world.SetUniqueId(PRINTER_DEFAULT, "ORVANTA.BackupPrinter.1", CLASS_KEY, {"CLSID", "Shell"}))
            << Errors();
        ASSERT_TRUE(world.SetPerUserPrinterValues(PRINTER_DEFAULT)) << Errors();

        ASSERT_TRUE(world.InstallMonitor(MONITOR, "ORVMON93.DLL")) << Errors();
        ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, std::string(MONITOR_KEY) + "\\Ports\\ORV1:",
                                            "Address", "192.0.2.7"))
            << Errors();
        ASSERT_TRUE(world.InstallPrintProcessor(PROCESSOR, "ORVPRC93.DLL")) << Errors();

        // Listing an environment's drivers and processors makes its keys in
        // Wine: made before the first snapshot, as a removal's listing would.
        for (const char* environment : REMOVAL_ENVIRONMENTS) {
            DWORD needed = 0, returned = 0;
            EnumPrinterDriversA(nullptr, const_cast<char*>(environment), 2, nullptr, 0, &needed, &returned);
            EnumPrintProcessorsA(nullptr, const_cast<char*>(environment), 1, nullptr, 0, &needed, &returned);
        }
        data.printers = {Listed(PRINTER_DEFAULT, DRIVER, false, true), Listed(PRINTER_SECOND, DRIVER, false),
                         Listed(PRINTER_KEPT, DRIVER_KEPT, true)};
        data.plan.Drivers = {DRIVER, DRIVER_X86, DRIVER_W40};
        data.plan.Monitors = {MONITOR};
        data.plan.PrintProcessors = {PROCESSOR};
    }

    // The printers, drivers, monitors and print processors steps with the
    // backup on, then the backup completed and read.
    void RemoveWithBackup()
    {
        std::string reason;
        ASSERT_TRUE(store.Create(folder, Facts(), reason)) << reason;
        context.backup = &store;
        RemovePrinters(context);
        for (const char* environment : REMOVAL_ENVIRONMENTS)
            RemoveDrivers(context, environment);
        for (const char* environment : REMOVAL_ENVIRONMENTS)
            RemoveMonitors(context, environment);
        for (const char* environment : REMOVAL_ENVIRONMENTS)
            RemovePrintProcessors(context, environment);
        ASSERT_TRUE(store.Complete());
        ASSERT_TRUE(reader.Open(folder, reason)) << reason;
        const std::vector<std::string> problems = reader.Check();
        ASSERT_TRUE(problems.empty()) << problems.front();
    }

    const CBackupItem* ItemOf(const std::string& kind, const std::string& identity) const
    {
        for (const CBackupItem& item : reader.items)
            if (item.kind == kind && item.identity == identity)
                return &item;
        return nullptr;
    }

    std::vector<std::string> Scope() const
    {
        // The backup folders are no part of the machine compared.
        std::vector<std::string> skip = {"orvspool"};
        std::vector<std::string> lines;
        for (const std::string& line : SnapshotWithout(SnapshotRemovalScope(&world), skip))
            if (!IsWindowsBookkeeping(line))
                lines.push_back(line);
        return lines;
    }

    TestWorld world{"spoolerbackup"};
    CUninstallData data;
    CSilentFront front;
    CRemovalContext context;
    CBackupStore store;
    CBackupReader reader;
    std::string folder;
    std::vector<std::string> otherFolders;
};

TEST_F(SpoolerBackupTest, EveryKindComesBackAsItWas)
{
    BuildWorld();
    if (HasFatalFailure())
        return;
    const std::string nestedKey = std::string(PRINTERS_KEY) + PRINTER_DEFAULT + "\\ORVANTA";
    ASSERT_TRUE(ProtectKey(nestedKey));
    const std::string nestedDacl = TestWorld::RegistryKeyDacl(HKEY_LOCAL_MACHINE, nestedKey);
    const std::vector<std::string> before = Scope();
    RemoveWithBackup();
    if (HasFatalFailure())
        return;
    ASSERT_FALSE(PrinterInstalled(PRINTER_DEFAULT));
    ASSERT_FALSE(PrinterInstalled(PRINTER_SECOND));
    ASSERT_EQ(PRINTER_KEPT, DefaultPrinter()) << "the removal moved the default";

    // Each kind is in the backup under the outcome's kind and item.
    const char* own = EnvironmentKeyName(nullptr);
    for (const auto& expected : std::vector<std::pair<std::string, std::string>>{
             {"printer", PRINTER_DEFAULT},
             {"printer", PRINTER_SECOND},
             {"driver", std::string(own) + "\\" + DRIVER},
             {"driver", std::string("Windows NT x86\\") + DRIVER_X86},
             {"driver", std::string("Windows 4.0\\") + DRIVER_W40},
             {"monitor", std::string(own) + "\\" + MONITOR},
             {"print-processor", std::string(own) + "\\" + PROCESSOR},
             {"uniqueid", std::string("HKCR\\") + CLASS_KEY},
             {"default", PRINTER_KEPT},
             {"printer-value", std::string("HKCU\\Printers\\Settings\\") + PRINTER_DEFAULT},
         }) {
        const CBackupItem* item = ItemOf(expected.first, expected.second);
        ASSERT_NE(nullptr, item) << expected.first << " " << expected.second;
        EXPECT_EQ(RESULT_REMOVED, item->result) << expected.first << " " << expected.second;
    }

    // Wine's spooler gives no level 3: the printer's security is said to be
    // missing, and the restore says so; its key's access lists are in its tree.
    const CBackupItem* printer = ItemOf("printer", PRINTER_DEFAULT);
    EXPECT_EQ("not given by the spooler", printer->fields.value("security", std::string()));
    EXPECT_EQ(ERROR_INVALID_LEVEL, printer->fields.value("securityError", 0u));

    const Outcomes outcomes = RestoreAll(reader, false, nullptr);
    EXPECT_EQ("security not in the backup (the spooler did not give it)",
              outcomes.at(Key("printer", PRINTER_DEFAULT)).detail);
    for (const auto& entry : outcomes)
        EXPECT_TRUE(entry.second.outcome == RESTORE_RESTORED || entry.second.outcome == RESTORE_ALREADY_PRESENT)
            << Describe(outcomes);
    EXPECT_EQ(RESTORE_RESTORED, outcomes.at(Key("printer", PRINTER_DEFAULT)).outcome) << Describe(outcomes);
    EXPECT_EQ(PRINTER_DEFAULT, DefaultPrinter());

    const SnapshotChanges changes = CompareSnapshots(before, Scope());
    EXPECT_TRUE(changes.Empty()) << changes.Describe(20) << Describe(outcomes);
    EXPECT_EQ(nestedDacl, TestWorld::RegistryKeyDacl(HKEY_LOCAL_MACHINE, nestedKey));

    // A second restore finds every item there as it was.
    for (const auto& entry : RestoreAll(reader, false, nullptr))
        EXPECT_EQ(RESTORE_ALREADY_PRESENT, entry.second.outcome) << entry.first << ": " << entry.second.detail;
}

// The printers of a name the spooler lists, and the driver of the last.
int PrintersNamed(const std::string& name, std::string& driver)
{
    DWORD needed = 0, returned = 0;
    EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &returned);
    std::vector<BYTE> buffer(needed ? needed : 1);
    if (!EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &returned))
        return -1;
    int count = 0;
    const auto* printers = reinterpret_cast<const PRINTER_INFO_2A*>(buffer.data());
    for (DWORD i = 0; i < returned; ++i)
        if (printers[i].pPrinterName && lstrcmpiA(printers[i].pPrinterName, name.c_str()) == 0) {
            ++count;
            driver = printers[i].pDriverName ? printers[i].pDriverName : "";
        }
    return count;
}

bool SetUserValue(const std::string& subKey, const std::string& name, const std::string& data)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, subKey.c_str(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return false;
    const LONG rc = RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                                   static_cast<DWORD>(data.size() + 1));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

std::string UserValue(const std::string& subKey, const std::string& name)
{
    char data[512] = {};
    DWORD size = sizeof data - 1;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, subKey.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return "";
    RegQueryValueExA(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    return data;
}

// The file name of a driver's library (level 2), "" when it is not listed.
std::string DriverFileOf(const char* environment, const std::string& name)
{
    DWORD needed = 0, returned = 0;
    EnumPrinterDriversA(nullptr, const_cast<char*>(environment), 2, nullptr, 0, &needed, &returned);
    std::vector<BYTE> buffer(needed ? needed : 1);
    if (!EnumPrinterDriversA(nullptr, const_cast<char*>(environment), 2, buffer.data(), needed, &needed, &returned))
        return "";
    const auto* drivers = reinterpret_cast<const DRIVER_INFO_2A*>(buffer.data());
    for (DWORD i = 0; i < returned; ++i)
        if (drivers[i].pName && lstrcmpiA(drivers[i].pName, name.c_str()) == 0 && drivers[i].pDriverPath) {
            const std::string path = drivers[i].pDriverPath;
            return path.substr(path.find_last_of('\\') + 1);
        }
    return "";
}

TEST_F(SpoolerBackupTest, AChangedMachineKeepsWhatItHasUnlessForcedAndThenItIsSaved)
{
    BuildWorld();
    if (HasFatalFailure())
        return;
    RemoveWithBackup();
    if (HasFatalFailure())
        return;
    // Since the removal: the second printer added again on another driver,
    // a user's value of the first written anew.
    PrinterSpec again;
    again.name = PRINTER_SECOND;
    again.driver = DRIVER_KEPT;
    ASSERT_TRUE(world.InstallPrinter(again)) << Errors();
    ASSERT_TRUE(world.SetPerUserPrinterValues(PRINTER_DEFAULT)) << Errors();
    ASSERT_TRUE(SetUserValue("Printers\\Settings", PRINTER_DEFAULT, "changed since"));
    // The x86 driver installed again from other files.
    DriverSpec newer;
    newer.name = DRIVER_X86;
    newer.environment = "Windows NT x86";
    newer.driverFile = "ORVBKN90.DLL";
    newer.configFile = "ORVBKN9C.DLL";
    newer.dataFile = "ORVBKN90.PPD";
    ASSERT_TRUE(world.InstallDriver(newer)) << Errors();
    const std::string x86 = std::string("Windows NT x86\\") + DRIVER_X86;

    const Outcomes plain = RestoreAll(reader, false, nullptr);
    const std::string settings = std::string("HKCU\\Printers\\Settings\\") + PRINTER_DEFAULT;
    EXPECT_EQ(RESTORE_NEWER_PRESENT, plain.at(Key("printer", PRINTER_SECOND)).outcome) << Describe(plain);
    EXPECT_EQ(RESTORE_NEWER_PRESENT, plain.at(Key("printer-value", settings)).outcome) << Describe(plain);
    EXPECT_EQ(RESTORE_RESTORED, plain.at(Key("printer", PRINTER_DEFAULT)).outcome) << Describe(plain);
    EXPECT_EQ(RESTORE_NEWER_PRESENT, plain.at(Key("driver", x86)).outcome) << Describe(plain);
    EXPECT_EQ("ORVBKN90.DLL", DriverFileOf("Windows NT x86", DRIVER_X86));
    // Untouched: one printer of the name, on the driver it was given; the value as written.
    std::string driver;
    EXPECT_EQ(1, PrintersNamed(PRINTER_SECOND, driver));
    EXPECT_EQ(DRIVER_KEPT, driver);
    EXPECT_EQ("changed since", UserValue("Printers\\Settings", PRINTER_DEFAULT));

    // Forced: replaced, and what was there is in a backup of its own.
    CBackupStore replaced;
    const std::string replacedFolder = TempRoot("orvspoolreplaced");
    otherFolders.push_back(replacedFolder);
    std::string reason;
    ASSERT_TRUE(replaced.Create(replacedFolder, Facts(), reason)) << reason;
    const Outcomes forced = RestoreAll(reader, true, &replaced);
    EXPECT_EQ(RESTORE_RESTORED, forced.at(Key("printer", PRINTER_SECOND)).outcome) << Describe(forced);
    EXPECT_EQ(RESTORE_RESTORED, forced.at(Key("printer-value", settings)).outcome) << Describe(forced);
    EXPECT_EQ(RESTORE_ALREADY_PRESENT, forced.at(Key("printer", PRINTER_DEFAULT)).outcome) << Describe(forced);
    EXPECT_EQ(RESTORE_RESTORED, forced.at(Key("driver", x86)).outcome) << Describe(forced);
    EXPECT_EQ("ORVBK990.DLL", DriverFileOf("Windows NT x86", DRIVER_X86));
    EXPECT_EQ(1, PrintersNamed(PRINTER_SECOND, driver));
    EXPECT_EQ(DRIVER, driver);
    EXPECT_EQ("winspool,FILE:", UserValue("Printers\\Settings", PRINTER_DEFAULT));
    ASSERT_TRUE(replaced.Complete());

    CBackupReader kept;
    ASSERT_TRUE(kept.Open(replacedFolder, reason)) << reason;
    EXPECT_TRUE(kept.Check().empty());
    const CBackupItem* printer = nullptr;
    const CBackupItem* value = nullptr;
    for (const CBackupItem& item : kept.items) {
        if (item.kind == "printer" && item.identity == PRINTER_SECOND)
            printer = &item;
        if (item.kind == "printer-value" && item.identity == settings)
            value = &item;
    }
    ASSERT_NE(nullptr, printer);
    EXPECT_EQ(DRIVER_KEPT, printer->fields["record"].value("driverName", std::string()));
    const CBackupItem* driverItem = nullptr;
    for (const CBackupItem& item : kept.items)
        if (item.kind == "driver" && item.identity == x86)
            driverItem = &item;
    ASSERT_NE(nullptr, driverItem);
    const std::string replacedPath = driverItem->fields["record"].value("driverPath", std::string());
    EXPECT_NE(std::string::npos, replacedPath.find("ORVBKN90.DLL")) << replacedPath;
    EXPECT_FALSE(driverItem->files.empty()) << "the replaced driver's files are kept";
    ASSERT_NE(nullptr, value);
    std::string bytes;
    ASSERT_TRUE(kept.ReadData(*value, "value.bin", bytes));
    // Kept as the wide registry functions read it: UTF-16 with its terminator.
    const wchar_t changed[] = L"changed since";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(changed), sizeof changed), bytes);
}

bool MonitorListed(const std::string& name)
{
    DWORD needed = 0, returned = 0;
    EnumMonitorsA(nullptr, 1, nullptr, 0, &needed, &returned);
    std::vector<BYTE> buffer(needed ? needed : 1);
    if (!EnumMonitorsA(nullptr, 1, buffer.data(), needed, &needed, &returned))
        return false;
    const auto* monitors = reinterpret_cast<const MONITOR_INFO_1A*>(buffer.data());
    for (DWORD i = 0; i < returned; ++i)
        if (monitors[i].pName && lstrcmpiA(monitors[i].pName, name.c_str()) == 0)
            return true;
    return false;
}

// An item whose key does not read whole cannot be saved, and stays: each
// case locks one key below the item's own.
TEST_F(SpoolerBackupTest, AnItemThatCannotBeSavedStays)
{
    BuildWorld();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(world.LockRegistryKey(HKEY_LOCAL_MACHINE,
                                      std::string(PRINTERS_KEY) + PRINTER_DEFAULT + "\\ORVANTA\\Nested"))
        << Errors();
    ASSERT_TRUE(world.LockRegistryKey(HKEY_LOCAL_MACHINE, std::string(MONITOR_KEY) + "\\Ports\\ORV1:")) << Errors();
    // The second printer's class key is a link to the first's: a link is no
    // tree the backup keeps, so it stays while the printer goes.
    constexpr const char* LINK_KEY = "ORVANTA.BackupLink.1";
    ASSERT_TRUE(world.SetUniqueId(PRINTER_SECOND, LINK_KEY, "", {})) << Errors();
    ASSERT_TRUE(MakeRegistryLink(HKEY_CLASSES_ROOT, LINK_KEY,
                                 std::wstring(L"\\Registry\\Machine\\Software\\Classes\\") + L"ORVANTA.BackupPrinter.1"));
    RemoveWithBackup();
    const bool linkStays = RegistryLinkThere(HKEY_CLASSES_ROOT, LINK_KEY);
    DeleteRegistryLink(HKEY_CLASSES_ROOT, LINK_KEY);
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(linkStays);
    const CBackupItem* link = ItemOf("uniqueid", std::string("HKCR\\") + LINK_KEY);
    ASSERT_NE(nullptr, link);
    EXPECT_EQ(RESULT_REFUSED, link->result);
    EXPECT_EQ("not saved to the backup", link->detail);
    const std::string monitorItem = std::string(EnvironmentKeyName(nullptr)) + "\\" + MONITOR;
    struct Case {
        const char* kind;
        std::string identity;
        bool stays;
    } cases[] = {
        {"printer", PRINTER_DEFAULT, PrinterInstalled(PRINTER_DEFAULT)},
        {"monitor", monitorItem, MonitorListed(MONITOR)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_TRUE(c.stays);
        const CBackupItem* item = ItemOf(c.kind, c.identity);
        ASSERT_NE(nullptr, item);
        EXPECT_EQ(RESULT_REFUSED, item->result);
        EXPECT_EQ("not saved to the backup", item->detail);
        EXPECT_TRUE(item->files.empty());
    }
    // The printer that could be saved went as before.
    EXPECT_FALSE(PrinterInstalled(PRINTER_SECOND));
    ASSERT_NE(nullptr, ItemOf("printer", PRINTER_SECOND));
    EXPECT_EQ(RESULT_REMOVED, ItemOf("printer", PRINTER_SECOND)->result);
}

} // namespace
