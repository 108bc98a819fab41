// The listing of the installed printers: one CActivePrinter record per
// printer, tagged with the maker's printer data, the default printer, the
// server of a connection and the command line's filters.
#include "inventory/LoadingSequence.h"
#include "env/BenchTrace.h"
#include "env/Handles.h"

#include <winspool.h>

#include <cstdint>
#include <cstring>

// The failure record raised inside the listing and caught at its end.
struct _QuickExceptionInfo {
    DWORD errorCode;
    const char* functionName;
    const char* description;
    const char* label1;
    DWORD value1;
    const char* label2;
    DWORD value2;
};

namespace {

constexpr DWORD ENUM_FLAGS = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS; // 6
constexpr int SIZE_RETRIES = 3;
constexpr DWORD RETRY_PAUSE_MS = 2000;
constexpr DWORD RPC_SERVER_UNAVAILABLE = 1722;

// A buffer from the process heap; a large enumeration must not live on the
// stack.
class HeapBuffer {
public:
    HeapBuffer() = default;
    HeapBuffer(const HeapBuffer&) = delete;
    HeapBuffer& operator=(const HeapBuffer&) = delete;
    ~HeapBuffer() { Release(); }

    // Replaces the buffer by one of the given size; false when none could be had.
    bool Allocate(DWORD bytes)
    {
        Release();
        data = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, bytes ? bytes : 1));
        size = data ? bytes : 0;
        return data != nullptr;
    }
    BYTE* Get() const { return data; }
    DWORD Size() const { return size; }

private:
    void Release()
    {
        if (data)
            HeapFree(GetProcessHeap(), 0, data);
        data = nullptr;
        size = 0;
    }

    BYTE* data = nullptr;
    DWORD size = 0;
};

// The name of the n-th entry of an enumeration at the given level.
const char* EntryName(const BYTE* entries, DWORD level, DWORD n)
{
    switch (level) {
    case 4:
        return reinterpret_cast<const PRINTER_INFO_4A*>(entries)[n].pPrinterName;
    case 5:
        return reinterpret_cast<const PRINTER_INFO_5A*>(entries)[n].pPrinterName;
    default:
        return reinterpret_cast<const PRINTER_INFO_2A*>(entries)[n].pPrinterName;
    }
}

std::string FieldText(const char* text)
{
    return FitText(text ? text : "");
}

// The command line's filters, decided once per listing.
struct Filters {
    explicit Filters(const SwitchList& switches)
        : useMatch(SwitchValueCount(switches, "MFG") >= 0 || SwitchValueCount(switches, "PRN") >= 0),
          unveilor(SwitchValueCount(switches, "UNVEILOR") >= 0),
          makers(ReadFilterValues(switches, "MFG")),
          drivers(ReadFilterValues(switches, "PRN"))
    {
    }

    // Whether the record is left out of the selection.
    bool FiltersOut(const CActivePrinter& printer) const
    {
        if (unveilor)
            return printer.maskedName.empty();
        if (!useMatch)
            return false;
        for (const std::string& maker : makers) {
            if (FilterPicksDriver("MFG", maker, printer.driverName))
                return false;
        }
        for (const std::string& driver : drivers) {
            if (FilterPicksDriver("PRN", driver, printer.driverName))
                return false;
        }
        return true;
    }

    bool useMatch;
    bool unveilor;
    TextList makers;
    TextList drivers;
};

// Reads a printer data value as text into a 256-byte buffer; true on success.
bool ReadPrinterText(HANDLE printer, const char* valueName, char (&text)[257])
{
    std::memset(text, 0, sizeof text);
    DWORD needed = 0;
    return GetPrinterDataA(printer, const_cast<char*>(valueName), nullptr,
                           reinterpret_cast<BYTE*>(text), 256, &needed) == ERROR_SUCCESS;
}

} // namespace

// A listing: what it lists by, what it found and why it ended. It may run
// on a thread of its own, begun ahead of the step that takes its records
// (see ListAhead), so it reads and writes only its own fields; the records go
// into the sequence's list on the sequence's thread, once it is over.
struct CLoadingSequence::PrinterListing {
    PrinterListing(const SwitchList& switches, bool win32s, DWORD level)
        : filters(switches), win32s(win32s), level(level)
    {
    }

    std::vector<CActivePrinter>* printers = nullptr; // where the records go
    Filters filters;
    bool win32s;
    DWORD level; // the cheap level of the enumeration

    std::vector<CActivePrinter> found;
    unsigned long opened = 0;
    bool nothingListed = false;
    DWORD silence = 0;
    bool failed = false;
    _QuickExceptionInfo failure = {};
    double took = 0; // milliseconds, for the benchmark's trace

    bool begun = false;
    bool running = false;
    // Declared last, so that it is destroyed first: a listing still running
    // is waited for before the fields it writes go.
    CPartThread part;

    void Run();

private:
    bool Enumerate(HeapBuffer& entries, DWORD& returned, char (&defaultName)[256],
                   char (&computerName)[16]);
    void Read(const char* name, HeapBuffer& details, const char* defaultName, const char* computerName);
};

// The enumeration: the cheap level's records, the default printer's name and
// the computer's name. False when the spooler listed nothing (after its
// retries).
bool CLoadingSequence::PrinterListing::Enumerate(HeapBuffer& entries, DWORD& returned, char (&defaultName)[256],
                                                 char (&computerName)[16])
{
    DWORD needed = 0;
    EnumPrintersA(ENUM_FLAGS, nullptr, level, nullptr, 0, &needed, &returned);
    for (int retry = 0; needed == 0 && retry < SIZE_RETRIES; ++retry) {
        Sleep(RETRY_PAUSE_MS);
        EnumPrintersA(ENUM_FLAGS, nullptr, level, nullptr, 0, &needed, &returned);
    }
    if (needed == 0) {
        nothingListed = true;
        silence = GetLastError() == RPC_SERVER_UNAVAILABLE ? RPC_SERVER_UNAVAILABLE : 0;
        return false;
    }
    if (!entries.Allocate(needed))
        throw _QuickExceptionInfo{GetLastError(), "_alloca", "FAILED to ALLOCA!!!", "Bytes needed", needed,
                                  nullptr, 0};
    if (!EnumPrintersA(ENUM_FLAGS, nullptr, level, entries.Get(), entries.Size(), &needed, &returned))
        throw _QuickExceptionInfo{GetLastError(), "EnumPrinters", "failed to enum printers", "Bytes needed",
                                  needed, "bytes returned", returned};

    GetProfileStringA("windows", "device", "", defaultName, sizeof defaultName);
    SplitAt(defaultName, ',');

    if (!win32s) {
        DWORD length = sizeof computerName;
        if (!GetComputerNameA(computerName, &length))
            computerName[0] = '\0';
    }
    return true;
}

// One printer of the enumeration: opened, its maker's data and its level 2
// record read, a record appended when it could be read.
void CLoadingSequence::PrinterListing::Read(const char* name, HeapBuffer& details, const char* defaultName,
                                            const char* computerName)
{
    PRINTER_DEFAULTSA defaults = {nullptr, nullptr, PRINTER_READ};
    CPrinterHandle printer;
    if (!name || !OpenPrinterA(const_cast<char*>(name), printer.Out(), &defaults))
        return;

    CActivePrinter record;
    char data[257];
    if (ReadPrinterText(printer.Get(), "TavrelDriver02", data) || win32s)
        record.hasDriverTag = 1;
    if (ReadPrinterText(printer.Get(), "VeilorPrinter", data))
        record.maskedName = FieldText(data);

    // The level 2 buffer of the printer before is offered first.
    DWORD detailNeeded = 0;
    BOOL read = GetPrinterA(printer.Get(), 2, details.Get(), details.Size(), &detailNeeded);
    if (!read) {
        if (detailNeeded > 0 && !details.Allocate(detailNeeded))
            throw _QuickExceptionInfo{GetLastError(), "_alloca", "FAILED to ALLOCA!!!", "Bytes needed",
                                      detailNeeded, nullptr, 0};
        if (!details.Get()) {
            ++opened; // opened, but nothing to read
            return;
        }
        read = GetPrinterA(printer.Get(), 2, details.Get(), details.Size(), &detailNeeded);
        if (!read)
            throw _QuickExceptionInfo{GetLastError(), "GetPrinter", "unable to GetPrinter level 2 data", "hPrinter",
                                      static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(printer.Get())),
                                      "Buffer", detailNeeded};
    }
    const auto* info = reinterpret_cast<const PRINTER_INFO_2A*>(details.Get());

    // The name from the "device" entry counts only as written: case counts.
    if ((info->Attributes & PRINTER_ATTRIBUTE_DEFAULT) ||
        (info->pPrinterName && std::strcmp(info->pPrinterName, defaultName) == 0))
        record.isDefault = 1;
    record.printerName = FieldText(info->pPrinterName);
    record.driverName = FieldText(info->pDriverName);
    if (!win32s && info->pServerName && info->pServerName[0] && !EqualNoCase(info->pServerName, computerName))
        record.serverName = FieldText(info->pServerName);
    if (!record.hasDriverTag && record.maskedName.empty())
        record.isForeign = 1;
    if (filters.FiltersOut(record)) {
        record.isListed = 0;
        record.notSelected = 1;
    }
    found.push_back(record);
    ++opened;
}

void CLoadingSequence::PrinterListing::Run()
{
    const double start = BenchTraceOn() ? BenchClock() : 0.0;
    try {
        HeapBuffer entries;
        HeapBuffer details;
        DWORD returned = 0;
        char defaultName[256] = {};
        char computerName[16] = {};
        if (Enumerate(entries, returned, defaultName, computerName)) {
            for (DWORD n = 0; n < returned; ++n)
                Read(EntryName(entries.Get(), level, n), details, defaultName, computerName);
        }
    } catch (const _QuickExceptionInfo& thrown) {
        // Records read before the failure stay.
        failed = true;
        failure = thrown;
    }
    if (BenchTraceOn())
        took = BenchClock() - start;
}

CLoadingSequence::CLoadingSequence()
{
    ParseCommandLine(switches);
}

CLoadingSequence::~CLoadingSequence() = default;

unsigned long CLoadingSequence::BuildListOfInstalledPrinters(std::vector<CActivePrinter>& printers)
{
    unsigned long listed = 0;
    BeginListing(printers);
    while (!ContinueListing(0, &listed)) {
    }
    return listed;
}

void CLoadingSequence::BeginListing(std::vector<CActivePrinter>& printers)
{
    // The cheap levels for the enumeration; the full record per printer.
    const DWORD level = platform.IsNT() ? 4 : platform.IsWin9x() ? 5 : 2;
    listing = std::make_unique<PrinterListing>(switches, platform.IsWin32s() != 0, level);
    listing->printers = &printers;
}

void CLoadingSequence::StartListing(bool onThread)
{
    PrinterListing& state = *listing;
    state.begun = true;
    if (onThread) {
        // On a print server the listing is hundreds of calls, and while the
        // spooler lists nothing its retries pause for seconds.
        state.running = true;
        state.part.Begin([&state] { state.Run(); });
    } else {
        state.Run();
    }
}

void CLoadingSequence::ListAhead()
{
    if (!data || !sliceUntil || listing)
        return;
    BeginListing(data->printers);
    StartListing(true);
}

bool CLoadingSequence::ListingUnderWay() const
{
    return listing && listing->begun;
}

bool CLoadingSequence::ContinueListing(ULONGLONG until, unsigned long* listed)
{
    *listed = 0;
    if (!listing)
        return true;
    PrinterListing& state = *listing;
    if (!state.begun)
        StartListing(until != 0);
    if (state.running) {
        if (!state.part.Wait(until ? PART_WAIT_MS : INFINITE))
            return false;
        state.running = false;
    }
    if (BenchTraceOn())
        BenchTrace("load_listing", step, state.took);

    // The records replace those of the previous listing in this list.
    std::vector<CActivePrinter>& printers = *state.printers;
    if (listedInto == &printers && listedBegin <= listedEnd && listedEnd <= printers.size())
        printers.erase(printers.begin() + static_cast<std::ptrdiff_t>(listedBegin),
                       printers.begin() + static_cast<std::ptrdiff_t>(listedEnd));
    listedInto = &printers;
    listedBegin = printers.size();
    listingReport[0] = '\0';
    spoolerSilence = 0;
    printers.insert(printers.end(), state.found.begin(), state.found.end());
    listedEnd = printers.size();

    const std::unique_ptr<PrinterListing> ended = std::move(listing);
    if (state.nothingListed) {
        if (state.silence) {
            spoolerSilence = state.silence;
            SpoolerNotAnswering();
        }
        return true;
    }
    if (state.failed) {
        const _QuickExceptionInfo& failure = state.failure;
        wsprintfA(listingReport, "%s \n%s%s \n%s%i \n%s%s \n%s: %i \n%s: %i",
                  "CLoadingDlg::BuildListOfInstalledPrinters failed", "Function: ", failure.functionName,
                  "Last Error Code: ", static_cast<int>(failure.errorCode), "Desc: ", failure.description,
                  failure.label1, static_cast<int>(failure.value1), failure.label2 ? failure.label2 : "(null)",
                  static_cast<int>(failure.value2));
        return true;
    }
    *listed = state.opened;
    return true;
}
