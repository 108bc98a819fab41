// Start-up entry removal: the DeleteLoadRun entries of the plan. On Windows
// 9x and NT a program starts at logon through a value of the "Run" key named
// by text 5001; on Win32s through the "Load" line of WIN.INI.
#include "removal/StartupEntryRemoval.h"

#include "env/Handles.h"
#include "removal/IniText.h"
#include "removal/RemovalContext.h"

#include <string>

namespace {

constexpr const char* KIND = "load-run";
constexpr UINT RUN_KEY_TEXT = 5001;
// The "Load" line is read into a buffer of this many characters.
constexpr DWORD LOAD_LINE_BUFFER = 256;

void FlushProfileCache()
{
    WriteProfileStringA(nullptr, nullptr, nullptr);
}

// Reads the "Load" line; false when it filled the buffer, so that what was
// read may not be all of it.
bool ReadLoadLine(std::string& line)
{
    char buffer[LOAD_LINE_BUFFER] = {};
    DWORD length = GetProfileStringA("windows", "Load", "", buffer, LOAD_LINE_BUFFER);
    if (length >= LOAD_LINE_BUFFER - 1)
        return false;
    line.assign(buffer, length);
    return true;
}

void TrimField(std::string& text)
{
    std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        text.clear();
        return;
    }
    text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    first = text.find_first_not_of('"');
    if (first == std::string::npos) {
        text.clear();
        return;
    }
    text = text.substr(first, text.find_last_not_of('"') - first + 1);
}

int RemoveRunValue(CRemovalContext& context, const char* displayName)
{
    const std::string runKey = context.texts.GetText(RUN_KEY_TEXT);
    if (runKey.empty()) {
        context.Record(KIND, displayName, RESULT_REFUSED, "no Run key text");
        return 0;
    }
    const std::string item = "HKLM\\" + runKey + "\\" + displayName;
    CRegKey key;
    LONG rc = RegOpenKeyA(HKEY_LOCAL_MACHINE, runKey.c_str(), key.Out());
    if (rc == ERROR_SUCCESS)
        rc = RegDeleteValueA(key.Get(), displayName);
    if (rc == ERROR_SUCCESS) {
        context.Record(KIND, item, RESULT_REMOVED);
        return 1;
    }
    if (rc == ERROR_FILE_NOT_FOUND)
        context.Record(KIND, item, RESULT_ABSENT);
    else
        context.Record(KIND, item, RESULT_FAILED, "", static_cast<DWORD>(rc));
    return 0;
}

int RemoveFromLoadLine(CRemovalContext& context, const char* fileName)
{
    const std::string item = std::string("WIN.INI [windows] Load ") + fileName;
    FlushProfileCache();
    std::string line;
    if (!ReadLoadLine(line)) {
        context.Record(KIND, item, RESULT_REFUSED, "load line fills the buffer");
        return 0;
    }
    std::size_t pos = FindLoadProgram(line, fileName);
    if (pos == std::string::npos) {
        context.Record(KIND, item, RESULT_ABSENT);
        return 0;
    }
    // Cut from the line as it was read, so the other programs keep their
    // letters as they were.
    const std::string rest = CutLoadProgram(line, pos, std::string(fileName).size());
    BOOL written = WriteProfileStringA("windows", "load", rest.c_str());
    DWORD error = written ? ERROR_SUCCESS : GetLastError();
    FlushProfileCache();
    if (!written) {
        context.Record(KIND, item, RESULT_FAILED, "", error);
        return 0;
    }
    context.Record(KIND, item, RESULT_REMOVED);
    return 1;
}

} // namespace

int RemoveLoadRunEntry(CRemovalContext& context, const char* displayName, const char* fileName)
{
    if (!displayName || !fileName)
        return 0;
    if (context.platform.IsWin32s())
        return RemoveFromLoadLine(context, fileName);
    return RemoveRunValue(context, displayName);
}

void RemoveLoadRunEntries(CRemovalContext& context)
{
    if (!context.data)
        return;
    for (const std::string& entry : context.data->plan.DeleteLoadRun) {
        std::size_t comma = entry.find(',');
        if (comma == std::string::npos) {
            context.Record(KIND, entry, RESULT_REFUSED, "field empty");
            continue;
        }
        std::string displayName = entry.substr(0, comma);
        std::string fileName = entry.substr(comma + 1);
        // Emptiness counts after the quotes are gone: "",FILE names nothing.
        TrimField(displayName);
        TrimField(fileName);
        if (displayName.empty() || fileName.empty()) {
            context.Record(KIND, entry, RESULT_REFUSED, "field empty");
            continue;
        }
        RemoveLoadRunEntry(context, displayName.c_str(), fileName.c_str());
    }
}

int AddToLoadLine(const char* command)
{
    if (!command || command[0] == '\0')
        return 0;
    std::string line;
    if (!ReadLoadLine(line))
        return 0;
    if (LoadLineHolds(line, command))
        return 1;
    return WriteProfileStringA("windows", "Load", AppendToLoadLine(line, command).c_str()) ? 1 : 0;
}
