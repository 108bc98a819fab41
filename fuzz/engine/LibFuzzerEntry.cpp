// libFuzzer entry of one input kind, named by DRV_FUZZ_TARGET_NAME.
#include "fuzz/targets/FuzzCheck.h"

#include <cstdio>
#include <cstdlib>

void FuzzFailure(const char* file, int line, const char* what, const std::string& detail)
{
    std::fprintf(stderr, "invariant failed at %s:%d: %s\n  %s\n", file, line, what, detail.c_str());
    // The abort makes libFuzzer stop and keep the failing input.
    std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The lookup runs once, on the first input; an unknown name aborts before any check runs.
    static const FuzzTarget* const target = FindFuzzTarget(DRV_FUZZ_TARGET_NAME);
    if (!target)
        std::abort();
    target->check(data, size);
    return 0;
}
