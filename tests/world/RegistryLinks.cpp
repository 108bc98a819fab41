#include "RegistryLinks.h"

namespace testworld {

bool MakeRegistryLink(HKEY root, const std::string& subKey, const std::wstring& target)
{
    HKEY link = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExA(root, subKey.c_str(), 0, nullptr, REG_OPTION_CREATE_LINK | REG_OPTION_VOLATILE,
                        KEY_ALL_ACCESS | KEY_CREATE_LINK, nullptr, &link, &disposition) != ERROR_SUCCESS)
        return false;
    const LONG rc = RegSetValueExW(link, L"SymbolicLinkValue", 0, REG_LINK,
                                   reinterpret_cast<const BYTE*>(target.c_str()),
                                   static_cast<DWORD>(target.size() * sizeof(wchar_t)));
    RegCloseKey(link);
    return rc == ERROR_SUCCESS;
}

bool RegistryLinkThere(HKEY root, const std::string& subKey)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, subKey.c_str(), REG_OPTION_OPEN_LINK, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0;
    const LONG rc = RegQueryValueExW(key, L"SymbolicLinkValue", nullptr, &type, nullptr, nullptr);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS && type == REG_LINK;
}

void DeleteRegistryLink(HKEY root, const std::string& subKey)
{
    using NtDeleteKeyCall = LONG(NTAPI*)(HANDLE);
    const auto deleteKey = reinterpret_cast<NtDeleteKeyCall>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtDeleteKey")));
    HKEY key = nullptr;
    if (deleteKey && RegistryLinkThere(root, subKey) &&
        RegOpenKeyExA(root, subKey.c_str(), REG_OPTION_OPEN_LINK, DELETE, &key) == ERROR_SUCCESS) {
        deleteKey(key);
        RegCloseKey(key);
    }
}

} // namespace testworld
