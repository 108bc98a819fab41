// Marks of the plan preview: each plan item is put to the check its executor
// makes before it acts (removal/SystemOwned.h and the name tables), so that
// the preview says what the removal will refuse.
#include "PlanMarks.h"

#include "AnsiText.h"
#include "env/OSVersion.h"
#include "removal/PrintProcessorRemoval.h"
#include "removal/RegistryEntry.h"
#include "removal/RegistryRemoval.h"
#include "removal/SystemOwned.h"
#include "scripts/PlanEntry.h"
#include "scripts/SystemNames.h"
#include "scripts/TextUtil.h"

#include <windows.h>
#include <winspool.h>

#include <string>
#include <vector>

namespace {

// Calls one of the Windows directory functions, which share this signature, and returns the folder
// with a closing backslash so a file name can be appended directly. The result is empty on
// failure.
std::string Folder(UINT (WINAPI* query)(LPSTR, UINT))
{
    char folder[MAX_PATH];
    const UINT length = query(folder, sizeof folder);
    // When the buffer is too small these functions return the size they need, so a length that
    // reaches the buffer's size means the text was not written and must not be used.
    return length > 0 && length < sizeof folder ? std::string(folder) + "\\" : std::string();
}

// The folders where the files step meets Windows' own copies first: the
// system and Windows directories and the driver directory with its "3".
std::vector<std::string> FileFolders()
{
    // Either of these can be empty if its query failed; FileRule skips such entries.
    std::vector<std::string> folders = {Folder(GetSystemDirectoryA), Folder(GetWindowsDirectoryA)};
    char drivers[MAX_PATH] = {};
    DWORD needed = 0;
    if (GetPrinterDriverDirectoryA(nullptr, nullptr, 1, reinterpret_cast<BYTE*>(drivers), sizeof drivers, &needed)) {
        folders.push_back(std::string(drivers) + "\\");
        folders.push_back(std::string(drivers) + "\\3\\");
    }
    return folders;
}

// Returns the rule that protects the file, or an empty text. An entry such as 3\abc.dll=x is cut
// at the equals sign and then after the last slash, leaving abc.dll, which is looked for in every
// folder of FileFolders.
std::string FileRule(const COSVersion& platform, const std::string& entry)
{
    const std::string given = entry.substr(0, entry.find('='));
    const std::size_t slash = given.find_last_of("\\/");
    const std::string name = slash == std::string::npos ? given : given.substr(slash + 1);
    // The rule on the bare name holds in whatever folder the file lies, so it is asked before the
    // folders are tried.
    if (const char* rule = SystemFileNameRule(name.c_str()))
        return rule;
    for (const std::string& folder : FileFolders()) {
        if (folder.empty())
            continue;
        const std::string rule = SystemOwnedFileRule(platform, (folder + name).c_str());
        // The first folder with a rule decides, and the full path is added because the entry alone
        // does not show which copy was meant.
        if (!rule.empty())
            return rule + " (" + folder + name + ")";
    }
    return "";
}

// Before any removal a printer goes when the listing offers it and it is
// picked; every other printer stays (the rule the removal applies once its
// printer step has run).
PrinterGoesTest PickedPrinters(const std::vector<CActivePrinter>& printers)
{
    return [&printers](const std::string& name) {
        for (const CActivePrinter& printer : printers)
            if (EqualNoCase(printer.printerName.c_str(), name.c_str()) && !printer.notSelected && !printer.isForeign)
                return true;
        return false;
    };
}

std::string RegistryRule(const COSVersion& platform, const std::vector<CActivePrinter>& printers,
                         const std::string& entry)
{
    const CRegistryEntry parsed = ParseRegistryEntry(entry.c_str());
    if (parsed.status != REG_ENTRY_OK)
        return "";
    const HKEY root = RegistryRootKey(parsed.root);
    return parsed.valueName.empty() ? SystemOwnedKeyRule(platform, root, parsed.subKey.c_str())
                                    : SystemOwnedValueRule(platform, root, parsed.subKey.c_str(),
                                                           parsed.valueName.c_str(), PickedPrinters(printers));
}

// Marks an entry only when it names a whole program group. "Tools","Read Me" has an item, so it
// returns empty; "Tools","" and "Tools",,x have none, and Tools is checked.
std::string GroupRule(const std::string& entry)
{
    // Group only: the entry has no item.
    std::string group = entry.substr(0, entry.find(','));
    const std::size_t comma = entry.find(',');
    if (comma != std::string::npos && entry.find_first_not_of(" \"", comma + 1) != std::string::npos &&
        entry[entry.find_first_not_of(" \"", comma + 1)] != ',')
        return "";
    while (!group.empty() && group.front() == '"')
        group.erase(0, 1);
    while (!group.empty() && group.back() == '"')
        group.pop_back();
    const char* rule = SystemProgramGroupRule(group.c_str());
    return rule ? rule : "";
}

// A processor of Windows, or one that a printer which stays uses (the
// processors step keeps it and switches no printer off it).
std::string ProcessorRule(const COSVersion& platform, const std::vector<CActivePrinter>& printers,
                          const std::string& entry)
{
    const std::string rule = SystemOwnedProcessorRule(platform, nullptr, entry.c_str());
    if (!rule.empty())
        return rule;
    const std::string user = PrinterThatStaysOn(printers, entry.c_str(), true);
    return user.empty() ? "" : std::string(RULE_PROCESSOR_OF_STAYING_PRINTER) + ": " + user;
}

std::string IniRule(const COSVersion& platform, const std::vector<CActivePrinter>& printers,
                    const std::string& entry)
{
    std::string file = entry.substr(0, entry.find(','));
    const std::size_t slash = file.find_last_of("\\/");
    if (slash != std::string::npos)
        file = file.substr(slash + 1);
    const std::size_t first = file.find_first_not_of(" \t");
    file = first == std::string::npos ? "" : file.substr(first, file.find_last_not_of(" \t") - first + 1);
    if (file.empty())
        return "";
    char windows[MAX_PATH];
    const UINT length = GetWindowsDirectoryA(windows, sizeof windows);
    if (length == 0 || length >= sizeof windows)
        return "";
    const std::string rule = SystemOwnedIniFileRule((std::string(windows) + "\\" + file).c_str());
    if (!rule.empty())
        return rule;
    // The line itself, judged as the value the system keeps it in: section
    // and key as the INI step reads them (the second and third fields,
    // blanks at both ends dropped).
    std::string fields[2];
    const std::size_t comma = entry.find(',');
    const std::size_t second = comma == std::string::npos ? comma : entry.find(',', comma + 1);
    if (second == std::string::npos)
        return "";
    const std::size_t third = entry.find(',', second + 1);
    fields[0] = entry.substr(comma + 1, second - comma - 1);
    fields[1] = entry.substr(second + 1, (third == std::string::npos ? entry.size() : third) - second - 1);
    for (std::string& field : fields) {
        const std::size_t begin = field.find_first_not_of(" \t");
        field = begin == std::string::npos ? "" : field.substr(begin, field.find_last_not_of(" \t") - begin + 1);
    }
    if (fields[0].empty() || fields[1].empty())
        return "";
    return SystemOwnedIniLineRule(platform, FileSystemPathForm(file).c_str(), fields[0].c_str(), fields[1].c_str(),
                                  PickedPrinters(printers));
}

} // namespace

Json PlanRefusalsToJson(const CUninstallProfile& plan, const std::vector<CActivePrinter>& printers)
{
    const COSVersion platform;
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    Json marks = Json::array();
    for (int i = 0; i < CUninstallProfile::LIST_COUNT; ++i) {
        const std::string list = CUninstallProfile::ListName(i);
        for (const std::string& entry : plan.List(i)) {
            std::string rule;
            if (list == "Files")
                rule = FileRule(platform, entry);
            else if (list == "RegistryKeys")
                rule = RegistryRule(platform, printers, entry);
            else if (list == "Services")
                rule = SystemOwnedServiceRule(platform, manager, entry.c_str());
            else if (list == "Monitors")
                rule = SystemOwnedMonitorRule(platform, entry.c_str());
            else if (list == "PrintProcessors")
                rule = ProcessorRule(platform, printers, entry);
            else if (list == "Shortcuts")
                rule = GroupRule(entry);
            else if (list == "DeleteIni")
                rule = IniRule(platform, printers, entry);
            if (rule.empty())
                continue;
            Json mark = Json::object();
            mark["list"] = list;
            mark["item"] = AnsiToUtf8(entry);
            mark["rule"] = AnsiToUtf8(rule);
            marks.push_back(mark);
        }
    }
    if (manager)
        CloseServiceHandle(manager);
    return marks;
}
