// Bounded formatting of composed texts.
#include "ui/TextFormat.h"

#include "scripts/TextUtil.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

void FormatText(char* buffer, std::size_t size, const char* format, ...)
{
    if (!buffer || size == 0)
        return;
    buffer[0] = '\0';
    if (!format)
        return;

    // The whole text first, so that the cut can respect double-byte characters.
    std::va_list args;
    va_start(args, format);
    std::va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (length < 0) {
        va_end(again);
        return;
    }
    std::vector<char> whole(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(whole.data(), whole.size(), format, again);
    va_end(again);
    CopyText(buffer, size, whole.data());
}
