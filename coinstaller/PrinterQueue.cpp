#include "coinstaller/PrinterQueue.h"

#include <windows.h>
#include <winspool.h>

namespace {

// An open printer, closed on every path.
class PrinterHandle {
public:
    explicit PrinterHandle(const char* name)
    {
        if (!OpenPrinterA(const_cast<char*>(name), &handle_, nullptr))
            handle_ = nullptr;
    }
    ~PrinterHandle()
    {
        if (handle_)
            ClosePrinter(handle_);
    }
    PrinterHandle(const PrinterHandle&) = delete;
    PrinterHandle& operator=(const PrinterHandle&) = delete;

    HANDLE get() const { return handle_; }

private:
    HANDLE handle_ = nullptr;
};

// Byte by byte with A to Z folded to a to z, no locale.
bool SameTextNoCase(const char* a, const char* b)
{
    auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    for (;; ++a, ++b) {
        if (fold(*a) != fold(*b))
            return false;
        if (!*a)
            return true;
    }
}

// A block of the process heap, freed on every path; get() is nullptr when
// the memory could not be had.
class HeapBuffer {
public:
    explicit HeapBuffer(DWORD size) : data_(static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, size))) {}
    ~HeapBuffer()
    {
        if (data_)
            HeapFree(GetProcessHeap(), 0, data_);
    }
    HeapBuffer(const HeapBuffer&) = delete;
    HeapBuffer& operator=(const HeapBuffer&) = delete;

    BYTE* get() const { return data_; }

private:
    BYTE* data_;
};

// True when the printer's level 2 driver information can be read.
bool DriverReadable(HANDLE printer)
{
    DWORD size = 0;
    GetPrinterDriverA(printer, nullptr, 2, nullptr, 0, &size);
    if (size == 0)
        return false;
    HeapBuffer buffer(size);
    return buffer.get() && GetPrinterDriverA(printer, nullptr, 2, buffer.get(), size, &size);
}

void SetQueued(PRINTER_INFO_2A& printer)
{
    PrinterHandle handle(printer.pPrinterName);
    if (!handle.get() || !DriverReadable(handle.get()))
        return;
    printer.Attributes |= PRINTER_ATTRIBUTE_QUEUED;
    SetPrinterA(handle.get(), 2, reinterpret_cast<BYTE*>(&printer), 0);
}

} // namespace

void SetPrinterQueued(const char* printerName)
{
    if (!printerName)
        return;
    DWORD size = 0;
    DWORD count = 0;
    EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &size, &count);
    if (size == 0)
        return;
    HeapBuffer buffer(size);
    if (!buffer.get() || !EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.get(), size, &size, &count) ||
        count == 0)
        return;

    auto* printers = reinterpret_cast<PRINTER_INFO_2A*>(buffer.get());
    for (DWORD i = 0; i < count; ++i) {
        if (printers[i].pPrinterName && SameTextNoCase(printers[i].pPrinterName, printerName))
            SetQueued(printers[i]);
    }
}
