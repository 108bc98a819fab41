// The name tables of what Windows owns, as tables of cases: each rule
// refuses Windows' own key, value, class, service, monitor, processor, group
// and file kind, and leaves the maker's own item beside it removable.
#include "scripts/SystemNames.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

struct KeyCase {
    const char* root;
    const char* subKey;
    const char* rule; // nullptr: removable
};

const KeyCase kKeyCases[] = {
    // directly below HKLM, HKCU and HKU; directly below HKCR a class, by
    // whose it is
    {"HKLM", "SOFTWARE", RULE_BELOW_ROOT},
    {"HKLM", "ORVANTA", RULE_BELOW_ROOT},
    {"HKCR", "CLSID", RULE_CLASS_KEY},
    {"HKCR", ".txt", RULE_EXTENSION_KEY},
    {"HKCR", "txtfile", RULE_CLASS_KEY},
    {"HKCR", "Orvanta.StatusMonitor", nullptr},
    {"HKCR", ".orvh", nullptr},
    {"hkcu", "Printers", RULE_BELOW_ROOT},
    {"HKU", "S-1-5-21-1-2-3-1001", RULE_BELOW_ROOT},
    {"HKU", "S-1-5-21-1-2-3-1001\\Software", RULE_BELOW_ROOT}, // below the user's own root
    {"HKLM", "", RULE_BELOW_ROOT},
    // Windows' own structure
    {"HKLM", "SOFTWARE\\Classes", RULE_WINDOWS_KEY},
    {"HKLM", "SOFTWARE\\Classes\\txtfile", RULE_WINDOWS_KEY},
    {"HKLM", "software\\classes\\CLSID", RULE_WINDOWS_KEY},
    {"HKCR", "CLSID\\{00000000-0000-0000-0000-000000000000}", nullptr},
    {"HKLM", "SOFTWARE\\Microsoft", RULE_WINDOWS_KEY},
    {"HKLM", "SOFTWARE\\Microsoft\\Cryptography", RULE_WINDOWS_KEY},
    {"HKLM", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", RULE_WINDOWS_KEY},
    {"HKLM", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", RULE_WINDOWS_KEY},
    {"HKLM", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall", RULE_WINDOWS_KEY},
    {"HKLM", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ORVANTA Pixora", nullptr},
    {"HKLM", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths", RULE_WINDOWS_KEY},
    {"HKLM", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\ORVSTAT.EXE", nullptr},
    {"HKLM", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", RULE_WINDOWS_KEY},
    {"HKLM", "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", RULE_WINDOWS_KEY},
    {"HKLM", "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Print\\Printers", RULE_WINDOWS_KEY},
    {"HKLM", "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Print\\Printers\\ORVANTA 880N", nullptr},
    {"HKLM", "SOFTWARE\\Policies", RULE_WINDOWS_KEY},
    {"HKLM", "SOFTWARE\\WOW6432Node", RULE_WINDOWS_KEY},
    {"HKLM", "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run", RULE_WINDOWS_KEY},
    {"HKLM", "SOFTWARE\\WOW6432Node\\ORVANTA", nullptr},
    {"HKLM", "SOFTWARE\\ORVANTA\\OEM02", nullptr},
    {"HKLM", "SYSTEM\\CurrentControlSet", RULE_WINDOWS_KEY},
    {"HKLM", "SYSTEM\\ControlSet001", RULE_WINDOWS_KEY},
    {"HKLM", "SYSTEM\\ControlSetX", RULE_WINDOWS_KEY}, // every key directly below SYSTEM
    {"HKLM", "SYSTEM\\ControlSetX\\Control", nullptr},  // but no control set
    {"HKLM", "SYSTEM\\CurrentControlSet\\Control", RULE_WINDOWS_KEY},
    {"HKLM", "SYSTEM\\CurrentControlSet\\Services", RULE_WINDOWS_KEY},
    {"HKLM", "SYSTEM\\CurrentControlSet\\Services\\Spooler", RULE_WINDOWS_KEY},
    {"HKLM", "SYSTEM\\ControlSet002\\Services\\RpcSs\\Parameters", nullptr}, // below: run-time rule
    {"HKLM", "SYSTEM\\CurrentControlSet\\Services\\OrvStatus", nullptr},
    {"HKLM", "SYSTEM\\CurrentControlSet\\Enum\\Root", RULE_WINDOWS_KEY},
    {"HKLM", "SYSTEM\\CurrentControlSet\\Control\\Print", RULE_WINDOWS_KEY},
    {"HKLM", "System\\CurrentControlSet\\control\\Print\\Environments", RULE_WINDOWS_KEY},
    {"HKLM", "SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows x64", RULE_WINDOWS_KEY},
    {"HKLM", "SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows 4.0\\Drivers", RULE_WINDOWS_KEY},
    {"HKLM", "SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows x64\\Drivers\\Version-3",
     RULE_WINDOWS_KEY},
    {"HKLM", "SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows x64\\Drivers\\Version-3\\ORVANTA 880N",
     nullptr},
    {"HKLM", "SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows x64\\Print Processors",
     RULE_WINDOWS_KEY},
    {"HKLM", "SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows x64\\Print Processors\\winprint",
     RULE_WINDOWS_KEY},
    {"HKLM", "SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows x64\\Print Processors\\ORVPROC",
     nullptr},
    {"HKLM", "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors", RULE_WINDOWS_KEY},
    {"HKLM", "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Local Port", RULE_WINDOWS_KEY},
    {"HKLM", "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\ORVANTA Port", nullptr},
    {"HKLM", "SYSTEM\\CurrentControlSet\\Control\\Print\\Printers", RULE_WINDOWS_KEY},
    {"HKLM", "SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\ORVANTA 880N", nullptr},
    {"HKLM", "SYSTEM\\CurrentControlSet\\Control\\Print\\Providers", RULE_WINDOWS_KEY},
    {"HKLM", "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment", RULE_WINDOWS_KEY},
    // the user's branches, through HKCU and HKU
    {"HKCU", "Software\\Microsoft", RULE_WINDOWS_KEY},
    {"HKCU", "Software\\Classes", RULE_WINDOWS_KEY},
    {"HKCU", "Software\\Microsoft\\Windows NT\\CurrentVersion\\Devices", RULE_WINDOWS_KEY},
    {"HKCU", "Printers\\DevModes2", RULE_WINDOWS_KEY},
    {"HKCU", "Printers\\ORVANTA 880N", nullptr},
    {"HKCU", "Software\\ORVANTA\\880N", nullptr},
    // The user's own root beside Software and Printers: Windows' settings
    // stay under every spelling of the user, a program's own key below the
    // sound events or System goes.
    {"HKCU", "Control Panel", RULE_BELOW_ROOT},
    {"HKCU", "Control Panel\\Desktop", RULE_WINDOWS_KEY},
    {"HKCU", "control panel\\Desktop\\WindowMetrics", RULE_WINDOWS_KEY},
    {"HKCU", "Keyboard Layout\\Preload", RULE_WINDOWS_KEY},
    {"HKCU", "Environment", RULE_BELOW_ROOT},
    {"HKCU", "AppEvents\\Schemes\\Apps", RULE_WINDOWS_KEY},
    {"HKCU", "AppEvents\\Schemes\\Apps\\ORVSTAT", nullptr},
    {"HKCU", "System\\CurrentControlSet", RULE_WINDOWS_KEY},
    {"HKCU", "Volatile Environment\\1", RULE_WINDOWS_KEY},
    {"HKU", "S-1-5-21-1-2-3-1001\\Control Panel\\Desktop", RULE_WINDOWS_KEY},
    {"HKU", ".DEFAULT\\Control Panel\\International", RULE_WINDOWS_KEY},
    {"HKU", "S-1-5-21-1-2-3-1001\\Software\\Microsoft", RULE_WINDOWS_KEY},
    {"HKU", ".DEFAULT\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", RULE_WINDOWS_KEY},
    {"HKU", "S-1-5-21-1-2-3-1001_Classes\\CLSID", RULE_WINDOWS_KEY},
    {"HKU", "S-1-5-21-1-2-3-1001\\Software\\ORVANTA", nullptr},
    // every key above one: the structural key's own parents
    {"HKLM", "SOFTWARE\\Microsoft\\Windows NT", RULE_WINDOWS_KEY},
};

TEST(SystemNamesTest, KeysOfWindowsOwnStructureAndTheMakersKeysBesideThem)
{
    for (const KeyCase& c : kKeyCases) {
        const char* rule = SystemKeyRule(c.root, c.subKey);
        EXPECT_STREQ(rule ? rule : "(removable)", c.rule ? c.rule : "(removable)") << c.root << "\\" << c.subKey;
    }
}

TEST(SystemNamesTest, AKeyThatHoldsOnlyDeeperStructureIsAboveIt)
{
    // "SYSTEM\ControlSet001\Control\Print\Environments\Windows x64\Drivers"
    // has Version-N below it: the environment key is itself structural, and
    // a key whose only match is a deeper pattern is "above" one.
    EXPECT_STREQ(SystemKeyRule("HKLM", "SYSTEM\\ControlSet001\\Control\\Print\\Environments\\Windows x64\\Drivers"),
                 RULE_WINDOWS_KEY);
    EXPECT_STREQ(SystemKeyRule("HKCU", "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer"), RULE_WINDOWS_KEY);
}

struct ValueCase {
    const char* root;
    const char* subKey;
    const char* value;
    bool refused;
};

const ValueCase kValueCases[] = {
    {"HKLM", "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", "Shell", true},
    {"HKLM", "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", "userinit", true},
    {"HKCU", "Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", "Shell", true},
    {"HKLM", "SOFTWARE\\WOW6432Node\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", "Shell", true},
    {"HKLM", "SYSTEM\\CurrentControlSet\\Control\\Session Manager", "BootExecute", true},
    {"HKLM", "SYSTEM\\ControlSet001\\Control\\Session Manager", "PendingFileRenameOperations", true},
    // Every other value of Winlogon too: a value of Windows' own key.
    {"HKLM", "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", "OrvNotify", true},
    {"HKLM", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "Pixora Status", false},
    {"HKLM", "SOFTWARE\\ORVANTA", "Shell", false},
    {"HKLM", "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", "", false},
};

TEST(SystemNamesTest, StartUpValuesOfWinlogonAndSessionManager)
{
    for (const ValueCase& c : kValueCases)
        EXPECT_EQ(SystemValueRule(c.root, c.subKey, c.value) != nullptr, c.refused)
            << c.root << "\\" << c.subKey << " " << c.value;
}

// The key and value rules walk a tree of the patterns and look at a key only
// for a start-up value's name; over a table of keys made of the tables'
// own components (every spelling the rules fold, deeper and shallower than
// the patterns, in every root) they answer what the plain scan of every
// pattern answers.
std::vector<std::string> KeysOfTableComponents()
{
    // Components by the depth they appear at in the tables, with the
    // maker's own names, other letter cases and near misses beside them.
    const std::vector<std::vector<std::string>> levels = {
        {"SOFTWARE", "software", "SYSTEM", "System", "Printers", "ORVANTA", "Classes", "S-1-5-21-1-2-3-1001"},
        {"Classes", "Microsoft", "microsoft", "Policies", "WOW6432Node", "Clients", "RegisteredApplications",
         "CurrentControlSet", "currentcontrolset", "ControlSet001", "ControlSet", "ControlSetX", "Select", "Setup",
         "MountedDevices", "Connections", "Settings", "DevModes2", "DevModePerUser", "Defaults", "ORVANTA", "CLSID",
         ".txt", "Software"},
        {"Windows", "Windows NT", "Control", "Services", "Enum", "Hardware Profiles", "Microsoft", "txtfile",
         "Cryptography", "ORVANTA", "CLSID", "Classes"},
        {"CurrentVersion", "Print", "Class", "Session Manager", "Spooler", "rpcss", "HTTP", "OrvStatus", "Root",
         "Windows", "ORVANTA 880N", "{00000000-0000-0000-0000-000000000000}"},
        {"Run", "RunOnce", "Uninstall", "App Paths", "Explorer", "Policies", "Winlogon", "Print", "Printers",
         "Environments", "Monitors", "Providers", "Forms", "Environment", "IniFileMapping", "Parameters", "ORVANTA"},
        {"Shell Folders", "Windows x64", "Windows 4.0", "Local Port", "local port", "WSD Port", "ORVANTA Port",
         "Notify", "Approved", "ORVANTA Pixora", "system.ini", "Printers", "Connections"},
        {"Drivers", "Print Processors", "ORVANTA", "Version-3"},
        {"Version-3", "version-4", "Version-", "Versio", "winprint", "WinPrint", "ORVPROC", "ORVANTA 880N"},
        {"ORVANTA 880N", "Version-3"},
    };
    // Shorter keys of the same components, spellings the split reads the
    // same way, and a double-byte character whose trail byte is a backslash.
    const std::vector<std::string> fronts = {"", "\\", "S-1-5-21-1-2-3-1001\\", "S-1-5-21-1-2-3-1001_Classes\\",
                                             ".DEFAULT\\", "SOFTWARE\\WOW6432Node\\"};
    const std::vector<std::string> joints = {"\\", "\\\\"};
    const std::vector<std::string> ends = {"", "\\", "\\\x83\x5C", "\x83\x5C"};
    std::mt19937 random(20261219);
    std::vector<std::string> keys;
    for (int n = 0; n < 20000; ++n) {
        const std::size_t depth = random() % (levels.size() + 1);
        std::string key = fronts[random() % fronts.size()];
        for (std::size_t level = 0; level < depth; ++level) {
            // Mostly the component of its depth, now and then one of another.
            const std::vector<std::string>& choices = random() % 8 ? levels[level] : levels[random() % levels.size()];
            if (level > 0)
                key += joints[random() % 8 ? 0 : 1];
            key += choices[random() % choices.size()];
        }
        key += ends[random() % ends.size()];
        keys.push_back(key);
    }
    // The keys of the case tables, one key deeper and in other letter case.
    std::vector<std::string> cases;
    for (const KeyCase& c : kKeyCases)
        cases.push_back(c.subKey);
    for (const ValueCase& c : kValueCases)
        cases.push_back(c.subKey);
    for (const std::string& key : cases) {
        std::string upper = key;
        for (char& c : upper)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        for (const std::string& form : {key, upper, key + "\\ORVANTA", "\\" + key + "\\"})
            keys.push_back(form);
    }
    return keys;
}

TEST(SystemNamesTest, QuickKeyAndValueRulesAnswerWhatThePlainScanAnswers)
{
    const std::vector<std::string> keys = KeysOfTableComponents();
    int windowsKeys = 0, aboveWindowsKeys = 0, belowRoot = 0, removable = 0, startupValues = 0;
    for (const std::string& key : keys)
        for (const char* root : {"HKLM", "HKCR", "HKCU", "HKU", "hklm"}) {
            const char* quick = SystemKeyRule(root, key.c_str());
            const char* plain = SystemKeyRuleByScan(root, key.c_str());
            ASSERT_EQ(quick, plain) << root << "\\" << key << ": " << (quick ? quick : "(removable)") << " against "
                                    << (plain ? plain : "(removable)");
            windowsKeys += plain == RULE_WINDOWS_KEY;
            aboveWindowsKeys += plain == RULE_ABOVE_WINDOWS_KEY;
            belowRoot += plain == RULE_BELOW_ROOT;
            removable += plain == nullptr;
            for (const char* value : {"Shell", "userinit", "BootExecute", "PendingFileRenameOperations2", "OrvValue",
                                      ""}) {
                const char* quickValue = SystemValueRule(root, key.c_str(), value);
                const char* plainValue = SystemValueRuleByScan(root, key.c_str(), value);
                ASSERT_EQ(quickValue, plainValue) << root << "\\" << key << " " << value;
                startupValues += plainValue != nullptr;
            }
        }
    // The table reaches every answer of the key rule many times (a key
    // "above" Windows' own keys is never met: every pattern's parent is a
    // pattern too, so the count is only shown) and the start-up values.
    EXPECT_GT(windowsKeys, 500);
    EXPECT_GT(belowRoot, 500);
    EXPECT_GT(removable, 500);
    EXPECT_GT(startupValues, 20);
    std::printf("keys %d: Windows' own %d, above one %d, below a root %d, removable %d; start-up values %d\n",
                static_cast<int>(keys.size()), windowsKeys, aboveWindowsKeys, belowRoot, removable, startupValues);
}

TEST(SystemNamesTest, QuickRulesAnswerThePlainScanForTheCasesOfTheTables)
{
    for (const KeyCase& c : kKeyCases)
        EXPECT_EQ(SystemKeyRule(c.root, c.subKey), SystemKeyRuleByScan(c.root, c.subKey)) << c.root << "\\" << c.subKey;
    for (const ValueCase& c : kValueCases)
        EXPECT_EQ(SystemValueRule(c.root, c.subKey, c.value), SystemValueRuleByScan(c.root, c.subKey, c.value))
            << c.root << "\\" << c.subKey << " " << c.value;
}

TEST(SystemNamesTest, ClassKeysAPrintersUniqueIdMayNotName)
{
    EXPECT_STREQ(SystemClassKeyRule("CLSID"), RULE_CLASS_KEY);
    EXPECT_STREQ(SystemClassKeyRule("clsid"), RULE_CLASS_KEY);
    EXPECT_STREQ(SystemClassKeyRule("*"), RULE_CLASS_KEY);
    EXPECT_STREQ(SystemClassKeyRule("Folder"), RULE_CLASS_KEY);
    EXPECT_STREQ(SystemClassKeyRule("txtfile"), RULE_CLASS_KEY);
    EXPECT_STREQ(SystemClassKeyRule(".txt"), RULE_EXTENSION_KEY);
    EXPECT_STREQ(SystemClassKeyRule(".txt\\ShellNew"), RULE_EXTENSION_KEY);
    EXPECT_EQ(SystemClassKeyRule("ORVANTA.Pixora880N"), nullptr);
    // Inside a structural tree or one of Windows' classes, at any depth.
    EXPECT_STREQ(SystemClassKeyRule("CLSID\\{0F0E0D0C-0000-0000-0000-000000000001}"), RULE_CLASS_KEY);
    EXPECT_STREQ(SystemClassKeyRule("http\\shell\\open\\command"), RULE_CLASS_KEY);
    EXPECT_STREQ(SystemClassKeyRule("*\\shellex\\ContextMenuHandlers"), RULE_CLASS_KEY);
    EXPECT_STREQ(SystemClassKeyRule("Wow6432Node\\ORVANTA.Pixora880N"), RULE_CLASS_KEY);
    // The maker's own extension and class.
    EXPECT_EQ(SystemClassKeyRule(".orvh"), nullptr);
    EXPECT_EQ(SystemClassKeyRule("ORVHOLE.Printer\\shell\\open"), nullptr);
}

TEST(SystemNamesTest, ServicesMonitorsAndProcessorsByName)
{
    EXPECT_STREQ(SystemServiceNameRule("Spooler"), RULE_SPOOLER_SERVICE);
    EXPECT_STREQ(SystemServiceNameRule("rpcss"), RULE_SPOOLER_SERVICE);
    EXPECT_EQ(SystemServiceNameRule("OrvStatus"), nullptr);
    EXPECT_STREQ(SystemMonitorNameRule("Local Port"), RULE_WINDOWS_MONITOR);
    EXPECT_STREQ(SystemMonitorNameRule("standard tcp/ip port"), RULE_WINDOWS_MONITOR);
    EXPECT_EQ(SystemMonitorNameRule("ORVANTA Port"), nullptr);
    EXPECT_STREQ(SystemPrintProcessorNameRule("winprint"), RULE_WINDOWS_PROCESSOR);
    EXPECT_EQ(SystemPrintProcessorNameRule("ORVPROC"), nullptr);
}

TEST(SystemNamesTest, ProgramGroupsWindowsCreates)
{
    for (const char* group : {"Startup", "StartUp", "Accessories", "accessories\\system tools",
                              "Accessories/System Tools\\", "Administrative Tools", "Windows System", "Main"})
        EXPECT_STREQ(SystemProgramGroupRule(group), RULE_WINDOWS_GROUP) << group;
    for (const char* group : {"ORVANTA Pixora", "Accessories\\ORVANTA", "Startup Tools", ""})
        EXPECT_EQ(SystemProgramGroupRule(group), nullptr) << group;
}

// The group as the file system reads the folder it names: trailing dots and
// blanks of each part dropped, separators in a row and at the ends gone.
TEST(SystemNamesTest, ProgramGroupsWindowsCreatesInEverySpellingOfTheirFolder)
{
    for (const char* group : {"StartUp.", "Startup . ", "Administrative Tools.", "Administrative Tools  ",
                              "Accessories\\\\System Tools", "\\Accessories\\System Tools\\",
                              "Accessories. \\System Tools..", "ACCESSORIES //Games", "Windows System\\\\",
                              "Main..."})
        EXPECT_STREQ(SystemProgramGroupRule(group), RULE_WINDOWS_GROUP) << group;
    for (const char* group : {"StartUp Tools.", ".StartUp", "Accessories\\ORVANTA.", "Accessories.System Tools",
                              "ORVANTA Pixora."})
        EXPECT_EQ(SystemProgramGroupRule(group), nullptr) << group;
}

TEST(SystemNamesTest, IniFilesWithAProgramOrLibraryExtension)
{
    for (const char* file : {"user32.dll", "NOTEPAD.EXE", "spool.drv", "ntfs.sys", "x.ini.dll"})
        EXPECT_STREQ(SystemIniFileRule(file), RULE_PROGRAM_INI) << file;
    for (const char* file : {"win.ini", "ORVANTA.INI", "system.ini", "noextension", "dll"})
        EXPECT_EQ(SystemIniFileRule(file), nullptr) << file;
}

TEST(SystemNamesTest, DriverSubFoldersOfTheSpooler)
{
    for (const char* folder : {"3", "3\\", "2", "COLOR", "4/"})
        EXPECT_STREQ(SystemDriverFolderRule(folder), RULE_SPOOLER_FOLDER) << folder;
    for (const char* folder : {"ORVANTA", "30", "3\\ORVANTA"})
        EXPECT_EQ(SystemDriverFolderRule(folder), nullptr) << folder;
}

TEST(SystemNamesTest, FilesWindowsShips)
{
    for (const char* file : {"kernel32.dll", "KERNEL32.DLL", "spoolsv.exe", "localspl.dll", "UNIDRV.DLL"})
        EXPECT_STREQ(SystemFileNameRule(file), RULE_WINDOWS_FILE_NAME) << file;
    for (const char* file : {"ORVDRV02.DLL", "kernel32.dll.bak", "ORV880N.PPD"})
        EXPECT_EQ(SystemFileNameRule(file), nullptr) << file;
}

TEST(SystemNamesTest, FilesWindowsShipsAsTheFileSystemComparesNames)
{
    // Windows' programs and data files that carry no version resource, by
    // family and pattern, with the dots and blanks Windows drops.
    for (const char* file : {"cmd.exe", "CMD.EXE.", "notepad.exe ", "win.ini", "SYSTEM.INI", "c_932.nls",
                             "C_1252.NLS. .", "locale.nls", "normnfc.nls", "combase.dll", "api-ms-win-core-file-l1-1-0.dll",
                             "msvcp140.dll", "xaudio2_7.dll", "winemenubuilder.exe", "hosts", "krnl386.exe",
                             "ntoskrnl.exe", "windows.globalization.dll"})
        EXPECT_STREQ(SystemFileNameRule(file), RULE_WINDOWS_FILE_NAME) << file;
    for (const char* file : {"ORVHOLE1.DLL", "cmd.exe.bak", "c_932.nls.old", "ORVC_932.NLS", "wine", ".", ". .", ""})
        EXPECT_EQ(SystemFileNameRule(file), nullptr) << file;
}

TEST(SystemNamesTest, FoldersWindowsMakesInTheWindowsFolder)
{
    for (const char* folder : {"system32", "System32\\spool\\PRINTERS", "system32/drivers/etc", "\\SysWOW64",
                               "winsxs\\amd64_microsoft.windows.common-controls_6595b64144ccf1df",
                               "Fonts.", "system32. .\\catroot", "$NtUninstallKB123456$", "ja-JP", "Tasks"})
        EXPECT_STREQ(SystemWindowsFolderRule(folder), RULE_WINDOWS_FOLDER) << folder;
    for (const char* folder : {"ORVHOLE", "ORVHOLE\\system32", "ORVHOLE/Sub", "system32x", "", "\\"})
        EXPECT_EQ(SystemWindowsFolderRule(folder), nullptr) << folder;
}

TEST(SystemNamesTest, ServicesWindowsAndWineBring)
{
    for (const char* service : {"PlugPlay", "plugplay", "winebus", "WINEHID", "MountMgr", "Winmgmt", "EventLog",
                                "TermService", "wuauserv", "Winedevice1"})
        EXPECT_STREQ(SystemServiceNameRule(service), RULE_WINDOWS_SERVICE) << service;
    // The spooler's own keep their rule.
    EXPECT_STREQ(SystemServiceNameRule("RPCSS"), RULE_SPOOLER_SERVICE);
    for (const char* service : {"ORVHOLESvc", "PlugPlay2", ""})
        EXPECT_EQ(SystemServiceNameRule(service), nullptr) << service;
}

TEST(SystemNamesTest, DriverSubFoldersOfTheSpoolerWithTheDotsAndBlanksWindowsDrops)
{
    for (const char* folder : {"3.", "color ", "3. /", "2..", "COLOR.\\"})
        EXPECT_STREQ(SystemDriverFolderRule(folder), RULE_SPOOLER_FOLDER) << folder;
    for (const char* folder : {"3a", "ORVANTA.", ".3"})
        EXPECT_EQ(SystemDriverFolderRule(folder), nullptr) << folder;
}

} // namespace
