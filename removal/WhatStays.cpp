// The installed printers and drivers of a removal pass, taken from the
// spooler and kept current with what the pass deletes.
#include "removal/WhatStays.h"

#include "env/PathRecord.h"
#include "removal/RemovalSteps.h"

#include <windows.h>
#include <winspool.h>

#include <cstring>

// Defined here, beside the listing that asks about them, so that the plan
// preview can use the listing without the executors.
const char* const REMOVAL_ENVIRONMENTS[3] = {nullptr, "Windows NT x86", "Windows 4.0"};

namespace {

constexpr int ENVIRONMENT_COUNT = sizeof REMOVAL_ENVIRONMENTS / sizeof REMOVAL_ENVIRONMENTS[0];

// The name and extension of a path as the spooler gives it (full path or
// bare name), folded; empty for none.
std::string FileKey(const char* path)
{
    // The length check comes before the split because both buffers hold TEXT_SIZE characters, so a
    // name or extension cut from a shorter path fits.
    if (!path || path[0] == '\0' || std::strlen(path) >= TEXT_SIZE)
        return {};
    char fname[TEXT_SIZE], ext[TEXT_SIZE];
    SplitPath(path, nullptr, nullptr, fname, ext);
    // The folder is dropped and case is folded, so "C:\A\Foo.DLL" and "foo.dll" give the same key.
    return FoldedNoCase(std::string(fname) + ext);
}

bool SameEnvironment(const char* a, const char* b)
{
    // nullptr stands for the machine's own environment and matches only another nullptr, even
    // where a named environment describes the same machine.
    if (!a || !b)
        return a == b;
    return EqualNoCase(a, b);
}

// One call pair of a spooler listing: the size, then the records. false
// when the spooler did not answer; an empty buffer when there is nothing.
template <typename Call>
bool Listing(Call call, std::vector<BYTE>& buffer, DWORD& returned)
{
    DWORD needed = 0;
    returned = 0;
    buffer.clear();
    // With records to return, the call without a buffer fails with ERROR_INSUFFICIENT_BUFFER and
    // sets the size; another error counts as no answer.
    if (!call(nullptr, 0, &needed, &returned) && GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return false;
    if (needed == 0) {
        returned = 0;
        return true;
    }
    buffer.resize(needed);
    // If the listing has grown since the size was asked, this call fails and the caller keeps its
    // earlier listing. The records point to texts inside the same buffer, so it must outlive their
    // reading.
    return call(buffer.data(), needed, &needed, &returned) != 0;
}

} // namespace

void CWhatStays::Take()
{
    ListPrinters();
    ListDrivers();
}

// Clearing listedWhileHeld makes the first ListPrinters of the hold ask the spooler again. Holds
// do not nest: one release ends the hold however often it was begun.
void CWhatStays::HoldPrinterListing()
{
    listingHeld = true;
    listedWhileHeld = false;
}

void CWhatStays::ReleasePrinterListing()
{
    listingHeld = false;
    listedWhileHeld = false;
}

bool CWhatStays::ListPrinters()
{
    // Only a successful answer within the hold is reused; after a failed one the next call asks
    // again.
    if (listingHeld && listedWhileHeld)
        return true;
    // Counted before the answer is known, so failed attempts count and calls served from the hold
    // do not.
    ++printerListings;
    std::vector<BYTE> buffer;
    DWORD returned = 0;
    const bool answered = Listing(
        [](BYTE* data, DWORD size, DWORD* needed, DWORD* count) {
            return EnumPrintersA(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 2, data, size,
                                 needed, count);
        },
        buffer, returned);
    if (!answered)
        return false;
    // Cleared only once the spooler has answered, so a failure leaves the old list whole, while an
    // answer with no printers empties it.
    printers.clear();
    const auto* records = reinterpret_cast<const PRINTER_INFO_2A*>(buffer.data());
    for (DWORD i = 0; i < returned && !buffer.empty(); ++i) {
        CListedPrinter printer;
        printer.name = records[i].pPrinterName ? records[i].pPrinterName : "";
        printer.driver = records[i].pDriverName ? records[i].pDriverName : "";
        printers.push_back(printer);
    }
    printersKnown = true;
    listedWhileHeld = listingHeld;
    return true;
}

void CWhatStays::ListDrivers()
{
    // Existing entries survive the resize, so an environment that does not answer below keeps its
    // drivers. Index e here must stay the index in REMOVAL_ENVIRONMENTS, which Drivers and
    // DriverDeleted rely on.
    environments.resize(ENVIRONMENT_COUNT);
    for (int e = 0; e < ENVIRONMENT_COUNT; ++e) {
        char* environment = const_cast<char*>(REMOVAL_ENVIRONMENTS[e]);
        std::vector<BYTE> buffer;
        DWORD returned = 0;
        const bool answered = Listing(
            [environment](BYTE* data, DWORD size, DWORD* needed, DWORD* count) {
                return EnumPrinterDriversA(nullptr, environment, 3, data, size, needed, count);
            },
            buffer, returned);
        if (!answered)
            continue;
        CEnvironment& listed = environments[e];
        listed.known = true;
        listed.drivers.clear();
        const auto* records = reinterpret_cast<const DRIVER_INFO_3A*>(buffer.data());
        for (DWORD i = 0; i < returned && !buffer.empty(); ++i) {
            const DRIVER_INFO_3A& record = records[i];
            if (!record.pName || record.pName[0] == '\0')
                continue;
            CDriver driver;
            driver.name = record.pName;
            auto add = [&driver](const char* path) {
                const std::string key = FileKey(path);
                // For "C:\A\X.DLL" and "C:\B\x.dll" in one driver, the second insert fails, so
                // only the first path is kept; lookups by name still find both.
                if (!key.empty() && driver.files.insert(key).second)
                    driver.paths.push_back(path);
            };
            for (const char* path : {record.pDriverPath, record.pDataFile, record.pConfigFile,
                                     record.pHelpFile})
                add(path);
            // A multi-text: names ended by a NUL, the list by one more.
            for (const char* file = record.pDependentFiles; file && *file; file += std::strlen(file) + 1)
                add(file);
            listed.drivers.push_back(std::move(driver));
        }
    }
}

// A known flag is not reset by a later failure, and an answer without drivers sets it too.
bool CWhatStays::DriversKnown() const
{
    for (const CEnvironment& environment : environments)
        if (environment.known)
            return true;
    return false;
}

std::string CWhatStays::PrinterUsing(const std::string& driver) const
{
    for (const CListedPrinter& printer : printers)
        if (!printer.driver.empty() && EqualNoCase(printer.driver, driver))
            return printer.name;
    return {};
}

// One entry for each printer that names a driver, so two printers sharing a driver list it twice.
TextList CWhatStays::PrinterDrivers() const
{
    TextList drivers;
    for (const CListedPrinter& printer : printers)
        if (!printer.driver.empty())
            drivers.push_back(printer.driver);
    return drivers;
}

// A full path serves as well as a bare name, since only its key is compared. The first match in
// the order of the environments is returned.
std::string CWhatStays::DriverListing(const std::string& fileName) const
{
    const std::string key = FileKey(fileName.c_str());
    if (key.empty())
        return {};
    for (const CEnvironment& environment : environments)
        for (const CDriver& driver : environment.drivers)
            if (driver.files.count(key))
                return driver.name;
    return {};
}

std::vector<CWhatStays::CListedDriver> CWhatStays::Drivers() const
{
    std::vector<CListedDriver> listed;
    for (int e = 0; e < static_cast<int>(environments.size()); ++e)
        for (const CDriver& driver : environments[e].drivers)
            listed.push_back({REMOVAL_ENVIRONMENTS[e] ? REMOVAL_ENVIRONMENTS[e] : "", driver.name,
                              driver.paths});
    return listed;
}

// Changes only the kept list, without asking the spooler, so it also works while the spooler is
// stopped.
void CWhatStays::PrinterDeleted(const std::string& printer)
{
    for (auto it = printers.begin(); it != printers.end();) {
        if (EqualNoCase(it->name, printer))
            it = printers.erase(it);
        else
            ++it;
    }
}

void CWhatStays::DriverDeleted(const char* environment, const std::string& driver)
{
    // The second bound covers a call before the first ListDrivers, when environments is still
    // empty.
    for (int e = 0; e < ENVIRONMENT_COUNT && e < static_cast<int>(environments.size()); ++e) {
        if (!SameEnvironment(REMOVAL_ENVIRONMENTS[e], environment))
            continue;
        // Only the named environment loses the driver. Deleted for "Windows 4.0" but still listed
        // for "Windows NT x86", it goes on claiming its files in DriverListing.
        std::vector<CDriver>& drivers = environments[e].drivers;
        for (auto it = drivers.begin(); it != drivers.end();) {
            if (EqualNoCase(it->name, driver))
                it = drivers.erase(it);
            else
                ++it;
        }
    }
}
