#include "MachineFacts.h"

#include "TestWorld.h"

#include <windows.h>
#include <winspool.h>

#include <cstring>

namespace testworld {

namespace {

HKEY RootOf(const std::string& where, std::string& subKey)
{
    const std::size_t slash = where.find('\\');
    subKey = slash == std::string::npos ? "" : where.substr(slash + 1);
    return RootFromName(where.substr(0, slash));
}

std::string LoadLine()
{
    WriteProfileStringA(nullptr, nullptr, nullptr);
    char line[1024] = "";
    GetProfileStringA("windows", "load", "", line, sizeof line);
    return line;
}

bool HasWord(const std::string& line, const std::string& word)
{
    std::string lower = line, target = word;
    for (char& c : lower)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    for (char& c : target)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    std::size_t start = 0;
    while (start <= lower.size()) {
        std::size_t end = lower.find(' ', start);
        if (end == std::string::npos)
            end = lower.size();
        if (lower.compare(start, end - start, target) == 0 && end - start == target.size())
            return true;
        start = end + 1;
    }
    return false;
}

bool DriverInstalled(const std::string& name, const char* environment)
{
    DWORD needed = 0, count = 0;
    EnumPrinterDriversA(nullptr, const_cast<char*>(environment), 1, nullptr, 0, &needed, &count);
    if (needed == 0)
        return false;
    std::vector<BYTE> buffer(needed);
    if (!EnumPrinterDriversA(nullptr, const_cast<char*>(environment), 1, buffer.data(), needed, &needed, &count))
        return false;
    const auto* info = reinterpret_cast<const DRIVER_INFO_1A*>(buffer.data());
    for (DWORD i = 0; i < count; ++i)
        if (info[i].pName && name == info[i].pName)
            return true;
    return false;
}

} // namespace

bool Observe(const Fact& item)
{
    switch (item.type) {
    case Fact::File: {
        const DWORD a = GetFileAttributesA(item.where.c_str());
        return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
    }
    case Fact::Folder: {
        std::string path = item.where;
        if (!path.empty() && path.back() == '\\')
            path.pop_back();
        const DWORD a = GetFileAttributesA(path.c_str());
        return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
    }
    case Fact::ReadOnly: {
        const DWORD a = GetFileAttributesA(item.where.c_str());
        return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY);
    }
    case Fact::Key:
    case Fact::Value: {
        std::string subKey;
        HKEY root = RootOf(item.where, subKey);
        HKEY key = nullptr;
        if (RegOpenKeyExA(root, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        bool present = true;
        if (item.type == Fact::Value)
            present = RegQueryValueExA(key, item.what.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
        RegCloseKey(key);
        return present;
    }
    case Fact::Printer: {
        HANDLE printer = nullptr;
        if (!OpenPrinterA(const_cast<char*>(item.where.c_str()), &printer, nullptr))
            return false;
        ClosePrinter(printer);
        return true;
    }
    case Fact::Driver:
        return DriverInstalled(item.where, item.what.empty() ? nullptr : item.what.c_str());
    case Fact::IniKey: {
        const std::size_t tab = item.what.find('\t');
        char value[256];
        GetPrivateProfileStringA(item.what.substr(0, tab).c_str(), item.what.substr(tab + 1).c_str(),
                                 "\x01" "absent", value, sizeof value, item.where.c_str());
        return std::strcmp(value, "\x01" "absent") != 0;
    }
    case Fact::LoadWord:
        return HasWord(LoadLine(), item.what);
    }
    return false;
}

std::string Describe(const Fact& item)
{
    static const char* const names[] = {"file",   "folder",  "key",       "value",    "printer",
                                        "driver", "INI key", "load word", "read-only"};
    std::string text = std::string(names[item.type]) + " " + item.where;
    if (!item.what.empty())
        text += " [" + item.what + "]";
    return text;
}

std::string FirstDifference(const std::vector<Fact>& facts)
{
    for (const Fact& item : facts) {
        const bool present = Observe(item);
        if (present != item.present)
            return Describe(item) + (item.present ? " must stay but is gone" : " must be gone but stays");
    }
    return "";
}

std::vector<Fact> FilesThere(const std::vector<std::string>& paths, bool present)
{
    std::vector<Fact> facts;
    for (const std::string& path : paths)
        facts.push_back({Fact::File, path, "", present});
    return facts;
}

} // namespace testworld
