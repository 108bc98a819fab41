// The tables of what Windows owns by name, and their matching. Every entry
// says where it comes from; "every NT" means Windows NT 3.1 to the current
// Windows, "9x" Windows 95, 98 and Me.
#include "scripts/SystemNames.h"

#include "scripts/PlanEntry.h"
#include "scripts/TextUtil.h"

#include <cstring>
#include <string>
#include <unordered_set>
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
const char* const RULE_WINDOWS_SERVICE = "service Windows ships";
const char* const RULE_WINDOWS_FOLDER = "inside the Windows directory: a folder Windows makes";
const char* const RULE_WINDOWS_VALUE = "value of Windows' own key";
const char* const RULE_WINDOWS_STARTUP = "start-up program Windows brings";
const char* const RULE_STAYING_PRINTER = "value of a printer that stays";
const char* const RULE_STAYING_DEFAULT = "default printer entry of a printer that stays";
const char* const RULE_WINDOWS_INI_LINE = "line of an INI section Windows owns";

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

// Services Windows and Wine bring besides the spooler's. A removal that
// deletes one leaves a machine without a part of Windows (Plug and Play, the
// event log, the device drivers Wine runs its devices with).
const char* const kWindowsServices[] = {
    // every NT
    "EventLog", "PlugPlay", "LanmanServer", "LanmanWorkstation", "Netlogon", "Browser", "Messenger",
    "Alerter", "ClipSrv", "NetDDE", "NetDDEdsdm", "Schedule", "Replicator", "UPS", "NtLmSsp", "LmHosts",
    "Dhcp", "Dnscache", "Tcpip", "Afd", "NetBT", "NDIS", "Tdi", "Beep", "Null", "Mup", "Disk",
    "Cdrom", "Fastfat", "Ntfs", "Parport", "Serial", "i8042prt", "Kbdclass", "Mouclass", "KSecDD", "Cng",
    // 2000 and later
    "MountMgr", "Winmgmt", "TermService", "SamSs", "ProtectedStorage", "RemoteRegistry", "seclogon",
    "EventSystem", "SENS", "Netman", "Nla", "RasMan", "RasAuto", "TapiSrv", "W32Time",
    "wuauserv", "BITS", "CryptSvc", "StiSvc", "Themes", "AudioSrv", "ShellHWDetection",
    "srservice", "Wmi", "WmiApSrv", "PolicyAgent", "TrkWks", "MSIServer", "COMSysApp",
    "HidServ", "HidUsb", "usbhub", "usbccgp", "FltMgr", "NetIO", "Scsiport",
    // Vista and later
    "AudioEndpointBuilder", "FontCache", "FontCache3.0.0.0", "gpsvc", "ProfSvc", "Power",
    "BFE", "MpsSvc", "WinHttpAutoProxySvc", "WSearch", "wscsvc", "Wcmsvc",
    "NlaSvc", "nsi", "nsiproxy", "iphlpsvc", "LSM", "TrustedInstaller", "WerSvc", "SystemEventsBroker", "BrokerInfrastructure", "CoreMessagingRegistrar", "UserManager",
    // Wine's own services: its device drivers and the services its prefix
    // runs in winedevice processes (a Wine prefix only)
    "winebus", "winehid", "wineusb", "winexinput", "Winedevice1", "Winedevice2", "Winedevice3",
    "Winedevice4",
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
    // Below the keys Windows makes at the top of every user's root (each of
    // them refused as a key directly below a root): the desktop, regional,
    // colour, mouse and keyboard settings as whole trees, and the structure
    // of the sound events and of System. A program's own key below those
    // stays removable.
    {'U', "Control Panel\\**"},    // every family; WIN.INI [Desktop], [intl], [Colors] on NT
    {'U', "Keyboard Layout\\**"},  // every NT
    {'U', "EUDC\\**"},             // the end-user characters (every NT, per code page)
    {'U', "Volatile Environment\\**"}, // the session's variables (every NT)
    {'U', "AppEvents\\*"},          // the sound events: EventLabels, Schemes
    {'U', "AppEvents\\Schemes\\*"}, // Apps, Names
    {'U', "System\\*"},             // CurrentControlSet, GameConfigStore, ...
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

// Every other value of a key of Windows' own is Windows' own too, except the
// kinds of values a maker's installation adds to such keys, which the
// machine judges further: a program a Run key starts (the maker's status
// monitor, unless the program is Windows' own), a value named like a printer
// (only of a printer that goes) and the default printer (only while it names
// a printer that goes). Patterns as for the keys, the value name or nullptr
// for every value of the key.
struct CValueKind {
    char scope;
    const char* path;
    const char* value;
    SystemValueKind kind;
};

const CValueKind kMakersValueKinds[] = {
    // The programs started at log-on (every family from 95 and NT 4.0, the
    // services' keys on 9x); a 32-bit installer writes them below
    // WOW6432Node, which counts as the key it mirrors.
    {'B', "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", nullptr, VALUE_STARTUP},
    {'B', "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce", nullptr, VALUE_STARTUP},
    {'B', "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunServices", nullptr, VALUE_STARTUP},
    {'B', "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunServicesOnce", nullptr, VALUE_STARTUP},
    // WIN.INI [devices] and [PrinterPorts] as NT keeps them (IniFileMapping):
    // the spooler writes one value per printer, named like it.
    {'B', "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Devices", nullptr, VALUE_PRINTER},
    {'B', "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\PrinterPorts", nullptr, VALUE_PRINTER},
    // The spooler's per-user settings of each printer (every NT).
    {'U', "Printers\\Settings", nullptr, VALUE_PRINTER},
    {'U', "Printers\\DevModes2", nullptr, VALUE_PRINTER},
    {'U', "Printers\\DevModePerUser", nullptr, VALUE_PRINTER},
    // WIN.INI [windows] device=, the default printer (every NT keeps it here).
    {'B', "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Windows", "Device", VALUE_DEFAULT_PRINTER},
};

// Keys whose values Windows reads although the key rule leaves the keys
// below them to whoever made those: their values are Windows' own.
const CKeyPattern kWindowsValueKeys[] = {
    {'U', "Control Panel\\*"},   // Desktop, International, Colors, Mouse, ... (every family; WIN.INI [Desktop], [intl] on NT)
    {'U', "Keyboard Layout\\*"}, // Preload, Substitutes, Toggle (every NT)
};

// Start-up programs Windows brings: the name of the value that starts each
// and its program.
struct CStartupProgram {
    const char* valueName;
    const char* program;
};

const CStartupProgram kWindowsStartupPrograms[] = {
    {"SecurityHealth", "SecurityHealthSystray.exe"}, // Windows Security's icon (10 from version 1703, 11)
    {"WindowsDefender", "MSASCuiL.exe"},             // Windows Defender's icon (10 before version 1703)
    {"Windows Defender", "MSASCui.exe"},             // Windows Defender (Vista, 7)
    {"Sidebar", "sidebar.exe"},                      // Windows Sidebar (Vista, 7; per user)
    {"ctfmon.exe", "ctfmon.exe"},                    // text services and the language bar (XP; per user)
    {"MSMSGS", "msmsgs.exe"},                        // Windows Messenger (XP; per user)
    {"Synchronization Manager", "mobsync.exe"},      // offline files (2000, XP; per user)
    {"IMJPMIG8.1", "IMJPMIG.EXE"},                   // the Japanese IME's settings migration (XP)
    {"SystemTray", "SysTray.exe"},                   // the notification area's icons (95, 98, Me)
    {"ScanRegistry", "scanregw.exe"},                // the registry checker (98, Me)
    {"TaskMonitor", "taskmon.exe"},                  // the program use monitor (98, Me)
    {"StateMgr", "StateMgr.exe"},                    // System Restore (Me)
    {"OneDriveSetup", "OneDriveSetup.exe"},          // OneDrive's per-user set-up (10; per user)
    {"OneDrive", "OneDrive.exe"},                    // OneDrive (10, 11; per user)
};

// Extensions that end the program of an unquoted command line.
const char* const kStartupExtensions[] = {".exe", ".com", ".bat", ".cmd", ".scr", ".pif"};

// Sections of the INI files of the Windows directory that Windows reads, and
// where NT keeps each (IniFileMapping): below the user's key (U) or the
// machine's (M). Every family reads them; a line of one is Windows' own but
// for the kinds of values above (a printer's [devices] and [PrinterPorts]
// lines, [windows] device= naming a printer that goes).
struct CIniSection {
    const char* file;
    const char* section;
    char scope;
    const char* key;
};

const CIniSection kWindowsIniSections[] = {
    // WIN.INI
    {"win.ini", "windows", 'U', "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows"},
    {"win.ini", "devices", 'U', "Software\\Microsoft\\Windows NT\\CurrentVersion\\Devices"},
    {"win.ini", "PrinterPorts", 'U', "Software\\Microsoft\\Windows NT\\CurrentVersion\\PrinterPorts"},
    {"win.ini", "Desktop", 'U', "Control Panel\\Desktop"},
    {"win.ini", "intl", 'U', "Control Panel\\International"},
    {"win.ini", "Colors", 'U', "Control Panel\\Colors"},
    {"win.ini", "Sounds", 'U', "Control Panel\\Sounds"},
    {"win.ini", "Extensions", 'U', "Software\\Microsoft\\Windows NT\\CurrentVersion\\Extensions"},
    {"win.ini", "TrueType", 'U', "Software\\Microsoft\\Windows NT\\CurrentVersion\\TrueType"},
    {"win.ini", "Ports", 'M', "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Ports"},
    {"win.ini", "Fonts", 'M', "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts"},
    {"win.ini", "FontSubstitutes", 'M', "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes"},
    {"win.ini", "Compatibility", 'M', "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Compatibility"},
    {"win.ini", "Embedding", 'M', "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Embedding"},
    {"win.ini", "MCI Extensions", 'M', "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\MCI Extensions"},
    // SYSTEM.INI: what Windows loads at its start; NT keeps the 16-bit
    // subsystem's sections below WOW and the multimedia drivers' below its
    // version key.
    {"system.ini", "boot", 'M', "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\WOW\\boot"},
    {"system.ini", "boot.description", 'M', "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\WOW\\boot.description"},
    {"system.ini", "386Enh", 'M', "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\WOW\\386Enh"},
    {"system.ini", "keyboard", 'M', "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\WOW\\keyboard"},
    {"system.ini", "NonWindowsApp", 'M', "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\WOW\\NonWindowsApp"},
    {"system.ini", "standard", 'M', "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\WOW\\standard"},
    {"system.ini", "drivers", 'M', "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Drivers"},
    {"system.ini", "drivers32", 'M', "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Drivers32"},
    {"system.ini", "mci", 'M', "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\MCI"},
    {"system.ini", "mci32", 'M', "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\MCI32"},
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

// Folders Windows makes directly in the Windows folder, by family. Every
// folder below one of them is Windows' own as well; a folder of another name
// there is a maker's ("C:\WINDOWS\<maker>"). An entry ending in "*" stands for
// every name that begins so.
const char* const kWindowsFolders[] = {
    // every family
    "system", "system32", "fonts", "help", "inf", "temp", "media", "cursors", "command", "spool",
    "desktop", "start menu", "sendto", "shellnew", "recent", "nethood", "favorites", "cookies",
    "history", "temporary internet files", "downloaded program files", "offline web pages", "pif",
    "profiles", "application data", "all users", "config", "web", "java", "msapps", "options",
    "sysbckup", "twain", "twain_32", "twain_64", "ime", "speech", "msagent", "connection wizard",
    // every NT; "LastGood" and "$NtUninstall...$" of XP's updates; "repair"
    // and "Driver Cache" of NT 4.0 to XP
    "repair", "security", "debug", "driver cache", "lastgood", "lastgood.tmp", "$*", "addins",
    "apppatch", "installer", "registration", "tasks", "prefetch", "srchasst", "system32_old",
    "softwaredistribution", "servicepackfiles", "l2schemas", "network diagnostic", "pchealth",
    "provisioning", "resources", "microsoft.net", "assembly", "winsxs", "syswow64", "sysnative",
    "globalization", "performance", "logs", "boot", "panther", "migration", "minidump", "modemlogs",
    "livekernelreports", "policydefinitions", "rescache", "schcache", "schemas", "serviceprofiles",
    "servicing", "setup", "shellexperiences", "skb", "systemapps", "systemresources", "tracing", "vss",
    "waas", "winstore", "appcompat", "appreadiness", "branding", "cbstemp", "containers", "csc",
    "diagnostics", "digitallocker", "ehome", "identitycrl", "immersivecontrolpanel", "inputmethod",
    "ocr", "pla", "remotepackages", "tapi", "uus", "zh-*", "en-*", "ja-*", "de-*", "fr-*", "es-*",
    "it-*", "ko-*", "pt-*", "ru-*", "nl-*", "sv-*", "pl-*", "cs-*", "tr-*",
};

// Extensions of programs and libraries: no INI text, whatever the entry says.
const char* const kProgramExtensions[] = {
    ".exe", ".com", ".scr", ".pif", ".bat", ".cmd", // programs
    ".dll", ".drv", ".sys", ".ocx", ".cpl", ".ax", ".acm", ".tsp", ".efi", ".mui", // libraries
    ".vxd", ".386", // 9x device drivers
    ".tlb", ".olb", // type libraries
};

// Files Windows ships in its own folders (the Windows folder, the system
// folder and its sub-folders), by family. Most of Windows' own libraries
// name Microsoft as their company, which the removal also asks at run time;
// the table holds where a file carries no version resource: programs, data
// files (code page tables, INI files), Wine's builds of Windows' libraries.
// An entry with one "*" stands for every name that begins with what comes
// before it and ends with what comes after it.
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

    // The Windows folder itself (every family): the INI files Windows reads
    // and the programs it keeps there.
    "win.ini", "system.ini", "control.ini", "protocol.ini", "progman.ini", "winfile.ini",
    "notepad.exe", "regedit.exe", "hh.exe", "winhlp32.exe", "winhelp.exe", "write.exe", "taskman.exe",
    "progman.exe", "winfile.exe", "twain.dll", "twain_32.dll", "twunk_16.exe", "twunk_32.exe",
    "bootstat.dat", "setupapi.log", "windowsupdate.log", "win.com", "wininit.exe", "system.dat",
    "user.dat", "system.1st", "wininit.ini", "msdos.sys", "io.sys", "command.com", // 9x (io.sys, msdos.sys at the root)
    // The national language tables (every NT): code pages, locales,
    // normalization (Vista and later), sorting.
    "c_*.nls", "l_*.nls", "locale.nls", "sortdefault.nls", "sorttbls.nls", "ctype.nls", "unicode.nls",
    "sortkey.nls", "norm*.nls", "geo.nls", "kbd*.dll",
    // The 9x system folder: the 16-bit core and its drivers.
    "krnl386.exe", "krnl286.exe", "gdi.exe", "user.exe", "vmm32.vxd", "mmsystem.dll", "shell.dll",
    "commdlg.dll", "ver.dll", "toolhelp.dll", "lzexpand.dll", "system.drv", "keyboard.drv", "mouse.drv",
    "display.drv", "sound.drv", "comm.drv", "vga.drv", "setupx.dll", "msgsrv32.exe", "mprexe.exe",
    "rundll.exe", "spool32.exe", "ddeml.dll", "olecli.dll", "olesvr.dll", "winsock.dll", "mmtask.tsk",
    "msnp32.dll", "vwin32.vxd", "ifsmgr.vxd", "configmg.vxd",
    // The NT kernel, its boot and its subsystems (NT 4.0 and later; winload
    // and ci.dll Vista and later).
    "ntoskrnl.exe", "ntkrnlpa.exe", "ntkrnlmp.exe", "hal.dll", "win32k.sys", "win32u.dll", "bootvid.dll",
    "kdcom.dll", "ntdetect.com", "ntldr", "boot.ini", "winload.exe", "winresume.exe", "ci.dll", "clfs.sys",
    "config.nt", "autoexec.nt", "ntvdm.exe", "wow32.dll", "csrsrv.dll", "basesrv.dll", "winsrv.dll",
    "lsasrv.dll", "samsrv.dll", "samlib.dll", "sechost.dll", "combase.dll", "msv1_0.dll", "kerberos.dll",
    "secur32.dll", "sspicli.dll", "security.dll", "authz.dll", "userenv.dll", "wow64.dll", "wow64cpu.dll",
    "wow64win.dll", "apisetschema.dll", "api-ms-win-*.dll", "ext-ms-win-*.dll", "cfgmgr32.dll",
    "newdev.dll", "powrprof.dll", "winsta.dll", "wtsapi32.dll", "regapi.dll", "utildll.dll", "vdmdbg.dll",
    "ktmw32.dll", "virtdisk.dll", "wofutil.dll", "normaliz.dll", "tzres.dll", "propsys.dll", "shcore.dll",
    "msasn1.dll", "ncrypt.dll", "cryptsp.dll", "tbs.dll",
    // Drivers of the system folder's "drivers" (NT 4.0 and later; the
    // wine ones are Wine's own).
    "cng.sys", "fltmgr.sys", "hidclass.sys", "hidparse.sys", "http.sys", "ksecdd.sys", "mountmgr.sys",
    "ndis.sys", "netio.sys", "nsiproxy.sys", "scsiport.sys", "tdi.sys", "usbd.sys", "hosts", "lmhosts",
    "networks", "protocol", "services", "hosts.sam", "lmhosts.sam",
    // The command-line programs (every NT; attrib, find, xcopy and the
    // like from 9x on, the rest from 2000, XP or Vista).
    "cmd.exe", "attrib.exe", "cacls.exe", "icacls.exe", "chcp.com", "expand.exe", "extrac32.exe",
    "fc.exe", "find.exe", "findstr.exe", "fsutil.exe", "hostname.exe", "ipconfig.exe", "net.exe",
    "netsh.exe", "netstat.exe", "ping.exe", "reg.exe", "regini.exe", "sc.exe", "schtasks.exe",
    "shutdown.exe", "subst.exe", "systeminfo.exe", "taskkill.exe", "where.exe", "whoami.exe",
    "xcopy.exe", "cscript.exe", "wscript.exe", "mshta.exe", "lodctr.exe", "unlodctr.exe", "certutil.exe",
    "cabarc.exe", "eject.exe", "msidb.exe", "sdbinst.exe", "secedit.exe", "wevtutil.exe", "wusa.exe",
    "arp.exe", "clock.exe", "control.exe", "dllhost.exe", "dxdiag.exe", "icinfo.exe", "msinfo32.exe",
    "oleview.exe", "start.exe", "view.exe", "uninstaller.exe",
    // Services' programs and libraries (2000 and later).
    "plugplay.exe", "rpcss.exe", "termsv.exe", "winmgmt.exe", "wuauserv.exe", "schedsvc.dll",
    "wevtsvc.dll", "wiaservc.dll", "qmgr.dll", "qmgrprxy.dll", "mstask.dll", "taskschd.dll", "fntcache.dll",
    "xpssvcs.dll",
    // The Control Panel, the shell and setup (every NT; 9x for the older).
    "appwiz.cpl", "bthprops.cpl", "irprops.cpl", "desk.cpl", "main.cpl", "mmsys.cpl", "timedate.cpl",
    "intl.cpl", "sysdm.cpl", "inetcpl.cpl", "joy.cpl", "hdwwiz.cpl", "ncpa.cpl", "powercfg.cpl",
    "acledit.dll", "aclui.dll", "advpack.dll", "apphelp.dll", "credui.dll", "cryptui.dll", "cryptext.dll",
    "dsquery.dll", "dsuiext.dll", "faultrep.dll", "inseng.dll", "msports.dll", "packager.dll",
    "rasdlg.dll", "scarddlg.dll", "serialui.dll", "shdoclc.dll", "srclient.dll", "updspapi.dll",
    "url.dll", "wer.dll", "wlanui.dll", "difxapi.dll", "msdelta.dll", "pidgen.dll", "sxs.dll",
    "wdscore.dll", "wimgapi.dll", "rstrtmgr.dll", "uianimation.dll", "uiautomationcore.dll",
    "uiribbon.dll", "directmanipulation.dll", "ninput.dll", "inkobj.dll", "msctfmonitor.dll", "msctfp.dll",
    "msimtf.dll", "msimg32.dll", "odbcbcp.dll", "odbccp32.dll", "odbc32.dll", "zlib1.dll", "gamingtcui.dll", "ia2comproxy.dll", "wpc.dll", "sas.dll", "slc.dll", "sppc.dll",
    "msisip.dll", "msisys.ocx", "msimsg.dll", "dhtmled.ocx", "dxtrans.dll", "hlink.dll", "itircl.dll",
    "itss.dll", "infosoft.dll", "query.dll", "msls31.dll", "usp10.dll", "t2embed.dll", "fontsub.dll",
    "atmlib.dll", "dwrite.dll", "wmphoto.dll", "windowscodecsext.dll", "prntvpt.dll", "opcservices.dll",
    "xmllite.dll", "msxml.dll", "msxml2.dll", "mlang.dll", "msident.dll", "inetcomm.dll", "mapistub.dll",
    "cdosys.dll", "connect.dll", "wintypes.dll", "cryptowinrt.dll", "threadpoolwinrt.dll", "windows.*.dll",
    // Networking, directory and remote access (NT 4.0 and later).
    "activeds.dll", "activeds.tlb", "adsldp.dll", "adsldpc.dll", "davclnt.dll", "dhcpcsvc.dll",
    "dhcpcsvc6.dll", "fwpuclnt.dll", "hnetcfg.dll", "httpapi.dll", "icmp.dll", "inetmib1.dll", "iprop.dll",
    "mgmtapi.dll", "mprapi.dll", "msnet32.dll", "nddeapi.dll", "netapi32.dll", "netcfgx.dll",
    "netprofm.dll", "netutils.dll", "npptools.dll", "nsi.dll", "ntdsapi.dll", "qwave.dll", "rasapi32.dll",
    "rtutils.dll", "snmpapi.dll", "srvcli.dll", "svrapi.dll", "tapi32.dll", "traffic.dll", "websocket.dll",
    "wlanapi.dll", "wldap32.dll", "wsdapi.dll", "wsnmp32.dll", "wuapi.dll", "bluetoothapis.dll",
    "sensapi.dll", "ieproxy.dll", "jsproxy.dll", "capi2032.dll", "ctapi32.dll", "wnaspi32.dll",
    // Security and cryptography (NT 4.0 and later).
    "cryptdlg.dll", "cryptdll.dll", "cryptnet.dll", "dssenh.dll", "gpkcsp.dll", "initpki.dll",
    "mscat32.dll", "mssign32.dll", "mssip32.dll", "pstorec.dll", "sccbase.dll", "slbcsp.dll",
    "softpub.dll", "drmclien.dll", "msdrm.dll", "amsi.dll", "feclient.dll",
    // COM, OLE, scripting and management (NT 4.0 and later).
    "actxprxy.dll", "comsvcs.dll", "dispex.dll", "mtxdm.dll", "olecli32.dll", "oledlg.dll",
    "olesvr32.dll", "scrobj.dll", "msscript.ocx", "wshom.ocx", "xolehlp.dll", "mmcndmgr.dll",
    "mscoree.dll", "mshtml.tlb", "loadperf.dll", "pdh.dll", "resutils.dll", "clusapi.dll", "wmi.dll",
    "wevtapi.dll", "vssapi.dll", "esent.dll", "dbgeng.dll", "imagehlp.dll", "avrt.dll", "rtworkq.dll",
    "opencl.dll", "sti.dll", "twain_32.dll", "wintab32.dll", "winusb.dll", "dciman32.dll", "d3d12.dll",
    "dxva2.dll", "glu32.dll", "wing32.dll", "winnls32.dll", "unicows.dll", "ctl3d32.dll",
    // Multimedia (every NT; Media Foundation Vista and later).
    "avicap32.dll", "evr.dll", "iccvid.dll", "msrle32.dll", "msvidc32.dll", "msvfw32.dll",
    "mciavi32.dll", "mcicda.dll", "mciseq.dll", "mciwave.dll", "midimap.dll", "mmdevapi.dll",
    "mp3dmod.dll", "msacm32.dll", "msacm32.drv", "*.acm", "winmm.dll", "wmasf.dll", "mf.dll",
    "mf3216.dll", "mferror.dll", "mfmediaengine.dll", "mfplat.dll", "mfplay.dll", "mfreadwrite.dll",
    "mfsrcsnk.dll", "x3daudio1_*.dll", "xactengine*.dll", "xapofx1_*.dll", "xaudio2_*.dll",
    // The C and C++ runtimes and ATL Windows and its redistributables put
    // into the system folder (every NT).
    "crtdll.dll", "msvcrt20.dll", "msvcrt40.dll", "msvcrtd.dll", "msvcirt.dll", "msvcp*.dll",
    "msvcr*.dll", "msvcm*.dll", "vcomp*.dll", "vcruntime*.dll", "concrt*.dll", "atl.dll", "atl*.dll",
    "atlthunk.dll", "ucrtbase.dll",
    // Wine's own programs, drivers and data (a Wine prefix only).
    "wine*.exe", "wine*.dll", "wine*.drv", "wine*.sys", "winevulkan.json", "winemine.exe",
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

// Whether a name (A to Z folded) matches a table entry (folded), which may
// hold one "*" standing for any run of characters.
bool MatchesEntry(const std::string& entry, const std::string& name)
{
    const std::size_t star = entry.find('*');
    if (star == std::string::npos)
        return entry == name;
    const std::size_t tail = entry.size() - star - 1;
    return name.size() >= entry.size() - 1 && name.compare(0, star, entry, 0, star) == 0 &&
           name.compare(name.size() - tail, tail, entry, star + 1, tail) == 0;
}

// A file or folder name as the file system compares it: the dots and blanks
// at its end dropped (Windows drops them), A to Z folded.
std::string FileSystemName(const char* name)
{
    std::string text = name ? name : "";
    while (!text.empty() && (text.back() == '.' || text.back() == ' '))
        text.pop_back();
    return FoldedNoCase(text);
}

// A table's entries folded once, the plain names in a set and the entries
// with a "*" apart: the rules are asked for every copy of every file a
// removal meets.
struct CNameTable {
    std::unordered_set<std::string> names;
    std::vector<std::string> patterns;

    bool Holds(const std::string& folded) const
    {
        if (folded.empty())
            return false;
        if (names.count(folded))
            return true;
        for (const std::string& pattern : patterns)
            if (MatchesEntry(pattern, folded))
                return true;
        return false;
    }
};

template <std::size_t N>
CNameTable FoldedTable(const char* const (&table)[N])
{
    CNameTable folded;
    for (const char* entry : table) {
        const std::string name = FoldedNoCase(entry);
        if (name.find('*') == std::string::npos)
            folded.names.insert(name);
        else
            folded.patterns.push_back(name);
    }
    return folded;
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

const std::vector<std::vector<std::string>>& MakersValueKindParts()
{
    static const std::vector<std::vector<std::string>> parts = SplitPatterns(kMakersValueKinds);
    return parts;
}

const std::vector<std::vector<std::string>>& WindowsValueKeyParts()
{
    static const std::vector<std::vector<std::string>> parts = SplitPatterns(kWindowsValueKeys);
    return parts;
}

// Whether a pattern is the key of the view itself.
bool IsKeyOfView(const std::vector<std::string>& pattern, const CKeyView& view)
{
    return pattern.size() == view.parts.size() && MatchesHead(pattern, view.parts, pattern.size());
}

// A start-up value of the table (Winlogon, Session Manager), every pattern
// compared with every view.
bool IsStartupValueOf(const std::vector<CKeyView>& views, const char* valueName)
{
    const std::vector<std::vector<std::string>>& patterns = StartupValueParts();
    for (const CKeyView& view : views)
        for (std::size_t i = 0; i < patterns.size(); ++i)
            if (ScopeApplies(kStartupValues[i].scope, view.scope) && EqualNoCase(kStartupValues[i].value, valueName) &&
                IsKeyOfView(patterns[i], view))
                return true;
    return false;
}

// The kind of a value by its key and name. byScan: the key asked of
// SystemKeyRuleByScan and the start-up values' table scanned for every name,
// which must answer what the quick way answers.
CSystemValue ValueKindOf(const char* root, const char* subKey, const char* valueName, bool byScan)
{
    if (!valueName || valueName[0] == '\0')
        return CSystemValue();
    const std::vector<std::string> parts = Components(subKey);
    // A value of the root key itself.
    if (parts.empty())
        return CSystemValue{VALUE_WINDOWS, RULE_WINDOWS_VALUE};
    const std::vector<CKeyView> views = ViewsOf(root ? root : "", parts);
    if ((byScan || IsStartupValueName(valueName)) && IsStartupValueOf(views, valueName))
        return CSystemValue{VALUE_WINDOWS, RULE_STARTUP_VALUE};
    const std::vector<std::vector<std::string>>& kinds = MakersValueKindParts();
    for (const CKeyView& view : views)
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            const CValueKind& entry = kMakersValueKinds[i];
            if (ScopeApplies(entry.scope, view.scope) && (!entry.value || EqualNoCase(entry.value, valueName)) &&
                IsKeyOfView(kinds[i], view))
                return CSystemValue{entry.kind, nullptr};
        }
    if (byScan ? SystemKeyRuleByScan(root, subKey) : SystemKeyRule(root, subKey))
        return CSystemValue{VALUE_WINDOWS, RULE_WINDOWS_VALUE};
    const std::vector<std::vector<std::string>>& keys = WindowsValueKeyParts();
    for (const CKeyView& view : views)
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (ScopeApplies(kWindowsValueKeys[i].scope, view.scope) && IsKeyOfView(keys[i], view))
                return CSystemValue{VALUE_WINDOWS, RULE_WINDOWS_VALUE};
    return CSystemValue();
}

// The rule the name tables give a value of that kind.
const char* RuleOfValue(const CSystemValue& value, const char* valueName)
{
    if (value.kind == VALUE_WINDOWS)
        return value.rule;
    if (value.kind == VALUE_STARTUP)
        return SystemStartupProgramRule(valueName, nullptr);
    return nullptr;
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

CSystemValue SystemValueKindOf(const char* root, const char* subKey, const char* valueName)
{
    return ValueKindOf(root, subKey, valueName, false);
}

const char* SystemValueRule(const char* root, const char* subKey, const char* valueName)
{
    return RuleOfValue(ValueKindOf(root, subKey, valueName, false), valueName);
}

const char* SystemValueRuleByScan(const char* root, const char* subKey, const char* valueName)
{
    return RuleOfValue(ValueKindOf(root, subKey, valueName, true), valueName);
}

const char* SystemStartupProgramRule(const char* valueName, const char* program)
{
    if (valueName && valueName[0] != '\0')
        for (const CStartupProgram& entry : kWindowsStartupPrograms)
            if (EqualNoCase(entry.valueName, valueName))
                return RULE_WINDOWS_STARTUP;
    const std::string name = StartupProgramName(program);
    if (name.empty())
        return nullptr;
    for (const CStartupProgram& entry : kWindowsStartupPrograms)
        if (EqualNoCase(entry.program, name.c_str()))
            return RULE_WINDOWS_STARTUP;
    return SystemFileNameRule(name.c_str());
}

std::string StartupProgramName(const char* commandLine)
{
    std::string line = commandLine ? commandLine : "";
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    line = line.substr(first);
    std::string path;
    if (line[0] == '"') {
        path = line.substr(1, line.find('"', 1) == std::string::npos ? std::string::npos : line.find('"', 1) - 1);
    } else {
        // The first program extension followed by a blank or the end ends
        // the path ("C:\Program Files\Orv\stat.exe /min"); without one, the
        // first blank does.
        std::size_t cut = std::string::npos;
        const std::string folded = FoldedNoCase(line);
        for (const char* extension : kStartupExtensions)
            for (std::size_t at = folded.find(extension); at != std::string::npos;
                 at = folded.find(extension, at + 1)) {
                const std::size_t after = at + std::strlen(extension);
                if (after == folded.size() || folded[after] == ' ' || folded[after] == '\t') {
                    cut = cut < after ? cut : after;
                    break;
                }
            }
        path = cut != std::string::npos ? line.substr(0, cut) : line.substr(0, line.find_first_of(" \t"));
    }
    // What follows the last separator (a trail byte 0x5C excepted).
    std::size_t nameStart = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (IsLeadByte(static_cast<unsigned char>(path[i])) && i + 1 < path.size()) {
            ++i;
            continue;
        }
        if (path[i] == '\\' || path[i] == '/' || path[i] == ':')
            nameStart = i + 1;
    }
    return path.substr(nameStart);
}

bool SystemIniSectionKey(const char* nameAndExtension, const char* section, const char*& root, const char*& subKey)
{
    if (!nameAndExtension || !section)
        return false;
    for (const CIniSection& entry : kWindowsIniSections)
        if (EqualNoCase(entry.file, nameAndExtension) && EqualNoCase(entry.section, section)) {
            root = entry.scope == 'U' ? "HKCU" : "HKLM";
            subKey = entry.key;
            return true;
        }
    return false;
}

CSystemValue SystemIniLineKind(const char* nameAndExtension, const char* section, const char* key)
{
    const char* root = nullptr;
    const char* subKey = nullptr;
    if (!key || key[0] == '\0' || !SystemIniSectionKey(nameAndExtension, section, root, subKey))
        return CSystemValue();
    CSystemValue value = SystemValueKindOf(root, subKey, key);
    // Every other line of such a section is Windows' own, whatever its key.
    if (value.kind == VALUE_WINDOWS || value.kind == VALUE_MAKERS)
        value = CSystemValue{VALUE_WINDOWS, RULE_WINDOWS_INI_LINE};
    return value;
}

const char* SystemIniLineRule(const char* nameAndExtension, const char* section, const char* key)
{
    return RuleOfValue(SystemIniLineKind(nameAndExtension, section, key), key);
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
    if (InTable(kSpoolerServices, name))
        return RULE_SPOOLER_SERVICE;
    return InTable(kWindowsServices, name) ? RULE_WINDOWS_SERVICE : nullptr;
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
    // The group as the file system reads its folder: "StartUp.",
    // "Accessories//System Tools\" and "Accessories\System Tools" name one
    // group.
    const std::string normal = FileSystemPathForm(group);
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
    // The separators, dots and blanks at its end are dropped as the file
    // system drops them: "3." and "color " are the spooler's folders.
    std::string name = folder;
    while (!name.empty() && (name.back() == '\\' || name.back() == '/' || name.back() == '.' || name.back() == ' '))
        name.pop_back();
    return InTable(kSpoolerDriverFolders, name.c_str()) ? RULE_SPOOLER_FOLDER : nullptr;
}

const char* SystemFileNameRule(const char* nameAndExtension)
{
    static const CNameTable table = FoldedTable(kWindowsFiles);
    return table.Holds(FileSystemName(nameAndExtension)) ? RULE_WINDOWS_FILE_NAME : nullptr;
}

const char* SystemWindowsFolderRule(const char* pathBelowWindows)
{
    if (!pathBelowWindows)
        return nullptr;
    // The first component, "\" or "/" ending it (a trail byte 0x5C of a
    // double-byte character excepted).
    std::string first;
    for (const char* p = pathBelowWindows; *p;) {
        if (IsLeadByte(static_cast<unsigned char>(*p)) && p[1]) {
            first.append(p, 2);
            p += 2;
            continue;
        }
        if (*p == '\\' || *p == '/') {
            if (!first.empty())
                break;
        } else {
            first += *p;
        }
        ++p;
    }
    static const CNameTable table = FoldedTable(kWindowsFolders);
    return table.Holds(FileSystemName(first.c_str())) ? RULE_WINDOWS_FOLDER : nullptr;
}
