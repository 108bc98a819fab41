#include "Snapshot.h"

#include "TestWorld.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>

namespace testworld {

namespace {

void AddKey(std::vector<std::string>& lines, HKEY root, const std::string& subKey)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    const std::string name = std::string(RootName(root)) + "\\" + subKey;
    lines.push_back("reg " + name);
    for (DWORD i = 0;; ++i) {
        char valueName[16384];
        DWORD nameSize = sizeof valueName;
        BYTE data[8192];
        DWORD dataSize = sizeof data;
        DWORD type = 0;
        const LONG rc = RegEnumValueA(key, i, valueName, &nameSize, nullptr, &type, data, &dataSize);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA)
            break;
        std::string hex;
        char pair[3];
        for (DWORD b = 0; rc == ERROR_SUCCESS && b < dataSize; ++b) {
            std::snprintf(pair, sizeof pair, "%02x", data[b]);
            hex += pair;
        }
        lines.push_back("val " + name + "\t" + valueName + "\t" + std::to_string(type) + "\t" + hex);
    }
    std::vector<std::string> children;
    for (DWORD i = 0;; ++i) {
        char child[512];
        DWORD childSize = sizeof child;
        if (RegEnumKeyExA(key, i, child, &childSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        children.push_back(child);
    }
    RegCloseKey(key);
    for (const std::string& child : children)
        AddKey(lines, root, subKey + "\\" + child);
}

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
        if (name == "." || name == "..")
            continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            lines.push_back("dir " + dir + name);
            if (recurse)
                subdirs.push_back(dir + name + "\\");
        } else {
            lines.push_back("file " + dir + name + "\t" + std::to_string(found.nFileSizeLow));
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
    for (const std::string& sub : subdirs)
        AddFiles(lines, sub, true);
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
    AddFiles(lines, TestWorld::PlacePath(Place::SystemDir) + "spool\\", true);
    AddFiles(lines, TestWorld::PlacePath(Place::WindowsDir), false);
    AddFiles(lines, TestWorld::PlacePath(Place::SystemDir), false);
    AddFiles(lines, TestWorld::PlacePath(Place::ProgramDir), false);
    AddFiles(lines, TestWorld::PlacePath(Place::TempDir), false);
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::string SnapshotDifference(const std::vector<std::string>& before,
                               const std::vector<std::string>& after)
{
    std::vector<std::string> gone, added;
    std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(gone));
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
    std::string out;
    for (const std::string& line : gone)
        out += "- " + line + "\n";
    for (const std::string& line : added)
        out += "+ " + line + "\n";
    return out;
}

} // namespace testworld
