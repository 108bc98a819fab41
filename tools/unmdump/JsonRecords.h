// The records of the profile registry, the plan and the printer list as JSON
// (texts converted from the ANSI code page to UTF-8).
#pragma once

#include "inventory/ActivePrinter.h"
#include "scripts/UninstallProfile.h"

#include <nlohmann/json.hpp>

#include <string>

using Json = nlohmann::ordered_json;

// "manufacturer", "driver", "catch-all" or "ignore".
const char* ProfileKind(const CUninstallProfile& profile);

// The thirteen lists as an object, in the record's order.
Json ListsToJson(const CUninstallProfile& profile);

// name, kind, prefix, scriptPath, then the thirteen lists.
Json ProfileToJson(const CUninstallProfile& profile);

// The ten fields of a printer record, flags as 0 or 1.
Json PrinterToJson(const CActivePrinter& printer);

// Reads one printer record; a missing field keeps the value of a new
// record. false and a one-line reason for anything malformed.
bool PrinterFromJson(const Json& value, CActivePrinter& printer, std::string& error);
