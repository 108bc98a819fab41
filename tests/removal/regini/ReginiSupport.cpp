#include "ReginiSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace regini {

COSVersion PlatformOfKind(int kind)
{
    OSVERSIONINFOA info = {};
    info.dwOSVersionInfoSize = sizeof info;
    switch (kind) {
    case OS_WIN32S: info.dwPlatformId = VER_PLATFORM_WIN32s; info.dwMajorVersion = 3; info.dwMinorVersion = 10; break;
    case OS_WIN95: info.dwPlatformId = VER_PLATFORM_WIN32_WINDOWS; info.dwMajorVersion = 4; info.dwMinorVersion = 0; break;
    case OS_WIN98: info.dwPlatformId = VER_PLATFORM_WIN32_WINDOWS; info.dwMajorVersion = 4; info.dwMinorVersion = 10; break;
    case OS_WINME: info.dwPlatformId = VER_PLATFORM_WIN32_WINDOWS; info.dwMajorVersion = 4; info.dwMinorVersion = 90; break;
    case OS_NT4: info.dwPlatformId = VER_PLATFORM_WIN32_NT; info.dwMajorVersion = 4; break;
    case OS_WINXP: info.dwPlatformId = VER_PLATFORM_WIN32_NT; info.dwMajorVersion = 5; info.dwMinorVersion = 1; break;
    default: info.dwPlatformId = VER_PLATFORM_WIN32_NT; info.dwMajorVersion = 6; info.dwMinorVersion = 1; break;
    }
    return COSVersion(&info);
}

CPass::CPass(int platformKind)
{
    context.data = &data;
    context.texts.SetModule(GetModuleHandleA(nullptr));
    if (platformKind)
        context.platform = PlatformOfKind(platformKind);
}

CItemOutcome CPass::Only(const char* kind, const std::string& item) const
{
    std::vector<CItemOutcome> found;
    for (const CItemOutcome& o : context.OutcomesOf(kind))
        if (o.item == item)
            found.push_back(o);
    EXPECT_EQ(found.size(), 1u) << "outcomes of " << item;
    if (found.empty()) {
        CItemOutcome none;
        none.result = -1;
        return none;
    }
    return found.front();
}

bool KeyExists(HKEY root, const std::string& subKey)
{
    HKEY key = nullptr;
    LONG rc = RegOpenKeyExA(root, subKey.c_str(), 0, READ_CONTROL, &key);
    if (rc == ERROR_SUCCESS)
        RegCloseKey(key);
    return rc != ERROR_FILE_NOT_FOUND;
}

bool ValueExists(HKEY root, const std::string& subKey, const std::string& valueName)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, subKey.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    LONG rc = RegQueryValueExA(key, valueName.c_str(), nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

LONG OpenAllAccess(HKEY root, const std::string& subKey)
{
    HKEY key = nullptr;
    LONG rc = RegOpenKeyExA(root, subKey.c_str(), 0, KEY_ALL_ACCESS, &key);
    if (rc == ERROR_SUCCESS)
        RegCloseKey(key);
    return rc;
}

std::string ReadFileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string WinIniValue(const char* section, const char* key, DWORD bufferSize)
{
    std::vector<char> a(bufferSize), b(bufferSize);
    WriteProfileStringA(nullptr, nullptr, nullptr);
    GetProfileStringA(section, key, "\x01", a.data(), bufferSize);
    GetProfileStringA(section, key, "\x02", b.data(), bufferSize);
    if (std::string(a.data()) == "\x01" && std::string(b.data()) == "\x02")
        return "<absent>";
    return a.data();
}

testworld::RunResult RunProbe(const std::vector<std::string>& arguments, bool fault)
{
    std::string command =
        "\"" + testworld::BinPath(fault ? "regfault\\regini_probe.exe" : "regini_probe.exe") + "\"";
    for (const std::string& argument : arguments) {
        // Quotes inside an argument are written as \" for the C runtime.
        std::string quoted;
        for (char c : argument) {
            if (c == '"')
                quoted += '\\';
            quoted += c;
        }
        command += " \"" + quoted + "\"";
    }
    return testworld::RunProgram(command, 60000);
}

std::vector<ProbeOutcome> ProbeOutcomes(const std::string& output)
{
    std::vector<ProbeOutcome> outcomes;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (;;) {
            std::size_t tab = line.find('\t', start);
            fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
            if (tab == std::string::npos)
                break;
            start = tab + 1;
        }
        if (fields.size() == 6 && fields[0] == "outcome")
            outcomes.push_back({fields[1], fields[2], fields[3], fields[4],
                                std::strtoul(fields[5].c_str(), nullptr, 10)});
    }
    return outcomes;
}

} // namespace regini
