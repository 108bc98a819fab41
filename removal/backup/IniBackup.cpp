// The backup and restore of INI lines. A line comes back at the line number
// it was cut from, counted in the text as it will be when the lines of the
// same file that the backup restores after it are still out: so lines cut
// one after another from one file come back where they were whatever order
// the cuts had. The file is written in its own encoding (ANSI, UTF-8 or
// UTF-16 with their marks) through the removal's own writer.
#include "removal/backup/IniBackup.h"

#include "removal/IniText.h"
#include "removal/RemovalContext.h"
#include "removal/SystemOwned.h"
#include "removal/backup/WideText.h"

#include <algorithm>
#include <vector>

namespace {

constexpr const char* KIND = "ini";

const char* EncodingOf(const CIniFileText& file)
{
    return file.utf16 ? "utf-16" : file.utf8 ? "utf-8" : "ansi";
}

std::size_t LineNumberAt(const std::string& text, std::size_t offset)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.begin() + offset, '\n'));
}

template <typename Text>
std::size_t LineStart(const Text& text, std::size_t n, typename Text::value_type feed)
{
    std::size_t at = 0;
    for (; n > 0; --n) {
        const std::size_t next = text.find(feed, at);
        if (next == Text::npos)
            return text.size();
        at = next + 1;
    }
    return at;
}

// A text that ends without a line feed gets one before a line goes after it.
template <typename Text>
void Insert(Text& text, std::size_t at, const Text& line, const Text& lineEnd)
{
    if (at == text.size() && !text.empty() && text.back() != lineEnd.back())
        text += lineEnd;
    text.insert(at, line);
}

CRestoreResult Outcome(int outcome, const char* detail, DWORD error = 0)
{
    return RestoreResultOf(outcome, detail, error);
}

std::string Field(const CBackupItem& item, const char* name)
{
    return AnsiFromWide(WideFromUtf8(item.fields.value(name, std::string())));
}

// The place of a cut line in the cut text, moved on by the cuts after it, as
// line numbers of the original text: each later cut's line number taken
// back to that text by the cuts after it in turn.
std::vector<std::size_t> OriginalLineNumbers(const std::vector<std::size_t>& cuts)
{
    std::vector<std::size_t> original(cuts.size());
    for (std::size_t n = cuts.size(); n-- > 0;) {
        original[n] = cuts[n];
        for (std::size_t later = n + 1; later < cuts.size(); ++later)
            if (original[later] >= original[n])
                ++original[later];
    }
    return original;
}

// Where the item's line goes in the file as it is when the lines of the
// same file that the backup holds after it are not back yet.
std::size_t InsertionLine(const CRestoreRequest& request)
{
    std::vector<const CBackupItem*> sameFile;
    const std::string path = request.item.fields.value("path", std::string());
    for (const CBackupItem& item : request.backup.items)
        if (item.kind == KIND && !item.files.empty() &&
            lstrcmpiA(item.fields.value("path", std::string()).c_str(), path.c_str()) == 0)
            sameFile.push_back(&item);
    std::vector<std::size_t> cuts;
    std::size_t self = 0;
    for (std::size_t n = 0; n < sameFile.size(); ++n) {
        cuts.push_back(sameFile[n]->fields.value("line", 0u));
        if (sameFile[n]->number == request.item.number)
            self = n;
    }
    if (cuts.empty())
        return request.item.fields.value("line", 0u);
    const std::vector<std::size_t> original = OriginalLineNumbers(cuts);
    std::size_t at = original[self];
    for (std::size_t later = self + 1; later < original.size(); ++later)
        if (original[later] < original[self])
            --at;
    return at;
}

} // namespace

bool SaveIniLine(CRemovalContext& context, const std::string& entry, const std::string& path,
                 const std::string& section, const std::string& key, const CIniFileText* file,
                 const char* profileFile)
{
    CBackupStore* store = context.backup;
    if (!store)
        return true;
    CIniFileText read;
    if (!file) {
        DWORD error = ERROR_SUCCESS;
        const char* refusal = nullptr;
        if (!ReadIniFileText(path.c_str(), read, error, refusal))
            read = CIniFileText();
        file = &read;
    }
    CIniLine line;
    const bool hasLine = !file->text.empty() && FindIniKeyLine(file->text, section.c_str(), key.c_str(), line);
    std::string profileValue;
    bool hasProfileValue = false;
    if (profileFile) {
        char a[4096], b[4096];
        const bool winIni = lstrcmpiA(profileFile, "win.ini") == 0;
        if (winIni) {
            WriteProfileStringA(nullptr, nullptr, nullptr);
            GetProfileStringA(section.c_str(), key.c_str(), "\x01", a, sizeof a);
            GetProfileStringA(section.c_str(), key.c_str(), "\x02", b, sizeof b);
        } else {
            GetPrivateProfileStringA(section.c_str(), key.c_str(), "\x01", a, sizeof a, profileFile);
            GetPrivateProfileStringA(section.c_str(), key.c_str(), "\x02", b, sizeof b, profileFile);
        }
        hasProfileValue = !(a[0] == '\x01' && b[0] == '\x02');
        profileValue = a;
    }
    if (!hasLine && !hasProfileValue)
        return true; // nothing to keep: the removal says absent
    CBackupItem& item = store->BeginItem(KIND, entry);
    item.fields["path"] = Utf8FromAnsi(path);
    item.fields["section"] = Utf8FromAnsi(section);
    item.fields["key"] = Utf8FromAnsi(key);
    item.fields["encoding"] = EncodingOf(*file);
    const std::string text = hasLine ? file->text.substr(line.lineStart, line.lineEnd - line.lineStart) : "";
    if (hasLine) {
        item.fields["text"] = Utf8FromAnsi(text);
        item.fields["line"] = LineNumberAt(file->text, line.lineStart);
    }
    if (profileFile) {
        item.fields["profileFile"] = profileFile;
        if (hasProfileValue)
            item.fields["profileValue"] = Utf8FromAnsi(profileValue);
    }
    // The line's bytes as the ANSI text held them, so that nothing of it
    // depends on a conversion.
    if (!store->AddData(item, "line.txt", text) || !store->CommitItem(item)) {
        store->AbandonItem(item);
        return false;
    }
    return true;
}

CRestoreResult RestoreIniLine(CRestoreRequest& request)
{
    const CBackupItem& item = request.item;
    const std::string path = Field(item, "path"), section = Field(item, "section"), key = Field(item, "key");
    std::string line;
    if (!request.backup.ReadData(item, "line.txt", line))
        return Outcome(RESTORE_FAILED, "data file not read");
    if (path.empty() || section.empty() || key.empty())
        return Outcome(RESTORE_FAILED, "no line in the backup");
    const std::string fileRule = SystemOwnedIniFileRule(path.c_str());
    if (!fileRule.empty())
        return Outcome(RESTORE_REFUSED, fileRule.c_str());

    CIniFileText file;
    DWORD error = ERROR_SUCCESS;
    const char* refusal = nullptr;
    const bool exists = GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    if (exists && !ReadIniFileText(path.c_str(), file, error, refusal))
        return refusal ? Outcome(RESTORE_REFUSED, refusal) : Outcome(RESTORE_FAILED, "file not read", error);
    if (!exists) {
        const std::string encoding = item.fields.value("encoding", std::string("ansi"));
        file.utf16 = encoding == "utf-16";
        file.utf8 = encoding == "utf-8";
    }
    CIniLine found;
    if (!line.empty() && !file.text.empty() && FindIniKeyLine(file.text, section.c_str(), key.c_str(), found)) {
        if (file.text.compare(found.lineStart, found.lineEnd - found.lineStart, line) == 0)
            return Outcome(RESTORE_ALREADY_PRESENT, "");
        if (!request.force)
            return Outcome(RESTORE_NEWER_PRESENT, "the key has another line");
        if (request.whatIf)
            return Outcome(RESTORE_RESTORED, "would replace the present line");
        // The present line is kept in the new backup, then makes room for
        // the backup's line in its place.
        const std::string present = file.text.substr(found.lineStart, found.lineEnd - found.lineStart);
        CBackupItem* replaced = request.replaced ? &request.replaced->BeginItem(KIND, item.identity) : nullptr;
        if (replaced) {
            replaced->fields = item.fields;
            replaced->fields["text"] = Utf8FromAnsi(present);
            replaced->fields["line"] = LineNumberAt(file.text, found.lineStart);
        }
        if (!replaced || !request.replaced->AddData(*replaced, "line.txt", present) ||
            !request.replaced->CommitItem(*replaced)) {
            if (replaced)
                request.replaced->AbandonItem(*replaced);
            return Outcome(RESTORE_FAILED, "what is present not saved");
        }
        CutIniLine(file, found);
    }
    if (request.whatIf)
        return Outcome(RESTORE_RESTORED, "would be restored");
    if (!line.empty()) {
        const std::size_t number = InsertionLine(request);
        const std::size_t at = LineStart(file.text, number, '\n');
        // A line that was last in a text without a final line feed.
        std::string text = line;
        Insert(file.text, at, text, std::string("\r\n"));
        if (file.utf16 || file.utf8)
            Insert(file.wide, LineStart(file.wide, number, L'\n'), WideFromAnsi(text), std::wstring(L"\r\n"));
        CIniAttributesKept kept(path.c_str());
        if (!exists) {
            HANDLE created = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                         nullptr);
            if (created == INVALID_HANDLE_VALUE)
                return Outcome(RESTORE_FAILED, "file not made", GetLastError());
            CloseHandle(created);
        }
        if (!ReplaceIniFileText(path.c_str(), file, error))
            return Outcome(RESTORE_FAILED, "file not written", error);
    }
    const std::string profileFile = item.fields.value("profileFile", std::string());
    if (item.fields.contains("profileValue")) {
        // Where Windows keeps the section in the registry, the file's line
        // is not what the profile functions read: write the value there too.
        const std::string value = Field(item, "profileValue");
        char present[4096];
        if (profileFile == "win.ini") {
            WriteProfileStringA(nullptr, nullptr, nullptr);
            GetProfileStringA(section.c_str(), key.c_str(), "\x01", present, sizeof present);
            if (value != present)
                WriteProfileStringA(section.c_str(), key.c_str(), value.c_str());
            WriteProfileStringA(nullptr, nullptr, nullptr);
        } else {
            GetPrivateProfileStringA(section.c_str(), key.c_str(), "\x01", present, sizeof present,
                                     profileFile.c_str());
            if (value != present)
                WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), profileFile.c_str());
        }
    }
    if (!line.empty()) {
        CIniFileText after;
        if (!ReadIniFileText(path.c_str(), after, error, refusal) ||
            !FindIniKeyLine(after.text, section.c_str(), key.c_str(), found) ||
            after.text.compare(found.lineStart, found.lineEnd - found.lineStart, line) != 0)
            return Outcome(RESTORE_FAILED, "read back differs");
    }
    return Outcome(RESTORE_RESTORED, "");
}
