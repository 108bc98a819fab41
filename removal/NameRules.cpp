// Confinement rules for names that become paths, keys or shell commands.
#include "removal/NameRules.h"

#include "scripts/TextUtil.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// The components of text between separators, double-byte aware.
std::vector<std::string> Components(const char* text, bool (*separator)(char))
{
    std::vector<std::string> parts(1);
    for (const char* p = text; *p;) {
        if (IsLeadByte(static_cast<unsigned char>(*p)) && p[1]) {
            parts.back().append(p, 2);
            p += 2;
            continue;
        }
        if (separator(*p))
            parts.emplace_back();
        else
            parts.back().push_back(*p);
        ++p;
    }
    return parts;
}

// Whether c occurs in text as a single-byte character.
bool HasCharacter(const char* text, const char* set)
{
    for (const char* p = text; *p;) {
        if (IsLeadByte(static_cast<unsigned char>(*p)) && p[1]) {
            p += 2;
            continue;
        }
        if (std::strchr(set, *p))
            return true;
        ++p;
    }
    return false;
}

bool IsDotComponent(const std::string& name)
{
    return IsDotName(name.c_str());
}

bool IsBackslash(char c)
{
    return c == '\\';
}

// Whether the last character of text is a backslash (not a trail byte).
bool EndsInBackslashText(const std::string& text)
{
    bool last = false;
    for (std::size_t i = 0; i < text.size();) {
        if (IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) {
            last = false;
            i += 2;
        } else {
            last = text[i] == '\\';
            ++i;
        }
    }
    return last;
}

} // namespace

bool IsDotName(const char* name)
{
    // Windows drops trailing dots and blanks from a name: "...", " " and
    // ". ." are left with nothing, and name the folder itself or the one
    // above as "." and ".." do.
    return name && name[0] != '\0' && std::strspn(name, ". ") == std::strlen(name);
}

bool IsConfinedRelativePath(const char* text)
{
    if (!text || text[0] == '\0' || IsSeparator(text[0]) || HasCharacter(text, ":"))
        return false;
    for (const std::string& part : Components(text, IsSeparator))
        if (IsDotComponent(part))
            return false;
    return true;
}

bool HasCommandCharacter(const char* text)
{
    return text && HasCharacter(text, "[]()\"");
}

bool IsSafeShortcutName(const char* text)
{
    return IsConfinedRelativePath(text) && !HasCommandCharacter(text);
}

bool IsPlainFolderName(const char* text)
{
    return text && text[0] != '\0' && !IsDotName(text) && !HasCharacter(text, "\\/:");
}

bool IsSingleFileName(const char* nameAndExtension)
{
    return nameAndExtension && nameAndExtension[0] != '\0' && !IsDotName(nameAndExtension) &&
           !HasCharacter(nameAndExtension, "*?");
}

bool IsRemovableSubKey(const char* subKey, bool wholeTree)
{
    if (!subKey)
        return false;
    std::string key = subKey;
    // Outer blanks, then outer backslashes (a trailing 0x5C may be a trail byte).
    std::size_t first = key.find_first_not_of(" \t\\");
    if (first == std::string::npos)
        return false;
    key.erase(0, first);
    // Any mix of blanks and backslashes at the end, as at the front.
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t' || EndsInBackslashText(key)))
        key.pop_back();
    std::vector<std::string> parts = Components(key.c_str(), IsBackslash);
    for (const std::string& part : parts)
        if (part.empty() || IsDotComponent(part))
            return false;
    return !wholeTree || parts.size() >= 2;
}
