/*
 * Keeps the table that maps an input kind's name to its check, and the helpers those checks share.
 * An engine finds its kind by name and passes raw bytes to the check, which splits them at NULs
 * and formats offending texts for failure messages.
 */
#include "fuzz/targets/FuzzCheck.h"

#include "scripts/TextUtil.h"

#include <cstdio>
#include <cstring>

const FuzzTarget kFuzzTargets[] = {
    {"ini", CheckIniInput},
    {"script", CheckScriptInput},
    {"plan", CheckPlanInput},
    {"cmdline", CheckCommandLineInput},
    {"path", CheckPathInput},
    {"names", CheckNameRulesInput},
    {"regentry", CheckRegistryEntryInput},
    {"initext", CheckIniTextInput},
    {"lint", CheckLintInput},
    {nullptr, nullptr},
};

const FuzzTarget* FindFuzzTarget(const char* name)
{
    // Names match exactly, case included; a null name matches nothing.
    for (const FuzzTarget* t = kFuzzTargets; t->name; ++t)
        if (name && std::strcmp(t->name, name) == 0)
            return t;
    return nullptr;
}

std::string TextPart(const std::uint8_t* data, std::size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    std::size_t n = 0;
    while (n < size && text[n])
        ++n;
    return std::string(text, n);
}

std::string RestPart(const std::uint8_t* data, std::size_t size)
{
    const std::size_t n = TextPart(data, size).size();
    // Without a NUL n equals size, so the rest is empty. For "ab", NUL, "cd", n is 2 and the 2
    // bytes from offset 3 are returned.
    if (n + 1 >= size)
        return std::string();
    return std::string(reinterpret_cast<const char*>(data) + n + 1, size - n - 1);
}

std::string CFuzzReader::Text()
{
    std::string text;
    while (used_ < size_) {
        // The NUL is consumed too, so the next call starts after it.
        const char c = static_cast<char>(data_[used_++]);
        if (!c)
            break;
        text += c;
    }
    return text;
}

std::string Shown(const std::string& text)
{
    std::string out = std::to_string(text.size()) + " bytes '";
    // Unsigned bytes keep 0x93 as \x93 instead of a sign-extended value.
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out + "'";
}

bool IsFieldText(const std::string& text)
{
    // The strlen comparison rejects a text with a NUL inside.
    return text.size() < TEXT_SIZE && std::strlen(text.c_str()) == text.size() &&
           !EndsInLoneLeadByte(text.c_str());
}

bool ReadMultiText(const char* buffer, std::size_t size, std::vector<std::string>& texts)
{
    texts.clear();
    std::size_t at = 0;
    while (at < size) {
        const char* text = buffer + at;
        const void* end = std::memchr(text, '\0', size - at);
        if (!end)
            return false;
        const std::size_t length = static_cast<std::size_t>(static_cast<const char*>(end) - text);
        // An empty item ends the list: "a", NUL, "b", NUL, NUL gives two texts, while "a", NUL
        // alone returns false with "a" already stored.
        if (length == 0)
            return true;
        texts.emplace_back(text, length);
        at += length + 1;
    }
    return false;
}
