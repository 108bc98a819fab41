// drivers_probe.exe <request file>: runs the spooler-side executors on a
// removal context filled from the request (see DriverRun.h) and prints what
// they recorded. Started by the driver tests under Wine's other Windows
// version settings and beside a SPOOLOPS.dll that imitates refusals.
#include "DriverRun.h"

#include <cstdio>
#include <fstream>
#include <sstream>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    std::ifstream in(argv[1], std::ios::binary);
    if (!in)
        return 3;
    std::ostringstream text;
    text << in.rdbuf();
    const drivertest::DriverResult result = drivertest::RunHere(drivertest::ReadRequest(text.str()));
    const std::string report = drivertest::WriteResult(result);
    std::fwrite(report.data(), 1, report.size(), stdout);
    std::fflush(stdout);
    return 0;
}
