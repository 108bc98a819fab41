// Facts about the machine a removal must leave: this file gone, that key
// kept, this printer's driver still there. A test lists what must be present
// and absent afterwards, and the first fact that does not hold is named.
#pragma once

#include <string>
#include <vector>

namespace testworld {

struct Fact {
    enum Type { File, Folder, Key, Value, Printer, Driver, IniKey, LoadWord, ReadOnly };
    Type type;
    std::string where; // path, key (HKLM\...), printer or driver name, INI file
    std::string what;  // value name, driver environment, INI "section\tkey", load line word
    bool present;      // what the machine must show
};

// Whether the machine shows the fact's item as present (a printer: the
// spooler opens it; a driver: listed in its environment, the machine's own
// when what is empty; a load word: a word of WIN.INI [windows] load).
bool Observe(const Fact& fact);
std::string Describe(const Fact& fact);

// The first fact that does not hold, described ("... must stay but is gone",
// "... must be gone but stays"); empty when every fact holds.
std::string FirstDifference(const std::vector<Fact>& facts);

// Facts of one kind for many items.
std::vector<Fact> FilesThere(const std::vector<std::string>& paths, bool present);

} // namespace testworld
