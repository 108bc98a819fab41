#include "RunnerSeam.h"

#include "scripts/TextUtil.h"

#include <stdexcept>

#ifdef DRV_RUNNER_TEST_SEAMS
namespace {

std::string Environment(const char* name)
{
    char value[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    // For a value that does not fit, the call returns the size it needs, which is not below
    // MAX_PATH; unset and overlong variables therefore both come out empty.
    return length > 0 && length < sizeof value ? std::string(value, length) : std::string();
}

} // namespace

DWORD SeamReportAttributes(const std::string& path, DWORD attributes)
{
    const std::string named = Environment("DRV_RUNNER_SEAM_REPARSE");
    if (attributes == INVALID_FILE_ATTRIBUTES || named.empty())
        return attributes;
    // The folder is read with its trailing backslash; either spelling names it.
    const auto trimmed = [](std::string text) {
        // The limit of three characters leaves a root such as "C:\" whole, while "C:\Reports\"
        // becomes "C:\Reports".
        while (text.size() > 3 && (text.back() == '\\' || text.back() == '/'))
            text.pop_back();
        return text;
    };
    return EqualNoCase(trimmed(path).c_str(), trimmed(named).c_str()) ? attributes | FILE_ATTRIBUTE_REPARSE_POINT
                                                                     : attributes;
}

std::string SeamAccountSid(const std::string& sid, const char* const* serviceSids, std::size_t count)
{
    const std::string named = Environment("DRV_RUNNER_SEAM_SERVICE_SID");
    for (std::size_t i = 0; i < count; ++i)
        if (named == serviceSids[i])
            return named;
    return sid;
}

void SeamStepFault(const std::string& stepLine, const char* stepName)
{
    const std::string named = Environment("DRV_RUNNER_SEAM_FAULT");
    if (named.empty() || !stepName || (named != stepName && named != stepLine))
        return;
    if (Environment("DRV_RUNNER_SEAM_FAULT_KIND") == "exception")
        throw std::runtime_error(std::string("test fault in ") + stepName);
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

void SeamRestartStarting()
{
    if (Environment("DRV_RUNNER_SEAM_RESTART_ENDS") == "1")
        TerminateProcess(GetCurrentProcess(), 1641);
}

unsigned long long SeamBackupSpaceFree(unsigned long long freeBytes)
{
    const std::string named = Environment("DRV_RUNNER_SEAM_BACKUP_FREE");
    if (named.empty() || named.find_first_not_of("0123456789") != std::string::npos || named.size() > 19)
        return freeBytes;
    const unsigned long long seam = std::stoull(named);
    return seam < freeBytes ? seam : freeBytes;
}

#else

unsigned long long SeamBackupSpaceFree(unsigned long long freeBytes)
{
    return freeBytes;
}

void SeamStepFault(const std::string&, const char*)
{
}

void SeamRestartStarting()
{
}

DWORD SeamReportAttributes(const std::string&, DWORD attributes)
{
    return attributes;
}

std::string SeamAccountSid(const std::string& sid, const char* const*, std::size_t)
{
    return sid;
}

#endif
