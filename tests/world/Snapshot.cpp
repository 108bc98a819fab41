#include "Snapshot.h"

#include "TestWorld.h"

#include <windows.h>
#include <winspool.h>

#include <algorithm>
#include <cstdio>
#include <map>

namespace testworld {

namespace {

// The names of a key's sub-keys.
std::vector<std::string> SubKeysOf(HKEY key)
{
    std::vector<std::string> names;
    for (DWORD i = 0;; ++i) {
        char child[512];
        // Set again each round, because the call replaces it with the length of the name found.
        DWORD childSize = sizeof child;
        if (RegEnumKeyExA(key, i, child, &childSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.push_back(child);
    }
    return names;
}

std::vector<std::string> SubKeys(HKEY root, const std::string& subKey)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return {};
    std::vector<std::string> names = SubKeysOf(key);
    RegCloseKey(key);
    return names;
}

// Lists the key, then its values, then its sub-keys, depth first. An empty subKey opens the root
// itself, so the names then start at "HKLM" without a backslash. A key that cannot be opened is
// left out with everything below it.
void AddKey(std::vector<std::string>& lines, HKEY root, const std::string& subKey)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    const std::string name = std::string(RootName(root)) + (subKey.empty() ? "" : "\\" + subKey);
    lines.push_back("reg " + name);
    for (DWORD i = 0;; ++i) {
        // Value names have at most 16383 characters, plus the closing zero. This buffer and the
        // data buffer take about 24 KB of stack on each level of the recursion, so larger ones
        // cost that much more per level.
        char valueName[16384];
        DWORD nameSize = sizeof valueName;
        BYTE data[8192];
        DWORD dataSize = sizeof data;
        DWORD type = 0;
        const LONG rc = RegEnumValueA(key, i, valueName, &nameSize, nullptr, &type, data, &dataSize);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        // Data of more than 8192 bytes gives ERROR_MORE_DATA. Such a value still gets its line,
        // with an empty hex field, and the listing goes on.
        if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA)
            break;
        std::string hex;
        char pair[3];
        for (DWORD b = 0; rc == ERROR_SUCCESS && b < dataSize; ++b) {
            // Two digits per byte, so the bytes 1 and 255 become "01ff".
            std::snprintf(pair, sizeof pair, "%02x", data[b]);
            hex += pair;
        }
        lines.push_back("val " + name + "\t" + valueName + "\t" + std::to_string(type) + "\t" + hex);
    }
    // The names are collected while the key is open and visited after it is closed, so the
    // recursion holds one open key at a time, however deep the tree is.
    const std::vector<std::string> children = SubKeysOf(key);
    RegCloseKey(key);
    for (const std::string& child : children)
        AddKey(lines, root, subKey.empty() ? child : subKey + "\\" + child);
}

// dir must end in a backslash, since "*" and the names found are appended directly. An empty dir,
// which PlacePath gives on failure, is skipped; otherwise the search would list the current
// folder.
void AddFiles(std::vector<std::string>& lines, const std::string& dir, bool recurse)
{
    if (dir.empty())
        return;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((dir + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    std::vector<std::string> subdirs;
    do {
        const std::string name = found.cFileName;
        // Following these two would lead the recursion back into the same folder or its parent
        // without end.
        if (name == "." || name == "..")
            continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            lines.push_back("dir " + dir + name);
            if (recurse)
                subdirs.push_back(dir + name + "\\");
        } else {
            // Size is the one property recorded, so a file rewritten with other content of the
            // same length gives an equal line.
            lines.push_back("file " + dir + name + "\t" + std::to_string(found.nFileSizeLow));
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
    // Sub-folders wait until the search is closed, which keeps one search handle open at a time.
    for (const std::string& sub : subdirs)
        AddFiles(lines, sub, true);
}

// The spooler's objects: printers by name (level 4: no driver library is
// loaded for it); drivers of every environment and version, print
// processors and monitors as the spooler keeps them in the registry (asked
// through the spooler, Wine makes the keys of an environment it is asked
// about).
void AddSpooler(std::vector<std::string>& lines)
{
    for (const std::string& printer : ListedPrinters())
        lines.push_back("printer " + printer);
    const std::string print = "System\\CurrentControlSet\\Control\\Print\\";
    for (const std::string& environment : SubKeys(HKEY_LOCAL_MACHINE, print + "Environments")) {
        const std::string at = print + "Environments\\" + environment + "\\";
        // The version is walked but not written: a driver kept under two versions gives two equal
        // lines, which SortUnique later makes one.
        for (const std::string& version : SubKeys(HKEY_LOCAL_MACHINE, at + "Drivers"))
            for (const std::string& driver : SubKeys(HKEY_LOCAL_MACHINE, at + "Drivers\\" + version))
                lines.push_back("driver " + environment + "\t" + driver);
        for (const std::string& processor : SubKeys(HKEY_LOCAL_MACHINE, at + "Print Processors"))
            lines.push_back("processor " + environment + "\t" + processor);
    }
    for (const std::string& monitor : SubKeys(HKEY_LOCAL_MACHINE, print + "Monitors"))
        lines.push_back("monitor " + monitor);
}

void AddServices(std::vector<std::string>& lines)
{
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE);
    if (!manager)
        return;
    DWORD needed = 0, returned = 0, resume = 0;
    // Asks for the size alone; with no buffer the call fails and fills in needed.
    EnumServicesStatusA(manager, SERVICE_WIN32 | SERVICE_DRIVER, SERVICE_STATE_ALL, nullptr, 0, &needed, &returned,
                        &resume);
    std::vector<BYTE> buffer(needed ? needed : 1);
    // The first call may have moved the resume position, and the second has to start at the first
    // service.
    resume = 0;
    if (EnumServicesStatusA(manager, SERVICE_WIN32 | SERVICE_DRIVER, SERVICE_STATE_ALL,
                            reinterpret_cast<ENUM_SERVICE_STATUSA*>(buffer.data()), needed, &needed, &returned,
                            &resume)) {
        // The name pointers lead into the same buffer, so the texts are copied into lines before
        // it is freed.
        const auto* services = reinterpret_cast<const ENUM_SERVICE_STATUSA*>(buffer.data());
        for (DWORD i = 0; i < returned; ++i)
            lines.push_back(std::string("service ") + services[i].lpServiceName + "\t" +
                            (services[i].lpDisplayName ? services[i].lpDisplayName : ""));
    }
    CloseServiceHandle(manager);
}

// The state of one file or folder by its path (nothing when it is absent).
void AddPath(std::vector<std::string>& lines, const std::string& path)
{
    WIN32_FIND_DATAA found;
    // One search gives both attributes and size. It fails for a path ending in a backslash;
    // EnsureDirectory journals its folders without one.
    HANDLE search = FindFirstFileA(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    FindClose(search);
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        lines.push_back("dir " + path);
    else
        lines.push_back("file " + path + "\t" + std::to_string(found.nFileSizeLow));
}

// The keys and files the world's journal names, as they are now.
void AddWorldItems(std::vector<std::string>& lines, const TestWorld& world)
{
    for (const std::vector<std::string>& fields : world.EntryFields()) {
        if (fields.size() < 2)
            continue;
        const std::string& kind = fields[0];
        if ((kind == "file" || kind == "dir") && !fields[1].empty())
            AddPath(lines, fields[1]);
        else if ((kind == "regkey" || kind == "regvalue" || kind == "emptykey") && fields.size() > 2)
            AddKey(lines, RootFromName(fields[1]), fields[2]);
    }
}

// The part of a line that names its item: a value's key and name, else what
// stands before the first tab.
std::string ItemOf(const std::string& line)
{
    // "val HKLM\\A\tName\t1\t3100" gives "val HKLM\\A\tName", and "file C:\\a.txt\t12" gives "file
    // C:\\a.txt". A "reg" or "dir" line has no tab and is returned whole, as substr takes npos for
    // the rest of the text.
    std::size_t tab = line.find('\t');
    if (line.compare(0, 4, "val ") == 0 && tab != std::string::npos)
        tab = line.find('\t', tab + 1);
    return line.substr(0, tab);
}

void SortUnique(std::vector<std::string>& lines)
{
    // std::unique drops equal neighbours only, so the sort has to come first.
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
}

} // namespace

std::vector<std::string> SnapshotPrefix()
{
    std::vector<std::string> lines;
    AddKey(lines, HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Print");
    AddKey(lines, HKEY_LOCAL_MACHINE, "Software\\ORVANTA");
    AddKey(lines, HKEY_CURRENT_USER, "Software\\ORVANTA");
    AddKey(lines, HKEY_CURRENT_USER, "Software\\Microsoft\\Windows NT\\CurrentVersion");
    AddKey(lines, HKEY_CURRENT_USER, "Software\\Wine\\AppDefaults");
    // The spool folder is walked to the bottom; the four folders after it list just their own
    // entries.
    AddFiles(lines, TestWorld::PlacePath(Place::SystemDir) + "spool\\", true);
    AddFiles(lines, TestWorld::PlacePath(Place::WindowsDir), false);
    AddFiles(lines, TestWorld::PlacePath(Place::SystemDir), false);
    AddFiles(lines, TestWorld::PlacePath(Place::ProgramDir), false);
    AddFiles(lines, TestWorld::PlacePath(Place::TempDir), false);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// world may be null; then the items named by a journal are left out.
std::vector<std::string> SnapshotRemovalScope(const TestWorld* world)
{
    std::vector<std::string> lines = SnapshotPrefix();
    AddSpooler(lines);
    AddServices(lines);
    if (world)
        AddWorldItems(lines, *world);
    SortUnique(lines);
    return lines;
}

std::vector<std::string> SnapshotMachine()
{
    std::vector<std::string> lines;
    AddKey(lines, HKEY_LOCAL_MACHINE, "");
    // The current user's tree is a branch of HKEY_USERS and needs no pass of its own.
    AddKey(lines, HKEY_USERS, "");
    std::string windows = TestWorld::PlacePath(Place::WindowsDir);
    AddFiles(lines, windows, true);
    SortUnique(lines);
    return lines;
}

std::vector<std::string> SnapshotWorldFiles(const TestWorld& world)
{
    std::vector<std::string> lines;
    for (const std::vector<std::string>& fields : world.EntryFields()) {
        if (fields.size() < 2 || fields[0] != "file")
            continue;
        WIN32_FILE_ATTRIBUTE_DATA data = {};
        if (!GetFileAttributesExA(fields[1].c_str(), GetFileExInfoStandard, &data) ||
            (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            continue;
        const std::string bytes = FileText(fields[1]);
        unsigned long long digest = 1469598103934665603ull;
        for (unsigned char c : bytes)
            digest = (digest ^ c) * 1099511628211ull;
        char text[96];
        std::snprintf(text, sizeof text, "\t%zu\t%016llx\t%08lx\t%08lx%08lx", bytes.size(), digest,
                      static_cast<unsigned long>(data.dwFileAttributes),
                      static_cast<unsigned long>(data.ftLastWriteTime.dwHighDateTime),
                      static_cast<unsigned long>(data.ftLastWriteTime.dwLowDateTime));
        lines.push_back("bytes " + fields[1] + text);
    }
    SortUnique(lines);
    return lines;
}

// Works through maps, so the inputs need not be sorted and the results come out in item order.
// "file a\t5" before and "file a\t7" after make one changed pair.
SnapshotChanges CompareSnapshots(const std::vector<std::string>& before, const std::vector<std::string>& after)
{
    std::map<std::string, std::string> old, now;
    for (const std::string& line : before)
        old.emplace(ItemOf(line), line);
    for (const std::string& line : after)
        now.emplace(ItemOf(line), line);
    SnapshotChanges changes;
    for (const auto& entry : old) {
        const auto there = now.find(entry.first);
        if (there == now.end())
            changes.gone.push_back(entry.second);
        else if (there->second != entry.second)
            changes.changed.emplace_back(entry.second, there->second);
    }
    // The loop above has handled the items in both lists; what is left are those new in after.
    for (const auto& entry : now)
        if (!old.count(entry.first))
            changes.added.push_back(entry.second);
    return changes;
}

std::string SnapshotChanges::Describe(std::size_t most) const
{
    std::string out;
    // The limit counts for each list separately: twelve lines gone with a limit of 10 give ten
    // lines and "gone: ... and 2 more".
    const auto list = [&](const std::vector<std::string>& lines, const char* mark) {
        for (std::size_t i = 0; i < lines.size() && i < most; ++i)
            out += mark + lines[i] + "\n";
        if (lines.size() > most)
            out += mark + std::string("... and ") + std::to_string(lines.size() - most) + " more\n";
    };
    std::vector<std::string> changedLines;
    for (const auto& change : changed)
        changedLines.push_back(change.first + "  ->  " + change.second);
    list(gone, "gone: ");
    list(changedLines, "changed: ");
    list(added, "added: ");
    return out;
}

// The order of the lines is kept, so a sorted snapshot stays sorted for SnapshotDifference. An
// empty text is found in every line and would drop them all.
std::vector<std::string> SnapshotWithout(const std::vector<std::string>& snapshot,
                                         const std::vector<std::string>& texts)
{
    std::vector<std::string> kept;
    for (const std::string& line : snapshot) {
        bool drop = false;
        for (const std::string& text : texts)
            drop = drop || line.find(text) != std::string::npos;
        if (!drop)
            kept.push_back(line);
    }
    return kept;
}

std::string SnapshotDifference(const std::vector<std::string>& before,
                               const std::vector<std::string>& after)
{
    std::vector<std::string> gone, added;
    // Both inputs must be sorted, as the Snapshot functions return them. A value with new data
    // appears twice here, once with "-" and once with "+".
    std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(gone));
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
    std::string out;
    for (const std::string& line : gone)
        out += "- " + line + "\n";
    for (const std::string& line : added)
        out += "+ " + line + "\n";
    return out;
}

bool HoldsMark(const std::string& line, const std::vector<std::string>& marks)
{
    std::string folded = line;
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    for (const std::string& mark : marks)
        if (folded.find(mark) != std::string::npos)
            return true;
    return false;
}

std::vector<std::string> SnapshotMultiTexts(const std::string& valLine)
{
    const std::string hex = valLine.substr(valLine.rfind('\t') + 1);
    std::vector<std::string> texts(1);
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        const char c = static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        if (c == '\0')
            texts.emplace_back();
        else
            texts.back() += c;
    }
    return texts;
}

bool IsPendingRenamesLine(const std::string& line)
{
    return line.find("\tPendingFileRenameOperations\t") != std::string::npos;
}

bool RenamesAddOnlyMarked(const std::string& before, const std::string& after,
                          const std::vector<std::string>& marks)
{
    const std::vector<std::string> earlier = before.empty() ? std::vector<std::string>() : SnapshotMultiTexts(before);
    for (const std::string& text : SnapshotMultiTexts(after))
        if (!text.empty() && !HoldsMark(text, marks) && std::find(earlier.begin(), earlier.end(), text) == earlier.end())
            return false;
    return true;
}

bool IsWindowsBookkeeping(const std::string& line)
{
    return HoldsMark(line, {"\\control\\servicecurrent\t"});
}

} // namespace testworld
