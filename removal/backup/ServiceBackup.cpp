// The backup and restore of services. The configuration is put back with
// CreateServiceW from what QueryServiceConfigW gave, the dependencies from
// the key's DependOnService and DependOnGroup, the description with
// ChangeServiceConfig2W, and then the saved key tree is written over the new
// key, so that values the manager does not know (Parameters, failure
// actions, a tag) come back too.
#include "removal/backup/ServiceBackup.h"

#include "env/Handles.h"
#include "removal/RemovalContext.h"
#include "removal/SystemOwned.h"
#include "removal/backup/RegistryBackup.h"
#include "removal/backup/WideText.h"

#include <vector>

namespace {

constexpr const char* KIND = "service";
const wchar_t* const SERVICES_KEY = L"SYSTEM\\CurrentControlSet\\Services\\";

std::vector<std::string> MultiTexts(HKEY key, const wchar_t* valueName)
{
    std::vector<std::string> texts;
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key, valueName, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || size < 2)
        return texts;
    std::vector<wchar_t> data(size / 2 + 2, L'\0');
    if (RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) !=
        ERROR_SUCCESS)
        return texts;
    for (const wchar_t* p = data.data(); *p; p += wcslen(p) + 1)
        texts.push_back(Utf8FromWide(p));
    return texts;
}

std::string Utf8Of(const wchar_t* text)
{
    return text ? Utf8FromWide(text) : std::string();
}

// What a service is, as the backup keeps it and a restore compares it.
bool ReadServiceFacts(SC_HANDLE service, const std::wstring& name, nlohmann::json& facts, std::string& keyBlob,
                      DWORD& error)
{
    DWORD needed = 0;
    QueryServiceConfigW(service, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed + sizeof(QUERY_SERVICE_CONFIGW));
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
    if (!QueryServiceConfigW(service, config, static_cast<DWORD>(buffer.size()), &needed)) {
        error = GetLastError();
        return false;
    }
    facts = nlohmann::json::object();
    facts["name"] = Utf8FromWide(name);
    facts["type"] = config->dwServiceType;
    facts["start"] = config->dwStartType;
    facts["errorControl"] = config->dwErrorControl;
    facts["binaryPath"] = Utf8Of(config->lpBinaryPathName);
    facts["group"] = Utf8Of(config->lpLoadOrderGroup);
    facts["account"] = Utf8Of(config->lpServiceStartName);
    facts["displayName"] = Utf8Of(config->lpDisplayName);
    std::string description;
    needed = 0;
    QueryServiceConfig2W(service, SERVICE_CONFIG_DESCRIPTION, nullptr, 0, &needed);
    if (needed) {
        std::vector<BYTE> text(needed + sizeof(SERVICE_DESCRIPTIONW));
        if (QueryServiceConfig2W(service, SERVICE_CONFIG_DESCRIPTION, text.data(), static_cast<DWORD>(text.size()),
                                 &needed))
            description = Utf8Of(reinterpret_cast<SERVICE_DESCRIPTIONW*>(text.data())->lpDescription);
    }
    facts["description"] = description;
    const std::wstring keyPath = SERVICES_KEY + name;
    CRegKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_QUERY_VALUE, key.Out()) == ERROR_SUCCESS) {
        facts["dependOnService"] = MultiTexts(key.Get(), L"DependOnService");
        facts["dependOnGroup"] = MultiTexts(key.Get(), L"DependOnGroup");
    } else {
        facts["dependOnService"] = nlohmann::json::array();
        facts["dependOnGroup"] = nlohmann::json::array();
    }
    keyBlob.clear();
    return ReadRegistryTree(HKEY_LOCAL_MACHINE, keyPath, keyBlob, error);
}

// The dependencies as CreateServiceW takes them: services, then groups
// marked with SC_GROUP_IDENTIFIER, each ended by a NUL, the list by another.
std::wstring DependencyList(const nlohmann::json& facts)
{
    std::wstring list;
    for (const auto& service : facts.value("dependOnService", nlohmann::json::array()))
        list += WideFromUtf8(service.get<std::string>()) + L'\0';
    for (const auto& group : facts.value("dependOnGroup", nlohmann::json::array()))
        list += static_cast<wchar_t>(SC_GROUP_IDENTIFIERW) + WideFromUtf8(group.get<std::string>()) + L'\0';
    list += L'\0';
    return list;
}

bool SaveInto(CBackupStore& store, const std::string& identity, const nlohmann::json& facts, const std::string& blob)
{
    CBackupItem& item = store.BeginItem(KIND, identity);
    item.fields = facts;
    if (!store.AddData(item, "key.bin", blob) || !store.CommitItem(item)) {
        store.AbandonItem(item);
        return false;
    }
    return true;
}

CRestoreResult Outcome(int outcome, const char* detail, DWORD error = 0)
{
    return RestoreResultOf(outcome, detail, error);
}

// The facts a restored or present service is compared by: what the manager
// answers and the description, the dependencies from the key.
bool SameService(const nlohmann::json& a, const nlohmann::json& b)
{
    for (const char* field : {"type", "start", "errorControl", "binaryPath", "group", "account", "displayName",
                              "description", "dependOnService", "dependOnGroup"})
        if (a.value(field, nlohmann::json()) != b.value(field, nlohmann::json()))
            return false;
    return true;
}

std::wstring Wide(const nlohmann::json& facts, const char* field)
{
    return WideFromUtf8(facts.value(field, std::string()));
}

const wchar_t* OrNull(const std::wstring& text)
{
    return text.empty() ? nullptr : text.c_str();
}

// Description and key tree over the service that is there now.
CRestoreResult Complete(SC_HANDLE service, const std::wstring& name, const nlohmann::json& saved,
                        const std::string& blob)
{
    std::wstring description = Wide(saved, "description");
    SERVICE_DESCRIPTIONW text = {description.empty() ? nullptr : &description[0]};
    if (!description.empty() && !ChangeServiceConfig2W(service, SERVICE_CONFIG_DESCRIPTION, &text))
        return Outcome(RESTORE_FAILED, "description not set", GetLastError());
    LONG rc = WriteRegistryTree(HKEY_LOCAL_MACHINE, SERVICES_KEY + name, blob);
    if (rc != ERROR_SUCCESS)
        return Outcome(RESTORE_FAILED, "service key not written", static_cast<DWORD>(rc));
    nlohmann::json after;
    std::string afterBlob;
    DWORD error = 0;
    if (!ReadServiceFacts(service, name, after, afterBlob, error) || !SameService(after, saved) ||
        !RegistryTreeHolds(HKEY_LOCAL_MACHINE, SERVICES_KEY + name, blob))
        return Outcome(RESTORE_FAILED, "read back differs", error);
    return Outcome(RESTORE_RESTORED, "");
}

} // namespace

bool SaveService(CRemovalContext& context, SC_HANDLE service, const std::string& name)
{
    if (!context.backup)
        return true;
    nlohmann::json facts;
    std::string blob;
    DWORD error = 0;
    return ReadServiceFacts(service, WideFromAnsi(name), facts, blob, error) &&
           SaveInto(*context.backup, name, facts, blob);
}

CRestoreResult RestoreService(CRestoreRequest& request)
{
    const nlohmann::json& saved = request.item.fields;
    const std::wstring name = Wide(saved, "name");
    if (name.empty())
        return Outcome(RESTORE_FAILED, "no service name in the backup");
    std::string blob;
    if (!request.backup.ReadData(request.item, "key.bin", blob))
        return Outcome(RESTORE_FAILED, "data file not read");
    CServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE));
    if (!manager.IsOpen())
        return Outcome(RESTORE_FAILED, "service manager not opened", GetLastError());
    static const COSVersion platform;
    const std::string rule = SystemOwnedServiceRule(platform, manager.Get(), AnsiFromWide(name).c_str());
    if (!rule.empty())
        return Outcome(RESTORE_REFUSED, rule.c_str());

    const std::wstring dependencies = DependencyList(saved);
    const std::wstring binaryPath = Wide(saved, "binaryPath"), group = Wide(saved, "group"),
                       account = Wide(saved, "account"), displayName = Wide(saved, "displayName");
    CServiceHandle service(OpenServiceW(manager.Get(), name.c_str(), SERVICE_ALL_ACCESS));
    if (service.IsOpen()) {
        nlohmann::json present;
        std::string presentBlob;
        DWORD error = 0;
        if (!ReadServiceFacts(service.Get(), name, present, presentBlob, error))
            return Outcome(RESTORE_FAILED, "present service not read", error);
        if (SameService(present, saved) && RegistryTreeHolds(HKEY_LOCAL_MACHINE, SERVICES_KEY + name, blob)) {
            // A deleted service that some process still holds a handle to
            // opens and answers as before; a change that changes nothing
            // tells that it is marked for deletion. Wine writes its own
            // record of the service back to the key on such a change: the
            // key, the same as the backup's, is written back as it was.
            if (!ChangeServiceConfigW(service.Get(), SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE,
                                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)) {
                const DWORD error = GetLastError();
                if (error == ERROR_SERVICE_MARKED_FOR_DELETE)
                    return Outcome(RESTORE_FAILED, "still marked for deletion: restore after the restart", error);
            }
            WriteRegistryTree(HKEY_LOCAL_MACHINE, SERVICES_KEY + name, blob);
            return Outcome(RESTORE_ALREADY_PRESENT, "");
        }
        if (!request.force)
            return Outcome(RESTORE_NEWER_PRESENT, "");
        if (request.whatIf)
            return Outcome(RESTORE_RESTORED, "would replace the present service");
        if (!request.replaced || !SaveInto(*request.replaced, request.item.identity, present, presentBlob))
            return Outcome(RESTORE_FAILED, "what is present not saved");
        if (!ChangeServiceConfigW(service.Get(), saved.value("type", 0u), saved.value("start", 0u),
                                  saved.value("errorControl", 0u), binaryPath.c_str(), group.c_str(), nullptr,
                                  dependencies.c_str(), OrNull(account), nullptr, displayName.c_str()))
            return Outcome(RESTORE_FAILED, "configuration not changed", GetLastError());
        return Complete(service.Get(), name, saved, blob);
    }
    const DWORD openError = GetLastError();
    if (openError != ERROR_SERVICE_DOES_NOT_EXIST)
        return Outcome(RESTORE_FAILED, "", openError);
    if (request.whatIf)
        return Outcome(RESTORE_RESTORED, "would be restored");
    *service.Out() = CreateServiceW(manager.Get(), name.c_str(), OrNull(displayName), SERVICE_ALL_ACCESS,
                                    saved.value("type", 0u), saved.value("start", 0u),
                                    saved.value("errorControl", 0u), binaryPath.c_str(), OrNull(group), nullptr,
                                    dependencies.c_str(), OrNull(account), nullptr);
    if (!service.IsOpen()) {
        const DWORD error = GetLastError();
        // A deleted service whose handle some process still holds stays
        // until that handle closes (or the next start).
        if (error == ERROR_SERVICE_MARKED_FOR_DELETE)
            return Outcome(RESTORE_FAILED, "still marked for deletion: restore after the restart", error);
        return Outcome(RESTORE_FAILED, "", error);
    }
    return Complete(service.Get(), name, saved, blob);
}
