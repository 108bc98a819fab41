// The maker's OEM folders: the folders its OEMPaths values name, each
// judged before the file removal searches it (an absolute folder below a
// drive or share root, no dot component, no device path, no reparse point,
// not one of Windows' own).
#pragma once

#include <string>
#include <utility>
#include <vector>

class CRemovalContext;

namespace files {

// The OEM folders of one files step, learnt once.
struct COemFolders {
    bool known = false;
    std::vector<std::string> folders; // with trailing backslash
    // The OEMPaths values refused and why, recorded when the folders are
    // first searched.
    std::vector<std::pair<std::string, std::string>> refusals; // value, rule
    bool refusalsRecorded = false;
};

// Whether folder is an absolute path that names a folder below a drive or a
// share root: "X:\..." or "\\server\share\...", without "." or ".."
// components and without a device prefix, and not one of Windows' own: the
// rule that refuses it, or "" when none does.
std::string OemFolderRefusal(const std::string& folder);

// The folder an OEMPaths value stands for: the folder it names when that
// exists, otherwise the folder of the file (or nothing) it names.
std::string OemFolderOf(const std::string& value);

// The OEM folders to search, learnt once; the values refused are kept to be
// recorded by OemFolders.
const std::vector<std::string>& KnownOemFolders(CRemovalContext& context, COemFolders& oem);

// The OEM folders to search; the refused values are recorded the first time.
const std::vector<std::string>& OemFolders(CRemovalContext& context, COemFolders& oem);

} // namespace files
