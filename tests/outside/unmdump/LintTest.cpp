// "unmdump lint" run as the real program: a table of small scripts, each with
// the exact findings (file, line, severity, check) it must give; the text and
// JSON forms; the exit codes; and that linting changes nothing the program
// reads.
#include "UnmdumpRun.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <regex>
#include <string>
#include <vector>

using json = nlohmann::ordered_json;

namespace {

// Lines joined with CR LF, the last one ended too.
std::string Lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

// Standard error is a text stream: its lines end in CR LF.
std::string WithoutCr(std::string text)
{
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

std::string BaseName(const std::string& path)
{
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct ScriptFile {
    std::string name;
    std::string bytes;
};

struct LintCase {
    const char* what;
    std::vector<ScriptFile> files;
    // "file:line:severity:check", in output order.
    std::vector<std::string> expected;
};

// The findings of a --json run as "file:line:severity:check".
std::vector<std::string> Keys(const json& findings)
{
    std::vector<std::string> keys;
    for (const json& f : findings)
        keys.push_back(BaseName(f["file"].get<std::string>()) + ":" + std::to_string(f["line"].get<int>()) + ":" +
                       f["severity"].get<std::string>() + ":" + f["check"].get<std::string>());
    return keys;
}

std::string Joined(const std::vector<std::string>& keys)
{
    std::string text;
    for (const std::string& key : keys)
        text += key + "\n";
    return text;
}

// Nine starter entries of 30 bytes each: the ninth passes the 260 bytes of
// the starter buffer (9 * 31 = 279).
std::string StarterLimitScript()
{
    std::vector<std::string> lines = {"[UnPrinterDrivers]"};
    for (int i = 1; i <= 9; ++i)
        lines.push_back("Orvanta Model 0" + std::to_string(i) + " Printers,Q" + std::to_string(i) + ",1");
    for (int i = 1; i <= 9; ++i) {
        lines.push_back("[Q" + std::to_string(i) + ".Files]");
        lines.push_back("q" + std::to_string(i) + ".dll");
    }
    return Lines(lines);
}

// 343 entries of 11 bytes (12 with the NUL) in a category section: the 342nd
// and 343rd reach the 4096 bytes of the category buffer.
std::string CategoryLimitScript()
{
    std::vector<std::string> lines = {"[UnPrinterDrivers]", "Alpha,PA,1", "[PA.Files]"};
    char name[16];
    for (int i = 1; i <= 343; ++i) {
        std::snprintf(name, sizeof name, "f%06d.dll", i);
        lines.push_back(name);
    }
    return Lines(lines);
}

const char kCleanScript[] =
    "; Uninstall script of the Pixora 880N driver\r\n"
    "[UnPrinterMfgs]\r\n"
    "ORVANTA,OM,1\r\n"
    "[UnPrinterDrivers]\r\n"
    "ORVANTA Pixora 880N,P880,1\r\n"
    "[Strings]\r\n"
    "FontType=IPAPGothic\r\n"
    "[OM.Files]\r\n"
    "ORVMFG.DLL\r\n"
    "[P880.Files]\r\n"
    "ORV880N.PPD\r\n"
    "ORVDRV02.DLL = 2   ; shared with the 660\r\n"
    "[P880.RegistryKeys]\r\n"
    "HKLM,\"SOFTWARE\\ORVANTA\\PRNSET64\\880N\",\"\",1\r\n"
    "HKCU,\"Software\\ORVANTA\\880N\",\"Window\",0\r\n"
    "HKCR,\"CLSID\\{0F0E0D0C-0000-0000-0000-000000000001}\",\"\",1\r\n"
    "[P880.Shortcuts]\r\n"
    "\"ORVANTA Pixora\",\"Status Monitor\",STARTUP\r\n"
    "\"ORVANTA Pixora\"\r\n"
    "ORVANTA Pixora\\Tools,Setup.lnk\r\n"
    "[P880.DeleteLoadRun]\r\n"
    "\"Pixora Status\",ORVSTAT.EXE\r\n"
    "[P880.DeleteIni]\r\n"
    "win.ini,Devices,ORVANTA Pixora 880N\r\n"
    "[P880.Hooks]\r\n"
    "ORVHOOK.DLL,Cleanup\r\n"
    "[P880.Directorys]\r\n"
    "ORVANTA\r\n"
    "[P880.Monitors]\r\n"
    "ORVANTA Port\r\n";

// Nothing after the NUL byte on line 5 is read. (A file named "nul.unm"
// would be the NUL device.)
const char kNulScript[] = "[UnPrinterDrivers]\r\nA,PA,1\r\n[PA.Files]\r\na.dll\r\n\0[PA.Monitors]\r\nm\r\n";

std::vector<LintCase> Cases()
{
    const std::string longName(300, 'x');
    return {
        {"a clean script gives nothing", {{"clean.unm", kCleanScript}}, {}},
        {"starter entries",
         {{"starter.unm", Lines({"[UnPrinterDrivers]", "Alpha,PA,1", "NoComma", "Beta,,1", "Gamma,pa,1",
                                 "Delta=x,PD,1", "[PA.Files]", "a.dll"})}},
         {"starter.unm:3:error:starter-comma", "starter.unm:3:warning:empty-profile",
          "starter.unm:4:error:starter-prefix", "starter.unm:4:warning:empty-profile",
          "starter.unm:5:error:duplicate-prefix", "starter.unm:6:error:starter-comma",
          "starter.unm:6:warning:empty-profile"}},
        {"the ninth starter entry of 30 bytes defines no profile",
         {{"limit.unm", StarterLimitScript()}},
         {"limit.unm:10:error:section-limit", "limit.unm:27:warning:unknown-section"}},
        {"a category section past 4096 bytes",
         {{"category.unm", CategoryLimitScript()}},
         {"category.unm:345:error:section-limit", "category.unm:346:error:section-limit"}},
        {"registry entries",
         {{"registry.unm",
           Lines({"[UnPrinterDrivers]", "Alpha,PA,1", "[PA.RegistryKeys]", "HKLM,\"SOFTWARE\\ORVANTA\\A\",\"\",1",
                  "HKEY_LOCAL_MACHINE,\"SOFTWARE\\X\",\"\",0", "HKLM,\"SOFTWARE\\Y\"", "HKLM,\" \\ \",\"\",1",
                  "HKCU,\"Software\\..\\Z\",\"\",0", "HKU,\"SOFTWARE\",\"\",1",
                  "HKLM,\"SOFTWARE\\ORVANTA\\B\",\"\",yes", "HKCR,\"CLSID\",\"\",1", "HKLM,,\"\",1",
                  "hklm,\"SOFTWARE\",\"Value\",1"})}},
         {"registry.unm:5:error:registry-root", "registry.unm:6:error:registry-fields",
          "registry.unm:7:error:registry-subkey", "registry.unm:8:error:registry-subkey",
          "registry.unm:9:error:registry-subkey", "registry.unm:10:error:registry-deltree",
          "registry.unm:11:error:windows-key", "registry.unm:12:error:registry-subkey",
          "registry.unm:13:error:windows-value"}},
        {"shortcuts and driver sub-folders",
         {{"shortcuts.unm",
           Lines({"[UnPrinterDrivers]", "Alpha,PA,1", "[PA.Shortcuts]", "\"\",Status", ",Status", "C:\\Evil,Item",
                  "\"..\\Accessories\"", "Grp,\"X)][DeleteGroup(Accessories\"", "Grp,Item,Desktop",
                  "Grp,Item2,startup", "[PA.Directorys]", "..\\..", "ORVANTA", "Zeta"})}},
         {"shortcuts.unm:4:error:empty-field", "shortcuts.unm:5:error:empty-field",
          "shortcuts.unm:6:error:shortcut-name", "shortcuts.unm:7:error:shortcut-name",
          "shortcuts.unm:8:error:shortcut-name", "shortcuts.unm:9:warning:shortcut-location",
          "shortcuts.unm:12:error:subfolder-name", "shortcuts.unm:13:warning:directorys-extra",
          "shortcuts.unm:14:warning:directorys-extra"}},
        {"INI, start-up, hook and file entries",
         {{"fields.unm",
           Lines({"[UnPrinterDrivers]", "Alpha,PA,1", "[PA.DeleteIni]", "win.ini,Devices", ",Devices,Key",
                  "C:\\Windows\\win.ini,Devices,Key", "[PA.DeleteLoadRun]", "Status", ",STAT.EXE", "\"\",STAT.EXE",
                  "Status2,\"\"", "[PA.Hooks]", "HOOK.DLL", "[PA.Files]", "C:\\", "..", "=2", "*.ppd",
                  "system32\\ORV.DLL", "ORV.DLL", "orv.dll", "ORV.DLL"})}},
         {"fields.unm:4:error:ini-fields", "fields.unm:5:error:ini-fields", "fields.unm:6:warning:ini-path",
          "fields.unm:8:error:loadrun-fields", "fields.unm:9:error:loadrun-fields", "fields.unm:10:error:empty-field",
          "fields.unm:11:error:empty-field", "fields.unm:13:error:hook-fields", "fields.unm:15:error:files-name",
          "fields.unm:16:error:files-name", "fields.unm:17:error:files-name", "fields.unm:18:warning:files-wildcard",
          "fields.unm:19:warning:files-path", "fields.unm:21:warning:case-duplicate",
          "fields.unm:22:warning:case-duplicate"}},
        {"lines the loader drops or never reads",
         {{"lines.unm",
           Lines({"stray=1", "[UnPrinterDrivers]", "Alpha,PA,1", " Beta,PB,1", "=ghost", "Gamma,PC,1", "[PA.Files",
                  "a.dll", "[PA.Files]", "a.dll", "[Strings]", "FontType", "[pa.files]", "b.dll", "[PA.Fils]",
                  "x.dll", "[PZ.Files]", "z.dll", "[UnPrinterDriver]", "Delta,PD,1"})}},
         {"lines.unm:1:warning:before-section", "lines.unm:4:warning:blank-start", "lines.unm:5:warning:dropped-line",
          "lines.unm:7:warning:dropped-line", "lines.unm:12:warning:dropped-line",
          "lines.unm:13:warning:duplicate-section", "lines.unm:15:warning:unknown-section",
          "lines.unm:17:warning:unknown-section", "lines.unm:19:warning:unknown-section"}},
        {"quoted prefixes and long texts",
         {{"texts.unm", Lines({"[UnPrinterDrivers]", "Alpha,\"PQ\",1", "[PQ.Files]", "a.dll", "[Unz_CatchAll]",
                               "Common,PC,1", "[PC.Files]", longName + ".dll", "ORV.DLL=" + std::string(255, 'v'),
                               // A driver entry is read as its key alone: a long value is never read.
                               "[Unx_Ignore]", "Fax,PF,1=" + longName})}},
         {"texts.unm:2:warning:empty-profile", "texts.unm:3:warning:unknown-section", "texts.unm:6:note:catch-all",
          "texts.unm:8:warning:text-length", "texts.unm:9:warning:text-length",
          "texts.unm:11:warning:empty-profile"}},
        {"profiles of two scripts",
         {{"one.unm", Lines({"[UnPrinterDrivers]", "Alpha,PA,1", "Shared,PS,1", "[Unz_CatchAll]", "Common,PC,1",
                             "[Unx_Ignore]", "Alpha,PI,1", "Fax,PF,1", "[PA.Files]", "a.dll", "keep.dll",
                             "part.dll=2", "[PS.Files]", "s.dll", "[PC.Files]", "c.dll", "[PI.Files]", "i.dll",
                             "[PF.Files]", "KEEP.DLL", "part.dll"})},
          {"two.unm", Lines({"[UnPrinterDrivers]", "Shared,QS,1", "Fax,QF,1", "[QS.Files]", "q.dll", "[QF.Files]",
                             "f.dll"})}},
         {"one.unm:5:note:catch-all", "one.unm:7:warning:ignored-driver", "one.unm:11:warning:ignored-file",
          "one.unm:12:warning:ignored-file", "two.unm:2:warning:duplicate-profile",
          "two.unm:3:warning:ignored-driver"}},
        {"scripts the loader ignores, and a NUL byte",
         {{"empty.unm", ""},
          {"nostarter.unm", Lines({"[Strings]", "Font=x"})},
          {"zero.unm", std::string(kNulScript, sizeof kNulScript - 1)}},
         {"empty.unm:1:error:no-starter", "nostarter.unm:1:error:no-starter", "zero.unm:5:error:nul-byte"}},
        {"double-byte lines with trail bytes 0x5C and 0x5D, and mixed line ends",
         {{"dbcs.unm", "[UnPrinterDrivers]\r\n" + Ansi(L"表示ドライバ,ゾ1,1") + "\n" +      // 1, 2
                           "[" + Ansi(L"ゾ1") + ".Files]\r" + Ansi(L"表示.dll") + "\r\n" +         // 3, 4
                           Ansi(L"ソフト\\表.dll") + "\r\n\r\n" +                                 // 5, 6
                           "[" + Ansi(L"ゾ1") + ".Shortcuts]\n" + Ansi(L"ソフト,表示") + "\n" +     // 7, 8
                           Ansi(L"C:\\ソフト,表示") + "\r\n" + "[" + Ansi(L"ゾ1") + ".Fils]\r\n"}}, // 9, 10
         {"dbcs.unm:5:warning:files-path", "dbcs.unm:9:error:shortcut-name", "dbcs.unm:10:warning:unknown-section"}},
        {"names made only of dots and blanks, which Windows strips to nothing",
         {{"dots.unm",
           Lines({"[UnPrinterDrivers]", "Alpha,PA,1", "[PA.Files]", "...", ". .", "sub\\. .", "[PA.Shortcuts]",
                  "...", "Grp,. .", "Grp\\...,Item", "[PA.Directorys]", "...", "[PA.RegistryKeys]",
                  "HKLM,\"SOFTWARE\\ORVANTA\\...\",\"\",1"})}},
         {"dots.unm:4:error:files-name", "dots.unm:5:error:files-name", "dots.unm:6:error:files-name",
          "dots.unm:8:error:shortcut-name", "dots.unm:9:error:shortcut-name", "dots.unm:10:error:shortcut-name",
          "dots.unm:12:error:subfolder-name", "dots.unm:14:error:registry-subkey"}},
        {"encodings the loader does not read, named as such and not as what it makes of them",
         {{"bom.unm", "\xEF\xBB\xBF" + Lines({"[UnPrinterDrivers]", "Alpha,PA,1", "[PA.Files]", "A.DLL"})},
          {"utf16.unm", std::string("\xFF\xFE[\0U\0n\0P\0r\0i\0n\0t\0e\0r\0D\0r\0i\0v\0e\0r\0s\0]\0", 38)},
          {"utf16be.unm", std::string("\0[\0U\0n\0P\0r\0]", 12)}},
         {"bom.unm:1:error:encoding", "utf16.unm:1:error:encoding", "utf16be.unm:1:error:encoding"}},
        {"groups Windows creates, spelled as the file system reads them",
         {{"groups.unm",
           Lines({"[UnPrinterDrivers]", "Alpha,PA,1", "[PA.Shortcuts]", "StartUp.", "Administrative Tools.", // 1-5
                  "Accessories\\\\System Tools", "\"Accessories/System Tools. \"", "ACCESSORIES \\//Games", // 6-8
                  "Startup . ", "StartUp Tools.", "ORVANTA Pixora."})}},                                       // 9-11
         {"groups.unm:4:error:windows-group", "groups.unm:5:error:windows-group", "groups.unm:6:error:windows-group",
          "groups.unm:7:error:windows-group", "groups.unm:8:error:windows-group",
          "groups.unm:9:error:windows-group"}},
        {"items an ignore profile keeps in another spelling, a tree that holds its key",
         {{"kept.unm",
           Lines({"[UnPrinterDrivers]", "Alpha,PA,1", "[Unx_Ignore]", "Fax,PF,1", "[PA.RegistryKeys]",  // 1-5
                  "HKLM,SOFTWARE\\ORVANTA\\Common,,1", "HKLM,\"SOFTWARE\\ORVANTA\\PRNSET\",\"\",1",         // 6-7
                  "HKLM,\"SOFTWARE\\ORVANTA\\Other\",\"\",1", "[PA.Shortcuts]", "ORVANTA Fax.",          // 8-10
                  "ORVANTA Pixora", "[PA.DeleteIni]", "ORVFAX.INI, Settings ,Port", "ORVFAX.INI,Settings,Other", // 11-14
                  "[PF.RegistryKeys]", "HKLM,\"SOFTWARE\\ORVANTA\\Common\",\"\",1",                   // 15-16
                  "HKLM,\"SOFTWARE\\ORVANTA\\PRNSET\\Fax\",\"Model\",0", "[PF.Shortcuts]",          // 17-18
                  "ORVANTA Fax", "[PF.DeleteIni]", "orvfax.ini,Settings,Port"})}},                        // 19-21
         {"kept.unm:6:warning:ignored-item", "kept.unm:7:warning:ignored-item", "kept.unm:10:warning:ignored-item",
          "kept.unm:13:warning:ignored-item"}},
        {"Windows' files that carry no version resource and Wine's services, in any case and with "
         "trailing dots",
         {{"wine.unm", Lines({"[UnPrinterDrivers]", "Alpha,PA,1", "[PA.Files]", "ORVHOLE1.DLL", "cmd.exe",  // 1-5
                              "C_932.NLS", "locale.nls.", "win.ini", "combase.dll", "winemenubuilder.exe", // 6-10
                              "[PA.Services]", "ORVHOLESvc", "PlugPlay", "WINEBUS", "MountMgr"})}},     // 11-15
         {"wine.unm:5:error:windows-file", "wine.unm:6:error:windows-file", "wine.unm:7:error:windows-file",
          "wine.unm:8:error:windows-file", "wine.unm:9:error:windows-file", "wine.unm:10:error:windows-file",
          "wine.unm:13:error:windows-service", "wine.unm:14:error:windows-service",
          "wine.unm:15:error:windows-service"}},
        {"values, INI lines and start-up entries Windows owns, beside the maker's own",
         {{"values.unm",
           Lines({"[UnPrinterDrivers]", "Alpha,PA,1", "[PA.RegistryKeys]",                                   // 1-3
                  "HKLM,\"SYSTEM\\CurrentControlSet\\Services\\Spooler\",\"ImagePath\",0",               // 4
                  "HKLM,\"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment\",\"Path\",0", // 5
                  "HKLM,\"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Local Port\",\"Driver\",0", // 6
                  "HKLM,\"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run\",\"SecurityHealth\",0", // 7
                  "HKCU,\"Software\\Microsoft\\Windows NT\\CurrentVersion\\Devices\",\"Quellon LaserBase 9\",0", // 8
                  "HKLM,\"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\",\"ORVANTA Status\",0",       // 9
                  "HKLM,\"SOFTWARE\\ORVANTA\\Settings\",\"Window\",0", "[PA.DeleteIni]",                    // 10-11
                  "win.ini,windows,device", "win.ini,devices,Quellon LaserBase 9",                          // 12-13
                  "win.ini,PrinterPorts,Quellon LaserBase 9", "WIN.INI, Windows ,Programs",                 // 14-15
                  "system.ini,boot,shell", "ORVANTA.INI,Sect,Key", "[PA.DeleteLoadRun]",                    // 16-18
                  "SecurityHealth,SecurityHealthSystray.exe", "\"Shell Launcher\",explorer.exe",            // 19-20
                  "\"ORVANTA Tray\",ORVTRAY.EXE"})}},                                                       // 21
         // A printer's line or value, and the default printer, only the
         // machine can judge.
         {"values.unm:4:error:windows-value", "values.unm:5:error:windows-value", "values.unm:6:error:windows-value",
          "values.unm:7:error:windows-value", "values.unm:15:error:windows-ini", "values.unm:16:error:windows-ini",
          "values.unm:19:error:windows-value", "values.unm:20:error:windows-value"}},
        {"registry keys as the removal reads and judges them",
         {{"keys.unm",
           Lines({"[UnPrinterDrivers]", "Alpha,PA,1", "[PA.RegistryKeys]",                                   // 1-3
                  "HKCR,\"Wow6432Node\\TypeLib\",\"\",1",                                                  // 4
                  "HKCR,\"Wow6432Node\\AppId\",\"\",1",                                                    // 5
                  "HKLM,\"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Time Zones\",\"\",1",             // 6
                  "HKLM,\"SYSTEM\\CurrentControlSet\\Hardware Profiles\\Current\",\"\",1",               // 7
                  "HKLM,\"HARDWARE\\DESCRIPTION\",\"\",1",                                                 // 8
                  "HKLM,\"SAM\\SAM\",\"\",1",                                                              // 9
                  "HKLM,\"SECURITY\\Policy\",\"\",0",                                                      // 10
                  "HKLM,\"BCD00000000\\Objects\",\"\",1",                                                  // 11
                  "HKLM,\"SYSTEM\\Select\",\"\",1",                                                        // 12
                  "HKLM,\"SYSTEM\\ORVANTA\",\"\",1",                                                       // 13
                  "HKLM,\"SOFTWARE\\Classes\\Wow6432Node\\http\\shell\\open\",\"\",1",                  // 14
                  "HKCR,\"ORVHOLE.StatusMonitor\",\"\",1",                                                   // 15
                  "HKCR,\".orvh\",\"\",1",                                                                   // 16
                  "\"HKLM\" , \"SOFTWARE\\ORVANTA\\X\" , \"\" ,1",                                           // 17
                  "HKCR,\".txt\",\"\",1",                                                                    // 18
                  "HKCR,\"txtfile\",\"\",0",                                                                 // 19
                  "HKCU,\"Software\",\"\",1"})}},                                                            // 20
         {"keys.unm:4:error:windows-key", "keys.unm:5:error:windows-key", "keys.unm:6:error:windows-key",
          "keys.unm:7:error:windows-key", "keys.unm:8:error:windows-key", "keys.unm:9:error:windows-key",
          "keys.unm:10:error:windows-key", "keys.unm:11:error:windows-key", "keys.unm:12:error:windows-key",
          "keys.unm:13:error:windows-key", "keys.unm:14:error:windows-key", "keys.unm:18:error:windows-key",
          "keys.unm:19:error:windows-key", "keys.unm:20:error:registry-subkey"}},
        {"items Windows owns, beside the maker's own of each kind",
         {{"windows.unm",
           Lines({"[UnPrinterDrivers]", "Alpha,PA,1", "[PA.Files]", "ORVDRV02.DLL", "kernel32.dll",       // 1-5
                  "LOCALSPL.DLL", "[PA.Services]", "OrvStatus", "Spooler", "RpcSs", "[PA.Monitors]",      // 6-11
                  "ORVANTA Port", "Local Port", "[PA.PrintProcessors]", "ORVPROC", "WinPrint",            // 12-16
                  "[PA.Shortcuts]", "ORVANTA Pixora", "Accessories", "Startup,Pixora Status",             // 17-20
                  "\"Administrative Tools\"", "[PA.DeleteIni]", "win.ini,Devices,ORVANTA",               // 21-23
                  "user32.dll,Sect,Key", "[PA.RegistryKeys]",                                             // 24-25
                  "HKLM,\"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ORVANTA\",\"\",1", // 26
                  "HKLM,\"SOFTWARE\\Microsoft\",\"\",1",                                                 // 27
                  "HKLM,\"SYSTEM\\CurrentControlSet\\Control\\Print\",\"\",0",                       // 28
                  "HKLM,\"SYSTEM\\ControlSet001\\Services\",\"\",1",                                   // 29
                  "HKCR,\"CLSID\",\"\",0",                                                                 // 30
                  "HKCU,\"Software\\Classes\",\"\",1",                                                   // 31
                  "HKLM,\"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\",\"Shell\",0", // 32
                  "HKLM,\"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\",\"OrvNotify\",0", // 33
                  "HKCR,\"CLSID\\{0F0E0D0C-0000-0000-0000-000000000001}\",\"\",1",                       // 34
                  "[PA.Directorys]", "3"})}},                                                             // 35, 36
         {"windows.unm:5:error:windows-file", "windows.unm:6:error:windows-file",
          "windows.unm:9:error:windows-service", "windows.unm:10:error:windows-service",
          "windows.unm:13:error:windows-monitor", "windows.unm:16:error:windows-processor",
          "windows.unm:19:error:windows-group", "windows.unm:21:error:windows-group",
          "windows.unm:24:error:windows-ini", "windows.unm:27:error:windows-key",
          "windows.unm:28:error:windows-key", "windows.unm:29:error:windows-key",
          "windows.unm:30:error:windows-key", "windows.unm:31:error:windows-key",
          "windows.unm:32:error:windows-value", "windows.unm:33:error:windows-value",
          "windows.unm:36:error:windows-folder"}},
    };
}

class LintTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartDesktopDetached(); }

    // Writes the files and returns their quoted paths for a command line.
    std::string WriteAll(const std::vector<ScriptFile>& files)
    {
        std::string arguments;
        for (const ScriptFile& file : files)
            arguments += " " + Quoted(folder.Write(file.name, file.bytes));
        return arguments;
    }

    TempFolder folder;
};

} // namespace

TEST_F(LintTest, EveryScriptOfTheTableGivesExactlyItsFindings)
{
    for (const LintCase& c : Cases()) {
        TempFolder own;
        std::string arguments;
        for (const ScriptFile& file : c.files)
            arguments += " " + Quoted(own.Write(file.name, file.bytes));
        const RunResult r = RunUnmdump(own, "lint --json" + arguments);
        json findings;
        ASSERT_NO_THROW(findings = json::parse(r.out)) << c.what << ": " << r.out << r.err;
        ASSERT_TRUE(findings.is_array()) << c.what;
        EXPECT_EQ(Joined(Keys(findings)), Joined(c.expected)) << c.what << "\n" << r.out;
        bool anyError = false;
        for (const json& f : findings) {
            anyError = anyError || f["severity"] == "error";
            // Every message says what will happen, and is not empty.
            EXPECT_FALSE(f["message"].get<std::string>().empty()) << c.what;
            std::string keys;
            for (auto it = f.begin(); it != f.end(); ++it)
                keys += it.key() + ",";
            EXPECT_EQ(keys, "file,line,severity,check,message,") << c.what;
        }
        EXPECT_EQ(r.exitCode, anyError ? 1u : 0u) << c.what;
    }
}

TEST_F(LintTest, EveryCheckHasACaseOfTheTable)
{
    const char* checks[] = {"starter-comma",   "starter-prefix",   "duplicate-prefix", "section-limit",
                            "registry-root",   "registry-fields",  "registry-subkey",  "registry-deltree",
                            "empty-field",     "shortcut-name",    "shortcut-location", "subfolder-name",
                            "directorys-extra", "ini-fields",      "ini-path",         "loadrun-fields",
                            "hook-fields",     "files-name",       "files-wildcard",   "files-path",
                            "case-duplicate",  "before-section",   "blank-start",      "dropped-line",
                            "duplicate-section", "unknown-section", "text-length",     "empty-profile",
                            "catch-all",       "ignored-driver",   "ignored-file",     "ignored-item",     "duplicate-profile",
                            "no-starter",      "nul-byte",         "encoding",         "windows-file",     "windows-service",
                            "windows-monitor", "windows-processor", "windows-group",   "windows-ini",
                            "windows-key",     "windows-value",    "windows-folder"};
    std::string all;
    for (const LintCase& c : Cases())
        all += Joined(c.expected);
    for (const char* check : checks)
        EXPECT_NE(all.find(std::string(":") + check + "\n"), std::string::npos) << check;
}

TEST_F(LintTest, MessagesSayWhatHappensAndNameTheWinner)
{
    const std::vector<LintCase> cases = Cases();
    const LintCase& two = cases[9];
    ASSERT_EQ(std::string(two.what), "profiles of two scripts");
    const RunResult r = RunUnmdump(folder, "lint --json" + WriteAll(two.files));
    const json findings = json::parse(r.out);
    ASSERT_EQ(findings.size(), 6u) << r.out;
    const std::string loser = findings[4]["message"];
    EXPECT_NE(loser.find("loses to the driver profile of "), std::string::npos) << loser;
    EXPECT_NE(loser.find("one.unm:3"), std::string::npos) << loser;
    EXPECT_NE(findings[5]["message"].get<std::string>().find("never removed"), std::string::npos);
    // "part.dll=2" and the ignore profile's "part.dll" name one file: it stays.
    EXPECT_NE(findings[3]["message"].get<std::string>().find("never removed"), std::string::npos);
    EXPECT_NE(findings[2]["message"].get<std::string>().find("never removed"), std::string::npos);

    const RunResult lines = RunUnmdump(folder, "lint --json" + WriteAll(cases[2].files));
    const json limit = json::parse(lines.out);
    ASSERT_FALSE(limit.empty());
    EXPECT_NE(limit[0]["message"].get<std::string>().find("260-byte limit"), std::string::npos);
    EXPECT_NE(limit[0]["message"].get<std::string>().find("ignored"), std::string::npos);
}

TEST_F(LintTest, WindowsOwnItemsNameTheRuleTheRemovalRecords)
{
    const std::vector<LintCase> cases = Cases();
    const LintCase& own = cases.back();
    ASSERT_EQ(std::string(own.what), "items Windows owns, beside the maker's own of each kind");
    const RunResult r = RunUnmdump(folder, "lint --json" + WriteAll(own.files));
    const json findings = json::parse(r.out);
    std::map<int, std::string> messages;
    for (const json& f : findings)
        messages[f["line"].get<int>()] = f["message"].get<std::string>();
    const std::pair<int, const char*> expected[] = {
        {5, "file Windows ships"},
        {9, "the spooler or a service it depends on"},
        {13, "monitor Windows ships"},
        {16, "standard print processor"},
        {19, "program group Windows creates"},
        {24, "not a text INI file: program or library extension"},
        {27, "Windows' own key"},
        {30, "Windows' own class key"},
        {32, "start-up value Windows reads"},
    };
    for (const auto& e : expected) {
        EXPECT_NE(messages[e.first].find(e.second), std::string::npos) << e.first << ": " << messages[e.first];
        EXPECT_NE(messages[e.first].find("refused at removal"), std::string::npos) << messages[e.first];
    }
    EXPECT_EQ(r.exitCode, 1u);
}

TEST_F(LintTest, WindowsValuesLinesAndStartUpEntriesNameTheRuleTheRemovalRecords)
{
    const std::vector<LintCase> cases = Cases();
    const auto found = std::find_if(cases.begin(), cases.end(), [](const LintCase& c) {
        return std::string(c.what) == "values, INI lines and start-up entries Windows owns, beside the maker's own";
    });
    ASSERT_NE(found, cases.end());
    const LintCase& own = *found;
    const RunResult r = RunUnmdump(folder, "lint --json" + WriteAll(own.files));
    const json findings = json::parse(r.out);
    std::map<int, std::string> messages;
    for (const json& f : findings)
        messages[f["line"].get<int>()] = f["message"].get<std::string>();
    const std::pair<int, const char*> expected[] = {
        {4, ": value of Windows' own key: refused at removal"},
        {5, ": value of Windows' own key: refused at removal"},
        {7, ": start-up program Windows brings: refused at removal"},
        {15, ": line of an INI section Windows owns: refused at removal"},
        {19, ": start-up program Windows brings: refused at removal"},
        {20, ": file Windows ships: refused at removal"},
    };
    for (const auto& e : expected)
        EXPECT_NE(messages[e.first].find(e.second), std::string::npos) << e.first << ": " << messages[e.first];
    EXPECT_EQ(r.exitCode, 1u);
}

TEST_F(LintTest, TextFormIsOneFindingALineWithTheSummaryOnStandardError)
{
    const std::vector<LintCase> cases = Cases();
    const std::string arguments = WriteAll(cases[11].files) + WriteAll(cases[1].files);
    const RunResult asJson = RunUnmdump(folder, "lint --json" + arguments);
    const RunResult asText = RunUnmdump(folder, "lint" + arguments);
    const json findings = json::parse(asJson.out);
    ASSERT_EQ(findings.size(), 10u) << asJson.out;

    std::string expected;
    int errors = 0, warnings = 0;
    for (const json& f : findings) {
        expected += f["file"].get<std::string>() + ":" + std::to_string(f["line"].get<int>()) + ": " +
                    f["severity"].get<std::string>() + ": " + f["message"].get<std::string>() + " [" +
                    f["check"].get<std::string>() + "]\n";
        errors += f["severity"] == "error" ? 1 : 0;
        warnings += f["severity"] == "warning" ? 1 : 0;
    }
    EXPECT_EQ(asText.out, expected);
    EXPECT_EQ(asText.exitCode, 1u);
    const std::string summary =
        std::to_string(errors) + " errors, " + std::to_string(warnings) + " warnings in 2 scripts\n";
    EXPECT_EQ(WithoutCr(asText.err), summary);
    EXPECT_EQ(WithoutCr(asJson.err), summary);
    // Sorted by file (the paths as the loader sorts them), then by line.
    EXPECT_EQ(BaseName(findings[0]["file"]), "dbcs.unm");
    EXPECT_EQ(BaseName(findings[3]["file"]), "starter.unm");
    const std::regex form("[^\\n]+\\.unm:[0-9]+: (error|warning|note): [^\\n]+ \\[[a-z-]+\\]");
    std::size_t start = 0;
    for (std::size_t end; (end = asText.out.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = asText.out.substr(start, end - start);
        EXPECT_TRUE(std::regex_match(line, form)) << line;
    }
}

TEST_F(LintTest, DoubleByteTextsComeOutAsUtf8)
{
    const std::vector<LintCase> cases = Cases();
    const RunResult r = RunUnmdump(folder, "lint --json" + WriteAll(cases[11].files));
    const json findings = json::parse(r.out);
    ASSERT_EQ(findings.size(), 3u) << r.out;
    EXPECT_NE(findings[0]["message"].get<std::string>().find("\"表.dll\""), std::string::npos) << r.out;
    EXPECT_NE(findings[1]["message"].get<std::string>().find("\"C:\\ソフト\""), std::string::npos) << r.out;
}

TEST_F(LintTest, ExitCodes)
{
    const std::string clean = Quoted(folder.Write("clean.unm", kCleanScript));
    const std::string warned = Quoted(folder.Write("warned.unm", Lines({"[UnPrinterDrivers]", "Alpha,PA,1"})));
    const std::string broken = Quoted(folder.Write("broken.unm", Lines({"[UnPrinterDrivers]", "Alpha"})));
    const std::string missing = folder.Path() + "missing.unm";

    RunResult r = RunUnmdump(folder, "lint " + clean);
    EXPECT_EQ(r.exitCode, 0u);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(WithoutCr(r.err), "0 errors, 0 warnings in 1 script\n");

    r = RunUnmdump(folder, "lint " + warned);
    EXPECT_EQ(r.exitCode, 0u) << r.out;
    EXPECT_EQ(WithoutCr(r.err), "0 errors, 1 warning in 1 script\n");

    r = RunUnmdump(folder, "lint " + broken + " " + clean);
    EXPECT_EQ(r.exitCode, 1u) << r.out;
    EXPECT_EQ(WithoutCr(r.err), "1 error, 1 warning in 2 scripts\n");

    // An unreadable script: the others are still checked.
    r = RunUnmdump(folder, "lint --json " + Quoted(missing) + " " + broken);
    EXPECT_EQ(r.exitCode, 2u);
    EXPECT_EQ(WithoutCr(r.err), "unmdump: " + missing + ": does not exist\n1 error, 1 warning in 1 script\n");
    EXPECT_EQ(json::parse(r.out).size(), 2u) << r.out;
    const std::string folderPath = folder.Path().substr(0, folder.Path().size() - 1);
    r = RunUnmdump(folder, "lint " + Quoted(folderPath));
    EXPECT_EQ(r.exitCode, 2u);
    EXPECT_NE(r.err.find("cannot be read"), std::string::npos) << r.err;

    r = RunUnmdump(folder, "--help");
    EXPECT_EQ(r.exitCode, 0u);
    EXPECT_NE(r.out.find("unmdump lint [--json] [SCRIPT ...]"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("FILE:LINE: error|warning|note: message [check]"), std::string::npos) << r.out;

    for (const char* usage : {"lint --printers p.json", "lint /UNVEILOR", "profiles --json", "plan --json",
                              "lint --frobnicate"}) {
        r = RunUnmdump(folder, usage);
        EXPECT_EQ(r.exitCode, 2u) << usage;
        EXPECT_EQ(r.out, "") << usage;
        EXPECT_EQ(r.err.rfind("unmdump: ", 0), 0u) << usage << ": " << r.err;
    }
}

TEST_F(LintTest, LintingChangesNeitherTheScriptsNorThePlan)
{
    const std::vector<LintCase> cases = Cases();
    std::vector<ScriptFile> files = cases[9].files; // two scripts with profiles won and lost
    files.push_back({"clean.unm", kCleanScript});
    files.push_back(cases[11].files[0]);
    files.push_back(cases[1].files[0]);
    const std::string arguments = WriteAll(files);
    const std::string printers = folder.Write(
        "printers.json",
        json::array({{{"printerName", "A"}, {"driverName", "Alpha"}},
                      {{"printerName", "S"}, {"driverName", "Shared"}, {"notSelected", 1}},
                      {{"printerName", "P"}, {"driverName", "ORVANTA Pixora 880N"}}})
            .dump());

    const RunResult before = RunUnmdump(folder, "plan --printers " + Quoted(printers) + arguments);
    const RunResult profilesBefore = RunUnmdump(folder, "profiles" + arguments);
    ASSERT_EQ(before.exitCode, 0u) << before.err;
    const RunResult lint = RunUnmdump(folder, "lint" + arguments);
    EXPECT_EQ(lint.exitCode, 1u);
    const RunResult after = RunUnmdump(folder, "plan --printers " + Quoted(printers) + arguments);
    const RunResult profilesAfter = RunUnmdump(folder, "profiles" + arguments);
    EXPECT_EQ(after.out, before.out);
    EXPECT_EQ(profilesAfter.out, profilesBefore.out);
    // The plan is a real one: the driver that goes, with its files.
    const json plan = json::parse(after.out)["plan"];
    const json& drivers = plan["Drivers"];
    EXPECT_NE(std::find(drivers.begin(), drivers.end(), "Alpha"), drivers.end()) << drivers;
    EXPECT_NE(std::find(drivers.begin(), drivers.end(), "ORVANTA Pixora 880N"), drivers.end()) << drivers;
    EXPECT_EQ(std::find(drivers.begin(), drivers.end(), "Shared"), drivers.end()) << drivers;
    EXPECT_NE(std::find(plan["Files"].begin(), plan["Files"].end(), "a.dll"), plan["Files"].end());
    for (const ScriptFile& file : files)
        EXPECT_EQ(TempFolder::Read(folder.Path() + file.name), file.bytes) << file.name;
}

TEST_F(LintTest, WithoutScriptsTheDiscoveredOnesAreChecked)
{
    // A copy of unmdump in a folder of its own, with a script beside it.
    TempFolder programFolder;
    const std::string exe = programFolder.Track("unmdump.exe");
    ASSERT_TRUE(CopyFileA(DefaultExe().c_str(), exe.c_str(), FALSE));
    const std::string library = programFolder.Track("SPOOLOPS.dll");
    ASSERT_TRUE(CopyFileA((ModuleFolder() + "SPOOLOPS.dll").c_str(), library.c_str(), FALSE));
    const std::string script =
        programFolder.Write("RDSCRIPT.unm", Lines({"[UnPrinterDrivers]", "Beside,B,1", "[B.Files]", "C:\\"}));
    const RunResult r = RunUnmdump(folder, "lint --json", exe);
    EXPECT_EQ(r.exitCode, 1u) << r.out << r.err;
    const json findings = json::parse(r.out);
    int hits = 0;
    for (const json& f : findings)
        hits += f["file"] == script && f["line"] == 4 && f["check"] == "files-name" ? 1 : 0;
    EXPECT_EQ(hits, 1) << r.out;
}

// A script of 300,000 lines and more than 900 KB, with what makes every check
// loop long: profiles whose category sections repeat, thousands of sections
// that no profile reads, repeated entries, lines that begin with a blank and
// section lines without "]". The checks grow with the lines, so the whole
// run takes well under two seconds; comparing every pair of lines or
// findings took minutes.
TEST_F(LintTest, AScriptOf300000LinesIsCheckedInUnderTwoSeconds)
{
    std::string text = "[UnPrinterDrivers]\r\n";
    int lines = 1;
    for (int i = 0; i < 8; ++i, ++lines)
        text += "Drv" + std::to_string(i) + ",P" + std::to_string(i) + ",1\r\n";
    text += "[Unx_Ignore]\r\n";
    ++lines;
    for (int i = 0; i < 4; ++i, ++lines)
        text += "Ign" + std::to_string(i) + ",I" + std::to_string(i) + ",1\r\n";
    std::size_t unread = 0, blanks = 0, unclosed = 0;
    for (int n = 0; lines < 300000; ++n, ++lines) {
        switch (n % 20) {
        case 0:
            text += "[P" + std::to_string(n / 20 % 8) + ".Files]\r\n";
            break;
        case 8:
            text += "[I" + std::to_string(n / 20 % 4) + ".Files]\r\n";
            break;
        case 13:
            text += "[Q" + std::to_string(n) + ".Files]\r\n";
            ++unread;
            break;
        case 14:
            text += " x\r\n";
            ++blanks;
            break;
        case 15:
            text += "[bad" + std::to_string(n) + "\r\n";
            ++unclosed;
            break;
        default:
            text += n % 2 ? "a.dll\r\n" : "A.DLL\r\n";
        }
    }
    ASSERT_GT(text.size(), 900u * 1024u);
    const std::string script = Quoted(folder.Write("big.unm", text));

    const ULONGLONG start = GetTickCount64();
    const RunResult r = RunUnmdump(folder, "lint " + script);
    const ULONGLONG elapsed = GetTickCount64() - start;
    EXPECT_EQ(r.exitCode, 0u) << r.err;
    EXPECT_LT(elapsed, 2000u) << "lint of 300,000 lines";

    // Every such line has its finding, once.
    std::size_t found[3] = {};
    const char* const checks[3] = {"[unknown-section]\n", "[blank-start]\n", "[dropped-line]\n"};
    for (std::size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1)
        for (int c = 0; c < 3; ++c)
            if (r.out.compare(end + 1 - std::strlen(checks[c]), std::strlen(checks[c]), checks[c]) == 0)
                ++found[c];
    EXPECT_EQ(found[0], unread);
    EXPECT_EQ(found[1], blanks);
    EXPECT_EQ(found[2], unclosed);
    // The repeated sections of the profiles: each but the first of a name.
    EXPECT_NE(r.out.find("big.unm:175: warning: [P0.Files] also begins at line 15"), std::string::npos)
        << r.out.substr(0, 3000);
    EXPECT_NE(r.out.find("big.unm:17: warning: differs from line 16 only in letter case"), std::string::npos);
    EXPECT_NE(r.out.find("big.unm:16: warning: \"a.dll\" is also in the ignore profile \"Ign0\""),
              std::string::npos);
}
