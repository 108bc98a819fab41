// A listing of the parts of the prefix the test world touches (registry trees
// of the spooler and the maker, WIN.INI's keys, the spooler's folders, the
// Windows, system and program folders), to show that a removal put the prefix
// back as it was.
#pragma once

#include <string>
#include <vector>

namespace testworld {

// Sorted lines: "reg <key>", "val <key> <name> <type> <hex>", "file <path> <size>".
std::vector<std::string> SnapshotPrefix();

// The lines only in before ("- ") or only in after ("+ "); empty when equal.
std::string SnapshotDifference(const std::vector<std::string>& before,
                               const std::vector<std::string>& after);

} // namespace testworld
