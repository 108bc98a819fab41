// Print processor removal: a processor of the plan that no printer which
// stays uses goes, with its key, once every printer the pass deleted that
// the spooler still lists on it was moved to the standard processor.
#include "removal/PrintProcessorRemoval.h"

#include "env/Handles.h"
#include "removal/RemovalContext.h"
#include "removal/SystemOwned.h"
#include "removal/SpoolerItems.h"
#include "removal/backup/SpoolerBackup.h"

#include <windows.h>
#include <winspool.h>

#include <string>
#include <vector>

const char* const RULE_PROCESSOR_OF_STAYING_PRINTER = "used by a printer that stays";

namespace {

// Both the value written into printers and the name RemovePrintProcessors refuses to delete, so
// the two uses have to stay the same processor.
constexpr const char* STANDARD_PROCESSOR = "WinPrint";
constexpr const char* STANDARD_DATA_TYPE = "RAW";
// Used on Windows 9x whatever environment is passed; on NT the path is built from ENVIRONMENT_KEYS
// and the environment's key name instead.
constexpr const char* PROCESSOR_KEYS_9X =
    "System\\CurrentControlSet\\control\\Print\\Environments\\Windows 4.0\\Print Processors\\";
constexpr const char* ENVIRONMENT_KEYS = "System\\CurrentControlSet\\control\\Print\\Environments\\";

// Each field is written by its own SetPrinterField call, so a data type the spooler rejects does
// not undo a processor that was already accepted.
enum PrinterField { FIELD_PRINT_PROCESSOR, FIELD_DATA_TYPE };

// Rewrites one field of a printer's level-2 record; the Win32 error when it
// could not be written, else 0.
DWORD SetPrinterField(const char* printerName, PrinterField field, const char* value)
{
    // Changing a printer's record needs more than the default access, so a caller without these
    // rights already fails at OpenPrinterA and gets that error back.
    PRINTER_DEFAULTSA defaults = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    CPrinterHandle printer;
    if (!OpenPrinterA(const_cast<char*>(printerName), printer.Out(), &defaults))
        return GetLastError();
    DWORD needed = 0;
    // The call with no buffer is expected to fail with ERROR_INSUFFICIENT_BUFFER and deliver the
    // size; another error is the real result.
    if (!GetPrinterA(printer.Get(), 2, nullptr, 0, &needed) && GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return GetLastError();
    // Without a size there is no record to edit, and returning 0 here would read as success to the
    // caller.
    if (needed == 0)
        return ERROR_INVALID_DATA;
    std::vector<BYTE> buffer(needed);
    if (!GetPrinterA(printer.Get(), 2, buffer.data(), needed, &needed))
        return GetLastError();
    // The record's text fields are pointers, so one is redirected to value and the rest go back as
    // they were read. value has to stay valid until SetPrinterA returns.
    auto* info = reinterpret_cast<PRINTER_INFO_2A*>(buffer.data());
    if (field == FIELD_PRINT_PROCESSOR)
        info->pPrintProcessor = const_cast<char*>(value);
    else
        info->pDatatype = const_cast<char*>(value);
    if (!SetPrinterA(printer.Get(), 2, buffer.data(), 0))
        return GetLastError();
    return 0;
}

// The local printers at level 2 into buffer; false with the Win32 error in
// error when the spooler did not list them.
bool ListLocalPrinters(std::vector<BYTE>& buffer, DWORD& returned, DWORD& error)
{
    DWORD needed = 0;
    returned = 0;
    buffer.clear();
    if (!EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &returned) &&
        GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        error = GetLastError();
        return false;
    }
    if (needed == 0)
        return true;
    buffer.resize(needed);
    if (!EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &returned)) {
        error = GetLastError();
        return false;
    }
    return true;
}

// Whether the list holds the printer as one that goes: deleted by the pass
// (the spooler may list a deleted printer until its jobs are done), or,
// before the printer step, picked. Every other printer the spooler lists
// stays: one not picked, another maker's, a picked one whose deletion
// failed, one the list does not hold.
bool PrinterGoes(const std::vector<CActivePrinter>& list, const char* name, bool beforePrinterStep)
{
    for (const CActivePrinter& printer : list) {
        if (!EqualNoCase(printer.printerName.c_str(), name))
            continue;
        if (printer.isRemoved)
            return true;
        if (beforePrinterStep && !printer.notSelected && !printer.isForeign)
            return true;
    }
    return false;
}

} // namespace

std::string PrinterThatStaysOn(const std::vector<CActivePrinter>& list, const char* processorName,
                               bool beforePrinterStep)
{
    std::vector<BYTE> buffer;
    DWORD returned = 0, error = 0;
    if (!processorName || !ListLocalPrinters(buffer, returned, error) || buffer.empty())
        return "";
    const auto* printers = reinterpret_cast<const PRINTER_INFO_2A*>(buffer.data());
    for (DWORD i = 0; i < returned; ++i) {
        const PRINTER_INFO_2A& printer = printers[i];
        if (printer.pPrinterName && printer.pPrintProcessor && EqualNoCase(printer.pPrintProcessor, processorName) &&
            !PrinterGoes(list, printer.pPrinterName, beforePrinterStep))
            return printer.pPrinterName;
    }
    return "";
}

// The environment is left unnamed because printers are matched by processor name alone.
int SwitchPrintersOffProcessor(CRemovalContext& context, const char*, const char* processorName)
{
    DWORD needed = 0, returned = 0;
    // Only a listing that answered can say that no printer uses the processor.
    if (!EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &returned) &&
        GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        context.Record("printer-switch", processorName, RESULT_FAILED, "printers could not be listed",
                       GetLastError());
        return 0;
    }
    if (needed == 0)
        return 1;
    std::vector<BYTE> buffer(needed);
    if (!EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &returned)) {
        context.Record("printer-switch", processorName, RESULT_FAILED, "printers could not be listed",
                       GetLastError());
        return 0;
    }
    int result = 1;
    // The names in these records point into buffer, which therefore has to outlive the loop. The
    // listing is a snapshot and is not changed by the switches made below.
    const auto* printers = reinterpret_cast<const PRINTER_INFO_2A*>(buffer.data());
    for (DWORD i = 0; i < returned; ++i) {
        const PRINTER_INFO_2A& printer = printers[i];
        if (!printer.pPrinterName || !printer.pPrintProcessor ||
            !EqualNoCase(printer.pPrintProcessor, processorName))
            continue;
        const DWORD error = SetPrinterField(printer.pPrinterName, FIELD_PRINT_PROCESSOR, STANDARD_PROCESSOR);
        if (error) {
            context.Record("printer-switch", printer.pPrinterName, RESULT_FAILED, "", error);
            // One failure settles the result, but the loop goes on and nothing is switched back.
            // With three matching printers of which the second fails, the first and third end on
            // WinPrint and the function returns 0.
            result = 0;
            continue;
        }
        // The standard processor's data type; the switch stands without it.
        const DWORD typeError = SetPrinterField(printer.pPrinterName, FIELD_DATA_TYPE, STANDARD_DATA_TYPE);
        context.Record("printer-switch", printer.pPrinterName, RESULT_REMOVED,
                       typeError ? "WinPrint, data type kept" : "WinPrint, RAW", typeError);
    }
    return result;
}

void RemovePrintProcessors(CRemovalContext& context, const char* environment)
{
    if (!context.data)
        return;
    char* env = const_cast<char*>(environment);
    DWORD needed = 0, returned = 0;
    EnumPrintProcessorsA(nullptr, env, 1, nullptr, 0, &needed, &returned);
    if (needed == 0)
        return;
    std::vector<BYTE> buffer(needed, 0);
    if (!EnumPrintProcessorsA(nullptr, env, 1, buffer.data(), needed, &needed, &returned)) {
        context.Record("print-processor", EnvironmentItem(environment, ""), RESULT_FAILED,
                       "print processors could not be listed", GetLastError());
        return;
    }
    // The names first: the listing's buffer stays as it was read.
    std::vector<std::string> installed;
    const auto* processors = reinterpret_cast<const PRINTPROCESSOR_INFO_1A*>(buffer.data());
    for (DWORD i = 0; i < returned; ++i)
        if (processors[i].pName && processors[i].pName[0] != '\0')
            installed.push_back(processors[i].pName);

    std::string keyPrefix;
    if (context.platform.IsWin9x())
        keyPrefix = PROCESSOR_KEYS_9X;
    else if (context.platform.IsNT())
        keyPrefix = std::string(ENVIRONMENT_KEYS) + EnvironmentKeyName(environment) + "\\Print Processors\\";

    for (const std::string& name : installed) {
        bool listed = false;
        for (const std::string& entry : context.data->plan.PrintProcessors)
            if (EqualNoCase(entry, name))
                listed = true;
        if (!listed)
            continue;
        const std::string item = EnvironmentItem(environment, name.c_str());
        // Every printer is switched to the standard processor: it never goes.
        if (EqualNoCase(name.c_str(), STANDARD_PROCESSOR)) {
            context.Record("print-processor", item, RESULT_REFUSED, "standard print processor");
            continue;
        }
        const std::string rule = SystemOwnedProcessorRule(context.platform, environment, name.c_str());
        if (!rule.empty()) {
            context.Record("print-processor", item, RESULT_REFUSED, rule.c_str());
            continue;
        }
        std::string subKey;
        if (!keyPrefix.empty() &&
            !ComposeMachineKey(context, "print-processor", keyPrefix, name.c_str(), subKey))
            continue;
        // A printer that stays keeps its processor, and the processor stays:
        // the spooler would print its jobs with another one otherwise.
        const std::string user = PrinterThatStaysOn(context.data->printers, name.c_str(), false);
        if (!user.empty()) {
            context.Record("print-processor", item, RESULT_REFUSED,
                           (std::string(RULE_PROCESSOR_OF_STAYING_PRINTER) + ": " + user).c_str());
            continue;
        }
        if (!SwitchPrintersOffProcessor(context, environment, name.c_str())) {
            context.Record("print-processor", item, RESULT_REFUSED, "in use by a printer that was not switched");
            continue;
        }
        // The processor with its key and library is in the backup first.
        if (context.backup && !SavePrintProcessorToBackup(*context.backup, environment, name, subKey, item)) {
            context.Record("print-processor", item, RESULT_REFUSED, "not saved to the backup");
            continue;
        }
        bool spoolerDone = true;
        if (DeletePrintProcessorA(nullptr, env, const_cast<char*>(name.c_str()))) {
            context.Record("print-processor", item, RESULT_REMOVED);
        } else {
            const DWORD error = GetLastError();
            if (error == ERROR_UNKNOWN_PRINTPROCESSOR) {
                context.Record("print-processor", item, RESULT_ABSENT);
            } else {
                context.Record("print-processor", item, RESULT_FAILED, "", error);
                spoolerDone = false;
            }
        }
        if (subKey.empty())
            continue;
        if (spoolerDone && context.backup &&
            !SaveKeyToBackup(*context.backup, "print-processor-key", HKEY_LOCAL_MACHINE, subKey, "HKLM\\" + subKey))
            context.Record("print-processor-key", "HKLM\\" + subKey, RESULT_REFUSED, "not saved to the backup");
        else if (spoolerDone)
            DeleteMachineKey(context, "print-processor-key", subKey);
        else
            context.Record("print-processor-key", "HKLM\\" + subKey, RESULT_REFUSED,
                           "print processor kept by the spooler");
    }
    for (const std::string& entry : context.data->plan.PrintProcessors) {
        bool found = false;
        for (const std::string& name : installed)
            if (EqualNoCase(entry, name))
                found = true;
        if (!found)
            context.Record("print-processor", EnvironmentItem(environment, entry.c_str()), RESULT_ABSENT);
    }
}
