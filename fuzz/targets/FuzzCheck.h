// What every input kind's check function shares: the invariant macro, a
// reader that takes values from the front of an input, and the text checks.
//
// A check function runs one input through the portable code and tests what
// must hold whatever the input. A failed invariant calls FuzzFailure, which
// the engine defines: the fuzzing and replay engines print and abort, the
// Windows regression test records a test failure and goes on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

void FuzzFailure(const char* file, int line, const char* what, const std::string& detail);

#define FUZZ_CHECK(condition, detail)                                        \
    do {                                                                     \
        if (!(condition))                                                    \
            FuzzFailure(__FILE__, __LINE__, #condition, (detail));           \
    } while (0)

// One input kind: its name (the target's name without "fuzz_") and its check.
struct FuzzTarget {
    const char* name;
    void (*check)(const std::uint8_t* data, std::size_t size);
};

// Every input kind, in a fixed order; the end is marked by a null name.
extern const FuzzTarget kFuzzTargets[];
const FuzzTarget* FindFuzzTarget(const char* name);

void CheckIniInput(const std::uint8_t* data, std::size_t size);
void CheckScriptInput(const std::uint8_t* data, std::size_t size);
void CheckPlanInput(const std::uint8_t* data, std::size_t size);
void CheckCommandLineInput(const std::uint8_t* data, std::size_t size);
void CheckPathInput(const std::uint8_t* data, std::size_t size);
void CheckNameRulesInput(const std::uint8_t* data, std::size_t size);
void CheckRegistryEntryInput(const std::uint8_t* data, std::size_t size);
void CheckIniTextInput(const std::uint8_t* data, std::size_t size);
void CheckLintInput(const std::uint8_t* data, std::size_t size);

// The input up to its first NUL (the text a C string of it holds) and the
// bytes after that NUL (empty when there is none).
std::string TextPart(const std::uint8_t* data, std::size_t size);
std::string RestPart(const std::uint8_t* data, std::size_t size);

// Takes values from the front of a byte range; past the end it gives zeros.
class CFuzzReader {
public:
    CFuzzReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t Byte() { return used_ < size_ ? data_[used_++] : 0; }
    bool Empty() const { return used_ >= size_; }
    // The next text: up to the next NUL or the end.
    std::string Text();

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t used_ = 0;
};

// "<n bytes> 'text with \xNN escapes'" for failure messages.
std::string Shown(const std::string& text);

// A text field of the program: at most 259 bytes, never ending in half a
// double-byte character (under the lead-byte test in force).
bool IsFieldText(const std::string& text);

// The items of a multi-text of size bytes read up to its empty text; false
// when the buffer holds no terminating empty text within size bytes.
bool ReadMultiText(const char* buffer, std::size_t size, std::vector<std::string>& texts);
