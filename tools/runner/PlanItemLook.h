// What a look that changes nothing can tell about a plan entry: whether it is
// still on the machine. Only the kinds whose presence one call decides are
// looked at (a driver, a registry entry); the others cannot be told.
#pragma once

#include <string>

enum PlanItemPresence {
    PLAN_ITEM_GONE = 0,
    PLAN_ITEM_THERE = 1,
    PLAN_ITEM_UNKNOWN = -1,
};

// The entry of the plan list named list ("Drivers", "RegistryKeys", ...).
int LookAtPlanItem(const std::string& list, const std::string& entry);
