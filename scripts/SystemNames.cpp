// The tables of what Windows owns by name, and their matching. Every entry
// says where it comes from; "every NT" means Windows NT 3.1 to the current
// Windows, "9x" Windows 95, 98 and Me.
#include "scripts/SystemNames.h"

#include "scripts/TextUtil.h"

#include <cstring>
#include <string>
#include <vector>

const char* const RULE_BELOW_ROOT = "directly below the root";
const char* const RULE_WINDOWS_KEY = "Windows' own key";
const char* const RULE_ABOVE_WINDOWS_KEY = "holds Windows' own keys";
const char* const RULE_STARTUP_VALUE = "start-up value Windows reads";
const char* const RULE_CLASS_KEY = "Windows' own class key";
const char* const RULE_EXTENSION_KEY = "file-extension key Windows registers";
const char* const RULE_SPOOLER_SERVICE = "the spooler or a service it depends on";
const char* const RULE_WINDOWS_MONITOR = "monitor Windows ships";
const char* const RULE_WINDOWS_PROCESSOR = "standard print processor";
const char* const RULE_WINDOWS_GROUP = "program group Windows creates";
const char* const RULE_PROGRAM_INI = "not a text INI file: program or library extension";
const char* const RULE_WINDOWS_FILE_NAME = "file Windows ships";
const char* const RULE_SPOOLER_FOLDER = "the spooler's own driver folder";

namespace {

// ---------------------------------------------------------------------------
// Services. The spooler and what it needs to answer; a removal that deletes
// one of them leaves a machine that cannot print or list printers.
const char* const kSpoolerServices[] = {
    "Spooler",      // the print spooler itself (every NT)
    "RpcSs",        // Remote Procedure Call: the spooler depends on it (every NT)
    "RpcEptMapper", // RPC endpoint mapper: RpcSs depends on it (Windows 7 and later)
    "DcomLaunch",   // DCOM server process launcher: RpcSs depends on it (XP SP2 and later)
    "HTTP",         // the HTTP driver service: the spooler depends on it (Windows 8 and later)
};

// Port monitors Windows installs. Their libraries are Windows' own files as
// well, which the removal also checks at run time.
const char* const kWindowsMonitors[] = {
    "Local Port",                  // localspl.dll (every NT; spoolss on 9x)
    "Standard TCP/IP Port",        // tcpmon.dll (2000 and later)
    "USB Monitor",                 // usbmon.dll (2000 and later)
    "WSD Port",                    // WSDMon.dll (Vista and later)
    "LPR Port",                    // lprmon.dll (the LPD print service, NT 4 and later)
    "Microsoft Shared Fax Monitor", // fxsmon.dll (the fax service, XP and later)
    "Appmon",                      // AppMon.dll (Windows 8 and later)
    "BJ Language Monitor",         // cnbjmon.dll (the in-box Canon drivers, 2000 and XP)
    "PJL Language Monitor",        // pjlmon.dll (the in-box PJL drivers, 2000 and later)
    "AppleTalk Printing Devices",  // sfmmon.dll (Services for Macintosh, NT 4 and 2000)
};

// Print processors Windows installs.
const char* const kWindowsProcessors[] = {
    "WinPrint", // winprint.dll, the standard processor every printer is switched to (every NT, 9x)
};

// ---------------------------------------------------------------------------
// Registry keys. A path is a list of components separated by "\"; a
// component "*" stands for any one key, one that ends in "*" for any key that
// begins so, "#controlset" for CurrentControlSet or any ControlSetNNN,
// "#service" for a service of kSpoolerServices, "#monitor" for a monitor of
// kWindowsMonitors, "#processor" for a processor of kWindowsProcessors,
// "#class" for a class key of kWindowsClassKeys or kWindowsExtensions and
// "#verb" for a verb of kWindowsVerbs. A last component "**" makes the
// pattern a whole tree: the key before it and every key below it.
// Scope: 'M' the machine (HKLM), 'U' a user (HKCU, HKU\<user>), 'B' both
// (the Software branch of either). HKCR is the machine's SOFTWARE\Classes
// merged with the user's Software\Classes.
struct CKeyPattern {
    char scope;
    const char* path;
};

const CKeyPattern kWindowsKeys[] = {
    // The software branch and the class registrations: HKCR shows
    // SOFTWARE\Classes, and every key directly below it is an extension, a
    // class or one of the structural trees (CLSID, Interface, TypeLib, ...).
    {'B', "SOFTWARE"},
    {'B', "SOFTWARE\\Classes"},   // every NT from 4.0 (HKCR), 9x
    // The class keys Windows registers itself (the tables below), and the
    // shell's structure of each: its verbs with their commands, its shell
    // extension handler lists and its icon. The maker's own class, and the
    // maker's own verb or handler below one of Windows' classes, stay
    // removable.
    {'B', "SOFTWARE\\Classes\\#class"},
    {'B', "SOFTWARE\\Classes\\#class\\shell"},
    {'B', "SOFTWARE\\Classes\\#class\\shell\\#verb\\**"},
    {'B', "SOFTWARE\\Classes\\#class\\shellex"},
    {'B', "SOFTWARE\\Classes\\#class\\shellex\\*"}, // ContextMenuHandlers, PropertySheetHandlers, ...
    {'B', "SOFTWARE\\Classes\\#class\\DefaultIcon"},
    {'B', "SOFTWARE\\Classes\\#class\\CLSID"},
    {'B', "SOFTWARE\\Classes\\#class\\ShellNew"},
    {'B', "SOFTWARE\\Policies"},  // group policy (2000 and later)
    {'B', "SOFTWARE\\Policies\\Microsoft"},
    {'M', "SOFTWARE\\WOW6432Node"}, // the 32-bit view of SOFTWARE (64-bit Windows)
    {'M', "SOFTWARE\\Clients"},     // default programs (every NT from 4.0, 98 and later)
    {'M', "SOFTWARE\\RegisteredApplications"}, // default programs (Vista and later)
    // Microsoft's own components: every key directly below SOFTWARE\Microsoft
    // (Windows, Windows NT, Cryptography, Ole, Rpc, COM3, ...).
    {'B', "SOFTWARE\\Microsoft"},
    {'B', "SOFTWARE\\Microsoft\\*"},
    // Windows' configuration (every family): the version key and the keys
    // Windows, Explorer and setup read below it.
    {'B', "SOFTWARE\\Microsoft\\Windows\\CurrentVersion"},
    {'B', "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"},
    {'B', "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce"},
    {'B', "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnceEx"},
    {'B', "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunServices"},     // 9x
    {'B', "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunServicesOnce"}, // 9x
    {'B', "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
    {'B', "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths"},
    {'B', "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer"},
    {'B', "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\*"}, // Shell Folders, User Shell Folders, ...
    {'B', "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions"},
    {'B', "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved"},
    {'B', "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies"},
    {'B', "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\*"},
    {'B', "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup"},
    {'B', "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs"},
    {'B', "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer"},
    {'B', "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Internet Settings"},
    {'B', "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Group Policy"},
    {'B', "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Component Based Servicing"}, // Vista and later
    {'B', "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\WindowsUpdate"},
    {'B', "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Authentication"},        // Vista and later
    // The NT configuration (every NT): log-on, printing, fonts, profiles and
    // the INI files NT keeps in the registry.
    {'B', "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"},
    {'B', "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon"},
    {'B', "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\Notify"}, // 2000, XP
    {'B', "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Print"},
    {'B', "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Print\\Printers"},
    {'B', "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Print\\Providers"},
    {'B', "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Ports"},
    {'B', "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Devices"},
    {'B', "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\PrinterPorts"},
    {'B', "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Windows"},
    {'B', "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts"},
    {'B', "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes"},
    {'B', "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Font Drivers"},
    {'B', "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Drivers32"},
    {'B', "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\**"}, // each user's profile
    {'B', "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options"},
    {'B', "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\SvcHost"},
    {'B', "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug"},
    {'B', "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Time Zones\\**"}, // every zone (NT)
    // The time zones of 9x; Wine links this key to the NT one.
    {'B', "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Time Zones\\**"},
    {'B', "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Compatibility32"},
    {'B', "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\IniFileMapping"},
    {'B', "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\IniFileMapping\\*"},
    // The system branch (every NT; SYSTEM\CurrentControlSet on 9x): the
    // control sets and what each is made of.
    {'M', "SYSTEM"},
    {'M', "SYSTEM\\*"}, // every key directly below SYSTEM is Windows' own
    {'M', "SYSTEM\\#controlset"},
    {'M', "SYSTEM\\Select\\**"},         // which control set starts (every NT)
    {'M', "SYSTEM\\Setup\\**"},          // setup's state and its upgrade records (every NT)
    {'M', "SYSTEM\\MountedDevices\\**"}, // drive letters and volumes (2000 and later)
    {'M', "SYSTEM\\WPA\\**"},            // product activation (XP and later)
    {'M', "SYSTEM\\DriverDatabase\\**"}, // the driver store's index (8 and later)
    {'M', "SYSTEM\\HardwareConfig\\**"}, // the firmware's machine records (Vista and later)
    {'M', "SYSTEM\\LastKnownGoodRecovery\\**"}, // the boot's fallback (XP and later)
    {'M', "SYSTEM\\#controlset\\Hardware Profiles\\**"}, // every profile and "Current" (every NT)
    {'M', "SYSTEM\\#controlset\\Control\\Session Manager\\**"}, // what starts before any service
    {'M', "SYSTEM\\#controlset\\Control\\Lsa\\**"},        // the security authority (every NT)
    {'M', "SYSTEM\\#controlset\\Control\\SafeBoot\\**"},   // what safe mode loads (2000 and later)
    // The hives only Windows itself writes (every NT): the hardware the
    // kernel found at start, the account and security databases, the boot
    // configuration (Vista and later).
    {'M', "HARDWARE\\**"},
    {'M', "SAM\\**"},
    {'M', "SECURITY\\**"},
    {'M', "BCD00000000\\**"},
    {'M', "COMPONENTS\\**"}, // the component store's hive (Vista and later, loaded while servicing)
    {'M', "SYSTEM\\#controlset\\Control"},
    {'M', "SYSTEM\\#controlset\\Control\\*"}, // Session Manager, Lsa, Class, Print, Nls, ...
    {'M', "SYSTEM\\#controlset\\Control\\Class\\*"}, // each device setup class
    {'M', "SYSTEM\\#controlset\\Control\\Session Manager\\*"}, // Environment, KnownDLLs, ...
    {'M', "SYSTEM\\#controlset\\Services"},
    {'M', "SYSTEM\\#controlset\\Services\\#service"},
    {'M', "SYSTEM\\#controlset\\Enum"},
    {'M', "SYSTEM\\#controlset\\Enum\\*"}, // each enumerator (Root, PCI, USB, ...)
    // The spooler's own configuration (every NT; 9x keeps the same keys).
    {'M', "SYSTEM\\#controlset\\Control\\Print\\Environments"},
    {'M', "SYSTEM\\#controlset\\Control\\Print\\Environments\\*"}, // each environment
    {'M', "SYSTEM\\#controlset\\Control\\Print\\Environments\\*\\Drivers"},
    {'M', "SYSTEM\\#controlset\\Control\\Print\\Environments\\*\\Drivers\\Version-*"},
    {'M', "SYSTEM\\#controlset\\Control\\Print\\Environments\\*\\Print Processors"},
    {'M', "SYSTEM\\#controlset\\Control\\Print\\Environments\\*\\Print Processors\\#processor"},
    {'M', "SYSTEM\\#controlset\\Control\\Print\\Monitors"},
    {'M', "SYSTEM\\#controlset\\Control\\Print\\Monitors\\#monitor"},
    {'M', "SYSTEM\\#controlset\\Control\\Print\\Printers"},
    {'M', "SYSTEM\\#controlset\\Control\\Print\\Providers"},
    {'M', "SYSTEM\\#controlset\\Control\\Print\\Forms"},
    // A user's own branches (every family): the printer settings the spooler
    // keeps per user.
    {'U', "Printers"},
    {'U', "Printers\\Connections"},
    {'U', "Printers\\Settings"},
    {'U', "Printers\\DevModes2"},
    {'U', "Printers\\DevModePerUser"},
    {'U', "Printers\\Defaults"},
};

// Values Windows reads when it starts or a user logs on: deleting one leaves
// a machine that does not start its shell or its sessions.
struct CValuePattern {
    char scope;
    const char* path;
    const char* value;
};

const CValuePattern kStartupValues[] = {
    // Winlogon (every NT): what runs at log-on.
    {'B', "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", "Shell"},
    {'B', "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", "Userinit"},
    {'B', "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", "VmApplet"},
    {'B', "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", "Taskman"},
    {'B', "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", "System"},
    {'B', "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", "AppSetup"},
    {'B', "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", "GinaDLL"}, // NT 4 to XP
    {'B', "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", "UIHost"},  // XP
    // Session Manager (every NT): what the session manager runs and renames
    // before anything else starts.
    {'M', "SYSTEM\\#controlset\\Control\\Session Manager", "BootExecute"},
    {'M', "SYSTEM\\#controlset\\Control\\Session Manager", "SetupExecute"},
    {'M', "SYSTEM\\#controlset\\Control\\Session Manager", "Execute"},
    {'M', "SYSTEM\\#controlset\\Control\\Session Manager", "S0InitialCommand"},
    {'M', "SYSTEM\\#controlset\\Control\\Session Manager", "PendingFileRenameOperations"},
    {'M', "SYSTEM\\#controlset\\Control\\Session Manager", "PendingFileRenameOperations2"},
};

// Class keys directly below HKCR that hold Windows' own registrations or
// the shell's structure (every family from Windows 95 and NT 4.0, unless
// said otherwise): the structural trees, the shell's object classes, the
// protocols and the program classes of the file types Windows ships.
const char* const kWindowsClassKeys[] = {
    "CLSID", "Interface", "TypeLib", "AppID", // COM (every family)
    "Wow6432Node",                          // the 32-bit view of the classes (64-bit Windows)
    "Installer",                            // Windows Installer (2000 and later, 98 with it)
    "*", "AllFilesystemObjects", "Folder", "Directory", "Drive", // shell verbs of every object
    "Network", "NetServer", "NetShare", "Printers", "Unknown", // shell namespace classes
    "SystemFileAssociations", "Applications", "MIME", "PROTOCOLS", // shell associations (2000 and later)
    "Component Categories", "FileType", "Licenses", "Record", "Media Type", // COM and media
    "DirectShow", "MediaFoundation", "CompressedFolder", "InternetShortcut", "ShellScrap",
    "exefile", "dllfile", "batfile", "cmdfile", "comfile", "lnkfile", "piffile", // program classes
    "regfile", "inffile", "inifile", "txtfile", "sysfile", "drvfile", "ocxfile", "cplfile",
    "scrfile", "mscfile", "hlpfile", "chm.file", "htmlfile", "mhtmlfile", "xmlfile", "xhtmlfile",
    "rtffile", "wrifile", "JSFile", "VBSFile", "WSFFile", "JSEFile", "VBEFile", "Msi.Package", "Msi.Patch",
    "Paint.Picture", "jpegfile", "giffile", "pngfile", "icofile", "Microsoft.PowerShellScript.1",
    // URL protocols the shell and the browser handle (every family from 98 and NT 4.0)
    "http", "https", "ftp", "file", "mailto", "news", "nntp", "snews", "telnet", "ldap", "res", "about",
    "javascript", "vbscript", "mk", "its", "ms-its", "callto", "search-ms", "ms-settings",
};

// File extensions Windows registers itself: the program, library, script,
// help, text and picture kinds it ships a handler for (every family from
// Windows 95 and NT 4.0, unless said otherwise).
const char* const kWindowsExtensions[] = {
    ".exe", ".com", ".bat", ".cmd", ".pif", ".scr", ".lnk", ".url", ".msc", // programs and shortcuts
    ".dll", ".sys", ".drv", ".ocx", ".cpl", ".inf", ".ini", ".reg", ".msi", ".msp", // libraries and setup
    ".txt", ".log", ".wri", ".rtf", ".doc", ".hlp", ".chm", ".htm", ".html", ".mht", ".xml", ".xhtml",
    ".js", ".jse", ".vbs", ".vbe", ".wsf", ".wsh", ".ps1", // scripts (ps1: 7 and later)
    ".bmp", ".gif", ".jpg", ".jpeg", ".png", ".ico", ".tif", ".tiff", ".wmf", ".emf", // pictures
    ".wav", ".mid", ".avi", ".mp3", ".wma", ".wmv", // media
    ".zip", ".cab", ".ttf", ".fon", ".otf", ".its", ".pdf", ".svg", // archives, fonts (pdf, svg: Wine)
};

// Verbs of the shell (every family from Windows 95 and NT 4.0): below one of
// Windows' classes each is Windows' own with its command.
const char* const kWindowsVerbs[] = {
    "open", "opennew", "edit", "print", "printto", "explore", "find", "runas", "play", "preview",
};

// Groups Windows creates below the Programs folders of the Start menu.
const char* const kWindowsGroups[] = {
    "Startup",                    // every family from Windows 95 and NT 4.0 ("StartUp")
    "Accessories",                // Windows 95 to Windows 7
    "Accessories\\System Tools",  // Windows 95 to Windows 7
    "Accessories\\Accessibility", // 98 to XP
    "Accessories\\Communications", // 98 to XP
    "Accessories\\Entertainment", // 98 to XP
    "Accessories\\Multimedia",    // 95, NT 4.0
    "Accessories\\Games",         // 95, NT 4.0
    "Accessories\\Ease of Access", // Vista, 7
    "Accessories\\Tablet PC",     // Vista, 7
    "Accessories\\Windows PowerShell", // 7
    "Administrative Tools",       // NT 4.0 to 7 ("Administrative Tools (Common)" on NT 4.0)
    "Administrative Tools (Common)",
    "Games",                      // ME to 7
    "Maintenance",                // Vista, 7
    "Windows Accessories",        // 8 and later
    "Windows Administrative Tools", // 10 and later
    "Windows Ease of Access",     // 8 and later
    "Windows PowerShell",         // 8 and later
    "Windows System",             // 8 and later
    "System Tools",               // 8 and later (the group of the all-users menu)
    "Accessibility",              // 8 and later
    "Main",                       // Program Manager's group (Win32s, NT 3)
};

// Folders the spooler keeps below each environment's driver directory.
const char* const kSpoolerDriverFolders[] = {
    "0", "1", "2", // driver versions of NT 3.1 to NT 4.0
    "3",           // the driver version of 2000 and later
    "4",           // version-4 drivers (8 and later)
    "color",       // colour profiles of drivers (every NT)
};

// Extensions of programs and libraries: no INI text, whatever the entry says.
const char* const kProgramExtensions[] = {
    ".exe", ".com", ".scr", ".pif", ".bat", ".cmd", // programs
    ".dll", ".drv", ".sys", ".ocx", ".cpl", ".ax", ".acm", ".tsp", ".efi", ".mui", // libraries
    ".vxd", ".386", // 9x device drivers
    ".tlb", ".olb", // type libraries
};

// Files Windows ships in the folders the files step searches. Every one of
// them names Microsoft as its company in its version resource as well.
const char* const kWindowsFiles[] = {
    // the system's core libraries and programs (every NT)
    "ntdll.dll", "kernel32.dll", "kernelbase.dll", "user32.dll", "gdi32.dll", "advapi32.dll",
    "shell32.dll", "ole32.dll", "oleaut32.dll", "rpcrt4.dll", "msvcrt.dll", "comctl32.dll",
    "comdlg32.dll", "shlwapi.dll", "setupapi.dll", "version.dll", "sfc.dll", "sfc_os.dll",
    "services.exe", "svchost.exe", "lsass.exe", "winlogon.exe", "csrss.exe", "smss.exe",
    "explorer.exe", "rundll32.exe", "regsvr32.exe", "userinit.exe",
    // printing (every NT): the spooler, its providers, monitors and processor
    "spoolsv.exe", "spoolss.dll", "winspool.drv", "localspl.dll", "win32spl.dll", "inetpp.dll",
    "localui.dll", "tcpmon.dll", "tcpmonui.dll", "usbmon.dll", "wsdmon.dll", "winprint.dll",
    "mscms.dll", "compstui.dll", "printui.dll",
    // the printer driver cores shared by every maker's minidriver (2000 and later)
    "unidrv.dll", "unidrvui.dll", "unires.dll", "pscript5.dll", "ps5ui.dll", "pscript.ntf",
    "stdnames.gpd", "stddtype.gdl", "stdschem.gdl", "stdschmx.gdl", "ttfsub.gpd", "mxdwdrv.dll",
};

// ---------------------------------------------------------------------------
// Matching.

bool InTable(const char* const* table, std::size_t count, const char* name)
{
    for (std::size_t i = 0; i < count; ++i)
        if (EqualNoCase(table[i], name))
            return true;
    return false;
}

template <std::size_t N>
bool InTable(const char* const (&table)[N], const char* name)
{
    return name && InTable(table, N, name);
}

// The components of a key path (separator "\", a trail byte 0x5C of a
// double-byte character excepted); empty components are dropped.
std::vector<std::string> Components(const char* path)
{
    std::vector<std::string> parts;
    std::string current;
    for (const char* p = path ? path : ""; *p;) {
        if (IsLeadByte(static_cast<unsigned char>(*p)) && p[1]) {
            current += p[0];
            current += p[1];
            p += 2;
            continue;
        }
        if (*p == '\\') {
            if (!current.empty())
                parts.push_back(current);
            current.clear();
        } else {
            current += *p;
        }
        ++p;
    }
    if (!current.empty())
        parts.push_back(current);
    return parts;
}

bool BeginsWithNoCase(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

bool IsControlSet(const std::string& name)
{
    if (EqualNoCase(name, "CurrentControlSet"))
        return true;
    if (!BeginsWithNoCase(name, "ControlSet") || name.size() == 10)
        return false;
    for (std::size_t i = 10; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9')
            return false;
    return true;
}

bool ComponentMatches(const std::string& pattern, const std::string& name)
{
    if (pattern == "*")
        return true;
    if (pattern == "#controlset")
        return IsControlSet(name);
    if (pattern == "#service")
        return InTable(kSpoolerServices, name.c_str());
    if (pattern == "#monitor")
        return InTable(kWindowsMonitors, name.c_str());
    if (pattern == "#processor")
        return InTable(kWindowsProcessors, name.c_str());
    if (pattern == "#class")
        return InTable(kWindowsClassKeys, name.c_str()) || InTable(kWindowsExtensions, name.c_str());
    if (pattern == "#verb")
        return InTable(kWindowsVerbs, name.c_str());
    if (!pattern.empty() && pattern.back() == '*')
        return BeginsWithNoCase(name, pattern.substr(0, pattern.size() - 1));
    return EqualNoCase(pattern, name);
}

// One way of seeing a key: the scope whose patterns apply and the
// components below that scope's root.
struct CKeyView {
    char scope;
    std::vector<std::string> parts;
};

bool ScopeApplies(char patternScope, char viewScope)
{
    return patternScope == 'B' || patternScope == viewScope;
}

// The views of a key of a root as it is spelt: HKCR is the machine's and
// the user's SOFTWARE\Classes, a key of HKU is a user's key below the user's
// own root (or the user's classes for "<user>_Classes").
std::vector<CKeyView> PlainViewsOf(const char* root, const std::vector<std::string>& parts)
{
    std::vector<CKeyView> views;
    auto withClasses = [&](char scope, std::size_t skip) {
        CKeyView view{scope, {"SOFTWARE", "Classes"}};
        view.parts.insert(view.parts.end(), parts.begin() + static_cast<long>(skip), parts.end());
        views.push_back(view);
    };
    if (EqualNoCase(root, "HKLM")) {
        views.push_back({'M', parts});
    } else if (EqualNoCase(root, "HKCR")) {
        withClasses('M', 0);
        withClasses('U', 0);
    } else if (EqualNoCase(root, "HKCU")) {
        views.push_back({'U', parts});
    } else if (EqualNoCase(root, "HKU")) {
        const std::string& user = parts.front();
        const std::string suffix = "_Classes";
        if (user.size() > suffix.size() &&
            EqualNoCase(user.substr(user.size() - suffix.size()), suffix))
            withClasses('U', 1);
        else
            views.push_back({'U', std::vector<std::string>(parts.begin() + 1, parts.end())});
    }
    return views;
}

// Whether the view has a WOW6432Node component where the 32-bit view of a
// branch begins: right below SOFTWARE, or right below SOFTWARE\Classes.
// Returns its index, or 0 when there is none.
std::size_t Wow64Component(const CKeyView& view)
{
    const std::vector<std::string>& parts = view.parts;
    if (parts.size() >= 2 && EqualNoCase(parts[0], "SOFTWARE")) {
        if (EqualNoCase(parts[1], "WOW6432Node"))
            return 1;
        if (parts.size() >= 3 && EqualNoCase(parts[1], "Classes") && EqualNoCase(parts[2], "WOW6432Node"))
            return 2;
    }
    return 0;
}

// The views of a key: as it is spelt, and a key below a WOW6432Node (of
// SOFTWARE or of the classes, of the machine or of a user) also as the key
// it mirrors, as many times as the path has one.
std::vector<CKeyView> ViewsOf(const char* root, const std::vector<std::string>& parts)
{
    std::vector<CKeyView> views = PlainViewsOf(root, parts);
    for (std::size_t i = 0; i < views.size() && views.size() < 16; ++i) {
        const std::size_t wow = Wow64Component(views[i]);
        if (wow == 0)
            continue;
        CKeyView mirror = views[i];
        mirror.parts.erase(mirror.parts.begin() + static_cast<long>(wow));
        views.push_back(mirror);
    }
    return views;
}

// Whether the first count components of the pattern match the view.
bool MatchesHead(const std::vector<std::string>& pattern, const std::vector<std::string>& parts,
                 std::size_t count)
{
    if (parts.size() != count || pattern.size() < count)
        return false;
    for (std::size_t i = 0; i < count; ++i)
        if (!ComponentMatches(pattern[i], parts[i]))
            return false;
    return true;
}

// The components of every pattern, split once: the rules are asked for
// every entry of a removal, thousands of them on a print server.
template <typename Pattern, std::size_t N>
std::vector<std::vector<std::string>> SplitPatterns(const Pattern (&table)[N])
{
    std::vector<std::vector<std::string>> split;
    split.reserve(N);
    for (const Pattern& entry : table)
        split.push_back(Components(entry.path));
    return split;
}

const std::vector<std::vector<std::string>>& WindowsKeyParts()
{
    static const std::vector<std::vector<std::string>> parts = SplitPatterns(kWindowsKeys);
    return parts;
}

const std::vector<std::vector<std::string>>& StartupValueParts()
{
    static const std::vector<std::vector<std::string>> parts = SplitPatterns(kStartupValues);
    return parts;
}

// The key patterns as a tree, built once: patterns that begin with the same
// components share their first nodes, so a key is compared with the few
// components that may follow the ones it matched so far, never with every
// pattern (most keys a removal meets leave the tree after one or two
// components: "SOFTWARE", then the maker's own name). A node's texts are
// folded once, and the key's components are folded once per view.
enum ComponentKind {
    ANY_KEY,
    CONTROL_SET,
    SPOOLER_SERVICE,
    WINDOWS_MONITOR,
    WINDOWS_PROCESSOR,
    WINDOWS_CLASS,
    WINDOWS_VERB,
    KEY_PREFIX,
    KEY_NAME
};

// The last component of a pattern that covers the whole tree of its key.
const char* const WHOLE_TREE = "**";

// Scope bits: a pattern of scope 'B' applies to both views.
constexpr unsigned SCOPE_MACHINE = 1, SCOPE_USER = 2;

unsigned ScopeBits(char scope)
{
    return scope == 'B' ? SCOPE_MACHINE | SCOPE_USER : scope == 'M' ? SCOPE_MACHINE : scope == 'U' ? SCOPE_USER : 0;
}

struct CPatternNode {
    ComponentKind kind = KEY_NAME;
    std::string folded;    // the name, or the prefix without its "*", A to Z folded
    unsigned ends = 0;     // scopes of the patterns that end at this node
    unsigned tree = 0;     // scopes of the patterns that take every key below it too
    unsigned goesOn = 0;   // scopes of the patterns that go on below it
    std::vector<CPatternNode> children;
};

// The kind of a pattern component, as ComponentMatches reads it.
CPatternNode NodeFor(const std::string& pattern)
{
    CPatternNode node;
    if (pattern == "*")
        node.kind = ANY_KEY;
    else if (pattern == "#controlset")
        node.kind = CONTROL_SET;
    else if (pattern == "#service")
        node.kind = SPOOLER_SERVICE;
    else if (pattern == "#monitor")
        node.kind = WINDOWS_MONITOR;
    else if (pattern == "#processor")
        node.kind = WINDOWS_PROCESSOR;
    else if (pattern == "#class")
        node.kind = WINDOWS_CLASS;
    else if (pattern == "#verb")
        node.kind = WINDOWS_VERB;
    else if (!pattern.empty() && pattern.back() == '*') {
        node.kind = KEY_PREFIX;
        node.folded = FoldedNoCase(pattern.substr(0, pattern.size() - 1));
    } else {
        node.folded = FoldedNoCase(pattern);
    }
    return node;
}

// Whether a component, A to Z folded, matches the node: what
// ComponentMatches answers for the node's pattern component.
bool NodeMatches(const CPatternNode& node, const std::string& folded)
{
    switch (node.kind) {
    case ANY_KEY:
        return true;
    case CONTROL_SET:
        return IsControlSet(folded);
    case SPOOLER_SERVICE:
        return InTable(kSpoolerServices, folded.c_str());
    case WINDOWS_MONITOR:
        return InTable(kWindowsMonitors, folded.c_str());
    case WINDOWS_PROCESSOR:
        return InTable(kWindowsProcessors, folded.c_str());
    case WINDOWS_CLASS:
        return InTable(kWindowsClassKeys, folded.c_str()) || InTable(kWindowsExtensions, folded.c_str());
    case WINDOWS_VERB:
        return InTable(kWindowsVerbs, folded.c_str());
    case KEY_PREFIX:
        return folded.size() >= node.folded.size() && folded.compare(0, node.folded.size(), node.folded) == 0;
    case KEY_NAME:
        break;
    }
    return folded == node.folded;
}

CPatternNode BuildKeyTree()
{
    CPatternNode root;
    const std::vector<std::vector<std::string>>& patterns = WindowsKeyParts();
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        const unsigned scope = ScopeBits(kWindowsKeys[i].scope);
        CPatternNode* node = &root;
        bool wholeTree = false;
        for (const std::string& component : patterns[i]) {
            if (component == WHOLE_TREE) {
                wholeTree = true;
                break;
            }
            node->goesOn |= scope;
            const CPatternNode wanted = NodeFor(component);
            CPatternNode* next = nullptr;
            for (CPatternNode& child : node->children)
                if (child.kind == wanted.kind && child.folded == wanted.folded)
                    next = &child;
            if (!next) {
                node->children.push_back(wanted);
                next = &node->children.back();
            }
            node = next;
        }
        node->ends |= scope;
        if (wholeTree)
            node->tree |= scope;
    }
    return root;
}

const CPatternNode& WindowsKeyTree()
{
    static const CPatternNode tree = BuildKeyTree();
    return tree;
}

// What the patterns below node say of the key from its component index
// on: KEY_IS_PATTERN when one of them is the key, KEY_HOLDS_PATTERN when
// one of them lies deeper below it.
constexpr int KEY_IS_PATTERN = 1, KEY_HOLDS_PATTERN = 2;

int MatchBelow(const CPatternNode& node, const std::vector<std::string>& folded, std::size_t index, unsigned scope)
{
    if (node.tree & scope)
        return KEY_IS_PATTERN;
    if (index == folded.size())
        return ((node.ends & scope) ? KEY_IS_PATTERN : 0) | ((node.goesOn & scope) ? KEY_HOLDS_PATTERN : 0);
    int found = 0;
    for (const CPatternNode& child : node.children)
        if (((child.ends | child.goesOn) & scope) && NodeMatches(child, folded[index]))
            found |= MatchBelow(child, folded, index + 1, scope);
    return found;
}

// Whether the value name is one of the start-up values of the table: no
// other name needs its key looked at.
bool IsStartupValueName(const char* valueName)
{
    for (const CValuePattern& entry : kStartupValues)
        if (EqualNoCase(entry.value, valueName))
            return true;
    return false;
}

} // namespace

const char* SystemKeyRule(const char* root, const char* subKey)
{
    const std::vector<std::string> parts = Components(subKey);
    if (parts.size() == 1 && root && EqualNoCase(root, "HKCR"))
        return SystemClassNameRule(parts.front().c_str());
    if (parts.size() <= 1)
        return RULE_BELOW_ROOT;
    const char* rule = nullptr;
    for (CKeyView& view : ViewsOf(root ? root : "", parts)) {
        // A key directly below a user's root (HKU\<user>\Software).
        if (view.parts.size() <= 1)
            return RULE_BELOW_ROOT;
        for (std::string& part : view.parts)
            part = FoldedNoCase(part);
        const int found = MatchBelow(WindowsKeyTree(), view.parts, 0, ScopeBits(view.scope));
        if (found & KEY_IS_PATTERN)
            return RULE_WINDOWS_KEY;
        if (found & KEY_HOLDS_PATTERN)
            rule = RULE_ABOVE_WINDOWS_KEY;
    }
    return rule;
}

const char* SystemKeyRuleByScan(const char* root, const char* subKey)
{
    const std::vector<std::string> parts = Components(subKey);
    if (parts.size() == 1 && root && EqualNoCase(root, "HKCR"))
        return SystemClassNameRule(parts.front().c_str());
    if (parts.size() <= 1)
        return RULE_BELOW_ROOT;
    const char* rule = nullptr;
    for (const CKeyView& view : ViewsOf(root ? root : "", parts)) {
        // A key directly below a user's root (HKU\<user>\Software).
        if (view.parts.size() <= 1)
            return RULE_BELOW_ROOT;
        const std::vector<std::vector<std::string>>& patterns = WindowsKeyParts();
        for (std::size_t i = 0; i < patterns.size(); ++i) {
            std::vector<std::string> pattern = patterns[i];
            if (!ScopeApplies(kWindowsKeys[i].scope, view.scope))
                continue;
            // A whole tree: its key and every key below it.
            if (!pattern.empty() && pattern.back() == WHOLE_TREE) {
                pattern.pop_back();
                if (view.parts.size() >= pattern.size() &&
                    MatchesHead(pattern, std::vector<std::string>(view.parts.begin(),
                                                                  view.parts.begin() + static_cast<long>(pattern.size())),
                                pattern.size()))
                    return RULE_WINDOWS_KEY;
            }
            if (!MatchesHead(pattern, view.parts, view.parts.size()))
                continue;
            if (pattern.size() == view.parts.size())
                return RULE_WINDOWS_KEY;
            rule = RULE_ABOVE_WINDOWS_KEY;
        }
    }
    return rule;
}

const char* SystemValueRule(const char* root, const char* subKey, const char* valueName)
{
    if (!valueName || valueName[0] == '\0' || !IsStartupValueName(valueName))
        return nullptr;
    return SystemValueRuleByScan(root, subKey, valueName);
}

const char* SystemValueRuleByScan(const char* root, const char* subKey, const char* valueName)
{
    if (!valueName || valueName[0] == '\0')
        return nullptr;
    const std::vector<std::string> parts = Components(subKey);
    if (parts.empty())
        return nullptr;
    for (const CKeyView& view : ViewsOf(root ? root : "", parts)) {
        const std::vector<std::vector<std::string>>& patterns = StartupValueParts();
        for (std::size_t i = 0; i < patterns.size(); ++i) {
            const CValuePattern& entry = kStartupValues[i];
            if (!ScopeApplies(entry.scope, view.scope) || !EqualNoCase(entry.value, valueName))
                continue;
            const std::vector<std::string>& pattern = patterns[i];
            if (pattern.size() == view.parts.size() && MatchesHead(pattern, view.parts, pattern.size()))
                return RULE_STARTUP_VALUE;
        }
    }
    return nullptr;
}

const char* SystemClassNameRule(const char* name)
{
    if (!name)
        return nullptr;
    if (InTable(kWindowsClassKeys, name))
        return RULE_CLASS_KEY;
    if (InTable(kWindowsExtensions, name))
        return RULE_EXTENSION_KEY;
    return nullptr;
}

const char* SystemClassKeyRule(const char* classKey)
{
    const std::vector<std::string> parts = Components(classKey);
    if (parts.empty())
        return nullptr;
    // Every key inside one of Windows' classes or structural trees belongs to
    // it ("CLSID\{...}", ".txt\ShellNew", "http\shell\open\command"); so does
    // every key of the 32-bit view of the classes.
    return SystemClassNameRule(parts.front().c_str());
}

const char* SystemServiceNameRule(const char* name)
{
    return InTable(kSpoolerServices, name) ? RULE_SPOOLER_SERVICE : nullptr;
}

const char* SystemMonitorNameRule(const char* name)
{
    return InTable(kWindowsMonitors, name) ? RULE_WINDOWS_MONITOR : nullptr;
}

const char* SystemPrintProcessorNameRule(const char* name)
{
    return InTable(kWindowsProcessors, name) ? RULE_WINDOWS_PROCESSOR : nullptr;
}

const char* SystemProgramGroupRule(const char* group)
{
    if (!group)
        return nullptr;
    // "Accessories/System Tools\" and "Accessories\System Tools" name one group.
    std::string normal;
    for (const char* p = group; *p;) {
        if (IsLeadByte(static_cast<unsigned char>(*p)) && p[1]) {
            normal += p[0];
            normal += p[1];
            p += 2;
            continue;
        }
        normal += *p == '/' ? '\\' : *p;
        ++p;
    }
    while (!normal.empty() && normal.back() == '\\')
        normal.pop_back();
    if (EqualNoCase(normal, "StartUp") || InTable(kWindowsGroups, normal.c_str()))
        return RULE_WINDOWS_GROUP;
    return nullptr;
}

const char* SystemIniFileRule(const char* nameAndExtension)
{
    if (!nameAndExtension)
        return nullptr;
    const char* dot = std::strrchr(nameAndExtension, '.');
    return dot && InTable(kProgramExtensions, dot) ? RULE_PROGRAM_INI : nullptr;
}

const char* SystemDriverFolderRule(const char* folder)
{
    if (!folder)
        return nullptr;
    std::string name = folder;
    while (!name.empty() && (name.back() == '\\' || name.back() == '/'))
        name.pop_back();
    return InTable(kSpoolerDriverFolders, name.c_str()) ? RULE_SPOOLER_FOLDER : nullptr;
}

const char* SystemFileNameRule(const char* nameAndExtension)
{
    return InTable(kWindowsFiles, nameAndExtension) ? RULE_WINDOWS_FILE_NAME : nullptr;
}
