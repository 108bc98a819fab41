/*
 * Cuts, trims, compares and sorts byte texts on top of two private helpers. Fold settles case for
 * the comparisons, and FitLength settles where FitText and CopyText may cut. FitLength and
 * EndsInLoneLeadByte ask IsLeadByte, which calls through one program-wide pointer, so
 * SetLeadByteTest changes where later cuts fall.
 */
#include "scripts/TextUtil.h"

#include <algorithm>
#include <cstring>

bool IsLeadByte932(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

bool IsLeadByteSingle(unsigned char)
{
    return false;
}

namespace {

bool (*g_leadByteTest)(unsigned char) = AnsiCodePageLeadByte;

unsigned char Fold(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

std::size_t FitLength(const char* src, std::size_t fieldSize)
{
    if (!src || fieldSize == 0)
        return 0;
    // One byte is kept for the NUL. With fieldSize 4 the limit is 3: "ab" and then a double-byte
    // character stops at i = 2, because 2 + 2 > 3.
    const std::size_t limit = fieldSize - 1;
    std::size_t i = 0;
    while (src[i]) {
        if (IsLeadByte(static_cast<unsigned char>(src[i]))) {
            // Half a character at the end is dropped, a whole one kept whole.
            if (!src[i + 1] || i + 2 > limit)
                break;
            i += 2;
            continue;
        }
        if (i + 1 > limit)
            break;
        ++i;
    }
    return i;
}

} // namespace

char* SplitAt(char* text, char separator)
{
    if (!text)
        return nullptr;
    char* hit = std::strchr(text, separator);
    // strchr finds the terminator when asked for NUL, and hit + 1 would then point past the text.
    if (!hit || separator == '\0')
        return nullptr;
    *hit = '\0';
    return hit + 1;
}

const char* NextInMultiText(const char* text)
{
    if (!text || !*text)
        return nullptr;
    // Reads the byte after the terminator, so a plain string without the closing second NUL must
    // not be passed.
    const char* next = text + std::strlen(text) + 1;
    return *next ? next : nullptr;
}

char* TrimChar(char* text, char c)
{
    if (!text || c == '\0')
        return text;
    std::size_t len = std::strlen(text);
    // The end goes first: a text made only of c is empty afterwards, and the loop from the front
    // stops at its NUL.
    while (len > 0 && text[len - 1] == c)
        text[--len] = '\0';
    std::size_t start = 0;
    while (text[start] == c)
        ++start;
    if (start > 0)
        std::memmove(text, text + start, len - start + 1);
    return text;
}

char* TrimField(char* text, char c, std::size_t fieldSize)
{
    if (!text)
        return text;
    // A cut can leave c at the new end. With fieldSize 4 and c a blank, "ab  cd" is cut to "ab ",
    // and the second pass trims it to "ab". Each repeat follows a shortening, so the loop ends.
    for (;;) {
        TrimChar(text, c);
        const std::size_t length = std::strlen(text);
        CopyText(text, fieldSize, text);
        if (std::strlen(text) == length)
            return text;
    }
}

int CompareNoCase(const char* a, const char* b)
{
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a ? a : "");
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b ? b : "");
    for (;; ++x, ++y) {
        const unsigned char p = Fold(*x), q = Fold(*y);
        if (p != q)
            return p < q ? -1 : 1;
        if (p == 0)
            return 0;
    }
}

bool EqualNoCase(const char* a, const char* b)
{
    return CompareNoCase(a, b) == 0;
}

std::string FoldedNoCase(const std::string& text)
{
    // Stops at the first NUL, as CompareNoCase does; bytes behind it would give equal texts
    // different keys.
    std::string folded(text.c_str());
    for (char& c : folded)
        c = static_cast<char>(Fold(static_cast<unsigned char>(c)));
    return folded;
}

void SortUnique(TextList& list)
{
    // unique drops only neighbours, so equal entries must be sorted together first: "b", "A", "a"
    // becomes "A", "a", "b", then "A", "b".
    std::stable_sort(list.begin(), list.end(),
                     [](const std::string& a, const std::string& b) { return CompareNoCase(a, b) < 0; });
    list.erase(std::unique(list.begin(), list.end(),
                           [](const std::string& a, const std::string& b) { return EqualNoCase(a, b); }),
               list.end());
}

bool IsLeadByte(unsigned char b)
{
    return g_leadByteTest(b);
}

void SetLeadByteTest(bool (*test)(unsigned char))
{
    g_leadByteTest = test ? test : AnsiCodePageLeadByte;
}

bool EndsInLoneLeadByte(const char* text)
{
    if (!text)
        return false;
    bool lone = false;
    // Walks from the start because a second byte may itself have a lead byte's value; only its
    // position tells them apart.
    for (const char* p = text; *p;) {
        if (IsLeadByte(static_cast<unsigned char>(*p))) {
            if (!p[1]) {
                lone = true;
                break;
            }
            p += 2;
        } else {
            ++p;
        }
        lone = false;
    }
    return lone;
}

std::string FitText(const char* src, std::size_t fieldSize)
{
    return std::string(src ? src : "", FitLength(src, fieldSize));
}

void CopyText(char* dst, std::size_t dstSize, const char* src)
{
    if (!dst || dstSize == 0)
        return;
    const std::size_t n = FitLength(src, dstSize);
    // memmove, because TrimField passes the same buffer as source and destination.
    if (n)
        std::memmove(dst, src, n);
    dst[n] = '\0';
}
