// The installation every row of the matrix removes: two of the maker's
// printers with their drivers, files in every folder kind the removal
// searches, registry keys, an INI line, a start-up entry, the items that only
// some platform kinds touch, and another maker's printer, driver, files, keys
// and lines beside them. What must be gone and what must stay after each pass
// is listed per platform kind, and the prefix is compared with it.
#pragma once

#include "MachineFacts.h"
#include "TestWorld.h"

#include <windows.h>

#include <string>
#include <vector>

namespace matrix {

// Wine's version setting and the platform kind the program makes of it.
enum class Kind { Win32s, Win95, Win98, WinMe, Nt4, Win2000, WinXp, Vista };

struct Family {
    const char* setting; // HKCU\Software\Wine\AppDefaults\<exe> "Version"
    Kind kind;
    const char* fileTag = nullptr; // names the driver files; the setting when empty
};

bool Is9x(Kind kind);
bool IsNt(Kind kind);

constexpr char kProgramDir[] = "C:\\drvuninst-matrix\\";
constexpr char kPrinter880[] = "ORVANTA Pixora 880N";
constexpr char kPrinter660[] = "ORVANTA Pixora 660 Office";
constexpr char kDriver880[] = "ORVANTA Pixora 880N";
constexpr char kDriver660[] = "ORVANTA Pixora 660";
constexpr char kOtherPrinter[] = "Quellon LaserBase 5";
constexpr char kOtherDriver[] = "Quellon LaserBase 5";

// One fact about the prefix (the world's machine facts).
using Item = testworld::Fact;
using testworld::Describe;
using testworld::FirstDifference;
using testworld::Observe;

// Installs the world into the prefix (journaled by world).
bool InstallMatrixWorld(testworld::TestWorld& world, const Family& family, std::string& error);

// What the prefix must show after the first pass (the 880N printer removed)
// and after the second (the rest of the maker's printers removed).
std::vector<Item> ExpectedAfterFirstPass(Kind kind);
std::vector<Item> ExpectedAfterSecondPass(Kind kind);

} // namespace matrix
