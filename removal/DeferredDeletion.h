// Deleting a file now, or at the next start of Windows by the mechanism of the
// platform kind: the zwininit list (Win32s, NT 3), WININIT.INI (Windows 9x) or
// a move on restart (every other kind).
#pragma once

#include <windows.h>

class CRemovalContext;

enum DeleteResult {
    DELETE_DEFERRED = 0, // in use or refused: scheduled for the next start
    DELETE_DONE = 1,     // deleted, or it was never there
    DELETE_FAILED = -1,  // it stays and nothing was scheduled
};

// Deletes the file at path, or defers its deletion when the file exists and
// is in use or refused (sharing or lock violation, access denied). A folder,
// a path that does not fit a path buffer or any other failure is never
// deferred. A file that Windows owns (SystemOwnedFileRule) is refused before
// anything is tried. The outcome is recorded under kind.
int DeleteOrDefer(CRemovalContext& context, const char* path, const char* kind = "file");

// Where DeleteOrDefer spends its time, for the benchmark: the Windows-own
// test and the deletion (with its deferral), in milliseconds, summed while
// the trace is on. A step that wants its share reads and clears it.
struct CDeletionProfile {
    double rule = 0;
    double deletion = 0;
};
extern CDeletionProfile DeletionProfile;

// Clears the read-only attribute of the file at path when it has it (a
// read-only file refuses DeleteFileA with access denied, which would defer
// it). Nothing happens for a path that is not there or does not fit.
void ClearReadOnlyAttribute(const char* path);
// Whether this process cleared the read-only attribute of the file at path
// with ClearReadOnlyAttribute (the file judged by its identity on its
// volume, whatever name it is reached by): the backup keeps the attributes
// the file had before the removal touched it.
bool ReadOnlyClearedByRemoval(const char* path);

// The deferral mechanism of a platform kind: "zwininit", "WININIT.INI" or
// "MoveFileEx".
const char* DeferralMechanism(int platformKind);

// 1 when the path was written into the [RENAME] section of zwininit.ini beside
// the program; only when zwininit.exe is there too.
int DeferThroughZwininit(const char* path);
// 1 when a "NUL=" line for the path was appended to WININIT.INI in the Windows
// directory (with a "[RENAME]" header when the file ends in another section).
int DeferThroughWininit(const char* path);
