// Removing the port monitors of the plan.
#pragma once

class CRemovalContext;

// environment: nullptr for the machine's own, "Windows NT x86" or "Windows 4.0".
void RemoveMonitors(CRemovalContext& context, const char* environment);
