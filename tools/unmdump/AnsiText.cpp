/*
 * Both directions pass through UTF-16, and each conversion is called twice, once for the length
 * and once to fill the buffer. They differ in strictness: AnsiToUtf8 shows what it can and gives
 * an empty text on failure, while Utf8ToAnsi returns false rather than lose a character.
 */
#include "AnsiText.h"

#include <windows.h>

namespace {

std::wstring Widen(UINT codePage, DWORD flags, const std::string& text, bool& ok)
{
    ok = true;
    // MultiByteToWideChar treats a length of zero as an error. Answering here with ok still true
    // lets Utf8ToAnsi tell an empty text from an invalid one.
    if (text.empty())
        return std::wstring();
    const int n = MultiByteToWideChar(codePage, flags, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) {
        ok = false;
        return std::wstring();
    }
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(codePage, flags, text.data(), static_cast<int>(text.size()), &wide[0], n);
    return wide;
}

} // namespace

std::string AnsiToUtf8(const std::string& ansi)
{
    bool ok = true;
    const std::wstring wide = Widen(CP_ACP, 0, ansi, ok);
    if (wide.empty())
        return std::string();
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                      nullptr, nullptr);
    if (n <= 0)
        return std::string();
    std::string utf8(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &utf8[0], n, nullptr, nullptr);
    return utf8;
}

bool Utf8ToAnsi(const std::string& utf8, std::string& ansi)
{
    // Cleared first, so a refusal before the final conversion leaves the caller with an empty
    // text, not an old one.
    ansi.clear();
    bool ok = true;
    const std::wstring wide = Widen(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, ok);
    if (!ok)
        return false;
    if (wide.empty())
        return true;
    BOOL usedDefault = FALSE;
    const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                                      nullptr, 0, nullptr, &usedDefault);
    if (n <= 0 || usedDefault)
        return false;
    ansi.assign(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()), &ansi[0], n,
                        nullptr, &usedDefault);
    return !usedDefault;
}
