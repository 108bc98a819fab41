// Runs the checks of one input kind over files, or every file of folders:
//   drvfuzz_replay KIND PATH...
// The build without libFuzzer (gcc, coverage) uses it to replay corpora and
// regression cases. Exit code 0 when every input passed, 1 on a usage error;
// a failed invariant aborts.
#include "fuzz/targets/FuzzCheck.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

const char* g_current = "";

void RunFile(const FuzzTarget& target, const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string name = file.string();
    g_current = name.c_str();
    target.check(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

} // namespace

void FuzzFailure(const char* file, int line, const char* what, const std::string& detail)
{
    std::fprintf(stderr, "%s: invariant failed at %s:%d: %s\n  %s\n", g_current, file, line, what, detail.c_str());
    std::abort();
}

int main(int argc, char** argv)
{
    const FuzzTarget* target = argc >= 2 ? FindFuzzTarget(argv[1]) : nullptr;
    if (!target) {
        std::fprintf(stderr, "usage: drvfuzz_replay KIND PATH...  (KIND:");
        for (const FuzzTarget* t = kFuzzTargets; t->name; ++t)
            std::fprintf(stderr, " %s", t->name);
        std::fprintf(stderr, ")\n");
        return 1;
    }
    std::size_t count = 0;
    for (int i = 2; i < argc; ++i) {
        std::vector<fs::path> files;
        if (fs::is_directory(argv[i])) {
            for (const fs::directory_entry& e : fs::recursive_directory_iterator(argv[i]))
                if (e.is_regular_file())
                    files.push_back(e.path());
            std::sort(files.begin(), files.end());
        } else {
            files.push_back(argv[i]);
        }
        for (const fs::path& f : files) {
            RunFile(*target, f);
            ++count;
        }
    }
    std::printf("%s: %zu inputs passed\n", target->name, count);
    return 0;
}
