// The items of a plan that the removal will refuse because Windows owns them,
// as the removal's own checks answer on this machine.
#pragma once

#include "JsonRecords.h"
#include "scripts/UninstallProfile.h"

// An array of {"list", "item", "rule"}, in the plan's list order.
Json PlanRefusalsToJson(const CUninstallProfile& plan);
