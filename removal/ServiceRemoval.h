// Removing the Windows services of the plan.
#pragma once

class CRemovalContext;

void RemoveServices(CRemovalContext& context);
