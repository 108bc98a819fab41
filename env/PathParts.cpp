// Splitting a path into drive, directory, base name and extension and joining
// the parts again, by the rules of the C run-time's _splitpath and _makepath,
// reading double-byte characters as pairs so that a trail byte equal to a
// backslash is never taken for a separator. Plain C++ (the lead-byte test in
// force decides the code page), so it also builds natively.
#include "env/PathRecord.h"

#include <cstring>

namespace {

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// Length of the character at text: 2 for a lead byte followed by a trail byte.
std::size_t CharLength(const char* text)
{
    return (IsLeadByte(static_cast<unsigned char>(text[0])) && text[1]) ? 2 : 1;
}

// The last single-byte character of text, or 0 when text is empty or ends in
// a double-byte character.
char LastSingleChar(const char* text)
{
    char last = 0;
    for (const char* p = text; *p;) {
        const std::size_t n = CharLength(p);
        last = (n == 1) ? *p : 0;
        p += n;
    }
    return last;
}

void Store(char* field, const char* from, std::size_t length)
{
    if (!field)
        return;
    std::memcpy(field, from, length);
    field[length] = '\0';
}

void Clear(char* field)
{
    if (field)
        field[0] = '\0';
}

// Appends text to out (used bytes in used); false when it would not fit.
bool Append(char* out, std::size_t& used, const char* text, std::size_t length)
{
    if (used + length >= TEXT_SIZE)
        return false;
    std::memcpy(out + used, text, length);
    used += length;
    out[used] = '\0';
    return true;
}

} // namespace

bool EndsInBackslash(const char* text)
{
    return text && LastSingleChar(text) == '\\';
}

bool AddBackslash(char* text, std::size_t size)
{
    if (EndsInBackslash(text))
        return true;
    // After half a double-byte character the backslash would be its trail
    // byte, not a separator.
    if (EndsInLoneLeadByte(text))
        return false;
    const std::size_t length = std::strlen(text);
    if (length + 2 > size)
        return false;
    text[length] = '\\';
    text[length + 1] = '\0';
    return true;
}

void SplitPath(const char* path, char* drive, char* dir, char* fname, char* ext)
{
    Clear(drive);
    Clear(dir);
    Clear(fname);
    Clear(ext);
    if (!path)
        return;
    if (std::strncmp(path, "\\\\?\\", 4) == 0)
        path += 4;
    // Every part is a field of TEXT_SIZE bytes; a longer path names something
    // the fields cannot hold, so it gives no parts at all.
    if (std::strlen(path) >= TEXT_SIZE)
        return;

    const char* rest = path;
    if (path[0] && CharLength(path) == 1 && path[1] == ':') {
        Store(drive, path, 2);
        rest = path + 2;
    }

    const char* lastSeparator = nullptr;
    const char* lastDot = nullptr;
    for (const char* p = rest; *p;) {
        const std::size_t n = CharLength(p);
        if (n == 1) {
            if (IsSeparator(*p))
                lastSeparator = p;
            else if (*p == '.')
                lastDot = p;
        }
        p += n;
    }

    const char* name = rest;
    if (lastSeparator) {
        Store(dir, rest, static_cast<std::size_t>(lastSeparator + 1 - rest));
        name = lastSeparator + 1;
    }
    if (lastDot && lastDot < name)
        lastDot = nullptr;
    const char* end = name + std::strlen(name);
    const char* nameEnd = lastDot ? lastDot : end;
    Store(fname, name, static_cast<std::size_t>(nameEnd - name));
    if (lastDot)
        Store(ext, lastDot, static_cast<std::size_t>(end - lastDot));
}

void JoinPath(char* path, const char* drive, const char* dir, const char* fname, const char* ext)
{
    if (!path)
        return;
    char out[TEXT_SIZE] = {};
    std::size_t used = 0;
    bool fits = true;

    // A part ending in half a double-byte character would take the first byte
    // of what follows (colon, separator or dot) as its trail byte: the path
    // would name something else, so there is none.
    if (drive && drive[0]) {
        const char letter[2] = {drive[0], ':'};
        fits = !IsLeadByte(static_cast<unsigned char>(drive[0])) && Append(out, used, letter, 2);
    }
    if (fits && dir && dir[0]) {
        fits = !EndsInLoneLeadByte(dir) && Append(out, used, dir, std::strlen(dir));
        if (fits && !IsSeparator(LastSingleChar(dir)))
            fits = Append(out, used, "\\", 1);
    }
    if (fits && fname && fname[0])
        fits = Append(out, used, fname, std::strlen(fname));
    if (fits && ext && ext[0]) {
        // A name ending in half a double-byte character would take the dot.
        fits = !(fname && EndsInLoneLeadByte(fname));
        if (fits && ext[0] != '.')
            fits = Append(out, used, ".", 1);
        if (fits)
            fits = Append(out, used, ext, std::strlen(ext));
    }
    // A joined path that does not fit its field would name another file.
    if (!fits)
        out[0] = '\0';
    std::memcpy(path, out, std::strlen(out) + 1);
}
