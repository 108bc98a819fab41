// The items of a plan that the removal will refuse because Windows owns them,
// as the removal's own checks answer on this machine, and the processors a
// printer that stays uses (printers: the plan's printer list; every printer
// the spooler lists stays but the picked ones).
#pragma once

#include "JsonRecords.h"
#include "inventory/ActivePrinter.h"
#include "scripts/UninstallProfile.h"

#include <vector>

// An array of {"list", "item", "rule"}, in the plan's list order.
Json PlanRefusalsToJson(const CUninstallProfile& plan, const std::vector<CActivePrinter>& printers = {});
