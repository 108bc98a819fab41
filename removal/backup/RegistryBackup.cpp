// The backup and restore of registry keys and values (kind "registry").
//
// Blob form, little-endian: the text "DRVREG1\n", then one record per key in
// the order of the walk (a key before its sub keys):
//   u32 path length (wide characters), path relative to the saved key
//   u32 flags (KEY_IS_LINK, KEY_VALUE_ONLY)
//   u32 class length, class name
//   u32 security length, self-relative security descriptor (owner, group, DACL)
//   u32 value count, each: u32 name length, name, u32 type, u32 size, bytes
// A link's record holds its SymbolicLinkValue and no sub keys.
#include "removal/backup/RegistryBackup.h"

#include "env/Handles.h"
#include "removal/RegistryEntry.h"
#include "removal/RegistryRemoval.h"
#include "removal/RemovalContext.h"
#include "removal/SystemOwned.h"
#include "removal/backup/WideText.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr const char* KIND = "registry";
constexpr const char BLOB_MAGIC[] = "DRVREG1\n";
constexpr DWORD KEY_IS_LINK = 1;
constexpr DWORD KEY_VALUE_ONLY = 2;
constexpr SECURITY_INFORMATION KEY_SECURITY_PARTS =
    OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
const wchar_t* const LINK_VALUE = L"SymbolicLinkValue";

struct CValueRecord {
    std::wstring name;
    DWORD type = REG_NONE;
    std::string data;
};

struct CKeyRecord {
    std::wstring path; // relative to the saved key, "" for the key itself
    DWORD flags = 0;
    std::wstring className;
    std::string security;
    std::vector<CValueRecord> values;
};

void PutU32(std::string& out, DWORD v)
{
    char bytes[4] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                     static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 24) & 0xFF)};
    out.append(bytes, 4);
}

void PutWide(std::string& out, const std::wstring& text)
{
    PutU32(out, static_cast<DWORD>(text.size()));
    for (wchar_t c : text) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>((c >> 8) & 0xFF));
    }
}

void PutBytes(std::string& out, const std::string& bytes)
{
    PutU32(out, static_cast<DWORD>(bytes.size()));
    out += bytes;
}

struct CBlobReader {
    const std::string& blob;
    std::size_t at = 0;
    bool ok = true;

    bool U32(DWORD& v)
    {
        if (!ok || blob.size() - at < 4)
            return ok = false;
        const auto* p = reinterpret_cast<const unsigned char*>(blob.data() + at);
        v = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<DWORD>(p[3]) << 24);
        at += 4;
        return true;
    }
    bool Wide(std::wstring& text)
    {
        DWORD length = 0;
        if (!U32(length) || (blob.size() - at) / 2 < length)
            return ok = false;
        text.resize(length);
        for (DWORD i = 0; i < length; ++i) {
            const auto* p = reinterpret_cast<const unsigned char*>(blob.data() + at + 2 * i);
            text[i] = static_cast<wchar_t>(p[0] | (p[1] << 8));
        }
        at += 2 * static_cast<std::size_t>(length);
        return true;
    }
    bool Bytes(std::string& bytes)
    {
        DWORD length = 0;
        if (!U32(length) || blob.size() - at < length)
            return ok = false;
        bytes.assign(blob, at, length);
        at += length;
        return true;
    }
};

void PutRecord(std::string& out, const CKeyRecord& record)
{
    PutWide(out, record.path);
    PutU32(out, record.flags);
    PutWide(out, record.className);
    PutBytes(out, record.security);
    PutU32(out, static_cast<DWORD>(record.values.size()));
    for (const CValueRecord& value : record.values) {
        PutWide(out, value.name);
        PutU32(out, value.type);
        PutBytes(out, value.data);
    }
}

bool ParseBlob(const std::string& blob, std::vector<CKeyRecord>& records)
{
    const std::size_t magic = sizeof BLOB_MAGIC - 1;
    if (blob.compare(0, magic, BLOB_MAGIC) != 0)
        return false;
    CBlobReader in{blob, magic};
    while (in.ok && in.at < blob.size()) {
        CKeyRecord record;
        DWORD count = 0;
        if (!in.Wide(record.path) || !in.U32(record.flags) || !in.Wide(record.className) ||
            !in.Bytes(record.security) || !in.U32(count))
            return false;
        for (DWORD i = 0; i < count; ++i) {
            CValueRecord value;
            if (!in.Wide(value.name) || !in.U32(value.type) || !in.Bytes(value.data))
                return false;
            record.values.push_back(std::move(value));
        }
        records.push_back(std::move(record));
    }
    return in.ok;
}

std::wstring Join(const std::wstring& key, const std::wstring& sub)
{
    if (sub.empty())
        return key;
    if (key.empty())
        return sub;
    return key + L"\\" + sub;
}

std::string KeySecurity(HKEY key)
{
    DWORD size = 0;
    if (RegGetKeySecurity(key, KEY_SECURITY_PARTS, nullptr, &size) != ERROR_INSUFFICIENT_BUFFER || size == 0)
        return std::string();
    std::string descriptor(size, '\0');
    if (RegGetKeySecurity(key, KEY_SECURITY_PARTS, &descriptor[0], &size) != ERROR_SUCCESS)
        return std::string();
    descriptor.resize(size);
    return descriptor;
}

// Gives the key, for the moment of a read, an access list that lets the
// Administrators group in; the list it had goes back with GiveBack.
class CReadAccess {
public:
    bool Grant(HKEY root, const std::wstring& subKey)
    {
        CRegKey key;
        if (RegOpenKeyExW(root, subKey.c_str(), 0, WRITE_DAC | READ_CONTROL, key.Out()) != ERROR_SUCCESS)
            return false;
        DWORD size = 0;
        if (RegGetKeySecurity(key.Get(), DACL_SECURITY_INFORMATION, nullptr, &size) != ERROR_INSUFFICIENT_BUFFER)
            return false;
        saved_.assign(size, '\0');
        if (RegGetKeySecurity(key.Get(), DACL_SECURITY_INFORMATION, &saved_[0], &size) != ERROR_SUCCESS)
            return false;
        SID_IDENTIFIER_AUTHORITY ntAuthority = {SECURITY_NT_AUTHORITY};
        PSID administrators = nullptr;
        if (!AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0,
                                      0, 0, 0, 0, &administrators))
            return false;
        std::vector<BYTE> acl(GetLengthSid(administrators) + 16);
        SECURITY_DESCRIPTOR descriptor;
        const bool set = InitializeAcl(reinterpret_cast<PACL>(acl.data()), static_cast<DWORD>(acl.size()),
                                       ACL_REVISION) &&
                         AddAccessAllowedAce(reinterpret_cast<PACL>(acl.data()), ACL_REVISION, KEY_READ,
                                             administrators) &&
                         InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
                         SetSecurityDescriptorDacl(&descriptor, TRUE, reinterpret_cast<PACL>(acl.data()), FALSE) &&
                         RegSetKeySecurity(key.Get(), DACL_SECURITY_INFORMATION, &descriptor) == ERROR_SUCCESS;
        FreeSid(administrators);
        if (set) {
            root_ = root;
            subKey_ = subKey;
        }
        return set;
    }
    ~CReadAccess() { GiveBack(); }
    void GiveBack()
    {
        if (!root_)
            return;
        CRegKey key;
        if (RegOpenKeyExW(root_, subKey_.c_str(), 0, WRITE_DAC, key.Out()) == ERROR_SUCCESS)
            RegSetKeySecurity(key.Get(), DACL_SECURITY_INFORMATION, &saved_[0]);
        root_ = nullptr;
    }

private:
    HKEY root_ = nullptr;
    std::wstring subKey_;
    std::string saved_;
};

bool ReadValues(HKEY key, std::vector<CValueRecord>& values, DWORD& error)
{
    DWORD count = 0, longestName = 0, longestData = 0;
    LONG rc = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &longestName,
                               &longestData, nullptr, nullptr);
    if (rc != ERROR_SUCCESS) {
        error = static_cast<DWORD>(rc);
        return false;
    }
    std::vector<wchar_t> name(longestName + 2);
    std::string data(longestData + 2, '\0');
    for (DWORD index = 0;; ++index) {
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD dataSize = static_cast<DWORD>(data.size());
        DWORD type = 0;
        rc = RegEnumValueW(key, index, name.data(), &nameLength, nullptr, &type,
                           reinterpret_cast<BYTE*>(&data[0]), &dataSize);
        if (rc == ERROR_NO_MORE_ITEMS)
            return true;
        if (rc == ERROR_MORE_DATA) {
            // Grown since it was asked: ask again with room for it.
            name.resize(name.size() * 2 + 256);
            data.resize(data.size() * 2 + 4096);
            --index;
            continue;
        }
        if (rc != ERROR_SUCCESS) {
            error = static_cast<DWORD>(rc);
            return false;
        }
        values.push_back(CValueRecord{std::wstring(name.data(), nameLength), type, data.substr(0, dataSize)});
    }
}

// A key that is a link: its record with its SymbolicLinkValue.
bool ReadLink(HKEY root, const std::wstring& full, CKeyRecord& record, DWORD& error)
{
    CRegKey link;
    LONG rc = RegOpenKeyExW(root, full.c_str(), REG_OPTION_OPEN_LINK, KEY_QUERY_VALUE | READ_CONTROL, link.Out());
    if (rc != ERROR_SUCCESS) {
        error = static_cast<DWORD>(rc);
        return false;
    }
    DWORD type = 0, size = 0;
    rc = RegQueryValueExW(link.Get(), LINK_VALUE, nullptr, &type, nullptr, &size);
    std::string data(size, '\0');
    if (rc == ERROR_SUCCESS && size)
        rc = RegQueryValueExW(link.Get(), LINK_VALUE, nullptr, &type, reinterpret_cast<BYTE*>(&data[0]), &size);
    if (rc != ERROR_SUCCESS) {
        error = static_cast<DWORD>(rc);
        return false;
    }
    data.resize(size);
    record.flags |= KEY_IS_LINK;
    record.values.push_back(CValueRecord{LINK_VALUE, type, data});
    return true;
}

bool WalkKey(HKEY root, const std::wstring& top, const std::wstring& relative, std::string& blob, DWORD& error)
{
    const std::wstring full = Join(top, relative);
    CKeyRecord record;
    record.path = relative;
    if (IsRegistryLink(root, AnsiFromWide(full).c_str())) {
        if (!ReadLink(root, full, record, error))
            return false;
        PutRecord(blob, record);
        return true;
    }
    {
        // The list the key has now, before anything is done to read it.
        CRegKey control;
        if (RegOpenKeyExW(root, full.c_str(), 0, READ_CONTROL, control.Out()) == ERROR_SUCCESS)
            record.security = KeySecurity(control.Get());
    }
    CReadAccess access;
    CRegKey key;
    LONG rc = RegOpenKeyExW(root, full.c_str(), 0, KEY_READ, key.Out());
    if (rc == ERROR_ACCESS_DENIED && access.Grant(root, full))
        rc = RegOpenKeyExW(root, full.c_str(), 0, KEY_READ, key.Out());
    if (rc != ERROR_SUCCESS) {
        error = static_cast<DWORD>(rc);
        return false;
    }
    DWORD classLength = 0, subKeys = 0, longestSubKey = 0;
    rc = RegQueryInfoKeyW(key.Get(), nullptr, &classLength, nullptr, &subKeys, &longestSubKey, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_SUCCESS && classLength) {
        std::vector<wchar_t> className(classLength + 1);
        DWORD length = classLength + 1;
        if (RegQueryInfoKeyW(key.Get(), className.data(), &length, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS)
            record.className.assign(className.data(), length);
    }
    if (!ReadValues(key.Get(), record.values, error))
        return false;
    PutRecord(blob, record);
    std::vector<std::wstring> names;
    std::vector<wchar_t> name(longestSubKey + 2 > 258 ? longestSubKey + 2 : 258);
    for (DWORD index = 0;; ++index) {
        DWORD length = static_cast<DWORD>(name.size());
        rc = RegEnumKeyExW(key.Get(), index, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        if (rc != ERROR_SUCCESS) {
            error = static_cast<DWORD>(rc);
            return false;
        }
        names.emplace_back(name.data(), length);
    }
    key.Close();
    access.GiveBack();
    for (const std::wstring& sub : names)
        if (!WalkKey(root, top, Join(relative, sub), blob, error))
            return false;
    return true;
}

LONG WriteRecord(HKEY root, const std::wstring& full, const CKeyRecord& record)
{
    CRegKey key;
    DWORD disposition = 0;
    const bool link = (record.flags & KEY_IS_LINK) != 0;
    if (record.flags & KEY_VALUE_ONLY) {
        LONG rc = RegCreateKeyExW(root, full.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.Out(), &disposition);
        if (rc != ERROR_SUCCESS)
            return rc;
    } else {
        if (link) {
            CKeyRecord present;
            DWORD error = 0;
            if (ReadLink(root, full, present, error) && present.values.front().data == record.values.front().data)
                return ERROR_SUCCESS; // the same link is there
        }
        LONG rc = RegCreateKeyExW(root, full.c_str(), 0,
                                  record.className.empty() ? nullptr : const_cast<wchar_t*>(record.className.c_str()),
                                  link ? REG_OPTION_CREATE_LINK : 0,
                                  KEY_ALL_ACCESS | (link ? KEY_CREATE_LINK : 0), nullptr, key.Out(), &disposition);
        if (rc != ERROR_SUCCESS)
            return rc;
    }
    for (const CValueRecord& value : record.values) {
        LONG rc = RegSetValueExW(key.Get(), value.name.c_str(), 0, value.type,
                                 reinterpret_cast<const BYTE*>(value.data.data()), static_cast<DWORD>(value.data.size()));
        if (rc != ERROR_SUCCESS)
            return rc;
    }
    return ERROR_SUCCESS;
}

LONG WriteSecurity(HKEY root, const std::wstring& full, const CKeyRecord& record)
{
    if (record.security.empty() || (record.flags & (KEY_IS_LINK | KEY_VALUE_ONLY)))
        return ERROR_SUCCESS;
    CRegKey key;
    LONG rc = RegOpenKeyExW(root, full.c_str(), 0, WRITE_DAC | WRITE_OWNER, key.Out());
    if (rc != ERROR_SUCCESS)
        rc = RegOpenKeyExW(root, full.c_str(), 0, WRITE_DAC, key.Out());
    if (rc != ERROR_SUCCESS)
        return rc;
    auto* descriptor = const_cast<char*>(record.security.data());
    rc = RegSetKeySecurity(key.Get(), KEY_SECURITY_PARTS, descriptor);
    if (rc != ERROR_SUCCESS) // another owner needs a right the run may not hold: the list alone
        rc = RegSetKeySecurity(key.Get(), DACL_SECURITY_INFORMATION, descriptor);
    return rc;
}

HKEY RootOf(const CBackupItem& item)
{
    return RegistryRootKey(item.fields.value("root", 0));
}

std::wstring SubKeyOf(const CBackupItem& item)
{
    return WideFromUtf8(item.fields.value("subKey", std::string()));
}

// What is there now in the form of the backup; false when nothing is there.
bool ReadPresent(const CBackupItem& item, std::string& blob)
{
    DWORD error = 0;
    blob.clear();
    if (item.fields.contains("value"))
        return ReadRegistryValue(RootOf(item), SubKeyOf(item), WideFromUtf8(item.fields["value"].get<std::string>()),
                                 blob, error);
    return ReadRegistryTree(RootOf(item), SubKeyOf(item), blob, error);
}

// Whether everything the present tree holds is in the backup's tree as
// well: keys of the same paths, values of the same types and bytes. Such a
// tree is the backup's with parts missing (sub keys restored before their
// parent, keys made on the way to them) and is completed, not "newer".
// A present key that is, or lies below, the key of another item of the
// backup belongs to that item and is not looked at.
bool IsAtOrBelow(const std::wstring& path, const std::wstring& key)
{
    return path.size() >= key.size() &&
           CompareStringOrdinal(path.c_str(), static_cast<int>(key.size()), key.c_str(), static_cast<int>(key.size()),
                                TRUE) == CSTR_EQUAL &&
           (path.size() == key.size() || path[key.size()] == L'\\');
}

// The blob without the keys that belong to other items.
std::string WithoutOthers(const std::string& blob, const std::vector<std::wstring>& others)
{
    std::vector<CKeyRecord> records;
    if (others.empty() || !ParseBlob(blob, records))
        return blob;
    std::string kept(BLOB_MAGIC, sizeof BLOB_MAGIC - 1);
    for (const CKeyRecord& record : records)
        if (std::none_of(others.begin(), others.end(),
                         [&](const std::wstring& other) { return IsAtOrBelow(record.path, other); }))
            PutRecord(kept, record);
    return kept;
}

bool PresentIsPartOf(const std::string& present, const std::string& saved)
{
    std::vector<CKeyRecord> have, want;
    if (!ParseBlob(present, have) || !ParseBlob(saved, want))
        return false;
    for (const CKeyRecord& key : have) {
        auto match = std::find_if(want.begin(), want.end(), [&](const CKeyRecord& other) {
            return lstrcmpiW(other.path.c_str(), key.path.c_str()) == 0 &&
                   (other.flags & KEY_IS_LINK) == (key.flags & KEY_IS_LINK);
        });
        if (match == want.end())
            return false;
        for (const CValueRecord& value : key.values) {
            auto same = std::find_if(match->values.begin(), match->values.end(), [&](const CValueRecord& other) {
                return lstrcmpiW(other.name.c_str(), value.name.c_str()) == 0 && other.type == value.type &&
                       other.data == value.data;
            });
            if (same == match->values.end())
                return false;
        }
    }
    return true;
}

// The saved tree without the keys that are there as saved (same path, class
// name, access list and values): what completing a tree that is partly there writes. A key
// that is there whole is left as it is, and so is its access list (one that
// shuts the Administrators out would refuse the writing).
std::string MissingPart(const std::string& present, const std::string& saved)
{
    std::vector<CKeyRecord> have, want;
    if (!ParseBlob(present, have) || !ParseBlob(saved, want))
        return saved;
    std::string missing(BLOB_MAGIC, sizeof BLOB_MAGIC - 1);
    for (const CKeyRecord& key : want) {
        const bool there = std::any_of(have.begin(), have.end(), [&](const CKeyRecord& other) {
            if (lstrcmpiW(other.path.c_str(), key.path.c_str()) != 0 || other.flags != key.flags ||
                other.className != key.className || other.security != key.security ||
                other.values.size() != key.values.size())
                return false;
            for (const CValueRecord& value : key.values)
                if (std::none_of(other.values.begin(), other.values.end(), [&](const CValueRecord& that) {
                        return lstrcmpiW(that.name.c_str(), value.name.c_str()) == 0 && that.type == value.type &&
                               that.data == value.data;
                    }))
                    return false;
            return true;
        });
        if (!there)
            PutRecord(missing, key);
    }
    return missing;
}

CRestoreResult Outcome(int outcome, const char* detail, DWORD error = 0)
{
    return RestoreResultOf(outcome, detail, error);
}

} // namespace

bool ReadRegistryTree(HKEY root, const std::wstring& subKey, std::string& blob, DWORD& error)
{
    blob.assign(BLOB_MAGIC, sizeof BLOB_MAGIC - 1);
    return WalkKey(root, subKey, L"", blob, error);
}

bool ReadRegistryValue(HKEY root, const std::wstring& subKey, const std::wstring& valueName, std::string& blob,
                       DWORD& error)
{
    CRegKey key;
    LONG rc = RegOpenKeyExW(root, subKey.c_str(), 0, KEY_QUERY_VALUE, key.Out());
    DWORD type = 0, size = 0;
    if (rc == ERROR_SUCCESS)
        rc = RegQueryValueExW(key.Get(), valueName.c_str(), nullptr, &type, nullptr, &size);
    std::string data(size, '\0');
    if (rc == ERROR_SUCCESS && size)
        rc = RegQueryValueExW(key.Get(), valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&data[0]), &size);
    if (rc != ERROR_SUCCESS) {
        error = static_cast<DWORD>(rc);
        return false;
    }
    data.resize(size);
    CKeyRecord record;
    record.flags = KEY_VALUE_ONLY;
    record.values.push_back(CValueRecord{valueName, type, data});
    blob.assign(BLOB_MAGIC, sizeof BLOB_MAGIC - 1);
    PutRecord(blob, record);
    return true;
}

LONG WriteRegistryTree(HKEY root, const std::wstring& subKey, const std::string& blob)
{
    std::vector<CKeyRecord> records;
    if (!ParseBlob(blob, records))
        return ERROR_INVALID_DATA;
    for (const CKeyRecord& record : records) {
        LONG rc = WriteRecord(root, Join(subKey, record.path), record);
        if (rc != ERROR_SUCCESS)
            return rc;
    }
    // Access lists last, deepest first: a list that shuts the Administrators
    // out must not stop the writing of what lies below.
    for (auto record = records.rbegin(); record != records.rend(); ++record) {
        LONG rc = WriteSecurity(root, Join(subKey, record->path), *record);
        if (rc != ERROR_SUCCESS)
            return rc;
    }
    return ERROR_SUCCESS;
}

bool RegistryTreeHolds(HKEY root, const std::wstring& subKey, const std::string& blob)
{
    std::vector<CKeyRecord> records;
    if (!ParseBlob(blob, records))
        return false;
    for (const CKeyRecord& record : records) {
        for (const CValueRecord& value : record.values) {
            std::string present;
            DWORD error = 0;
            if (record.flags & KEY_IS_LINK) {
                CKeyRecord link;
                if (!ReadLink(root, Join(subKey, record.path), link, error) || link.values.front().data != value.data)
                    return false;
                continue;
            }
            if (!ReadRegistryValue(root, Join(subKey, record.path), value.name, present, error))
                return false;
            std::vector<CKeyRecord> read;
            if (!ParseBlob(present, read) || read.size() != 1 || read[0].values.size() != 1 ||
                read[0].values[0].type != value.type || read[0].values[0].data != value.data)
                return false;
        }
        CRegKey key;
        if (record.values.empty() &&
            RegOpenKeyExW(root, Join(subKey, record.path).c_str(), 0, KEY_QUERY_VALUE, key.Out()) != ERROR_SUCCESS)
            return false;
    }
    return true;
}

bool SaveRegistryEntry(CRemovalContext& context, const std::string& item, int rootName, const std::string& subKey,
                       const std::string& valueName)
{
    return SaveRegistryEntryFrom(context, item, rootName, RegistryRootKey(rootName), subKey, valueName);
}

bool SaveRegistryEntryFrom(CRemovalContext& context, const std::string& item, int rootName, HKEY source,
                           const std::string& subKey, const std::string& valueName)
{
    CBackupStore* store = context.backup;
    if (!store)
        return true;
    HKEY root = source;
    const std::wstring wideKey = WideFromAnsi(subKey);
    std::string blob;
    DWORD error = 0;
    bool read = valueName.empty() ? ReadRegistryTree(root, wideKey, blob, error)
                                  : ReadRegistryValue(root, wideKey, WideFromAnsi(valueName), blob, error);
    if (!read)
        return error == ERROR_FILE_NOT_FOUND; // nothing there: nothing to keep, the removal says absent
    CBackupItem& saved = store->BeginItem(KIND, item);
    saved.fields["root"] = rootName;
    saved.fields["subKey"] = Utf8FromAnsi(subKey);
    if (!valueName.empty())
        saved.fields["value"] = Utf8FromAnsi(valueName);
    if (!store->AddData(saved, "tree.bin", blob) || !store->CommitItem(saved)) {
        store->AbandonItem(saved);
        return false;
    }
    return true;
}

CRestoreResult RestoreRegistry(CRestoreRequest& request)
{
    const CBackupItem& item = request.item;
    HKEY root = RootOf(item);
    const std::wstring subKey = SubKeyOf(item);
    if (!root || subKey.empty())
        return Outcome(RESTORE_FAILED, "no key in the backup");
    std::string blob;
    if (!request.backup.ReadData(item, "tree.bin", blob))
        return Outcome(RESTORE_FAILED, "data file not read");
    static const COSVersion platform;
    const std::string ansiKey = AnsiFromWide(subKey);
    const std::string rule = item.fields.contains("value")
                           ? SystemOwnedValueRule(root, ansiKey.c_str(),
                                                  AnsiFromWide(WideFromUtf8(item.fields["value"].get<std::string>())).c_str())
                           : SystemOwnedKeyRule(platform, root, ansiKey.c_str());
    if (!rule.empty())
        return Outcome(RESTORE_REFUSED, rule.c_str());

    // The keys of the backup's other key items below this one, relative to it.
    std::vector<std::wstring> others;
    for (const CBackupItem& other : request.backup.items) {
        const std::wstring otherKey = SubKeyOf(other);
        if (other.kind == KIND && other.number != item.number && !other.fields.contains("value") &&
            RootOf(other) == root && otherKey.size() > subKey.size() + 1 &&
            CompareStringOrdinal(otherKey.c_str(), static_cast<int>(subKey.size()), subKey.c_str(),
                                 static_cast<int>(subKey.size()), TRUE) == CSTR_EQUAL &&
            otherKey[subKey.size()] == L'\\')
            others.push_back(otherKey.substr(subKey.size() + 1));
    }
    std::string present;
    std::string written = blob;
    if (ReadPresent(item, present)) {
        present = WithoutOthers(present, others);
        if (present == blob)
            return Outcome(RESTORE_ALREADY_PRESENT, "");
        // A tree with parts missing (sub keys restored before their parent,
        // keys made on the way to them, a removal's walk that stopped
        // halfway) is completed: what is there is kept.
        const bool part = !item.fields.contains("value") && PresentIsPartOf(present, blob);
        if (part && request.whatIf)
            return Outcome(RESTORE_RESTORED, "would be completed");
        if (part)
            written = MissingPart(present, blob);
        if (!part) {
            if (!request.force)
                return Outcome(RESTORE_NEWER_PRESENT, "");
            if (request.whatIf)
                return Outcome(RESTORE_RESTORED, "would replace what is present");
            if (!request.replaced)
                return Outcome(RESTORE_FAILED, "no backup for what is replaced");
            CBackupItem& replaced = request.replaced->BeginItem(KIND, item.identity);
            replaced.fields = item.fields;
            if (!request.replaced->AddData(replaced, "tree.bin", present) ||
                !request.replaced->CommitItem(replaced)) {
                request.replaced->AbandonItem(replaced);
                return Outcome(RESTORE_FAILED, "what is present not saved");
            }
            // The key as it is now goes, so that the tree comes back as it was.
            if (!item.fields.contains("value") && !DeleteKeyTree(root, ansiKey.c_str()))
                return Outcome(RESTORE_FAILED, "present key not deleted");
        }
    } else if (request.whatIf) {
        return Outcome(RESTORE_RESTORED, "would be restored");
    }
    LONG rc = WriteRegistryTree(root, subKey, written);
    if (rc != ERROR_SUCCESS)
        return Outcome(RESTORE_FAILED, "", static_cast<DWORD>(rc));
    std::string after;
    if (!ReadPresent(item, after) || WithoutOthers(after, others) != blob)
        return Outcome(RESTORE_FAILED, "read back differs");
    return Outcome(RESTORE_RESTORED, "");
}
