// The backup of the spooler's items and the restore that puts them back:
// printers (their level 2 record with the DEVMODE, their whole key with the
// printer data, their security where the spooler gives it, whether each was
// the default), the default printer, the users' printer values, the
// printers' class keys, drivers of each environment with a copy of their
// files and their keys, monitors with their library and key, print
// processors with theirs.
//
// Each save function is called by its executor just before the item goes; it
// writes one item to the store and commits it. false when the item could not
// be saved whole: the executor then leaves the item in place.
#pragma once

#include "removal/backup/Backup.h"

#include <windows.h>

#include <string>

// Backup kinds of the spooler's items besides the outcome kinds "printer",
// "driver", "monitor" and "print-processor": the keys each step deletes.
extern const char* const BACKUP_KIND_UNIQUE_ID;          // "uniqueid": a printer's class key
extern const char* const BACKUP_KIND_PRINTER_VALUE;      // "printer-value": a user's value, a 9x printer key
extern const char* const BACKUP_KIND_DEFAULT;            // "default": the default printer
extern const char* const BACKUP_KIND_DRIVER_KEY;         // "driver-key"
extern const char* const BACKUP_KIND_MONITOR_KEY;        // "monitor-key"
extern const char* const BACKUP_KIND_PROCESSOR_KEY;      // "print-processor-key"

// A local printer, open with full access, under its name.
bool SavePrinterToBackup(CBackupStore& store, HANDLE printer, const std::string& printerName, bool isDefault);

// The [windows] "device" entry, and the same written back when it names the
// printer (the default's entry as it was, with its driver word and port).
std::string DeviceEntry();
bool PutDeviceEntryBack(const std::string& device, const std::wstring& printerName);

// One key tree (root HKLM, HKCU or HKCR) as an item of kind under identity.
// A key that is not there is no item and true: nothing is taken.
bool SaveKeyToBackup(CBackupStore& store, const char* kind, HKEY root, const std::string& subKey,
                     const std::string& identity);

// One value of an open key (the users' printer keys) as a "printer-value"
// item; a value that is not there is no item and true.
bool SavePrinterValueToBackup(CBackupStore& store, HKEY key, HKEY root, const std::string& subKey,
                              const std::string& valueName, const std::string& identity);

// The default printer before the removal moved it: identity is the printer
// made default in its place (the outcome's item), previous the one that went.
bool SaveDefaultToBackup(CBackupStore& store, const std::string& identity, const std::string& previous);

// A driver of an environment (nullptr: the machine's own) with a copy of
// every file it lists and its version keys, under the outcome's item.
bool SaveDriverToBackup(CBackupStore& store, const char* environment, const char* driverName,
                        const std::string& identity);

// A monitor with its key (HKLM\subKey) and library.
bool SaveMonitorToBackup(CBackupStore& store, const char* environment, const std::string& monitorName,
                         const std::string& subKey, const std::string& identity);

// A print processor with its key (HKLM\subKey, "" when the platform has
// none) and library.
bool SavePrintProcessorToBackup(CBackupStore& store, const char* environment, const std::string& processorName,
                                const std::string& subKey, const std::string& identity);

// The restorers, one a kind (KindRestorers).
CRestoreResult RestorePrinter(CRestoreRequest& request);
CRestoreResult RestoreDefaultPrinter(CRestoreRequest& request);
CRestoreResult RestorePrinterValue(CRestoreRequest& request);
CRestoreResult RestoreSpoolerKey(CRestoreRequest& request); // uniqueid, driver-key, monitor-key, print-processor-key
CRestoreResult RestoreDriver(CRestoreRequest& request);
CRestoreResult RestoreMonitor(CRestoreRequest& request);
CRestoreResult RestorePrintProcessor(CRestoreRequest& request);

// The restore order of the spooler's kinds (CKindRestorer::order).
constexpr int RESTORE_ORDER_MONITOR = 40;
constexpr int RESTORE_ORDER_MONITOR_KEY = 41;
constexpr int RESTORE_ORDER_PROCESSOR = 50;
constexpr int RESTORE_ORDER_PROCESSOR_KEY = 51;
constexpr int RESTORE_ORDER_DRIVER = 60;
constexpr int RESTORE_ORDER_DRIVER_KEY = 61;
constexpr int RESTORE_ORDER_PRINTER = 70;
constexpr int RESTORE_ORDER_UNIQUE_ID = 71;
constexpr int RESTORE_ORDER_DEFAULT = 80;
constexpr int RESTORE_ORDER_PRINTER_VALUE = 90;
