// Queued printing for the printers of a name.
#pragma once

// Adds PRINTER_ATTRIBUTE_QUEUED to every local printer whose name equals
// `printerName` (ignoring case). Printers that cannot be opened or whose
// driver cannot be read keep their attributes.
void SetPrinterQueued(const char* printerName);
