// Two answers Wine cannot give the runner, for its tests only: a report path
// or report folder that is a reparse point (Wine makes no links or
// junctions), and a run as a service account (Wine gives no SYSTEM token).
// Only the test copy of the runner (built with DRV_RUNNER_TEST_SEAMS, see
// tools/runner/CMakeLists.txt) reads them from its environment; the runner
// that ships answers with what Windows said. Either answer can only make a
// run more cautious: a path is refused, per-user items are not reachable.
#pragma once

#include <windows.h>

#include <string>

// The attributes read for the report's path or folder; the test copy adds
// FILE_ATTRIBUTE_REPARSE_POINT when DRV_RUNNER_SEAM_REPARSE names that path
// (full path, any case). Never takes an attribute away.
DWORD SeamReportAttributes(const std::string& path, DWORD attributes);

// The SID (text) of the token's user; the test copy answers with
// DRV_RUNNER_SEAM_SERVICE_SID instead when that names LocalSystem,
// LocalService or NetworkService, and ignores any other value.
std::string SeamAccountSid(const std::string& sid, const char* const* serviceSids, std::size_t count);
