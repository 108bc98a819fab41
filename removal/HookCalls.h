// Calling the clean-up functions that driver components export.
#pragma once

class CRemovalContext;

void RunHooks(CRemovalContext& context);
