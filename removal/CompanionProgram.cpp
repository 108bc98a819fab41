// The companion masking program: found through the maker's OEMPaths values,
// started with its removal switch, and waited for before anything of the
// plan is removed, so that it can take away the printers it masks.
#include "removal/CompanionProgram.h"

#include "env/Handles.h"
#include "removal/RemovalContext.h"

#include <cstring>
#include <string>

namespace {

// The companion program is still running.
int CompanionWaiting = 0;

// Where the maker's setup records the folders of its programs: the key every
// other part of the maker's software uses first, then its older form.
constexpr const char* COMPANION_LOCATION_KEYS[] = {
    "SOFTWARE\\ORVANTA\\OEM02\\OEMPaths",
    "SOFTWARE\\ORVANTA\\OEM\\OEMPaths",
};

constexpr DWORD VALUE_NAME_SIZE = 256;
constexpr DWORD FOLDER_SIZE = 260;

// An absolute folder: a drive and a backslash, or a share. Anything else
// would be looked up relative to the current directory or a drive's root.
bool IsAbsoluteFolder(const char* folder)
{
    if (folder[0] == '\\' && folder[1] == '\\')
        return folder[2] != '\0' && folder[2] != '\\';
    unsigned char letter = static_cast<unsigned char>(folder[0]);
    bool isLetter = (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
    return isLetter && folder[1] == ':' && folder[2] == '\\';
}

// A value's data as a folder text: a string value whose text, with its
// terminator, fits the data buffer. Returns the rule that refused it, or
// nullptr.
const char* FolderOfValue(DWORD type, char* data, DWORD size)
{
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return "not a string";
    if (!std::memchr(data, '\0', size)) {
        if (size >= FOLDER_SIZE)
            return "does not fit";
        data[size] = '\0';
    }
    if (data[0] == '\0')
        return "folder empty";
    if (!IsAbsoluteFolder(data))
        return "relative path";
    return nullptr;
}

bool FileOpensForReading(const char* path)
{
    CFileHandle file(CreateFileA(path, GENERIC_READ, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    return file.IsOpen();
}

// Looks for the file in the folders of one key's values; 1 and the
// companion path set when found.
int LocateUnder(CRemovalContext& context, const char* keyName, const char* fileName)
{
    CRegKey key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyName, 0, KEY_ALL_ACCESS, key.Out()) != ERROR_SUCCESS)
        return 0;
    for (DWORD index = 0;; ++index) {
        char name[VALUE_NAME_SIZE] = {};
        char data[FOLDER_SIZE + 1] = {};
        DWORD nameSize = VALUE_NAME_SIZE;
        DWORD dataSize = FOLDER_SIZE;
        DWORD type = 0;
        LONG rc = RegEnumValueA(key.Get(), index, name, &nameSize, nullptr, &type,
                                reinterpret_cast<BYTE*>(data), &dataSize);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        const std::string item = std::string("HKLM\\") + keyName + "\\" + name;
        if (rc == ERROR_MORE_DATA) {
            context.Record("companion", item, RESULT_REFUSED, "does not fit");
            continue;
        }
        if (rc != ERROR_SUCCESS) {
            context.Record("companion", item, RESULT_FAILED, "", static_cast<DWORD>(rc));
            break;
        }
        if (const char* rule = FolderOfValue(type, data, dataSize)) {
            context.Record("companion", item, RESULT_REFUSED, rule);
            continue;
        }
        std::string path = data;
        if (path.back() != '\\')
            path += '\\';
        path += fileName;
        if (path.size() >= sizeof context.companionPath) {
            context.Record("companion", path, RESULT_REFUSED, "does not fit");
            continue;
        }
        if (FileOpensForReading(path.c_str())) {
            std::memcpy(context.companionPath, path.c_str(), path.size() + 1);
            return 1;
        }
    }
    return 0;
}

} // namespace

int LocateCompanionProgram(CRemovalContext& context, const char* fileName)
{
    if (!fileName || fileName[0] == '\0')
        return 0;
    for (const char* keyName : COMPANION_LOCATION_KEYS)
        if (LocateUnder(context, keyName, fileName))
            return 1;
    return 0;
}

HANDLE StartCompanionProgram(const char* path)
{
    char commandLine[] = " /d";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(path, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return nullptr;
    CloseHandle(process.hThread);
    return process.hProcess;
}

int WaitForCompanion(CRemovalContext& context)
{
    CompanionWaiting = 0;
    if (!context.data || context.data->veilorStays) {
        context.ForgetCompanion();
        return 0;
    }

    if (context.companionProcess) {
        if (context.platform.IsWin32s()) {
            if (FindWindowA("#32770", "Veilor"))
                CompanionWaiting = 1;
            else
                context.ForgetCompanion();
        } else if (context.companionProcess != CRemovalContext::COMPANION_PLACEHOLDER &&
                   WaitForSingleObject(context.companionProcess, 0) == WAIT_TIMEOUT) {
            // The process object itself says whether it still runs; an exit
            // code could be any number, 259 among them.
            CompanionWaiting = 1;
        }
    } else if (LocateCompanionProgram(context, "VEILOR32.EXE") ||
               LocateCompanionProgram(context, "VEILOR.EXE")) {
        context.companionProcess = StartCompanionProgram(context.companionPath);
        if (context.companionProcess) {
            context.Record("companion", context.companionPath, RESULT_REMOVED, "started with /d");
            CompanionWaiting = 1;
            return 1;
        }
        context.Record("companion", context.companionPath, RESULT_FAILED, "does not start",
                       GetLastError());
        if (context.platform.IsWin32s()) {
            CompanionWaiting = 1;
            context.companionProcess = CRemovalContext::COMPANION_PLACEHOLDER;
        }
    } else {
        context.Record("companion", "VEILOR32.EXE", RESULT_ABSENT);
    }

    if (CompanionWaiting)
        return 1;
    context.ForgetCompanion();
    return 0;
}
