// The native build has no system code page: its texts are read as code page
// 932, the code page of the program's users. Targets that need another table
// install it with SetLeadByteTest.
#include "scripts/TextUtil.h"

bool AnsiCodePageLeadByte(unsigned char b)
{
    return IsLeadByte932(b);
}
