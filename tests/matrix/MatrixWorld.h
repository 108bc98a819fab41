// The installation every row of the matrix removes: two of the maker's
// printers with their drivers, files in every folder kind the removal
// searches, registry keys, an INI line, a start-up entry, the items that only
// some platform kinds touch, and another maker's printer, driver, files, keys
// and lines beside them. What must be gone and what must stay after each pass
// is listed per platform kind, and the prefix is compared with it.
#pragma once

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

// One fact about the prefix.
struct Item {
    enum Type { File, Folder, Key, Value, Printer, Driver, IniKey, LoadWord, ReadOnly };
    Type type;
    std::string where;  // path, key (HKLM\...), printer or driver name, INI file
    std::string what;   // value name, INI "section\tkey", load line word
    bool present;       // what the family must show after the pass
};

// Installs the world into the prefix (journaled by world).
bool InstallMatrixWorld(testworld::TestWorld& world, const Family& family, std::string& error);

// What the prefix must show after the first pass (the 880N printer removed)
// and after the second (the rest of the maker's printers removed).
std::vector<Item> ExpectedAfterFirstPass(Kind kind);
std::vector<Item> ExpectedAfterSecondPass(Kind kind);

// Whether the prefix shows the item as present.
bool Observe(const Item& item);
std::string Describe(const Item& item);

// The first item whose state differs from the expected one, described; empty
// when every item matches.
std::string FirstDifference(const std::vector<Item>& items);

} // namespace matrix
