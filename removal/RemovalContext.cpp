// The removal context: the data of one pass, the outcome record and the one
// place through which executors talk to the user.
#include "removal/RemovalContext.h"

#include "env/BenchTrace.h"
#include "removal/backup/Backup.h"
#include "env/PathRecord.h"
#include "env/PathRecordException.h"
#include "resources/resource.h"
#include "removal/UserHives.h"
#include "scripts/RemovalPlan.h"

#include <cstring>

namespace {

// Each row tells AskDirectoryVariable which location to look up, which of the context's two lists
// receives the directory and whether the row applies only on NT. BuildDirectoryLists goes through
// the rows by index, asks a second time after a pause where the first answer calls for it, and
// lets the lists grow sorted and without duplicates.
struct DirectoryVariable {
    int kind;
    bool spooler; // spooler list, else system list
    bool ntOnly;
};

constexpr DirectoryVariable kDirectoryVariables[] = {
    {LOC_PRINTDRIVERDIR, true, false},
    {LOC_SYSDIR, false, false},
    {LOC_WINDIR, false, false},
    {LOC_PRINTPROCDIR, true, false},
    {LOC_COLORDIR, false, false},
    {LOC_PRINTDRIVERDIR_W40, true, true},
    {LOC_PRINTPROCDIR_W40, true, true},
};

// Resolves a location kind to drive plus directory; empty when the lookup failed.
void ResolveDirectory(int kind, char* directory)
{
    CFileSpec place;
    // A location that cannot be set throws, which ends BuildDirectoryLists early with the
    // directories of earlier rows already in the lists. One that is set but has an empty dir only
    // yields an empty string.
    if (!place.SetLocation(kind))
        throw CFileSpecException(1);
    directory[0] = '\0';
    if (place.dir[0] != '\0')
        JoinPath(directory, place.drive, place.dir, nullptr, nullptr);
}

} // namespace

const HANDLE CRemovalContext::COMPANION_PLACEHOLDER = INVALID_HANDLE_VALUE;

const char* RemovalResultName(int result)
{
    switch (result) {
    case RESULT_REMOVED:
        return "removed";
    case RESULT_ABSENT:
        return "absent";
    case RESULT_DEFERRED:
        return "deferred";
    case RESULT_REFUSED:
        return "refused";
    case RESULT_FAILED:
        return "failed";
    }
    // Reached for an int that matches no enumerator, such as 5.
    return "unknown";
}

CRemovalContext::~CRemovalContext()
{
    // A slice still running on its thread uses the rest of the context:
    // it ends first.
    slicePart.reset();
    ForgetCompanion();
    // The hives loaded for the pass are unloaded as the context goes.
    userHives.reset();
}

void CRemovalContext::BeginPass()
{
    outcomes.clear();
    recordedDriverName[0] = '\0';
    sliceStep = -1;
    sliceNext = 0;
    sliceState.reset();
    whatStays = CWhatStays();
    whatStays.Take();
    // Every user of the machine on the NT families; the 9x family and
    // Win32s have one user, whose items are those of HKEY_CURRENT_USER.
    userHives.reset();
    if (platform.IsNT()) {
        userHives = std::make_shared<CUserHives>();
        userHives->Build();
    }
    if (data) {
        CBenchSpan span("build_plan", 0);
        BuildPlan(*data);
    }
}

void CRemovalContext::Notify(UINT textId, const char* text)
{
    if (front) {
        front->ShowNotice(textId, text);
        return;
    }
    ShowMessage(nullptr, text, texts.GetText(IDS_CAPTION), MB_OK);
}

void CRemovalContext::Record(const char* kind, const std::string& item, int result,
                             const char* detail, DWORD error)
{
    CItemOutcome outcome;
    outcome.kind = kind;
    outcome.item = item;
    outcome.result = result;
    outcome.detail = detail ? detail : "";
    outcome.error = error;
    if (backup)
        backup->RecordOutcome(kind, item, result, outcome.detail, error);
    (recordInto ? *recordInto : outcomes).push_back(std::move(outcome));
}

std::vector<CItemOutcome> CRemovalContext::OutcomesOf(const char* kind) const
{
    std::vector<CItemOutcome> found;
    for (const CItemOutcome& outcome : outcomes)
        if (!kind || outcome.kind == kind)
            found.push_back(outcome);
    return found;
}

void CRemovalContext::ForgetCompanion()
{
    // The placeholder is INVALID_HANDLE_VALUE, not an open handle, so it is only forgotten.
    // Setting nullptr afterwards makes a repeated call, such as the destructor's, harmless.
    if (companionProcess && companionProcess != COMPANION_PLACEHOLDER)
        CloseHandle(companionProcess);
    companionProcess = nullptr;
}

void BuildDirectoryLists(CRemovalContext& context)
{
    for (int index = 0; index < DirectoryVariableCount(); ++index) {
        if (AskDirectoryVariable(context, index, false)) {
            Sleep(DIRECTORY_ASK_PAUSE);
            AskDirectoryVariable(context, index, true);
        }
    }
}

int DirectoryVariableCount()
{
    return static_cast<int>(sizeof kDirectoryVariables / sizeof kDirectoryVariables[0]);
}

bool AskDirectoryVariable(CRemovalContext& context, int index, bool second)
{
    if (index < 0 || index >= DirectoryVariableCount())
        return false;
    const DirectoryVariable& variable = kDirectoryVariables[index];
    // On other platforms the row is skipped without a lookup, so a location unknown there cannot
    // throw.
    if (variable.ntOnly && !context.platform.IsNT())
        return false;
    char directory[TEXT_SIZE];
    ResolveDirectory(variable.kind, directory);
    // A directory that answered is asked once more after a moment; the
    // spooler may still be settling after its restart.
    if (!second && std::strlen(directory) >= 2)
        return true;
    // The second answer decides: a directory found by the first ask but empty now is not listed. A
    // one-character answer to the first ask passes both tests and is listed at once.
    if (directory[0] == '\0')
        return false;
    TextList& list = variable.spooler ? context.spoolerDirs : context.systemDirs;
    list.push_back(directory);
    SortUnique(list);
    return false;
}

const char* EnvironmentKeyName(const char* environment)
{
    // The caller's own pointer is returned, so the result lives only as long as that string.
    if (environment && environment[0] != '\0')
        return environment;
#ifdef _WIN64
    return "Windows x64";
#else
    return "Windows NT x86";
#endif
}
