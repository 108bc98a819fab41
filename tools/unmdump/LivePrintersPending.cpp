/*
 * Ends the process with exit code 2 instead of listing printers.
 */
#include "LivePrinters.h"

#include <cstdio>
#include <cstdlib>

unsigned long ListLivePrinters(std::vector<CActivePrinter>&)
{
    std::fprintf(stderr, "unmdump: this build has no printer listing; give --printers FILE\n");
    std::exit(2);
}
