// Reads the import and export tables of a PE file (a built .exe or .dll)
// straight from its bytes, so tests can check what a binary links against.
#pragma once

#include <string>
#include <vector>

struct PeImport {
    std::string module;   // as the import table names it
    std::string name;     // function name, or "#n" for an import by ordinal
    bool delayed = false; // from the delay-load table
};

struct PeTables {
    bool ok = false;
    std::string error;
    std::string exportModule;         // the name the export table gives itself
    std::vector<std::string> exports; // exported names, in table order
    std::vector<PeImport> imports;

    // Function names imported from module (case-insensitive module match).
    std::vector<std::string> ImportsFrom(const std::string& module) const;
    // Every module that the table imports name from.
    std::vector<std::string> ModulesImporting(const std::string& name) const;
    // Distinct imported module names.
    std::vector<std::string> Modules() const;
};

PeTables ReadPeTables(const std::string& path);
