// The kept fuzzing inputs: input kind, file name below cases/, bytes.
#pragma once

#include <cstddef>

struct FuzzCase {
    const char* kind;
    const char* name;
    const char* bytes;
    std::size_t size;
};

// Ends with an entry whose kind is null.
extern const FuzzCase kFuzzCases[];
