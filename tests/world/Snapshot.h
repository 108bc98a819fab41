// Listings of the machine to compare before and after a removal, in three
// reaches:
// - SnapshotPrefix: the parts of the prefix the test world touches (registry
//   trees of the spooler and the maker, WIN.INI's keys, the spooler's
//   folders, the Windows, system and program folders);
// - SnapshotRemovalScope: that, and what a removal may touch besides: the
//   spooler's printers, drivers per environment, monitors and print
//   processors, the services, and the keys and files the world names;
// - SnapshotMachine: every registry key and value, and every file and folder
//   below the Windows folder.
// A comparison names what went, what came and what changed.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace testworld {

class TestWorld;

// Sorted lines: "reg <key>", "val <key>\t<name>\t<type>\t<hex>", "dir <path>",
// "file <path>\t<size>"; the removal scope adds "printer <name>",
// "driver <environment>\t<name>", "monitor <name>", "processor
// <environment>\t<name>" and "service <name>\t<display name>".
std::vector<std::string> SnapshotPrefix();
std::vector<std::string> SnapshotRemovalScope(const TestWorld* world = nullptr);
std::vector<std::string> SnapshotMachine();

// What the listings leave out of the world's files: for each file its
// journal names that is there, "bytes <path>\t<size>\t<FNV-1a digest of the
// bytes>\t<attributes>\t<last write time>" (hexadecimal), sorted; a round
// trip of a removal and its restore compares them beside the listings.
std::vector<std::string> SnapshotWorldFiles(const TestWorld& world);

// The lines only in before ("- ") or only in after ("+ "); empty when equal.
std::string SnapshotDifference(const std::vector<std::string>& before,
                               const std::vector<std::string>& after);

// What differs between two snapshots, item by item: an item is a line's
// name (a value's key and name, a file's path), so that a value with other
// data or a file of another size is changed, not gone and added.
struct SnapshotChanges {
    std::vector<std::string> gone;    // lines of before whose item is not in after
    std::vector<std::string> added;   // lines of after whose item is not in before
    std::vector<std::pair<std::string, std::string>> changed; // the line before and after
    bool Empty() const { return gone.empty() && added.empty() && changed.empty(); }
    // The first items gone, changed and added (at most `most` of each), one a line.
    std::string Describe(std::size_t most = 10) const;
};
SnapshotChanges CompareSnapshots(const std::vector<std::string>& before, const std::vector<std::string>& after);

// The snapshot without the lines that hold one of the texts (exact case).
std::vector<std::string> SnapshotWithout(const std::vector<std::string>& snapshot,
                                         const std::vector<std::string>& texts);

// Whether a line holds one of the marks (lower case; the line's A to Z
// folded): how a test tells the maker's items from everything else.
bool HoldsMark(const std::string& line, const std::vector<std::string>& marks);

// The texts of a "val" line of a multi-text value (its hex data, last on
// the line, read as texts between NULs).
std::vector<std::string> SnapshotMultiTexts(const std::string& valLine);

// Whether a line is the pending renames value (PendingFileRenameOperations).
bool IsPendingRenamesLine(const std::string& line);

// Whether the pending renames after a removal (a "val" line; before: the
// line before it, "" when there was none) add only texts that hold one of
// the marks: a file of the maker that is still in use is scheduled for the
// next start, nothing else may be.
bool RenamesAddOnlyMarked(const std::string& before, const std::string& after,
                          const std::vector<std::string>& marks);

// What Windows itself changes while a program runs, whatever the program
// does: the service manager's count of control sets in use goes up when the
// spooler is restarted.
bool IsWindowsBookkeeping(const std::string& line);

} // namespace testworld
