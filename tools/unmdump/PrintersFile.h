// The printers file of "unmdump plan --printers FILE": a JSON array of
// printer records.
#pragma once

#include "inventory/ActivePrinter.h"

#include <string>
#include <vector>

// Reads the records in file order. false and a one-line reason (without the
// file name) when the file cannot be read or is malformed.
bool ReadPrintersFile(const char* path, std::vector<CActivePrinter>& printers, std::string& error);
