// The ANSI code page's lead-byte test as the system answers it, the default
// of every text helper on Windows (single-byte code pages have none).
#include "scripts/TextUtil.h"

#include <windows.h>

bool AnsiCodePageLeadByte(unsigned char b)
{
    return IsDBCSLeadByte(b) != FALSE;
}
