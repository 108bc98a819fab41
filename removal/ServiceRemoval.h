// Removing the Windows services of the plan.
#pragma once

class CRemoveDlg;

void RemoveServices(CRemoveDlg& view);
