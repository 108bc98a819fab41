// Removing the port monitors of the plan.
#pragma once

class CRemoveDlg;

// environment: nullptr for the machine's own, "Windows NT x86" or "Windows 4.0".
void RemoveMonitors(CRemoveDlg& view, const char* environment);
