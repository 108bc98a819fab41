// The whole tree of a registry key as bytes and back (SpoolerKeyTree.h).
#include "removal/backup/SpoolerKeyTree.h"

#include "env/Handles.h"
#include "removal/SystemOwned.h"

#include <cstring>
#include <vector>

namespace spoolerbackup {

namespace {

// Longest key and value names the registry gives (in UTF-16 units, the
// terminator included).
constexpr DWORD KEY_NAME_SIZE = 256;
constexpr DWORD VALUE_NAME_SIZE = 16384;
constexpr SECURITY_INFORMATION TREE_SECURITY =
    OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
// Deepest tree read or written: deeper ones are no spooler item's.
constexpr int MAX_DEPTH = 64;

void PutU32(std::string& out, DWORD value)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void PutText(std::string& out, const wchar_t* text, std::size_t length)
{
    PutU32(out, static_cast<DWORD>(length));
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned unit = static_cast<unsigned short>(text[i]);
        out += static_cast<char>(unit & 0xFF);
        out += static_cast<char>(unit >> 8);
    }
}

void PutBytes(std::string& out, const void* data, std::size_t size)
{
    PutU32(out, static_cast<DWORD>(size));
    out.append(static_cast<const char*>(data), size);
}

// Reads the tree's bytes front to back; every read checks what is left.
class CTreeReader {
public:
    explicit CTreeReader(const std::string& bytes) : bytes(bytes) {}

    bool U32(DWORD& value)
    {
        if (bytes.size() - at < 4)
            return false;
        value = 0;
        for (int i = 0; i < 4; ++i)
            value |= static_cast<DWORD>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
        at += 4;
        return true;
    }
    bool Text(std::wstring& text)
    {
        DWORD length = 0;
        if (!U32(length) || (bytes.size() - at) / 2 < length)
            return false;
        text.resize(length);
        for (DWORD i = 0; i < length; ++i) {
            const unsigned low = static_cast<unsigned char>(bytes[at + 2 * i]);
            const unsigned high = static_cast<unsigned char>(bytes[at + 2 * i + 1]);
            text[i] = static_cast<wchar_t>(low | (high << 8));
        }
        at += 2 * static_cast<std::size_t>(length);
        return true;
    }
    bool Bytes(std::string& data)
    {
        DWORD size = 0;
        if (!U32(size) || bytes.size() - at < size)
            return false;
        data.assign(bytes, at, size);
        at += size;
        return true;
    }
    bool AtEnd() const { return at == bytes.size(); }

private:
    const std::string& bytes;
    std::size_t at = 0;
};

// One key as read from the bytes.
struct CTreeKey {
    std::wstring name;
    std::wstring className;
    std::string security;
    std::vector<CTreeValue> values;
    std::vector<CTreeKey> subKeys;
};

bool ParseKey(CTreeReader& reader, CTreeKey& key, const std::wstring& path, int depth)
{
    if (depth > MAX_DEPTH)
        return false;
    DWORD count = 0;
    if (!reader.Text(key.name) || !reader.Text(key.className) || !reader.Bytes(key.security) ||
        !reader.U32(count))
        return false;
    const std::wstring here = depth == 0 ? std::wstring() : path.empty() ? key.name : path + L"\\" + key.name;
    for (DWORD i = 0; i < count; ++i) {
        CTreeValue value;
        value.keyPath = here;
        if (!reader.Text(value.name) || !reader.U32(value.type) || !reader.Bytes(value.data))
            return false;
        key.values.push_back(std::move(value));
    }
    if (!reader.U32(count))
        return false;
    for (DWORD i = 0; i < count; ++i) {
        CTreeKey sub;
        if (!ParseKey(reader, sub, here, depth + 1))
            return false;
        // A sub-key name that would reach another key.
        if (sub.name.empty() || sub.name.find(L'\\') != std::wstring::npos)
            return false;
        key.subKeys.push_back(std::move(sub));
    }
    return true;
}

bool ParseTree(const std::string& bytes, CTreeKey& root)
{
    CTreeReader reader(bytes);
    return ParseKey(reader, root, L"", 0) && reader.AtEnd();
}

bool IsLinkKey(HKEY root, const std::wstring& subKey)
{
    return IsRegistryLink(root, AnsiFromWide(subKey).c_str());
}

LONG ReadKey(HKEY root, const std::wstring& subKey, const std::wstring& name, std::string& out, int depth)
{
    if (depth > MAX_DEPTH)
        return ERROR_INVALID_DATA;
    if (depth > 0 && IsLinkKey(root, subKey))
        return ERROR_CANT_RESOLVE_FILENAME;
    CRegKey key;
    LONG rc = RegOpenKeyExW(root, subKey.c_str(), 0, KEY_READ, key.Out());
    if (rc != ERROR_SUCCESS)
        return rc;
    wchar_t className[KEY_NAME_SIZE] = {};
    DWORD classLength = KEY_NAME_SIZE;
    DWORD subKeys = 0, values = 0;
    rc = RegQueryInfoKeyW(key.Get(), className, &classLength, nullptr, &subKeys, nullptr, nullptr, &values,
                          nullptr, nullptr, nullptr, nullptr);
    if (rc != ERROR_SUCCESS)
        return rc;
    PutText(out, name.c_str(), name.size());
    PutText(out, className, classLength);

    DWORD securitySize = 0;
    std::vector<BYTE> security;
    rc = RegGetKeySecurity(key.Get(), TREE_SECURITY, nullptr, &securitySize);
    if (rc == ERROR_INSUFFICIENT_BUFFER && securitySize > 0) {
        security.resize(securitySize);
        rc = RegGetKeySecurity(key.Get(), TREE_SECURITY, security.data(), &securitySize);
        if (rc != ERROR_SUCCESS)
            return rc;
        security.resize(securitySize);
    }
    PutBytes(out, security.data(), security.size());

    // Values: the names in the order the key gives them.
    std::string valueBytes;
    DWORD valueCount = 0;
    std::vector<wchar_t> valueName(VALUE_NAME_SIZE);
    std::vector<BYTE> data;
    for (DWORD index = 0;; ++index) {
        DWORD nameLength = VALUE_NAME_SIZE;
        DWORD type = 0, size = 0;
        rc = RegEnumValueW(key.Get(), index, valueName.data(), &nameLength, nullptr, &type, nullptr, &size);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        if (rc != ERROR_SUCCESS)
            return rc;
        const std::wstring text(valueName.data(), nameLength);
        data.assign(size ? size : 1, 0);
        DWORD read = size;
        rc = RegQueryValueExW(key.Get(), text.c_str(), nullptr, &type, data.data(), &read);
        if (rc != ERROR_SUCCESS)
            return rc;
        PutText(valueBytes, text.c_str(), text.size());
        PutU32(valueBytes, type);
        PutBytes(valueBytes, data.data(), read);
        ++valueCount;
    }
    PutU32(out, valueCount);
    out += valueBytes;

    std::vector<std::wstring> names;
    for (DWORD index = 0;; ++index) {
        wchar_t subName[KEY_NAME_SIZE] = {};
        DWORD subLength = KEY_NAME_SIZE;
        rc = RegEnumKeyExW(key.Get(), index, subName, &subLength, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        if (rc != ERROR_SUCCESS)
            return rc;
        names.emplace_back(subName, subLength);
    }
    key.Close();
    PutU32(out, static_cast<DWORD>(names.size()));
    for (const std::wstring& sub : names) {
        rc = ReadKey(root, subKey + L"\\" + sub, sub, out, depth + 1);
        if (rc != ERROR_SUCCESS)
            return rc;
    }
    return ERROR_SUCCESS;
}

LONG WriteKey(HKEY root, const std::wstring& subKey, const CTreeKey& tree, int depth)
{
    if (depth > MAX_DEPTH)
        return ERROR_INVALID_DATA;
    if (IsLinkKey(root, subKey))
        return ERROR_CANT_RESOLVE_FILENAME;
    CRegKey key;
    LONG rc = RegCreateKeyExW(root, subKey.c_str(), 0,
                              tree.className.empty() ? nullptr : const_cast<wchar_t*>(tree.className.c_str()),
                              REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, key.Out(), nullptr);
    if (rc != ERROR_SUCCESS)
        return rc;
    for (const CTreeValue& value : tree.values) {
        rc = RegSetValueExW(key.Get(), value.name.c_str(), 0, value.type,
                            reinterpret_cast<const BYTE*>(value.data.data()), static_cast<DWORD>(value.data.size()));
        if (rc != ERROR_SUCCESS)
            return rc;
    }
    for (const CTreeKey& sub : tree.subKeys) {
        rc = WriteKey(root, subKey + L"\\" + sub.name, sub, depth + 1);
        if (rc != ERROR_SUCCESS)
            return rc;
    }
    // The access list last: one that keeps this program out must not stop
    // the writes above. The owner and group are the administrator's to set
    // and may be refused; the list itself is not.
    if (!tree.security.empty()) {
        auto* descriptor = reinterpret_cast<PSECURITY_DESCRIPTOR>(const_cast<char*>(tree.security.data()));
        if (!IsValidSecurityDescriptor(descriptor))
            return ERROR_INVALID_DATA;
        RegSetKeySecurity(key.Get(), OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION, descriptor);
        rc = RegSetKeySecurity(key.Get(), DACL_SECURITY_INFORMATION, descriptor);
        if (rc != ERROR_SUCCESS)
            return rc;
    }
    return ERROR_SUCCESS;
}

void CollectValues(const CTreeKey& key, std::vector<CTreeValue>& values)
{
    values.insert(values.end(), key.values.begin(), key.values.end());
    for (const CTreeKey& sub : key.subKeys)
        CollectValues(sub, values);
}

bool SameName(const std::wstring& a, const std::wstring& b)
{
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                                TRUE) == CSTR_EQUAL;
}

// Whether every key of want is in have (names in any letter case).
bool KeysHeld(const CTreeKey& have, const CTreeKey& want)
{
    for (const CTreeKey& sub : want.subKeys) {
        const CTreeKey* match = nullptr;
        for (const CTreeKey& other : have.subKeys)
            if (SameName(other.name, sub.name))
                match = &other;
        if (!match || !KeysHeld(*match, sub))
            return false;
    }
    return true;
}

} // namespace

LONG ReadKeyTree(HKEY root, const std::wstring& subKey, std::string& bytes)
{
    bytes.clear();
    if (IsLinkKey(root, subKey))
        return ERROR_CANT_RESOLVE_FILENAME;
    const LONG rc = ReadKey(root, subKey, L"", bytes, 0);
    if (rc != ERROR_SUCCESS)
        bytes.clear();
    return rc;
}

LONG WriteKeyTree(HKEY root, const std::wstring& subKey, const std::string& bytes)
{
    CTreeKey tree;
    if (!ParseTree(bytes, tree))
        return ERROR_INVALID_DATA;
    return WriteKey(root, subKey, tree, 0);
}

bool IsKeyTree(const std::string& bytes)
{
    CTreeKey tree;
    return ParseTree(bytes, tree);
}

bool ListTreeValues(const std::string& bytes, std::vector<CTreeValue>& values)
{
    CTreeKey tree;
    if (!ParseTree(bytes, tree))
        return false;
    values.clear();
    CollectValues(tree, values);
    return true;
}

bool TreeHolds(const std::string& present, const std::string& saved)
{
    CTreeKey have, want;
    if (!ParseTree(present, have) || !ParseTree(saved, want))
        return false;
    std::vector<CTreeValue> haveValues, wantValues;
    CollectValues(have, haveValues);
    CollectValues(want, wantValues);
    for (const CTreeValue& value : wantValues) {
        bool found = false;
        for (const CTreeValue& other : haveValues)
            if (other.type == value.type && other.data == value.data &&
                CompareStringOrdinal(other.keyPath.c_str(), -1, value.keyPath.c_str(), -1, TRUE) == CSTR_EQUAL &&
                CompareStringOrdinal(other.name.c_str(), -1, value.name.c_str(), -1, TRUE) == CSTR_EQUAL) {
                found = true;
                break;
            }
        if (!found)
            return false;
    }
    return KeysHeld(have, want);
}

const char* RootKeyName(HKEY root)
{
    if (root == HKEY_LOCAL_MACHINE)
        return "HKLM";
    if (root == HKEY_CURRENT_USER)
        return "HKCU";
    if (root == HKEY_CLASSES_ROOT)
        return "HKCR";
    return nullptr;
}

HKEY RootKeyNamed(const std::string& name)
{
    if (name == "HKLM")
        return HKEY_LOCAL_MACHINE;
    if (name == "HKCU")
        return HKEY_CURRENT_USER;
    if (name == "HKCR")
        return HKEY_CLASSES_ROOT;
    return nullptr;
}

std::wstring WideFromAnsi(const std::string& text)
{
    if (text.empty())
        return std::wstring();
    const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(length > 0 ? length : 0, L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
    return wide;
}

std::string AnsiFromWide(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    const int length = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string ansi(length > 0 ? length : 0, '\0');
    if (length > 0)
        WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &ansi[0], length, nullptr,
                            nullptr);
    return ansi;
}

std::string FieldFromWide(const wchar_t* text)
{
    return text ? AnsiFromWide(text) : std::string();
}

std::wstring WideFromField(const std::string& text)
{
    return WideFromAnsi(text);
}

} // namespace spoolerbackup
