// The test world's actions, its journal and their undoing.
#include "TestWorld.h"

#include <winspool.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace testworld {

namespace {

// --- small owning handles ---

class RegKey {
public:
    RegKey() = default;
    // Two copies would close the same key twice.
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;
    ~RegKey()
    {
        if (key)
            RegCloseKey(key);
    }
    // Takes the result of an open or create call. It does not close a key already held, so whoever
    // reuses the object closes and clears it first, as Undo does for "emptykey".
    HKEY* Out() { return &key; }
    HKEY Get() const { return key; }

private:
    HKEY key = nullptr;
};

// Owns a printer handle, either taken over from AddPrinterA through the constructor or filled in
// by OpenPrinterA through Out. Null stands for a failed call and is not closed.
class Printer {
public:
    explicit Printer(HANDLE h = nullptr) : handle(h) {}
    Printer(const Printer&) = delete;
    Printer& operator=(const Printer&) = delete;
    ~Printer()
    {
        if (handle)
            ClosePrinter(handle);
    }
    HANDLE* Out() { return &handle; }
    HANDLE Get() const { return handle; }

private:
    HANDLE handle = nullptr;
};

// --- journal lines: tab-separated fields, with \t \n \r \\ escaped ---

std::string Escape(const std::string& text)
{
    // A raw tab would start a new field and a raw line end a new entry. The backslash is doubled
    // so that a path survives: C:\\temp is written with two backslashes and its "\\t" is not read
    // back as a tab.
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

// The reverse of Escape and the joining in Journal. The result has at least one field, so
// fields[0] exists even for an empty line, and a tab at the end gives an empty last field, as in a
// "file" entry without a backup.
std::vector<std::string> SplitLine(const std::string& line)
{
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\t') {
            fields.emplace_back();
        } else if (c == '\\' && i + 1 < line.size()) {
            const char n = line[++i];
            // Any other character after a backslash stands for itself, which turns the doubled
            // backslash into one.
            fields.back() += n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n;
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

std::string Hex(const BYTE* data, DWORD size)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (DWORD i = 0; i < size; ++i) {
        // High half first: the byte 47 gives 2 and 15, written "2f".
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

// Expects the text Hex wrote. Pairs are read from the left, and std::stoi throws if a pair does
// not start with a hex digit.
std::vector<BYTE> Unhex(const std::string& text)
{
    std::vector<BYTE> out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        out.push_back(static_cast<BYTE>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return out;
}

// An empty path stays empty, because callers take it for "no such folder" and a lone backslash
// would name the root of the current drive.
std::string WithBackslash(std::string path)
{
    if (!path.empty() && path.back() != '\\')
        path += '\\';
    return path;
}

// Works for file paths and registry keys alike: "C:\\a\\b\\" gives "C:\\a", "C:\\a" gives "C:",
// and a name without a backslash gives an empty text, which ends the callers' climb.
std::string Parent(const std::string& path)
{
    std::string p = path;
    while (!p.empty() && p.back() == '\\')
        p.pop_back();
    const std::size_t cut = p.find_last_of('\\');
    return cut == std::string::npos ? std::string() : p.substr(0, cut);
}

bool FileExists(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The whole content of a file; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& content)
{
    // All three sharing modes are allowed, so a file that another process holds open for writing
    // or deletion can still be read.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE |
                              FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    content.clear();
    char buffer[65536];
    DWORD read = 0;
    bool ok = true;
    // A successful read of zero bytes is the end of the file and leaves ok true; a failed read
    // ends the loop with ok false.
    while ((ok = ReadFile(file, buffer, sizeof buffer, &read, nullptr) != FALSE) && read)
        content.append(buffer, read);
    CloseHandle(file);
    return ok;
}

// A file that cannot be read counts as different, so Undo then goes on to delete and restore it.
bool SameContent(const std::string& a, const std::string& b)
{
    std::string first, second;
    return ReadWholeFile(a, first) && ReadWholeFile(b, second) && first == second;
}

bool DirectoryPresent(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Tests by opening for reading, so a key whose access list refuses that counts as absent.
bool KeyExists(HKEY root, const std::string& subKey)
{
    RegKey key;
    return RegOpenKeyExA(root, subKey.c_str(), 0, KEY_READ, key.Out()) == ERROR_SUCCESS;
}

// Just the bare name in any case matches; a full path to the same file goes through the private
// profile functions instead.
bool IsWinIni(const std::string& file)
{
    return lstrcmpiA(file.c_str(), "win.ini") == 0;
}

// Reads an INI value; false when the key is absent.
bool ReadIni(const std::string& file, const std::string& section, const std::string& key,
             std::string& value)
{
    // Two different defaults tell an absent key from an empty value.
    char a[4096], b[4096];
    if (IsWinIni(file)) {
        GetProfileStringA(section.c_str(), key.c_str(), "\x01", a, sizeof a);
        GetProfileStringA(section.c_str(), key.c_str(), "\x02", b, sizeof b);
    } else {
        GetPrivateProfileStringA(section.c_str(), key.c_str(), "\x01", a, sizeof a, file.c_str());
        GetPrivateProfileStringA(section.c_str(), key.c_str(), "\x02", b, sizeof b, file.c_str());
    }
    // An absent key returns each call's own default. A stored value, even one equal to the first
    // default, comes back the same from both calls and so counts as present.
    if (std::strcmp(a, "\x01") == 0 && std::strcmp(b, "\x02") == 0)
        return false;
    value = a;
    return true;
}

bool SectionHasKeys(const std::string& file, const std::string& section)
{
    char keys[8192];
    // Without a key name the call returns the names of all keys in the section; a length of 0
    // means that the section is missing or empty.
    const DWORD n = IsWinIni(file)
        ? GetProfileStringA(section.c_str(), nullptr, "", keys, sizeof keys)
        : GetPrivateProfileStringA(section.c_str(), nullptr, "", keys, sizeof keys, file.c_str());
    return n > 0;
}

// The registry key a WIN.INI entry is kept in when the system maps the
// section there (IniFileMapping: a value per section, or a sub-key per section
// with a value per entry and a default); false when the entry lives in the file.
bool WinIniMappedKey(const std::string& section, const std::string& key, HKEY& root,
                     std::string& subKey)
{
    const std::string mapping = "Software\\Microsoft\\Windows NT\\CurrentVersion\\IniFileMapping\\win.ini";
    char target[1024] = {};
    DWORD size = sizeof target - 1;
    // The most specific place is asked first: a value for this entry in the section's sub-key,
    // then that sub-key's default value, then a value for the whole section in the win.ini key.
    bool found = RegGetValueA(HKEY_LOCAL_MACHINE, (mapping + "\\" + section).c_str(), key.c_str(),
                              RRF_RT_REG_SZ, nullptr, target, &size) == ERROR_SUCCESS;
    if (!found) {
        // The failed call may have changed size, so it is set again before each attempt.
        size = sizeof target - 1;
        found = RegGetValueA(HKEY_LOCAL_MACHINE, (mapping + "\\" + section).c_str(), nullptr,
                             RRF_RT_REG_SZ, nullptr, target, &size) == ERROR_SUCCESS;
    }
    if (!found) {
        size = sizeof target - 1;
        found = RegGetValueA(HKEY_LOCAL_MACHINE, mapping.c_str(), section.c_str(), RRF_RT_REG_SZ, nullptr,
                             target, &size) == ERROR_SUCCESS;
    }
    if (!found)
        return false;
    // Leading '!', '#' and '@' only steer how the mapping is read.
    std::string text = target;
    while (!text.empty() && (text[0] == '!' || text[0] == '#' || text[0] == '@'))
        text.erase(0, 1);
    // "USR:Software\\X" means Software\\X below HKEY_CURRENT_USER, and "SYS:" does the same for
    // HKEY_LOCAL_MACHINE. With any other start no key is reported.
    if (text.compare(0, 4, "USR:") == 0)
        root = HKEY_CURRENT_USER;
    else if (text.compare(0, 4, "SYS:") == 0)
        root = HKEY_LOCAL_MACHINE;
    else
        return false;
    subKey = text.substr(4);
    return !subKey.empty();
}

// A null value deletes the entry and a null key deletes the whole section; Undo uses both forms.
bool WriteIni(const std::string& file, const std::string& section, const char* key,
              const char* value)
{
    return IsWinIni(file) ? WriteProfileStringA(section.c_str(), key, value) != 0
                          : WritePrivateProfileStringA(section.c_str(), key, value, file.c_str()) != 0;
}

DEVMODEA MakeDevMode(const std::string& printerName)
{
    DEVMODEA dm = {};
    // Cuts a long name to 31 characters and the closing zero, the room dmDeviceName has.
    lstrcpynA(reinterpret_cast<char*>(dm.dmDeviceName), printerName.c_str(), CCHDEVICENAME);
    dm.dmSpecVersion = DM_SPECVERSION;
    dm.dmSize = sizeof dm;
    // Names the members that hold a value; a driver ignores the others, so a member set below
    // needs its flag here.
    dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES;
    dm.dmOrientation = DMORIENT_PORTRAIT;
    dm.dmPaperSize = DMPAPER_A4;
    dm.dmCopies = 1;
    return dm;
}

// The two libraries lie beside the test program; InstallDriver copies them under the file names
// the driver asks for.
constexpr const char* STANDIN_DRIVER = "ORVDRV02.DLL";
constexpr const char* STANDIN_CONFIG = "ORVCFG02.DLL";

constexpr const char* PRINT_ENVIRONMENTS = "System\\CurrentControlSet\\Control\\Print\\Environments";
// Stands in the registry path when a driver names no environment; the spooler calls get a null
// pointer in that case.
constexpr const char* NATIVE_ENVIRONMENT = "Windows x64";
constexpr const char* DEVICES_KEY = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Devices";
constexpr const char* PRINTER_PORTS_KEY = "Software\\Microsoft\\Windows NT\\CurrentVersion\\PrinterPorts";
constexpr const char* WINDOWS_KEY = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows";

// Whether the spooler lists a driver of that name in the environment.
bool DriverListed(const std::string& environment, const std::string& name)
{
    char* env = environment.empty() ? nullptr : const_cast<char*>(environment.c_str());
    DWORD needed = 0, returned = 0;
    // The first call only reports the size needed. Zero means that there is nothing to list, and
    // the function then returns false without a second call.
    EnumPrinterDriversA(nullptr, env, 2, nullptr, 0, &needed, &returned);
    std::vector<BYTE> buffer(needed ? needed : 1);
    if (!needed || !EnumPrinterDriversA(nullptr, env, 2, buffer.data(), needed, &needed, &returned))
        return false;
    const auto* drivers = reinterpret_cast<const DRIVER_INFO_2A*>(buffer.data());
    for (DWORD i = 0; i < returned; ++i)
        if (drivers[i].pName && lstrcmpiA(drivers[i].pName, name.c_str()) == 0)
            return true;
    return false;
}

} // namespace

// Asks the spooler to open the name, whereas PrinterListed searches the local list for exactly the
// same spelling.
bool PrinterInstalled(const std::string& name)
{
    HANDLE printer = nullptr;
    if (!OpenPrinterA(const_cast<char*>(name.c_str()), &printer, nullptr))
        return false;
    ClosePrinter(printer);
    return true;
}

std::vector<std::string> ListedPrinters()
{
    std::vector<std::string> names;
    DWORD needed = 0, returned = 0;
    EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &returned);
    // At least one byte, so that data() is a usable pointer even when there are no printers.
    std::vector<BYTE> buffer(needed ? needed : 1);
    if (!EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 4, buffer.data(), needed, &needed, &returned))
        return names;
    const auto* printers = reinterpret_cast<const PRINTER_INFO_4A*>(buffer.data());
    for (DWORD i = 0; i < returned; ++i)
        if (printers[i].pPrinterName)
            names.push_back(printers[i].pPrinterName);
    return names;
}

bool PrinterListed(const std::string& name)
{
    const std::vector<std::string> names = ListedPrinters();
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The journal stores these short names and RootFromName turns them back, so a root added here must
// be added there too. Other roots give an empty text, which reads back as null.
const char* RootName(HKEY root)
{
    if (root == HKEY_LOCAL_MACHINE)
        return "HKLM";
    if (root == HKEY_CURRENT_USER)
        return "HKCU";
    if (root == HKEY_CLASSES_ROOT)
        return "HKCR";
    if (root == HKEY_USERS)
        return "HKU";
    return "";
}

HKEY RootFromName(const std::string& name)
{
    if (name == "HKLM")
        return HKEY_LOCAL_MACHINE;
    if (name == "HKCU")
        return HKEY_CURRENT_USER;
    if (name == "HKCR")
        return HKEY_CLASSES_ROOT;
    if (name == "HKU")
        return HKEY_USERS;
    return nullptr;
}

// --- facts ---

std::string TestWorld::DriverDirectory(const std::string& environment)
{
    char buffer[MAX_PATH] = {};
    DWORD needed = 0;
    if (!GetPrinterDriverDirectoryA(nullptr,
                                    environment.empty() ? nullptr : const_cast<char*>(environment.c_str()),
                                    1, reinterpret_cast<BYTE*>(buffer), sizeof buffer, &needed))
        return "";
    return WithBackslash(buffer);
}

std::string TestWorld::ProgramDirectory()
{
    char buffer[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    // A result as large as the buffer means that the path was cut off, and a cut path would name
    // another place.
    if (n == 0 || n >= sizeof buffer)
        return "";
    std::string path(buffer);
    return WithBackslash(path.substr(0, path.find_last_of('\\')));
}

std::string TestWorld::TempDirectory()
{
    char buffer[MAX_PATH] = {};
    const DWORD n = GetTempPathA(sizeof buffer, buffer);
    if (n == 0 || n >= sizeof buffer)
        return "";
    return WithBackslash(buffer);
}

std::string TestWorld::PlacePath(Place place)
{
    char buffer[MAX_PATH] = {};
    switch (place) {
    case Place::DriverDir:
        return DriverDirectory();
    case Place::DriverDir3: {
        const std::string dir = DriverDirectory();
        // Without the check a failed lookup would become "3\\", a path relative to the current
        // folder.
        return dir.empty() ? dir : dir + "3\\";
    }
    case Place::DriverDirW40:
        return DriverDirectory("Windows 4.0");
    case Place::SystemDir:
        if (GetSystemDirectoryA(buffer, sizeof buffer) == 0)
            return "";
        return WithBackslash(buffer);
    case Place::WindowsDir:
        if (GetWindowsDirectoryA(buffer, sizeof buffer) == 0)
            return "";
        return WithBackslash(buffer);
    case Place::ProgramDir:
        return ProgramDirectory();
    case Place::TempDir:
        return TempDirectory();
    }
    return "";
}

// --- journal ---

TestWorld::TestWorld(const std::string& journalName)
{
    // Only the paths are set. A journal of the same name left by an earlier run is kept and added
    // to, so Remove undoes that run's entries as well.
    const std::string temp = TempDirectory();
    journalPath = temp + journalName + ".journal";
    backupDir = temp + journalName + ".backup\\";
}

void TestWorld::Journal(const std::vector<std::string>& fields)
{
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i)
            line += '\t';
        line += Escape(fields[i]);
    }
    // The file is opened and closed for each entry, so the entry has left this process before the
    // caller makes its change and is there even if the test then crashes. Binary mode keeps the
    // line end a single byte.
    std::ofstream out(journalPath, std::ios::app | std::ios::binary);
    out << line << '\n';
}

std::vector<std::string> TestWorld::Entries() const
{
    std::vector<std::string> lines;
    // Read anew on each call; without a journal file the list is empty.
    std::ifstream in(journalPath, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty())
            lines.push_back(line);
    }
    return lines;
}

std::vector<std::vector<std::string>> TestWorld::EntryFields() const
{
    std::vector<std::vector<std::string>> entries;
    for (const std::string& line : Entries())
        entries.push_back(SplitLine(line));
    return entries;
}

bool TestWorld::Fail(const std::string& what)
{
    char code[32];
    // Takes the last error as it stands, so no other system call should come between the failure
    // and this one. The result is false in every case, which lets callers write "return
    // Fail(...)".
    std::snprintf(code, sizeof code, " (error %lu)", GetLastError());
    errors.push_back(what + code);
    return false;
}

// --- files and folders ---

bool TestWorld::EnsureDirectory(const std::string& path)
{
    std::string dir = path;
    while (!dir.empty() && dir.back() == '\\')
        dir.pop_back();
    if (dir.empty() || DirectoryPresent(dir))
        return true;
    const std::string parent = Parent(dir);
    // Parents come first, so each missing folder gets an entry of its own and the reverse undo
    // meets the deepest one first. If C:\\t exists, asking for C:\\t\\a\\b journals C:\\t\\a and
    // then C:\\t\\a\\b. A parent ending in a colon is a drive and is not created.
    if (!parent.empty() && parent.back() != ':' && !EnsureDirectory(parent))
        return false;
    // Written before the folder is made; should the creation fail, Undo accepts that the folder is
    // absent.
    Journal({"dir", dir});
    if (!CreateDirectoryA(dir.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return Fail("CreateDirectoryA " + dir);
    return true;
}

bool TestWorld::MakeDirectory(const std::string& path)
{
    return EnsureDirectory(path);
}

bool TestWorld::Journaled(const std::string& kind, const std::string& first) const
{
    for (const std::string& line : Entries()) {
        const std::vector<std::string> fields = SplitLine(line);
        // Case is ignored, as Windows does for file names, so two spellings of one path count as
        // the same file.
        if (fields.size() > 1 && fields[0] == kind && lstrcmpiA(fields[1].c_str(), first.c_str()) == 0)
            return true;
    }
    return false;
}

// Must run before the file is changed or created, because the backup is a copy of what is there at
// this moment.
bool TestWorld::JournalFile(const std::string& path)
{
    if (Journaled("file", path))
        return true; // ours already: removal deletes it (and restores its backup)
    std::string backup;
    if (FileExists(path)) {
        if (!EnsureDirectory(backupDir))
            return false;
        char name[32];
        // The number of entries serves as the name. Each backup adds two entries, so the number
        // does not come again: a backup named "7" is followed by "9" at the earliest.
        std::snprintf(name, sizeof name, "%u", static_cast<unsigned>(Entries().size()));
        backup = backupDir + name;
        if (!CopyFileA(path.c_str(), backup.c_str(), FALSE))
            return Fail("back up " + path);
        // Undoing backwards restores the original first, then deletes the backup, and later
        // removes the backup folder, whose entry was written before both.
        Journal({"file", backup, ""}); // the backup itself goes at the end
    }
    Journal({"file", path, backup});
    return true;
}

// A key that exists already gets no entry and so is left alone by the removal, even if it is empty
// by then.
void TestWorld::JournalSideEffectKey(HKEY root, const std::string& subKey)
{
    // A key the spooler creates on the side; removal deletes it when it is
    // empty again.
    if (!KeyExists(root, subKey))
        Journal({"emptykey", RootName(root), subKey});
}

bool TestWorld::PutFile(const std::string& path, const std::string& content)
{
    // The folder has to exist and the old content has to be saved before the stream below
    // truncates the file.
    if (!EnsureDirectory(Parent(path)) || !JournalFile(path))
        return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    // Closed before the test, because a failure to write the last buffered bytes shows only then.
    out.close();
    if (!out)
        return Fail("write " + path);
    return true;
}

bool TestWorld::PutFileAt(Place place, const std::string& name, const std::string& content)
{
    const std::string dir = PlacePath(place);
    if (dir.empty())
        return Fail("no folder for " + name);
    return PutFile(dir + name, content);
}

bool TestWorld::CopyFileTo(const std::string& sourceName, const std::string& targetPath)
{
    std::ifstream in(ProgramDirectory() + sourceName, std::ios::binary);
    if (!in)
        return Fail("stand-in missing: " + ProgramDirectory() + sourceName);
    std::ostringstream content;
    content << in.rdbuf();
    // Written through PutFile rather than copied directly, so that the target is journaled and
    // backed up like any other file.
    return PutFile(targetPath, content.str());
}

bool TestWorld::InstallScript(Place place, const std::string& content, const std::string& name)
{
    return PutFileAt(place, name, content);
}

// --- registry ---

bool TestWorld::EnsureKey(HKEY root, const std::string& subKey)
{
    if (KeyExists(root, subKey))
        return true;
    // Journal the topmost missing key: deleting its tree takes everything below.
    std::string top = subKey;
    // Climbs while the parent is missing too. With only Software present, "Software\\A\\B" moves
    // top from "Software\\A\\B" to "Software\\A" and stops there.
    for (std::string parent = Parent(top); !parent.empty() && !KeyExists(root, parent);
         parent = Parent(parent))
        top = parent;
    Journal({"regkey", RootName(root), top});
    RegKey key;
    // Creates all missing levels in one call, which is why the one entry for the topmost is
    // enough.
    if (RegCreateKeyExA(root, subKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.Out(),
                        nullptr) != ERROR_SUCCESS)
        return Fail(std::string("RegCreateKeyExA ") + subKey);
    return true;
}

bool TestWorld::CreateRegistryKey(HKEY root, const std::string& subKey)
{
    return EnsureKey(root, subKey);
}

bool TestWorld::SetRegistryValue(HKEY root, const std::string& subKey, const std::string& valueName,
                                 DWORD type, const void* data, DWORD size)
{
    // Has to be asked before EnsureKey, after which the key exists in any case.
    const bool keyExisted = KeyExists(root, subKey);
    if (!EnsureKey(root, subKey))
        return false;
    RegKey key;
    if (RegOpenKeyExA(root, subKey.c_str(), 0, KEY_ALL_ACCESS, key.Out()) != ERROR_SUCCESS)
        return Fail("RegOpenKeyExA " + subKey);
    if (keyExisted) {
        // Remember the old value; a key we created goes as a whole.
        DWORD oldType = 0, oldSize = 0;
        if (RegQueryValueExA(key.Get(), valueName.c_str(), nullptr, &oldType, nullptr, &oldSize) ==
            ERROR_SUCCESS) {
            // One byte more than needed keeps data() usable for a value without data.
            std::vector<BYTE> old(oldSize + 1);
            RegQueryValueExA(key.Get(), valueName.c_str(), nullptr, &oldType, old.data(), &oldSize);
            // The "1" says that a value was there, followed by its type and its bytes in hex. The
            // "0" in the other branch makes Undo delete the value instead.
            Journal({"regvalue", RootName(root), subKey, valueName, "1", std::to_string(oldType),
                     Hex(old.data(), oldSize)});
        } else {
            Journal({"regvalue", RootName(root), subKey, valueName, "0", "", ""});
        }
    }
    if (RegSetValueExA(key.Get(), valueName.c_str(), 0, type, static_cast<const BYTE*>(data), size) !=
        ERROR_SUCCESS)
        return Fail("RegSetValueExA " + subKey + "\\" + valueName);
    return true;
}

bool TestWorld::SetRegistryString(HKEY root, const std::string& subKey, const std::string& valueName,
                                  const std::string& data)
{
    // The size of a REG_SZ value includes the closing zero, hence the one more.
    return SetRegistryValue(root, subKey, valueName, REG_SZ, data.c_str(),
                            static_cast<DWORD>(data.size() + 1));
}

bool TestWorld::SetRegistryDword(HKEY root, const std::string& subKey, const std::string& valueName,
                                 DWORD data)
{
    return SetRegistryValue(root, subKey, valueName, REG_DWORD, &data, sizeof data);
}

bool TestWorld::SetWineVersion(const std::string& exeName, const std::string& version)
{
    // Wine looks under AppDefaults for settings of a single program, so other programs in the
    // prefix keep their version.
    return SetRegistryString(HKEY_CURRENT_USER, "Software\\Wine\\AppDefaults\\" + exeName, "Version",
                             version);
}

// --- INI ---

bool TestWorld::SetIniString(const std::string& file, const std::string& section,
                             const std::string& key, const std::string& value)
{
    if (!IsWinIni(file) && !FileExists(file)) {
        // Creating the empty file through PutFile journals it, so the removal deletes a file that
        // was not there before.
        if (!PutFile(file, ""))
            return false;
    }
    // A mapped WIN.INI section is a registry key that the write creates when
    // it is missing; it goes again when it is empty.
    HKEY mappedRoot = nullptr;
    std::string mappedKey;
    if (IsWinIni(file) && WinIniMappedKey(section, key, mappedRoot, mappedKey))
        JournalSideEffectKey(mappedRoot, mappedKey);
    // This entry comes before the one for the key. In reverse the key is restored first, and the
    // section is then deleted if nothing is left in it.
    if (!SectionHasKeys(file, section))
        Journal({"inisection", file, section});
    std::string old;
    if (ReadIni(file, section, key, old))
        Journal({"ini", file, section, key, "1", old});
    else
        Journal({"ini", file, section, key, "0", ""});
    // The old value has been journaled by now; after the write it could not be read any more.
    if (!WriteIni(file, section, key.c_str(), value.c_str()))
        return Fail("write INI " + file + " [" + section + "] " + key);
    return true;
}

// --- spooler ---

bool TestWorld::InstallDriver(const DriverSpec& driver)
{
    const std::string dir = DriverDirectory(driver.environment);
    if (dir.empty())
        return Fail("no driver directory for " + driver.name);
    // The files go into the driver directory itself, where the spooler looks for them when
    // AddPrinterDriverA names them without a path.
    if (!CopyFileTo(STANDIN_DRIVER, dir + driver.driverFile) ||
        !CopyFileTo(STANDIN_CONFIG, dir + driver.configFile) ||
        !PutFile(dir + driver.dataFile, "*% stand-in printer description of " + driver.name + "\r\n"))
        return false;
    std::string dependents; // multi-text: names, then one more zero
    for (const std::string& file : driver.dependentFiles) {
        if (!PutFile(dir + file, "stand-in file of " + driver.name + "\r\n"))
            return false;
        dependents += file;
        dependents += '\0';
    }
    // Two files A.DLL and B.DLL give "A.DLL\\0B.DLL\\0\\0"; the second zero in a row ends the
    // list.
    dependents += '\0';

    // The spooler copies the files into a version sub-folder and creates the
    // environment's driver keys: journal what it will touch.
    const std::string environmentKey = std::string(PRINT_ENVIRONMENTS) + "\\" +
        (driver.environment.empty() ? NATIVE_ENVIRONMENT : driver.environment) + "\\Drivers";
    JournalSideEffectKey(HKEY_LOCAL_MACHINE, environmentKey);
    std::vector<std::string> files = {driver.driverFile, driver.configFile, driver.dataFile};
    files.insert(files.end(), driver.dependentFiles.begin(), driver.dependentFiles.end());
    // The entries cover all four version folders, whichever of them the spooler then uses; those
    // for items that never appear find nothing to undo.
    for (const char* version : {"0", "1", "2", "3"}) {
        JournalSideEffectKey(HKEY_LOCAL_MACHINE, environmentKey + "\\Version-" + version);
        const std::string sub = dir + version;
        // The folder is journaled but not created here, as the spooler makes it. Its entry
        // precedes those of its files, so the reverse undo empties the folder before removing it.
        if (!DirectoryPresent(sub))
            Journal({"dir", sub});
        for (const std::string& file : files) {
            if (!JournalFile(sub + "\\" + file))
                return false;
        }
    }

    // Journaled after all of its files, so that Undo takes the driver from the spooler before it
    // deletes them.
    Journal({"driver", driver.environment, driver.name});
    DRIVER_INFO_3A info = {};
    info.cVersion = 3;
    info.pName = const_cast<char*>(driver.name.c_str());
    info.pEnvironment = driver.environment.empty() ? nullptr : const_cast<char*>(driver.environment.c_str());
    // File names only: the spooler finds them in its driver directory.
    info.pDriverPath = const_cast<char*>(driver.driverFile.c_str());
    info.pConfigFile = const_cast<char*>(driver.configFile.c_str());
    info.pDataFile = const_cast<char*>(driver.dataFile.c_str());
    // Points into the local text above, which therefore must stay unchanged until the call
    // returns.
    info.pDependentFiles = driver.dependentFiles.empty() ? nullptr : &dependents[0];
    if (!AddPrinterDriverA(nullptr, 3, reinterpret_cast<BYTE*>(&info)))
        return Fail("AddPrinterDriverA " + driver.name);
    return true;
}

// The driver must be installed before the printer. The reverse undo then deletes the printer
// first, as the spooler refuses to delete a driver still in use.
bool TestWorld::InstallPrinter(const PrinterSpec& printer)
{
    DEVMODEA dm = MakeDevMode(printer.name);
    PRINTER_INFO_2A info = {};
    info.pPrinterName = const_cast<char*>(printer.name.c_str());
    info.pPortName = const_cast<char*>(printer.port.c_str());
    info.pDriverName = const_cast<char*>(printer.driver.c_str());
    info.pPrintProcessor = const_cast<char*>("winprint");
    info.pDatatype = const_cast<char*>("RAW");
    // The spooler call reads the structure through this pointer, so dm has to live until
    // AddPrinterA returns.
    info.pDevMode = &dm;
    info.Attributes = printer.attributes;

    for (const char* key : {DEVICES_KEY, PRINTER_PORTS_KEY})
        JournalSideEffectKey(HKEY_CURRENT_USER, key);
    Journal({"printer", printer.name});
    Printer handle(::AddPrinterA(nullptr, 2, reinterpret_cast<BYTE*>(&info)));
    if (!handle.Get())
        return Fail("AddPrinterA " + printer.name);
    if (printer.driverTag) {
        // Sent with its closing zero, two bytes in all. Printer data needs no journal entry of its
        // own because it is deleted together with the printer.
        static const char tag[] = "1";
        if (SetPrinterDataA(handle.Get(), const_cast<char*>("TavrelDriver02"), REG_SZ,
                            reinterpret_cast<BYTE*>(const_cast<char*>(tag)), sizeof tag) != ERROR_SUCCESS)
            return Fail("SetPrinterDataA TavrelDriver02 " + printer.name);
    }
    if (!printer.veilorPrinter.empty()) {
        if (SetPrinterDataA(handle.Get(), const_cast<char*>("VeilorPrinter"), REG_SZ,
                            reinterpret_cast<BYTE*>(const_cast<char*>(printer.veilorPrinter.c_str())),
                            static_cast<DWORD>(printer.veilorPrinter.size() + 1)) != ERROR_SUCCESS)
            return Fail("SetPrinterDataA VeilorPrinter " + printer.name);
    }
    return true;
}

bool TestWorld::MakeDefault(const std::string& printerName)
{
    JournalSideEffectKey(HKEY_CURRENT_USER, WINDOWS_KEY);
    std::string old;
    // The default printer is the "device" entry of the [windows] section in WIN.INI, so the old
    // one is journaled as an ordinary "ini" entry and Undo writes it back like any other.
    if (ReadIni("win.ini", "windows", "device", old))
        Journal({"ini", "win.ini", "windows", "device", "1", old});
    else
        Journal({"ini", "win.ini", "windows", "device", "0", ""});
    if (!::SetDefaultPrinterA(printerName.c_str()))
        return Fail("SetDefaultPrinterA " + printerName);
    return true;
}

// --- removal ---

bool TestWorld::Undo(const std::vector<std::string>& f)
{
    // Four helpers get the entry before the kinds below are tried, each with its own sign for an
    // entry that is not its: false here and for the printer helper, a negative number for the
    // driver helper, SETTINGS_NOT_MINE for settings.
    if (bool undone = true; UndoFileEntry(f, undone)) return undone; // locks (FileWorld.cpp)
    const std::string& kind = f[0];
    if (const int driverEntry = UndoDriverEntry(f); driverEntry >= 0) return driverEntry == 1;
    if (bool done = true; UndoPrinterEntry(f, done)) return done;
    auto field = [&f](std::size_t i) -> const std::string& {
        // Lasts for the whole program, so the reference returned for a missing field stays valid.
        // A shortened entry thus reads as empty fields and not past the end.
        static const std::string none;
        return i < f.size() ? f[i] : none;
    };

    if (const int settings = UndoSettings(f); settings != SETTINGS_NOT_MINE) return settings != 0;
    if (kind == "printer") {
        // Deleting needs more rights than opening with defaults gives, so they are asked for
        // explicitly.
        PRINTER_DEFAULTSA defaults = {nullptr, nullptr, PRINTER_ALL_ACCESS};
        Printer handle;
        if (!OpenPrinterA(const_cast<char*>(field(1).c_str()), handle.Out(), &defaults))
            return true; // already gone
        if (!DeletePrinter(handle.Get()))
            return Fail("DeletePrinter " + field(1));
        return true;
    }
    if (kind == "driver") {
        const std::string& env = field(1);
        if (!DeletePrinterDriverA(nullptr, env.empty() ? nullptr : const_cast<char*>(env.c_str()),
                                  const_cast<char*>(field(2).c_str()))) {
            const DWORD error = GetLastError();
            // DriverListed is asked only when none of the three codes fits; if the spooler no
            // longer lists the driver, the entry counts as undone.
            if (error == ERROR_UNKNOWN_PRINTER_DRIVER || error == ERROR_INVALID_PARAMETER ||
                error == ERROR_FILE_NOT_FOUND || !DriverListed(env, field(2)))
                return true; // already gone (Wine answers 1801 or no error at all)
            return Fail("DeletePrinterDriverA " + field(2));
        }
        return true;
    }
    if (kind == "file") {
        const std::string& path = field(1);
        const std::string& backup = field(2);
        // A file that holds what it held before needs nothing: a stand-in
        // DLL that an earlier program left behind (its deletion waits for the
        // prefix's restart) may be loaded by this process and cannot be
        // replaced, but it is already as it was.
        if (!backup.empty() && SameContent(path, backup))
            return true;
        // DeleteFileA refuses a read-only file, so the attributes are cleared first.
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (!DeleteFileA(path.c_str()) && FileExists(path)) {
            // Still mapped by a process (a configuration DLL the spooler
            // loaded): delete it when the prefix restarts.
            if (!MoveFileExA(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT))
                return Fail("DeleteFileA " + path);
            // Without a backup the pending deletion is all that is needed. With one the old
            // content is still not back, so the entry counts as failed.
            return backup.empty() ? true : Fail("file in use, backup not restored: " + path);
        }
        if (!backup.empty() && !CopyFileA(backup.c_str(), path.c_str(), FALSE))
            return Fail("restore " + path);
        return true;
    }
    if (kind == "dir") {
        // Only an empty folder can be removed. One that still holds files the journal does not
        // know stays and is reported, while one already gone is accepted.
        if (!RemoveDirectoryA(field(1).c_str()) && DirectoryPresent(field(1)))
            return Fail("RemoveDirectoryA " + field(1));
        return true;
    }
    if (kind == "regkey") {
        const HKEY root = RootFromName(field(1));
        const LONG rc = RegDeleteTreeA(root, field(2).c_str());
        if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) {
            // The registry function returns its code instead of setting the last error, from which
            // Fail takes the number it reports.
            SetLastError(rc);
            return Fail("RegDeleteTreeA " + field(2));
        }
        // Takes the key itself if it is still there; the result does not matter, since the key is
        // usually gone by now.
        RegDeleteKeyA(root, field(2).c_str());
        return true;
    }
    if (kind == "emptykey") {
        const HKEY root = RootFromName(field(1));
        RegKey key;
        if (RegOpenKeyExA(root, field(2).c_str(), 0, KEY_READ, key.Out()) != ERROR_SUCCESS)
            return true;
        DWORD subKeys = 0, values = 0;
        if (RegQueryInfoKeyA(key.Get(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values,
                             nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
            subKeys == 0 && values == 0) {
            // Closed before the deletion and cleared, so that the destructor does not close the
            // handle a second time.
            RegCloseKey(*key.Out());
            *key.Out() = nullptr;
            RegDeleteKeyA(root, field(2).c_str());
        }
        return true;
    }
    if (kind == "regvalue") {
        const HKEY root = RootFromName(field(1));
        RegKey key;
        if (field(4) == "1") {
            // Creates rather than opens, because the program under test may have deleted the key
            // together with the old value.
            if (RegCreateKeyExA(root, field(2).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                key.Out(), nullptr) != ERROR_SUCCESS)
                return Fail("RegCreateKeyExA " + field(2));
            const std::vector<BYTE> data = Unhex(field(6));
            if (RegSetValueExA(key.Get(), field(3).c_str(), 0, std::stoul(field(5)),
                               data.empty() ? nullptr : data.data(),
                               static_cast<DWORD>(data.size())) != ERROR_SUCCESS)
                return Fail("restore value " + field(2) + "\\" + field(3));
            return true;
        }
        // No value was there before, so it is deleted; a key or value already missing is just as
        // good.
        if (RegOpenKeyExA(root, field(2).c_str(), 0, KEY_ALL_ACCESS, key.Out()) == ERROR_SUCCESS)
            RegDeleteValueA(key.Get(), field(3).c_str());
        return true;
    }
    if (kind == "ini") {
        const std::string& file = field(1);
        // With the file gone there is nothing to restore, and writing would create it again.
        if (!IsWinIni(file) && !FileExists(file))
            return true;
        const bool restored = field(4) == "1"
            ? WriteIni(file, field(2), field(3).c_str(), field(5).c_str())
            : WriteIni(file, field(2), field(3).c_str(), nullptr);
        std::string left; // deleting an entry the program under test already removed fails
        // A failed write of an old value is always an error. A failed deletion is one only if the
        // entry can still be read.
        if (!restored && (field(4) == "1" || ReadIni(file, field(2), field(3), left)))
            return Fail("restore INI " + file + " [" + field(2) + "] " + field(3));
        return true;
    }
    if (kind == "inisection") {
        const std::string& file = field(1);
        // Deletes the section only when no key is left in it, which keeps entries that others have
        // added meanwhile.
        if ((IsWinIni(file) || FileExists(file)) && !SectionHasKeys(file, field(2)))
            WriteIni(file, field(2), nullptr, nullptr);
        return true;
    }
    errors.push_back("unknown journal entry: " + kind);
    return false;
}

bool TestWorld::Remove()
{
    const std::vector<std::string> lines = Entries();
    bool ok = true;
    // Backwards, since later entries build on earlier ones: files lie in folders made before them,
    // and printers use drivers installed before them.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        // A failure is remembered but does not stop the loop, so the remaining entries are still
        // undone; errors holds the details.
        if (!Undo(SplitLine(*it)))
            ok = false;
    }
    // The journal goes even after a failure, so a second call finds no entries and returns true.
    DeleteFileA(journalPath.c_str());
    return ok;
}

void DeleteFolderTree(const std::string& folder)
{
    WIN32_FIND_DATAA entry = {};
    HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = entry.cFileName;
            if (name == "." || name == "..")
                continue;
            const std::string path = folder + "\\" + name;
            if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                !(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                DeleteFolderTree(path);
            else if (!DeleteFileA(path.c_str()))
                RemoveDirectoryA(path.c_str());
        } while (FindNextFileA(find, &entry));
        FindClose(find);
    }
    RemoveDirectoryA(folder.c_str());
}

std::vector<std::string> FoldersIn(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA entry = {};
    HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::string name = entry.cFileName;
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != "." && name != "..")
            names.push_back(name);
    } while (FindNextFileA(find, &entry));
    FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
}

std::string DefaultBackupsFolder()
{
    return TestWorld::CommonAppDataDirectory() + "drvuninst\\Backups";
}

} // namespace testworld
