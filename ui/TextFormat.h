// Texts composed from a format into a fixed field: a result that does not fit
// is cut at a character boundary (double-byte aware), never written past the
// field.
#pragma once

#include <cstddef>
#include <string>

// printf-style formatting into buffer (size bytes, always terminated).
void FormatText(char* buffer, std::size_t size, const char* format, ...);
