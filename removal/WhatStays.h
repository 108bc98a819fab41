// What stays installed through a removal pass, as the spooler lists it: the
// installed printers with the driver each uses, and the installed drivers of
// every removal environment with the files each lists as its own. The pass
// takes it while the spooler runs (at its start, before NT 3 and NT 4 stop
// the spooler at STEP_SPOOLER), asks again wherever the spooler answers, and keeps
// it current with the printers and drivers the pass deletes, so that a step
// that runs without a spooler still knows what stays.
#pragma once

#include "scripts/TextUtil.h"

#include <string>
#include <unordered_set>
#include <vector>

class CWhatStays {
public:
    // Lists the printers and the drivers; a listing that fails keeps the
    // last one that succeeded.
    void Take();

    // Asks the spooler for its printers (local and connections) once more.
    // false when it did not answer; the last listing then stays. While the
    // listing is held, the first answer of the hold serves every later call.
    bool ListPrinters();
    // A step whose parts each ask which printers stay, and which deletes no
    // printer itself, asks the spooler once: the listing kept current by the
    // pass answers its later parts.
    void HoldPrinterListing();
    void ReleasePrinterListing();
    // How often the spooler was asked for its printers.
    unsigned long PrinterListings() const { return printerListings; }
    // Asks the spooler for the drivers of every removal environment, each at
    // level 3 (driver, data, configuration and help file, dependent files).
    // An environment that does not answer keeps its last listing.
    void ListDrivers();

    // Whether a printer listing or a driver listing ever succeeded.
    bool PrintersKnown() const { return printersKnown; }
    bool DriversKnown() const;

    // The name of an installed printer that uses the driver (compared
    // without regard to case); empty when none does.
    std::string PrinterUsing(const std::string& driver) const;
    // The driver of every installed printer.
    TextList PrinterDrivers() const;
    // The installed printers as last listed (less those deleted since).
    struct CListedPrinter {
        std::string name;
        std::string driver;
    };
    const std::vector<CListedPrinter>& Printers() const { return printers; }
    // The name of an installed driver that lists a file of this name and
    // extension as its own (folders are not compared: the file removal
    // deletes every copy of a name); empty when none does.
    std::string DriverListing(const std::string& fileName) const;

    // Every driver listed, environment by environment ("" for the machine's
    // own), with its files as the spooler gave them.
    struct CListedDriver {
        std::string environment;
        std::string name;
        TextList files;
    };
    std::vector<CListedDriver> Drivers() const;

    // What the pass deleted, so that a listing kept from before still holds.
    void PrinterDeleted(const std::string& printer);
    // environment: nullptr for the machine's own, as the driver step names it.
    void DriverDeleted(const char* environment, const std::string& driver);

private:
    bool listingHeld = false;
    bool listedWhileHeld = false;
    unsigned long printerListings = 0;

    struct CDriver {
        std::string name;
        std::unordered_set<std::string> files; // folded names with extension
        TextList paths;                        // as listed, one per name
    };
    struct CEnvironment {
        bool known = false;
        std::vector<CDriver> drivers;
    };

    bool printersKnown = false;
    std::vector<CListedPrinter> printers;
    std::vector<CEnvironment> environments; // in the order of REMOVAL_ENVIRONMENTS
};
