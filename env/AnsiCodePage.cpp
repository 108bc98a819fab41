// The ANSI code page's lead-byte test as the system answers it, the default
// of every text helper on Windows (single-byte code pages have none).
#include "scripts/TextUtil.h"

#include <windows.h>

#include <array>

namespace {

// A process keeps the ANSI code page it started with, so the system is asked
// once for each byte; the path helpers test every byte of every path they
// look at.
std::array<bool, 256> LeadBytes()
{
    std::array<bool, 256> leads{};
    for (int b = 0; b < 256; ++b)
        leads[b] = IsDBCSLeadByte(static_cast<BYTE>(b)) != FALSE;
    return leads;
}

} // namespace

bool AnsiCodePageLeadByte(unsigned char b)
{
    static const std::array<bool, 256> leads = LeadBytes();
    return leads[b];
}
