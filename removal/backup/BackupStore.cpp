// The backup folder: its making and safety, the data files, the journal of
// committed items and the manifest, and their reading for a restore.
//
// Layout of a backup folder:
//   manifest.json   the whole manifest, rewritten at each step's end and at
//                   the run's end: {"manifest": M, "sha256": "<SHA-256 of M's bytes>"}
//   journal.txt     one line per committed item and per outcome, appended
//                   and flushed as the run goes: "<chain> <record>\n", where
//                   chain is the SHA-256 of the previous line's chain and
//                   this record, so that a changed, dropped or moved line is
//                   found; a last line without its end is a write the run
//                   did not finish, and is not read
//   items\<n>\...   the data files of item n
// Rewriting the manifest after every item would make a long run quadratic;
// the journal keeps each item durable at the cost of one appended line. The
// reader takes the manifest, then the journal's records the manifest does not
// hold yet.

#include "removal/backup/Backup.h"

#include "env/BenchTrace.h"
#include "env/Handles.h"
#include "removal/RemovalContext.h"
#include "removal/backup/Sha256.h"

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

namespace {

const char MANIFEST_NAME[] = "manifest.json";
const char JOURNAL_NAME[] = "journal.txt";
const char ITEMS_NAME[] = "items";
// The manifest's frame around the manifest text it seals.
const char MANIFEST_HEAD[] = "{\"manifest\":";
const char MANIFEST_SEAL[] = ",\"sha256\":\"";
const char MANIFEST_TAIL[] = "\"}\n";
// The chain value before the journal's first line.
const std::string CHAIN_START(64, '0');

// Only SYSTEM and the Administrators group, full access, inherited by every
// file and folder made inside; nothing inherited from above (protected).
// The owner is the Administrators group, so that no single account holds
// the owner's implicit right to change the list.
const char BACKUP_SECURITY[] = "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

// Rights that let an account change a file or folder, its list or its
// contents.
const DWORD WRITING_RIGHTS = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES |
                             FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                             GENERIC_ALL | MAXIMUM_ALLOWED;

// The 9x family and Win32s keep no access lists on their file systems: a
// backup folder there has none to make or to check.
bool KeepsAccessLists()
{
    return (GetVersion() & 0x80000000u) == 0;
}

std::string WithError(const std::string& text, DWORD error)
{
    return text + " (error " + std::to_string(error) + ")";
}

std::string Joined(const std::string& folder, const std::string& name)
{
    if (folder.empty() || folder.back() == '\\')
        return folder + name;
    return folder + "\\" + name;
}

std::string FullPath(const std::string& path)
{
    char full[MAX_PATH * 2] = {};
    const DWORD length = GetFullPathNameA(path.c_str(), sizeof(full), full, nullptr);
    if (length == 0 || length >= sizeof(full))
        return path;
    std::string result = full;
    while (result.size() > 3 && result.back() == '\\')
        result.pop_back();
    return result;
}

// The ancestors of a full path and the path itself, outermost first
// ("C:\", "C:\a", "C:\a\b").
std::vector<std::string> PathChain(const std::string& full)
{
    std::vector<std::string> chain;
    std::size_t start = 0;
    if (full.size() >= 2 && full[0] == '\\' && full[1] == '\\') {
        // \\server\share is one step.
        const std::size_t server = full.find('\\', 2);
        start = server == std::string::npos ? full.size() : full.find('\\', server + 1);
        if (start == std::string::npos)
            start = full.size();
        chain.push_back(full.substr(0, start));
    } else if (full.size() >= 3 && full[1] == ':') {
        chain.push_back(full.substr(0, 3));
        start = 2;
    }
    for (std::size_t at = full.find('\\', start + 1); start < full.size();
         at = full.find('\\', start + 1)) {
        const std::string prefix = full.substr(0, at == std::string::npos ? full.size() : at);
        if (chain.empty() || prefix.size() > chain.back().size())
            chain.push_back(prefix);
        if (at == std::string::npos)
            break;
        start = at;
    }
    return chain;
}

// A data file's name: one plain component, so that no name reaches outside
// the item's folder.
bool IsPlainName(const char* name)
{
    if (!name || !*name || std::strlen(name) > 100)
        return false;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return false;
    for (const char* c = name; *c; ++c)
        if (*c == '\\' || *c == '/' || *c == ':' || static_cast<unsigned char>(*c) < 32 ||
            std::strchr("<>\"|?*", *c))
            return false;
    const char last = name[std::strlen(name) - 1];
    return last != '.' && last != ' ';
}

class CLocalMemory {
public:
    ~CLocalMemory()
    {
        if (memory)
            LocalFree(memory);
    }
    HLOCAL memory = nullptr;
};

bool WriteWhole(HANDLE file, const void* data, std::size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const DWORD piece = size > (1u << 20) ? (1u << 20) : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(file, bytes, piece, &written, nullptr) || written != piece)
            return false;
        bytes += piece;
        size -= piece;
    }
    return true;
}

// A whole file's bytes, opened with every sharing (a reader must not stop a
// writer's rename).
bool ReadWhole(const std::string& path, std::string& bytes, DWORD& error)
{
    CFileHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.IsOpen()) {
        error = GetLastError();
        return false;
    }
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart > (1ll << 31)) {
        error = GetLastError();
        return false;
    }
    bytes.assign(static_cast<std::size_t>(size.QuadPart), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD read = 0;
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
        if (!ReadFile(file.Get(), &bytes[done], piece, &read, nullptr) || read == 0) {
            error = GetLastError();
            return false;
        }
        done += read;
    }
    return true;
}

std::string UtcTimeText()
{
    SYSTEMTIME now = {};
    GetSystemTime(&now);
    char text[32];
    std::snprintf(text, sizeof(text), "%04u-%02u-%02uT%02u:%02u:%02uZ", now.wYear, now.wMonth, now.wDay,
                  now.wHour, now.wMinute, now.wSecond);
    return text;
}

// The program's texts are in the ANSI code page; the manifest is UTF-8.
// Texts of ASCII only are the same in both.
bool IsAscii(const std::string& text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

std::string Converted(const std::string& text, UINT from, UINT to)
{
    if (IsAscii(text))
        return text;
    const int wide = MultiByteToWideChar(from, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (wide <= 0)
        return text;
    std::wstring middle(static_cast<std::size_t>(wide), L'\0');
    MultiByteToWideChar(from, 0, text.data(), static_cast<int>(text.size()), &middle[0], wide);
    const int size = WideCharToMultiByte(to, 0, middle.data(), wide, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return text;
    std::string result(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(to, 0, middle.data(), wide, &result[0], size, nullptr, nullptr);
    return result;
}

std::string ToUtf8(const std::string& ansi)
{
    return Converted(ansi, CP_ACP, CP_UTF8);
}

std::string ToAnsi(const std::string& utf8)
{
    return Converted(utf8, CP_UTF8, CP_ACP);
}

// Every text of a JSON value (keys too) converted one way.
nlohmann::json ConvertedJson(const nlohmann::json& value, std::string (*convert)(const std::string&))
{
    if (value.is_string())
        return convert(value.get<std::string>());
    if (value.is_array()) {
        nlohmann::json result = nlohmann::json::array();
        for (const nlohmann::json& element : value)
            result.push_back(ConvertedJson(element, convert));
        return result;
    }
    if (value.is_object()) {
        nlohmann::json result = nlohmann::json::object();
        for (auto it = value.begin(); it != value.end(); ++it)
            result[convert(it.key())] = ConvertedJson(it.value(), convert);
        return result;
    }
    return value;
}

nlohmann::json ItemJson(const CBackupItem& item)
{
    nlohmann::json files = nlohmann::json::array();
    for (const CBackupDataFile& file : item.files)
        files.push_back({{"name", file.name}, {"size", file.size}, {"sha256", file.sha256}});
    nlohmann::json json = {{"number", item.number},
                           {"kind", ToUtf8(item.kind)},
                           {"identity", ToUtf8(item.identity)},
                           {"fields", ConvertedJson(item.fields, ToUtf8)},
                           {"files", files},
                           {"saved", item.saved}};
    if (item.result >= 0) {
        json["result"] = RemovalResultName(item.result);
        json["resultCode"] = item.result;
        json["detail"] = ToUtf8(item.detail);
        json["error"] = item.error;
    }
    return json;
}

bool ItemFromJson(const nlohmann::json& json, CBackupItem& item)
{
    if (!json.is_object() || !json.contains("number") || !json["number"].is_number_integer() ||
        !json.contains("kind") || !json["kind"].is_string() || !json.contains("identity") ||
        !json["identity"].is_string())
        return false;
    item = CBackupItem();
    item.number = json["number"].get<int>();
    item.kind = ToAnsi(json["kind"].get<std::string>());
    item.identity = ToAnsi(json["identity"].get<std::string>());
    if (json.contains("fields") && json["fields"].is_object())
        item.fields = ConvertedJson(json["fields"], ToAnsi);
    if (json.contains("files")) {
        if (!json["files"].is_array())
            return false;
        for (const nlohmann::json& file : json["files"]) {
            if (!file.is_object() || !file.contains("name") || !file["name"].is_string() ||
                !file.contains("size") || !file["size"].is_number_unsigned() || !file.contains("sha256") ||
                !file["sha256"].is_string())
                return false;
            CBackupDataFile data;
            data.name = file["name"].get<std::string>();
            data.size = file["size"].get<unsigned long long>();
            data.sha256 = file["sha256"].get<std::string>();
            item.files.push_back(data);
        }
    }
    item.saved = json.value("saved", false) == true;
    if (json.contains("resultCode") && json["resultCode"].is_number_integer()) {
        item.result = json["resultCode"].get<int>();
        if (json.contains("detail") && json["detail"].is_string())
            item.detail = ToAnsi(json["detail"].get<std::string>());
        if (json.contains("error") && json["error"].is_number_unsigned())
            item.error = json["error"].get<DWORD>();
    }
    return item.number > 0;
}

// Defined with the reader's checks below.
std::string OtherWriter(const std::string& path, DWORD& error);

std::string ItemKey(const std::string& kind, const std::string& identity)
{
    return kind + '\n' + identity;
}

} // namespace

struct CBackupStore::CState {
    std::mutex lock;
    std::string folder;
    CBackupRunFacts facts;
    std::string started;
    CFileHandle folderHold; // keeps the folder from being renamed or replaced
    CFileHandle journal;
    std::string chain = CHAIN_START;
    std::size_t journalRecords = 0;
    // Every item begun, in the order begun; the manifest lists the committed.
    struct CEntry {
        CBackupItem item;
        bool committed = false;
        bool abandoned = false;
        bool withData = false; // committed through CommitItem (not an outcome only)
        // The item as the manifest holds it, made when it changes: a manifest
        // of thousands of items is then joined, not made again, at each
        // step's end.
        std::string text;
        void Cache() { text = ItemJson(item).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }
    };
    std::deque<std::unique_ptr<CEntry>> entries;
    std::multimap<std::string, CEntry*> byKey; // committed items without an outcome yet
    int nextNumber = 1;
    std::size_t items = 0;
    unsigned long long bytes = 0;
    bool complete = false;
    bool failed = false; // the journal could not be written: no more items are committed
    // The time the backup took since the manifest was last written, for the
    // benchmark (summed only while its trace is on).
    double benchMs = 0;

    std::string ItemFolder(const CBackupItem& item) const
    {
        return Joined(Joined(folder, ITEMS_NAME), std::to_string(item.number));
    }
    bool AppendJournal(const nlohmann::json& record, bool flush);
    // durable: on the disk when this returns (at the run's start and end);
    // between them the journal is what is flushed.
    bool WriteManifest(bool durable);
};

bool CBackupStore::CState::AppendJournal(const nlohmann::json& record, bool flush)
{
    if (failed || !journal.IsOpen())
        return false;
    const std::string text = record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    chain = Sha256Hex(chain + text);
    const std::string line = chain + " " + text + "\n";
    if (!WriteWhole(journal.Get(), line.data(), line.size()) || (flush && !FlushFileBuffers(journal.Get()))) {
        failed = true;
        return false;
    }
    ++journalRecords;
    return true;
}

bool CBackupStore::CState::WriteManifest(bool durable)
{
    const nlohmann::json manifest = {
        {"format", BACKUP_FORMAT_VERSION},
        {"programVersion", ToUtf8(facts.programVersion)},
        {"machine", ToUtf8(facts.machine)},
        {"windowsVersion", ToUtf8(facts.windowsVersion)},
        {"architecture", ToUtf8(facts.architecture)},
        {"account", ToUtf8(facts.account)},
        {"runId", ToUtf8(facts.runId)},
        {"started", started},
        {"written", UtcTimeText()},
        {"plan", facts.plan},
        {"complete", complete},
        {"journal", {{"records", journalRecords}, {"chain", chain}}},
    };
    // The run's facts, then the items as each was last made.
    std::string sealed = manifest.dump(1, ' ', false, nlohmann::json::error_handler_t::replace);
    sealed.pop_back(); // the object's closing brace
    sealed += ",\"items\":[";
    bool first = true;
    for (const auto& entry : entries) {
        if (!entry->committed)
            continue;
        if (!first)
            sealed += ",\n";
        sealed += entry->text;
        first = false;
    }
    sealed += "]}";
    const std::string text = MANIFEST_HEAD + sealed + MANIFEST_SEAL + Sha256Hex(sealed) + MANIFEST_TAIL;
    const std::string path = Joined(folder, MANIFEST_NAME);
    const std::string temporary = path + ".new";
    {
        CFileHandle file(CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.IsOpen() || !WriteWhole(file.Get(), text.data(), text.size()) ||
            (durable && !FlushFileBuffers(file.Get())))
            return false;
    }
    return MoveFileExA(temporary.c_str(), path.c_str(),
                       MOVEFILE_REPLACE_EXISTING | (durable ? MOVEFILE_WRITE_THROUGH : 0)) != FALSE;
}

namespace {

// The benchmark's line of the backup's time since the last one.
void TraceBackupTime(CBackupStore::CState& state)
{
    if (!BenchTraceOn())
        return;
    BenchTrace("backup", 0, state.benchMs);
    state.benchMs = 0;
}

} // namespace

bool CBackupStore::Create(const std::string& folderIn, const CBackupRunFacts& facts, std::string& reason)
{
    state_ = std::make_shared<CState>();
    CState& state = *state_;
    const std::string folder = FullPath(folderIn);
    state.folder = folder;
    state.facts = facts;
    state.started = UtcTimeText();

    // The 9x family keeps no access lists (and Wine's 9x settings answer the
    // calls that build one with 120): its backup folder has none.
    const bool lists = KeepsAccessLists();
    CLocalMemory descriptor;
    PSECURITY_DESCRIPTOR security = nullptr;
    if (lists && !ConvertStringSecurityDescriptorToSecurityDescriptorA(BACKUP_SECURITY, SDDL_REVISION_1, &security,
                                                                       nullptr)) {
        reason = WithError("the backup folder's access list cannot be built", GetLastError());
        return false;
    }
    descriptor.memory = security;
    SECURITY_ATTRIBUTES made = {sizeof(made), security, FALSE};
    SECURITY_ATTRIBUTES* attributes = lists ? &made : nullptr;

    // Every step of the path: a link or junction on the way is refused, a
    // missing folder is made with the backup's access list.
    const std::vector<std::string> chain = PathChain(folder);
    for (std::size_t i = 0; i < chain.size(); ++i) {
        const std::string& step = chain[i];
        const bool last = i + 1 == chain.size();
        DWORD found = GetFileAttributesA(step.c_str());
        if (found == INVALID_FILE_ATTRIBUTES) {
            if (!CreateDirectoryA(step.c_str(), attributes) && GetLastError() != ERROR_ALREADY_EXISTS) {
                reason = WithError("the backup folder " + step + " cannot be made", GetLastError());
                return false;
            }
            found = GetFileAttributesA(step.c_str());
        } else if (last) {
            // A folder that is there must be empty: a backup is never mixed
            // with another one's files.
            WIN32_FIND_DATAA entry = {};
            CFindHandle find(FindFirstFileA(Joined(step, "*").c_str(), &entry));
            bool empty = true;
            if (find.IsOpen()) {
                do {
                    if (std::strcmp(entry.cFileName, ".") != 0 && std::strcmp(entry.cFileName, "..") != 0)
                        empty = false;
                } while (empty && FindNextFileA(find.Get(), &entry));
            }
            if ((found & FILE_ATTRIBUTE_DIRECTORY) && !(found & FILE_ATTRIBUTE_REPARSE_POINT) && !empty) {
                reason = "the backup folder " + step + " is not empty; a backup needs a folder of its own";
                return false;
            }
        }
        if (found == INVALID_FILE_ATTRIBUTES) {
            reason = WithError("the backup folder " + step + " cannot be read", GetLastError());
            return false;
        }
        if (found & FILE_ATTRIBUTE_REPARSE_POINT) {
            reason = "the backup folder " + folder + (step == folder ? " is" : " lies below") +
                     " a link or a junction (" + step + "); it is not followed";
            return false;
        }
        if (!(found & FILE_ATTRIBUTE_DIRECTORY)) {
            reason = "the backup folder " + folder + ": " + step + " is not a folder";
            return false;
        }
    }
    // Held open without delete sharing, the folder cannot be renamed or
    // replaced by a link while the run writes into it; what is held is
    // checked once more to be a plain folder.
    *state.folderHold.Out() =
        CreateFileA(folder.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | READ_CONTROL | WRITE_DAC |
                                        WRITE_OWNER,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (!state.folderHold.IsOpen()) {
        reason = WithError("the backup folder " + folder + " cannot be opened", GetLastError());
        return false;
    }
    BY_HANDLE_FILE_INFORMATION information = {};
    if (!GetFileInformationByHandle(state.folderHold.Get(), &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        !(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        reason = "the backup folder " + folder + " is a link or a junction; it is not followed";
        return false;
    }
    // A folder that was there already gets the backup's list too.
    PSID owner = nullptr;
    PACL dacl = nullptr;
    BOOL present = FALSE, defaulted = FALSE;
    if (lists) {
        GetSecurityDescriptorOwner(security, &owner, &defaulted);
        GetSecurityDescriptorDacl(security, &present, &dacl, &defaulted);
    }
    DWORD error = !lists ? ERROR_SUCCESS : SetSecurityInfo(state.folderHold.Get(), SE_FILE_OBJECT,
                                  OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                                      PROTECTED_DACL_SECURITY_INFORMATION,
                                  owner, nullptr, dacl, nullptr);
    if (error != ERROR_SUCCESS && lists) {
        // Not every account may make the Administrators group the owner; the
        // list alone is what keeps others out.
        error = SetSecurityInfo(state.folderHold.Get(), SE_FILE_OBJECT,
                                DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                dacl, nullptr);
    }
    if (error != ERROR_SUCCESS) {
        reason = WithError("the backup folder " + folder + " cannot be given its access list", error);
        return false;
    }
    DWORD readError = 0;
    const std::string writer = lists ? OtherWriter(folder, readError) : std::string();
    if (readError != ERROR_SUCCESS || !writer.empty()) {
        reason = readError != ERROR_SUCCESS
                     ? WithError("the backup folder " + folder + "'s access list cannot be read", readError)
                     : "the backup folder " + folder + " stays writable by " + writer;
        return false;
    }
    const std::string items = Joined(folder, ITEMS_NAME);
    if (!CreateDirectoryA(items.c_str(), attributes)) {
        reason = WithError("the backup folder's " + items + " cannot be made", GetLastError());
        return false;
    }
    const std::string journal = Joined(folder, JOURNAL_NAME);
    *state.journal.Out() = CreateFileA(journal.c_str(), GENERIC_WRITE, FILE_SHARE_READ, attributes, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (!state.journal.IsOpen()) {
        reason = WithError("the backup's journal " + journal + " cannot be made", GetLastError());
        return false;
    }
    if (!state.WriteManifest(true)) {
        reason = WithError("the backup's manifest cannot be written in " + folder, GetLastError());
        return false;
    }
    return true;
}

CBackupItem& CBackupStore::BeginItem(const char* kind, const std::string& identity)
{
    std::lock_guard<std::mutex> guard(state_->lock);
    auto entry = std::make_unique<CState::CEntry>();
    entry->item.kind = kind ? kind : "";
    entry->item.identity = identity;
    entry->item.number = state_->nextNumber++;
    state_->entries.push_back(std::move(entry));
    return state_->entries.back()->item;
}

bool CBackupStore::AddData(CBackupItem& item, const char* name, const void* data, std::size_t size)
{
    if (!state_ || !IsPlainName(name))
        return false;
    CBenchPart timed(state_->benchMs);
    const std::string itemFolder = state_->ItemFolder(item);
    CreateDirectoryA(itemFolder.c_str(), nullptr);
    const std::string path = Joined(itemFolder, name);
    CFileHandle file(
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsOpen())
        return false;
    if (!WriteWhole(file.Get(), data, size) || !FlushFileBuffers(file.Get()))
        return false;
    CBackupDataFile written;
    written.name = name;
    written.size = size;
    written.sha256 = Sha256Hex(data, size);
    item.files.push_back(written);
    return true;
}

bool CBackupStore::AddFileCopy(CBackupItem& item, const char* name, const std::string& source)
{
    if (!state_ || !IsPlainName(name))
        return false;
    CBenchPart timed(state_->benchMs);
    CFileHandle input(CreateFileA(source.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN,
                                  nullptr));
    if (!input.IsOpen())
        return false;
    const std::string itemFolder = state_->ItemFolder(item);
    CreateDirectoryA(itemFolder.c_str(), nullptr);
    const std::string path = Joined(itemFolder, name);
    CFileHandle output(
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!output.IsOpen())
        return false;
    CSha256 hash;
    unsigned long long size = 0;
    std::vector<char> buffer(1u << 16);
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(input.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) {
            const DWORD error = GetLastError();
            output.Close();
            DeleteFileA(path.c_str());
            SetLastError(error);
            return false;
        }
        if (read == 0)
            break;
        if (!WriteWhole(output.Get(), buffer.data(), read))
            return false;
        hash.Add(buffer.data(), read);
        size += read;
    }
    if (!FlushFileBuffers(output.Get()))
        return false;
    CBackupDataFile written;
    written.name = name;
    written.size = size;
    written.sha256 = hash.HexDigest();
    item.files.push_back(written);
    return true;
}

bool CBackupStore::CommitItem(CBackupItem& item)
{
    if (!state_)
        return false;
    std::lock_guard<std::mutex> guard(state_->lock);
    CState& state = *state_;
    CBenchPart timed(state.benchMs);
    for (const auto& entry : state.entries) {
        if (&entry->item != &item)
            continue;
        if (entry->committed || entry->abandoned)
            return entry->committed;
        item.saved = true;
        nlohmann::json record = ItemJson(item);
        record["t"] = "item";
        if (!state.AppendJournal(record, true)) {
            item.saved = false;
            return false;
        }
        entry->committed = true;
        entry->withData = true;
        entry->Cache();
        ++state.items;
        for (const CBackupDataFile& file : item.files)
            state.bytes += file.size;
        state.byKey.emplace(ItemKey(item.kind, item.identity), entry.get());
        return true;
    }
    return false;
}

void CBackupStore::AbandonItem(CBackupItem& item)
{
    if (!state_)
        return;
    std::lock_guard<std::mutex> guard(state_->lock);
    for (const auto& entry : state_->entries) {
        if (&entry->item != &item || entry->committed)
            continue;
        entry->abandoned = true;
        const std::string itemFolder = state_->ItemFolder(item);
        for (const CBackupDataFile& file : item.files)
            DeleteFileA(Joined(itemFolder, file.name).c_str());
        RemoveDirectoryA(itemFolder.c_str());
        item.files.clear();
        return;
    }
}

void CBackupStore::RecordOutcome(const char* kind, const std::string& identity, int result,
                                 const std::string& detail, DWORD error)
{
    if (!state_)
        return;
    std::lock_guard<std::mutex> guard(state_->lock);
    CState& state = *state_;
    CBenchPart timed(state.benchMs);
    const std::string key = ItemKey(kind ? kind : "", identity);
    const auto found = state.byKey.find(key);
    if (found != state.byKey.end()) {
        CState::CEntry& owner = *found->second;
        CBackupItem& item = owner.item;
        state.byKey.erase(found);
        item.result = result;
        item.detail = detail;
        item.error = error;
        owner.Cache();
        // Not flushed: the item itself is on disk; its outcome follows with
        // the next flushed line or the manifest.
        state.AppendJournal({{"t", "outcome"}, {"number", item.number}, {"resultCode", result},
                             {"result", RemovalResultName(result)}, {"detail", ToUtf8(detail)}, {"error", error}},
                            false);
        return;
    }
    // An outcome with nothing saved: kept so that the manifest tells what
    // the removal did with it.
    auto entry = std::make_unique<CState::CEntry>();
    entry->item.kind = kind ? kind : "";
    entry->item.identity = identity;
    entry->item.number = state.nextNumber++;
    entry->item.result = result;
    entry->item.detail = detail;
    entry->item.error = error;
    nlohmann::json record = ItemJson(entry->item);
    record["t"] = "item";
    if (state.AppendJournal(record, false)) {
        entry->committed = true;
        entry->Cache();
    }
    state.entries.push_back(std::move(entry));
}

bool CBackupStore::WriteManifest()
{
    if (!state_)
        return false;
    std::lock_guard<std::mutex> guard(state_->lock);
    bool written = false;
    {
        CBenchPart timed(state_->benchMs);
        // Not flushed: each committed item's journal line already is.
        written = state_->WriteManifest(false);
    }
    TraceBackupTime(*state_);
    return written;
}

bool CBackupStore::Complete()
{
    if (!state_)
        return false;
    std::lock_guard<std::mutex> guard(state_->lock);
    bool written = false;
    {
        CBenchPart timed(state_->benchMs);
        state_->complete = true;
        state_->AppendJournal({{"t", "complete"}}, true);
        written = state_->WriteManifest(true);
    }
    TraceBackupTime(*state_);
    return written;
}

const std::string& CBackupStore::Folder() const
{
    static const std::string none;
    return state_ ? state_->folder : none;
}

std::size_t CBackupStore::Items() const
{
    return state_ ? state_->items : 0;
}

unsigned long long CBackupStore::Bytes() const
{
    return state_ ? state_->bytes : 0;
}

bool CBackupStore::IsComplete() const
{
    return state_ && state_->complete;
}

// The reader.

bool CBackupReader::Open(const std::string& folderIn, std::string& reason)
{
    folder = FullPath(folderIn);
    manifest = nlohmann::json::object();
    items.clear();
    problems.clear();
    complete = false;
    tornJournal = false;

    std::string text;
    DWORD error = 0;
    const std::string manifestPath = Joined(folder, MANIFEST_NAME);
    if (!ReadWhole(manifestPath, text, error)) {
        reason = WithError("the manifest " + manifestPath + " cannot be read", error);
        return false;
    }
    const std::size_t head = sizeof(MANIFEST_HEAD) - 1;
    const std::size_t seal = sizeof(MANIFEST_SEAL) - 1;
    const std::size_t tail = sizeof(MANIFEST_TAIL) - 1;
    if (text.size() < head + seal + 64 + tail || text.compare(0, head, MANIFEST_HEAD) != 0 ||
        text.compare(text.size() - tail, tail, MANIFEST_TAIL) != 0 ||
        text.compare(text.size() - tail - 64 - seal, seal, MANIFEST_SEAL) != 0) {
        reason = "the manifest " + manifestPath + " is not a backup manifest of this program";
        return false;
    }
    const std::string sealed = text.substr(head, text.size() - head - seal - 64 - tail);
    const std::string recorded = text.substr(text.size() - tail - 64, 64);
    try {
        manifest = nlohmann::json::parse(sealed);
    } catch (const nlohmann::json::exception&) {
        reason = "the manifest " + manifestPath + " is not valid JSON";
        return false;
    }
    if (!manifest.is_object() || !manifest.contains("items") || !manifest["items"].is_array()) {
        reason = "the manifest " + manifestPath + " names no items";
        return false;
    }
    if (Sha256Hex(sealed) != recorded)
        problems.push_back(std::string(MANIFEST_NAME) + ": SHA-256 differs (the manifest was changed)");
    std::map<int, std::size_t> byNumber;
    for (const nlohmann::json& entry : manifest["items"]) {
        CBackupItem item;
        if (!ItemFromJson(entry, item) || byNumber.count(item.number)) {
            problems.push_back(std::string(MANIFEST_NAME) + ": an item that cannot be read");
            continue;
        }
        byNumber[item.number] = items.size();
        items.push_back(item);
    }
    complete = manifest.value("complete", false) == true;

    // The journal's records after those the manifest holds.
    std::size_t held = 0;
    std::string heldChain = CHAIN_START;
    if (manifest.contains("journal") && manifest["journal"].is_object()) {
        const nlohmann::json& journal = manifest["journal"];
        if (journal.contains("records") && journal["records"].is_number_unsigned())
            held = journal["records"].get<std::size_t>();
        if (journal.contains("chain") && journal["chain"].is_string())
            heldChain = journal["chain"].get<std::string>();
    }
    std::string journalText;
    const std::string journalPath = Joined(folder, JOURNAL_NAME);
    if (!ReadWhole(journalPath, journalText, error)) {
        problems.push_back(WithError(std::string(JOURNAL_NAME) + ": cannot be read", error));
        return true;
    }
    std::string chain = CHAIN_START;
    std::size_t line = 0;
    std::size_t at = 0;
    while (at < journalText.size()) {
        const std::size_t end = journalText.find('\n', at);
        if (end == std::string::npos) {
            // A write the run did not finish (stopped, power lost): the item
            // of that line was not removed.
            tornJournal = true;
            break;
        }
        ++line;
        const std::string entry = journalText.substr(at, end - at);
        at = end + 1;
        const std::string where = std::string(JOURNAL_NAME) + " line " + std::to_string(line);
        if (entry.size() < 66 || entry[64] != ' ') {
            problems.push_back(where + ": not a journal record");
            break;
        }
        const std::string record = entry.substr(65);
        chain = Sha256Hex(chain + record);
        if (chain != entry.substr(0, 64)) {
            problems.push_back(where + ": SHA-256 differs (the journal was changed)");
            break;
        }
        if (line == held && chain != heldChain)
            problems.push_back(where + ": differs from the manifest's journal");
        if (line <= held)
            continue;
        nlohmann::json parsed;
        try {
            parsed = nlohmann::json::parse(record);
        } catch (const nlohmann::json::exception&) {
            problems.push_back(where + ": not valid JSON");
            break;
        }
        const std::string type = parsed.value("t", "");
        if (type == "item") {
            CBackupItem item;
            if (!ItemFromJson(parsed, item) || byNumber.count(item.number)) {
                problems.push_back(where + ": an item that cannot be read");
                continue;
            }
            byNumber[item.number] = items.size();
            items.push_back(item);
        } else if (type == "outcome") {
            const auto found = byNumber.find(parsed.value("number", 0));
            if (found == byNumber.end() || !parsed.contains("resultCode") ||
                !parsed["resultCode"].is_number_integer()) {
                problems.push_back(where + ": an outcome of no item");
                continue;
            }
            CBackupItem& item = items[found->second];
            item.result = parsed["resultCode"].get<int>();
            item.detail = ToAnsi(parsed.value("detail", ""));
            item.error = parsed.value("error", 0u);
        } else if (type == "complete") {
            complete = true;
        } else {
            problems.push_back(where + ": a record of an unknown kind");
        }
    }
    if (line < held)
        problems.push_back(std::string(JOURNAL_NAME) + ": holds " + std::to_string(line) +
                           " records, the manifest names " + std::to_string(held));

    // The manifest as a reader shows it: the items merged.
    nlohmann::json merged = nlohmann::json::array();
    for (const CBackupItem& item : items)
        merged.push_back(ItemJson(item));
    manifest["items"] = merged;
    manifest["complete"] = complete;
    return true;
}

namespace {

// The accounts that may write to a backup. SYSTEM and the Administrators
// group; and, on a file system that does not keep an access list as given
// (Wine's files carry only the owner's, SYSTEM's and everyone's rights, the
// Unix mode), also the account that runs this program, which such a file
// system names as the owner of every file it makes. Whether the lists are
// kept is asked of the platform once: a file in the temporary folder is
// given SYSTEM's and the Administrators' rights and read back.
struct CTrustedWriters {
    BYTE system[SECURITY_MAX_SID_SIZE] = {};
    BYTE administrators[SECURITY_MAX_SID_SIZE] = {};
    std::vector<BYTE> runningUser; // empty where the lists are kept
    bool Trusted(PSID sid) const
    {
        return EqualSid(sid, const_cast<BYTE*>(system)) || EqualSid(sid, const_cast<BYTE*>(administrators)) ||
               (!runningUser.empty() && EqualSid(sid, const_cast<BYTE*>(runningUser.data())));
    }
};

bool HoldsAllowedEntry(PACL dacl, PSID sid)
{
    for (DWORD index = 0; dacl && index < dacl->AceCount; ++index) {
        void* ace = nullptr;
        if (GetAce(dacl, index, &ace) && static_cast<const ACE_HEADER*>(ace)->AceType == ACCESS_ALLOWED_ACE_TYPE &&
            EqualSid(&static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart, sid))
            return true;
    }
    return false;
}

bool PlatformKeepsFileAccessLists(const CTrustedWriters& writers)
{
    char temp[MAX_PATH] = {}, probe[MAX_PATH] = {};
    if (!GetTempPathA(sizeof(temp), temp) || !GetTempFileNameA(temp, "bak", 0, probe))
        return true;
    CLocalMemory descriptor;
    PSECURITY_DESCRIPTOR security = nullptr;
    bool kept = true;
    if (ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P(A;;FA;;;SY)(A;;FA;;;BA)", SDDL_REVISION_1,
                                                             &security, nullptr)) {
        descriptor.memory = security;
        PACL dacl = nullptr;
        BOOL present = FALSE, defaulted = FALSE;
        GetSecurityDescriptorDacl(security, &present, &dacl, &defaulted);
        if (SetNamedSecurityInfoA(probe, SE_FILE_OBJECT,
                                  DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                  dacl, nullptr) == ERROR_SUCCESS) {
            PACL read = nullptr;
            PSECURITY_DESCRIPTOR readSecurity = nullptr;
            if (GetNamedSecurityInfoA(probe, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &read,
                                      nullptr, &readSecurity) == ERROR_SUCCESS) {
                kept = HoldsAllowedEntry(read, const_cast<BYTE*>(writers.administrators));
                LocalFree(readSecurity);
            }
        }
    }
    DeleteFileA(probe);
    return kept;
}

const CTrustedWriters& TrustedWriters()
{
    static const CTrustedWriters writers = [] {
        CTrustedWriters made;
        DWORD size = sizeof(made.system);
        CreateWellKnownSid(WinLocalSystemSid, nullptr, made.system, &size);
        size = sizeof(made.administrators);
        CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, made.administrators, &size);
        if (!PlatformKeepsFileAccessLists(made)) {
            HANDLE token = nullptr;
            if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
                std::vector<BYTE> user(256);
                DWORD needed = 0;
                if (GetTokenInformation(token, TokenUser, user.data(), static_cast<DWORD>(user.size()), &needed)) {
                    PSID sid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
                    made.runningUser.assign(static_cast<BYTE*>(sid), static_cast<BYTE*>(sid) + GetLengthSid(sid));
                }
                CloseHandle(token);
            }
        }
        return made;
    }();
    return writers;
}

// Whether an account other than those trusted may write to path (by its
// list, or as its owner); the first such account, or "".
std::string OtherWriter(const std::string& path, DWORD& error)
{
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR security = nullptr;
    error = GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                  &owner, nullptr, &dacl, nullptr, &security);
    if (error != ERROR_SUCCESS)
        return "";
    CLocalMemory hold;
    hold.memory = security;
    const CTrustedWriters& writers = TrustedWriters();
    auto named = [](PSID sid) {
        char* text = nullptr;
        std::string name = "?";
        if (ConvertSidToStringSidA(sid, &text)) {
            name = text;
            LocalFree(text);
        }
        return name;
    };
    if (!dacl)
        return "everyone (no access list)";
    for (DWORD index = 0; index < dacl->AceCount; ++index) {
        void* ace = nullptr;
        if (!GetAce(dacl, index, &ace))
            continue;
        const ACE_HEADER* header = static_cast<const ACE_HEADER*>(ace);
        if (header->AceType == ACCESS_DENIED_ACE_TYPE)
            continue;
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE)
            return "an access entry of type " + std::to_string(header->AceType);
        ACCESS_ALLOWED_ACE* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        PSID sid = &allowed->SidStart;
        if ((allowed->Mask & WRITING_RIGHTS) && !writers.Trusted(sid))
            return named(sid);
    }
    // The owner may always change the list.
    if (owner && !writers.Trusted(owner))
        return named(owner) + " (the owner)";
    return "";
}

// Problems of the folder tree: links, junctions and other writers.
void CheckTree(const std::string& folder, const std::string& shown, std::vector<std::string>& problems)
{
    WIN32_FIND_DATAA entry = {};
    CFindHandle find(FindFirstFileA(Joined(folder, "*").c_str(), &entry));
    if (!find.IsOpen())
        return;
    do {
        if (std::strcmp(entry.cFileName, ".") == 0 || std::strcmp(entry.cFileName, "..") == 0)
            continue;
        const std::string path = Joined(folder, entry.cFileName);
        const std::string name = shown.empty() ? std::string(entry.cFileName) : shown + "\\" + entry.cFileName;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            problems.push_back(name + ": a link or a junction inside the backup");
            continue;
        }
        if (KeepsAccessLists()) {
            DWORD error = 0;
            const std::string writer = OtherWriter(path, error);
            if (error != ERROR_SUCCESS)
                problems.push_back(WithError(name + ": its access list cannot be read", error));
            else if (!writer.empty())
                problems.push_back(name + ": writable by " + writer);
        }
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            CheckTree(path, name, problems);
    } while (FindNextFileA(find.Get(), &entry));
}

} // namespace

std::vector<std::string> CBackupReader::Check() const
{
    std::vector<std::string> found = problems;
    // The folder and the folders above it.
    for (const std::string& step : PathChain(folder)) {
        const DWORD attributes = GetFileAttributesA(step.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            found.push_back(step + ": the backup " + (step == folder ? "is" : "lies below") +
                            " a link or a junction");
    }
    if (KeepsAccessLists()) {
        DWORD error = 0;
        const std::string writer = OtherWriter(folder, error);
        if (error != ERROR_SUCCESS)
            found.push_back(WithError(folder + ": its access list cannot be read", error));
        else if (!writer.empty())
            found.push_back(folder + ": writable by " + writer);
    }
    CheckTree(folder, "", found);

    for (const CBackupItem& item : items) {
        for (const CBackupDataFile& file : item.files) {
            const std::string name = std::string(ITEMS_NAME) + "\\" + std::to_string(item.number) + "\\" + file.name;
            if (!IsPlainName(file.name.c_str())) {
                found.push_back(name + ": not a data file name");
                continue;
            }
            CFileHandle input(CreateFileA(DataPath(item, file.name).c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN,
                                          nullptr));
            if (!input.IsOpen()) {
                found.push_back(WithError(name + ": missing", GetLastError()));
                continue;
            }
            CSha256 hash;
            unsigned long long size = 0;
            std::vector<char> buffer(1u << 16);
            bool readable = true;
            for (;;) {
                DWORD read = 0;
                if (!ReadFile(input.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) {
                    readable = false;
                    break;
                }
                if (read == 0)
                    break;
                hash.Add(buffer.data(), read);
                size += read;
            }
            if (!readable)
                found.push_back(WithError(name + ": cannot be read", GetLastError()));
            else if (size != file.size)
                found.push_back(name + ": " + std::to_string(size) + " bytes, the manifest names " +
                                std::to_string(file.size));
            else if (hash.HexDigest() != file.sha256)
                found.push_back(name + ": SHA-256 differs");
        }
    }
    return found;
}

std::string CBackupReader::DataPath(const CBackupItem& item, const std::string& name) const
{
    return Joined(Joined(Joined(folder, ITEMS_NAME), std::to_string(item.number)), name);
}

bool CBackupReader::ReadData(const CBackupItem& item, const std::string& name, std::string& bytes) const
{
    if (!IsPlainName(name.c_str()))
        return false;
    for (const CBackupDataFile& file : item.files) {
        if (file.name != name)
            continue;
        DWORD error = 0;
        if (!ReadWhole(DataPath(item, name), bytes, error))
            return false;
        // What a restore puts back is what was saved, checked once more as
        // it is read.
        return bytes.size() == file.size && Sha256Hex(bytes) == file.sha256;
    }
    return false;
}

const char* RestoreOutcomeName(int outcome)
{
    switch (outcome) {
    case RESTORE_RESTORED:
        return "restored";
    case RESTORE_ALREADY_PRESENT:
        return "already present";
    case RESTORE_NEWER_PRESENT:
        return "newer present";
    case RESTORE_REFUSED:
        return "refused";
    case RESTORE_FAILED:
        return "failed";
    case RESTORE_NOTHING:
        return "nothing to restore";
    }
    return "unknown";
}
