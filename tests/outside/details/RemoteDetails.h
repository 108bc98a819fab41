// What the details view of drvuninst.exe should show, written here from the
// table of the view's categories, independently of the view; the driving
// itself is the shared one (ProgramRun.h).
#pragma once

#include "ProgramRun.h"

#include <string>
#include <vector>

namespace details {

using drive::Ansi;
using drive::Json;
using drive::RunUnmdump;
using drive::UnmdumpRun;
using drive::Utf8;
using Rows = drive::TextRows;

// The column texts of an entry as the view splits it for a category.
std::vector<std::string> ExpectedColumns(int category, const std::string& entry, int columns);

// The rows the view should show for a list of entries (UTF-8 from unmdump).
Rows ExpectedRows(int category, const Json& entries, int columns);

} // namespace details
