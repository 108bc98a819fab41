// The value rules over the spellings of each value: every spelling of a value
// Windows owns (letter case of the key and of the value name, the control set
// by any of its names, separators doubled or around the key, the 32-bit view
// of SOFTWARE, the user's key through HKEY_USERS) is refused by the name
// tables, by the plain scan, and by the machine's rule in this process; every
// spelling of the maker's values of the same kinds is not. INI lines of
// Windows' own sections likewise, in any letter case of file, section and key.
#include "removal/SystemOwned.h"
#include "scripts/SystemNames.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

struct Value {
    const char* root; // "HKLM" or "HKCU"
    const char* subKey;
    const char* name;
    bool byName;      // the name tables refuse it (else only the machine: a printer's value)
};

// Values of Windows' own, with the kind of each.
const Value kWindowsValues[] = {
    {"HKLM", "SYSTEM\\CurrentControlSet\\Services\\Spooler", "ImagePath", true},
    {"HKLM", "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment", "Path", true},
    {"HKLM", "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Local Port", "Driver", true},
    {"HKLM", "SYSTEM\\CurrentControlSet\\Control\\Session Manager", "BootExecute", true},
    {"HKLM", "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", "Shell", true},
    {"HKLM", "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", "DefaultUserName", true},
    {"HKLM", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "SecurityHealth", true},
    {"HKLM", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir", true},
    {"HKCU", "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows", "Programs", true},
    {"HKCU", "Control Panel\\Desktop", "Wallpaper", true},
    {"HKCU", "Environment", "TEMP", true},
    {"HKCU", "Software\\Microsoft\\Windows\\CurrentVersion\\Run", "ctfmon.exe", true},
    // The staying printer's values: only the machine tells that it stays.
    {"HKCU", "Software\\Microsoft\\Windows NT\\CurrentVersion\\Devices", "Quellon LaserBase 9", false},
    {"HKCU", "Software\\Microsoft\\Windows NT\\CurrentVersion\\PrinterPorts", "Quellon LaserBase 9", false},
    {"HKCU", "Printers\\DevModes2", "Quellon LaserBase 9", false},
};

// The maker's values of the same kinds: its Run values, its printer's (the
// printer goes), its own keys'.
const Value kMakersValues[] = {
    {"HKLM", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "ORVANTA Status", false},
    {"HKLM", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce", "ORVANTA Setup", false},
    {"HKCU", "Software\\Microsoft\\Windows\\CurrentVersion\\Run", "ORVANTA Tray", false},
    {"HKCU", "Software\\Microsoft\\Windows NT\\CurrentVersion\\Devices", "ORVANTA Pixora 880N", false},
    {"HKCU", "Software\\Microsoft\\Windows NT\\CurrentVersion\\PrinterPorts", "ORVANTA Pixora 880N", false},
    {"HKCU", "Printers\\Settings", "ORVANTA Pixora 880N", false},
    {"HKLM", "SOFTWARE\\ORVANTA\\Settings", "Window", false},
    {"HKLM", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ORVANTA Pixora", "DisplayName", false},
    {"HKLM", "SYSTEM\\CurrentControlSet\\Services\\ORVANTA Status", "ImagePath", false},
};

const char* const kStayingPrinter = "Quellon LaserBase 9";

bool Goes(const std::string& printer)
{
    return lstrcmpiA(printer.c_str(), kStayingPrinter) != 0;
}

std::string FlipSomeCase(const std::string& text, std::mt19937& random)
{
    std::string out = text;
    for (char& c : out)
        if (random() % 2) {
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
            else if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
    return out;
}

void ReplaceFirst(std::string& text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
}

// One spelling of a value: root (short name for the tables, handle for the
// machine), sub key and value name.
struct Spelling {
    std::string root;
    HKEY handle;
    std::string subKey;
    std::string name;
};

std::vector<Spelling> SpellingsOf(const Value& value, std::mt19937& random)
{
    std::vector<Spelling> spellings;
    const bool machine = std::string(value.root) == "HKLM";
    for (int n = 0; n < 40; ++n) {
        std::string key = value.subKey;
        std::string root = value.root;
        HKEY handle = machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
        switch (n % 5) {
        case 1:
            ReplaceFirst(key, "CurrentControlSet", n % 2 ? "ControlSet001" : "ControlSet002");
            break;
        case 2:
            key = "\\" + key + "\\";
            ReplaceFirst(key, "\\", "\\\\");
            break;
        case 3:
            // The 32-bit view of SOFTWARE; the user's key as one of HKU.
            if (machine && key.compare(0, 9, "SOFTWARE\\") == 0)
                key = "SOFTWARE\\WOW6432Node\\" + key.substr(9);
            if (!machine) {
                root = "HKU";
                handle = HKEY_USERS;
                key = (n % 2 ? ".DEFAULT\\" : "S-1-5-21-0-0-0-1000\\") + key;
            }
            break;
        default:
            break;
        }
        spellings.push_back({FlipSomeCase(root, random), handle, FlipSomeCase(key, random),
                             FlipSomeCase(value.name, random)});
    }
    return spellings;
}

std::string Shown(const Spelling& s)
{
    return s.root + "\\" + s.subKey + " " + s.name;
}

TEST(ValueRulesTest, EverySpellingOfAValueOfWindowsIsRefusedAndNoneOfTheMakers)
{
    std::mt19937 random(20270104);
    const COSVersion platform;
    int refused = 0;
    for (const Value& value : kWindowsValues)
        for (const Spelling& s : SpellingsOf(value, random)) {
            const char* byName = SystemValueRule(s.root.c_str(), s.subKey.c_str(), s.name.c_str());
            EXPECT_EQ(byName, SystemValueRuleByScan(s.root.c_str(), s.subKey.c_str(), s.name.c_str())) << Shown(s);
            EXPECT_EQ(byName != nullptr, value.byName) << Shown(s);
            const std::string rule = SystemOwnedValueRule(platform, s.handle, s.subKey.c_str(), s.name.c_str(), Goes);
            EXPECT_FALSE(rule.empty()) << Shown(s);
            refused += !rule.empty();
        }
    for (const Value& value : kMakersValues)
        for (const Spelling& s : SpellingsOf(value, random)) {
            EXPECT_EQ(SystemValueRule(s.root.c_str(), s.subKey.c_str(), s.name.c_str()), nullptr) << Shown(s);
            EXPECT_EQ(SystemValueRuleByScan(s.root.c_str(), s.subKey.c_str(), s.name.c_str()), nullptr) << Shown(s);
            EXPECT_EQ(SystemOwnedValueRule(platform, s.handle, s.subKey.c_str(), s.name.c_str(), Goes), "")
                << Shown(s);
        }
    EXPECT_EQ(refused, static_cast<int>(sizeof kWindowsValues / sizeof kWindowsValues[0]) * 40);
}

struct Line {
    const char* file;
    const char* section;
    const char* key;
    bool windows;
};

const Line kLines[] = {
    {"win.ini", "windows", "Programs", true},
    {"win.ini", "windows", "Load", true},
    {"win.ini", "devices", "Quellon LaserBase 9", true},
    {"win.ini", "PrinterPorts", "Quellon LaserBase 9", true},
    {"win.ini", "Desktop", "Wallpaper", true},
    {"win.ini", "Fonts", "Arial (TrueType)", true},
    {"system.ini", "boot", "shell", true},
    {"system.ini", "drivers32", "msacm.imaadpcm", true},
    {"win.ini", "devices", "ORVANTA Pixora 880N", false},
    {"win.ini", "PrinterPorts", "ORVANTA Pixora 880N", false},
    {"win.ini", "ORVANTA", "Path", false},
    {"ORVANTA.INI", "windows", "Programs", false},
};

TEST(ValueRulesTest, EverySpellingOfALineOfWindowsIniSectionsIsRefused)
{
    std::mt19937 random(20270105);
    const COSVersion platform;
    for (const Line& line : kLines)
        for (int n = 0; n < 20; ++n) {
            const std::string file = FlipSomeCase(line.file, random);
            const std::string section = FlipSomeCase(line.section, random);
            const std::string key = FlipSomeCase(line.key, random);
            const std::string shown = file + " [" + section + "] " + key;
            const std::string rule =
                SystemOwnedIniLineRule(platform, file.c_str(), section.c_str(), key.c_str(), Goes);
            EXPECT_EQ(!rule.empty(), line.windows) << shown << ": " << rule;
            // The tables alone refuse what is not a printer's.
            const bool printers = std::string(line.section) == "devices" || std::string(line.section) == "PrinterPorts";
            EXPECT_EQ(SystemIniLineRule(file.c_str(), section.c_str(), key.c_str()) != nullptr,
                      line.windows && !printers)
                << shown;
        }
}

} // namespace
