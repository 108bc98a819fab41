// Input kind "names": the first byte chooses the lead-byte table (even: code
// page 932, odd: single-byte); the bytes up to the next NUL are a name as a
// script or the spooler gives it.
//
// Holds: a name is refused or accepted whatever its spelling: letter case,
// for the tables of what Windows owns too (and a key above a refused key is
// refused as well),
// forward or backward slashes (paths), outer blanks and backslashes (sub
// keys), and a double-byte character in front of or behind it as a
// component of its own (trail byte 0x5C); the combined rules agree with the
// rules they combine, and the quick key and value rules with their plain scans;
// Windows' files by name and extension with dots and blanks behind them, and
// its folders below the Windows folder by their first component. The bytes after the name's NUL spell one of Windows' own keys (a table of
// them) in another way: through the classes' and the user's other roots,
// the 32-bit views, letter case and backslashes; every such spelling is
// refused, by the quick rule as by its scan.
//
// The entry readers of the removal executors (registry entry fields, the
// groups and items of Shortcuts entries, quotes and blanks around fields)
// are checked where their own input kinds are added (see FuzzCheck.cpp).
#include "fuzz/targets/FuzzCheck.h"

#include "removal/NameRules.h"
#include "scripts/SystemNames.h"
#include "scripts/TextUtil.h"

namespace {

std::string FlipCase(const std::string& text)
{
    std::string out = text;
    for (char& c : out) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Every single-byte "\" becomes "/" and every "/" a "\" (trail bytes stay).
std::string SwapSlashes(const std::string& text)
{
    std::string out = text;
    for (std::size_t i = 0; i < out.size();) {
        if (IsLeadByte(static_cast<unsigned char>(out[i])) && i + 1 < out.size()) {
            i += 2;
            continue;
        }
        if (out[i] == '\\')
            out[i] = '/';
        else if (out[i] == '/')
            out[i] = '\\';
        ++i;
    }
    return out;
}

// A double-byte character whose trail byte is 0x5C (in code page 932).
const std::string kTrail5C = "\x95\x5C";

std::string Blanks(std::uint8_t pattern, const char* set, std::size_t setSize)
{
    std::string out;
    for (int i = 0; i < (pattern & 3) + 1; ++i) {
        out += set[pattern % setSize];
        pattern = static_cast<std::uint8_t>(pattern / 3 + 1);
    }
    return out;
}

void CheckPathRules(const std::string& name)
{
    const char* t = name.c_str();
    const bool confined = IsConfinedRelativePath(t);
    FUZZ_CHECK(IsConfinedRelativePath(FlipCase(name).c_str()) == confined, Shown(name));
    FUZZ_CHECK(IsConfinedRelativePath(SwapSlashes(name).c_str()) == confined, Shown(name));
    if (!name.empty() && name[0] != '\\' && name[0] != '/')
        FUZZ_CHECK(IsConfinedRelativePath((kTrail5C + "\\" + name).c_str()) == confined, Shown(name));
    if (!confined && !name.empty() && name[0] != '\\' && name[0] != '/')
        FUZZ_CHECK(!IsConfinedRelativePath((name + "\\" + kTrail5C).c_str()), Shown(name));

    const bool command = HasCommandCharacter(t);
    FUZZ_CHECK(HasCommandCharacter(FlipCase(name).c_str()) == command, Shown(name));
    FUZZ_CHECK(IsSafeShortcutName(t) == (confined && !command), Shown(name));
    FUZZ_CHECK(IsSafeShortcutName(SwapSlashes(name).c_str()) == (confined && !command), Shown(name));

    const bool plain = IsPlainFolderName(t);
    FUZZ_CHECK(IsPlainFolderName(FlipCase(name).c_str()) == plain, Shown(name));
    // A plain folder name is a confined relative path of one component.
    if (plain)
        FUZZ_CHECK(confined, Shown(name));
    FUZZ_CHECK(IsSingleFileName(FlipCase(name).c_str()) == IsSingleFileName(t), Shown(name));
}

void CheckSubKeyRules(const std::string& key, std::uint8_t pattern)
{
    static const char kFront[] = {' ', '\t', '\\'};
    static const char kBlank[] = {' ', '\t'};
    const std::string front = Blanks(pattern, kFront, sizeof kFront);
    const std::string back = std::string((pattern >> 4 & 1) + 1, '\\') + Blanks(pattern >> 5, kBlank, sizeof kBlank);
    for (bool wholeTree : {false, true}) {
        const bool removable = IsRemovableSubKey(key.c_str(), wholeTree);
        FUZZ_CHECK(IsRemovableSubKey(FlipCase(key).c_str(), wholeTree) == removable, Shown(key));
        FUZZ_CHECK(IsRemovableSubKey((front + key).c_str(), wholeTree) == removable, Shown(front + key));
        // Backslashes then blanks behind a key end in a backslash only when
        // the key does not end in half a double-byte character.
        if (!EndsInLoneLeadByte(key.c_str()))
            FUZZ_CHECK(IsRemovableSubKey((front + key + back).c_str(), wholeTree) == removable,
                       Shown(front + key + back));
        if (wholeTree && removable)
            FUZZ_CHECK(IsRemovableSubKey(key.c_str(), false), Shown(key));
    }
}

// The sub key cut after each of its components but the last ("A\B\C":
// "A", "A\B"), separators as the tables read them.
std::vector<std::string> Ancestors(const std::string& key)
{
    std::vector<std::string> ancestors;
    for (std::size_t i = 0; i < key.size();) {
        if (IsLeadByte(static_cast<unsigned char>(key[i])) && i + 1 < key.size()) {
            i += 2;
            continue;
        }
        if (key[i] == '\\' && i > 0)
            ancestors.push_back(key.substr(0, i));
        ++i;
    }
    return ancestors;
}

void CheckSystemNameRules(const std::string& name)
{
    for (const char* root : {"HKLM", "HKCR", "HKCU", "HKU"}) {
        const char* rule = SystemKeyRule(root, name.c_str());
        const char* flipped = SystemKeyRule(root, FlipCase(name).c_str());
        // The tree of patterns answers what the plain scan of every pattern answers.
        FUZZ_CHECK(rule == SystemKeyRuleByScan(root, name.c_str()), Shown(name));
        FUZZ_CHECK((rule == nullptr) == (flipped == nullptr), Shown(name));
        if (rule)
            for (const std::string& ancestor : Ancestors(name))
                FUZZ_CHECK(SystemKeyRule(root, ancestor.c_str()) != nullptr, Shown(ancestor));
        for (const char* value : {"Shell", "BootExecute", "OrvValue"})
            FUZZ_CHECK(SystemValueRule(root, name.c_str(), value) == SystemValueRuleByScan(root, name.c_str(), value),
                       Shown(name));
        for (const char* value : {"Shell", "BootExecute", "OrvValue"})
            FUZZ_CHECK((SystemValueRule(root, name.c_str(), value) == nullptr) ==
                           (SystemValueRule(root, FlipCase(name).c_str(), value) == nullptr),
                       Shown(name));
    }
    FUZZ_CHECK((SystemProgramGroupRule(name.c_str()) == nullptr) ==
                   (SystemProgramGroupRule(SwapSlashes(FlipCase(name)).c_str()) == nullptr),
               Shown(name));
    FUZZ_CHECK((SystemIniFileRule(name.c_str()) == nullptr) == (SystemIniFileRule(FlipCase(name).c_str()) == nullptr),
               Shown(name));
    FUZZ_CHECK((SystemClassKeyRule(name.c_str()) == nullptr) == (SystemClassKeyRule(FlipCase(name).c_str()) == nullptr),
               Shown(name));
}

// The file, folder and service tables answer as the file system and the
// service manager compare names: a file name under any case and with dots
// and blanks behind it (which Windows drops), a path below the Windows
// folder with either slash, any case, leading separators, dots and blanks
// behind its first component and anything below it, a service name under
// any case.
void CheckFileFolderServiceRules(const std::string& name)
{
    const bool file = SystemFileNameRule(name.c_str()) != nullptr;
    FUZZ_CHECK((SystemFileNameRule(FlipCase(name).c_str()) != nullptr) == file, Shown(name));
    const bool folder = SystemWindowsFolderRule(name.c_str()) != nullptr;
    FUZZ_CHECK((SystemWindowsFolderRule(FlipCase(name).c_str()) != nullptr) == folder, Shown(name));
    FUZZ_CHECK((SystemWindowsFolderRule(SwapSlashes(name).c_str()) != nullptr) == folder, Shown(name));
    FUZZ_CHECK((SystemWindowsFolderRule(("\\/" + name).c_str()) != nullptr) == folder, Shown(name));
    if (!EndsInLoneLeadByte(name.c_str())) {
        for (const char* behind : {".", " ", ". .", "...  "})
            FUZZ_CHECK((SystemFileNameRule((name + behind).c_str()) != nullptr) == file, Shown(name + behind));
        // A path of one component: dots and blanks behind it, and a folder
        // below it, are judged by that component.
        bool oneComponent = !name.empty();
        for (std::size_t i = 0; i < name.size(); ++i) {
            if (IsLeadByte(static_cast<unsigned char>(name[i])) && i + 1 < name.size()) {
                ++i;
                continue;
            }
            if (name[i] == '\\' || name[i] == '/')
                oneComponent = false;
        }
        if (oneComponent) {
            FUZZ_CHECK((SystemWindowsFolderRule((name + ". ").c_str()) != nullptr) == folder, Shown(name));
            FUZZ_CHECK((SystemWindowsFolderRule((name + "\\Sub\\ORV").c_str()) != nullptr) == folder, Shown(name));
            FUZZ_CHECK((SystemWindowsFolderRule((name + "/ORV").c_str()) != nullptr) == folder, Shown(name));
        }
    }
    FUZZ_CHECK((SystemServiceNameRule(name.c_str()) == nullptr) ==
                   (SystemServiceNameRule(FlipCase(name).c_str()) == nullptr),
               Shown(name));
}

// The value, start-up and INI-line rules: the quick value rule answers the
// plain scan for the names of every value kind, the answers do not depend on
// letter case, and the program a command line names is a tail of it.
void CheckValueRules(const std::string& name)
{
    for (const char* root : {"HKLM", "HKCU", "HKU"})
        for (const char* value : {"Device", "SecurityHealth", "Quellon LaserBase 9"}) {
            const char* rule = SystemValueRule(root, name.c_str(), value);
            FUZZ_CHECK(rule == SystemValueRuleByScan(root, name.c_str(), value), Shown(name));
            FUZZ_CHECK(SystemValueKindOf(root, name.c_str(), value).kind ==
                           SystemValueKindOf(root, FlipCase(name).c_str(), value).kind,
                       Shown(name));
        }
    FUZZ_CHECK((SystemStartupProgramRule(name.c_str(), name.c_str()) == nullptr) ==
                   (SystemStartupProgramRule(FlipCase(name).c_str(), FlipCase(name).c_str()) == nullptr),
               Shown(name));
    const std::string program = StartupProgramName(name.c_str());
    FUZZ_CHECK(program.size() <= name.size() && name.find(program) != std::string::npos, Shown(name));
    for (const char* file : {"win.ini", "system.ini"})
        FUZZ_CHECK((SystemIniLineRule(file, name.c_str(), "device") == nullptr) ==
                       (SystemIniLineRule(file, FlipCase(name).c_str(), "DEVICE") == nullptr),
                   Shown(name));
}

// Keys of Windows' own, each as a root and a path written the plain way: the
// spellings made of them below must all be refused.
struct CProtectedKey {
    const char* root;
    const char* subKey;
};
const CProtectedKey kProtectedKeys[] = {
    {"HKCR", "TypeLib"},
    {"HKCR", "CLSID"},
    {"HKCR", ".txt"},
    {"HKCR", "txtfile\\shell\\open\\command"},
    {"HKCR", "*\\shellex\\ContextMenuHandlers"},
    {"HKCR", "http\\shell\\open"},
    {"HKCR", "AppID"},
    {"HKLM", "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Time Zones\\Tokyo Standard Time"},
    {"HKLM", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Time Zones\\Tokyo Standard Time"},
    {"HKLM", "SYSTEM\\CurrentControlSet\\Hardware Profiles\\Current"},
    {"HKLM", "SYSTEM\\ControlSet001\\Hardware Profiles\\0001\\Software"},
    {"HKLM", "HARDWARE\\DESCRIPTION\\System"},
    {"HKLM", "SAM\\SAM"},
    {"HKLM", "SECURITY\\Policy"},
    {"HKLM", "BCD00000000\\Objects"},
    {"HKLM", "SYSTEM\\Select"},
    {"HKLM", "SYSTEM\\MountedDevices"},
    {"HKLM", "SYSTEM\\Setup\\Upgrade"},
    {"HKLM", "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment"},
    {"HKCU", "Software\\Microsoft\\Windows"},
    {"HKCU", "Printers\\DevModes2"},
};

// One spelling of a protected key, chosen by the reader's bytes: the class
// keys through HKCR, the machine's or a user's classes and their 32-bit
// views; the user's keys through HKCU, a user's key or .DEFAULT below HKU;
// the machine's software branch through its 32-bit view; letter case
// flipped letter by letter, backslashes doubled and put at the ends.
void CheckProtectedKeySpelling(CFuzzReader& reader)
{
    const CProtectedKey& key = kProtectedKeys[reader.Byte() % (sizeof kProtectedKeys / sizeof kProtectedKeys[0])];
    const std::uint8_t form = reader.Byte();
    std::string root = key.root;
    std::string path = key.subKey;
    if (root == "HKCR") {
        static const char* const classRoots[][2] = {
            {"HKCR", ""},
            {"HKCR", "Wow6432Node\\"},
            {"HKLM", "SOFTWARE\\Classes\\"},
            {"HKLM", "SOFTWARE\\Classes\\Wow6432Node\\"},
            {"HKLM", "SOFTWARE\\WOW6432Node\\Classes\\"},
            {"HKLM", "SOFTWARE\\WOW6432Node\\Classes\\Wow6432Node\\"},
            {"HKCU", "Software\\Classes\\"},
            {"HKU", "S-1-5-21-0-0-0-1000_Classes\\"},
            {"HKU", "S-1-5-21-0-0-0-1000\\Software\\Classes\\Wow6432Node\\"},
        };
        const auto& chosen = classRoots[form % (sizeof classRoots / sizeof classRoots[0])];
        root = chosen[0];
        path = chosen[1] + path;
    } else if (root == "HKCU") {
        static const char* const userRoots[][2] = {
            {"HKCU", ""}, {"HKU", ".DEFAULT\\"}, {"HKU", "S-1-5-21-1-2-3-1001\\"}, {"HKU", "S-1-5-18\\"}};
        const auto& chosen = userRoots[form % (sizeof userRoots / sizeof userRoots[0])];
        root = chosen[0];
        path = chosen[1] + path;
    } else if ((form & 1) && path.compare(0, 9, "SOFTWARE\\") == 0) {
        path = "SOFTWARE\\WOW6432Node\\" + path.substr(9);
    }
    std::string spelt;
    for (char c : path) {
        const std::uint8_t bits = reader.Byte();
        if ((bits & 1) && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            c = static_cast<char>(c ^ 0x20);
        spelt += c;
        if (c == '\\' && (bits & 2))
            spelt += '\\';
    }
    if (form & 0x10)
        spelt = "\\" + spelt;
    if (form & 0x20)
        spelt += "\\";
    if (form & 0x40)
        root = FlipCase(root);
    const char* rule = SystemKeyRule(root.c_str(), spelt.c_str());
    FUZZ_CHECK(rule != nullptr, root + "\\" + Shown(spelt));
    FUZZ_CHECK(rule == SystemKeyRuleByScan(root.c_str(), spelt.c_str()), root + "\\" + Shown(spelt));
    // A key inside one of Windows' classes is no printer's class key either.
    if (std::string(key.root) == "HKCR")
        FUZZ_CHECK(SystemClassKeyRule(key.subKey) != nullptr, key.subKey);
}

struct LeadByteTable {
    explicit LeadByteTable(bool singleByte) { SetLeadByteTest(singleByte ? IsLeadByteSingle : IsLeadByte932); }
    ~LeadByteTable() { SetLeadByteTest(nullptr); }
};

} // namespace

void CheckNameRulesInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return;
    LeadByteTable table((data[0] & 1) != 0);
    const std::string name = TextPart(data + 1, size - 1);
    CheckPathRules(name);
    CheckSubKeyRules(name, data[0]);
    CheckSystemNameRules(name);
    CheckFileFolderServiceRules(name);
    CheckValueRules(name);
    const std::string rest = RestPart(data + 1, size - 1);
    CFuzzReader reader(reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size());
    CheckProtectedKeySpelling(reader);
}
