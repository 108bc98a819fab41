// Removing the print processors of the plan, after the printers that use one
// were moved to the standard processor.
#pragma once

class CRemovalContext;

// environment: nullptr for the machine's own, "Windows NT x86" or "Windows 4.0".
void RemovePrintProcessors(CRemovalContext& context, const char* environment);

// 1 when every local printer that used the processor now uses the standard
// one (or none used it), else 0.
int SwitchPrintersOffProcessor(CRemovalContext& context, const char* environment,
                               const char* processorName);
