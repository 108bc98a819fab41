// Printers in Wine's real spooler for the tests: a stand-in printer driver
// (its user-interface library is coinst_prnui.dll) and local printers that
// use it. Everything is removed again when the object ends.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace coinst_test {

class PrinterWorld {
public:
    static const char* const kDriverName;

    PrinterWorld();
    ~PrinterWorld();
    PrinterWorld(const PrinterWorld&) = delete;
    PrinterWorld& operator=(const PrinterWorld&) = delete;

    // True when the driver was installed.
    bool ready() const { return ready_; }
    // Adds a local printer on "FILE:" with these attributes.
    bool AddTestPrinter(const char* name, DWORD attributes);
    // The printer's attributes as the spooler reports them (level 2), or
    // kNoPrinter when it cannot be read.
    static DWORD Attributes(const char* name);
    static constexpr DWORD kNoPrinter = 0xFFFFFFFF;

private:
    void RemoveAll();

    bool ready_ = false;
    std::string driverDir_;
    std::vector<std::string> printers_;
    std::vector<std::string> createdKeys_; // side-effect keys absent before
};

} // namespace coinst_test
