// Conversions between the program's ANSI texts, the wide texts the platform's
// W functions take, and the UTF-8 texts a manifest holds (JSON is UTF-8; an
// ANSI text of the Japanese code page would not be valid there).
#pragma once

#include <windows.h>

#include <string>

inline std::wstring WideFromCodePage(UINT codePage, const std::string& text)
{
    if (text.empty())
        return std::wstring();
    int length = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(length > 0 ? length : 0, L'\0');
    if (length > 0)
        MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
    return wide;
}

inline std::string CodePageFromWide(UINT codePage, const std::wstring& wide)
{
    if (wide.empty())
        return std::string();
    int length = WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                     nullptr, nullptr);
    std::string text(length > 0 ? length : 0, '\0');
    if (length > 0)
        WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), &text[0], length, nullptr,
                            nullptr);
    return text;
}

inline std::wstring WideFromAnsi(const std::string& text) { return WideFromCodePage(CP_ACP, text); }
inline std::string AnsiFromWide(const std::wstring& wide) { return CodePageFromWide(CP_ACP, wide); }
inline std::wstring WideFromUtf8(const std::string& text) { return WideFromCodePage(CP_UTF8, text); }
inline std::string Utf8FromWide(const std::wstring& wide) { return CodePageFromWide(CP_UTF8, wide); }
inline std::string Utf8FromAnsi(const std::string& text) { return Utf8FromWide(WideFromAnsi(text)); }
