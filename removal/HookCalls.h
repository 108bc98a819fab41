// Calling the clean-up functions that driver components export.
#pragma once

class CRemoveDlg;

void RunHooks(CRemoveDlg& view);
