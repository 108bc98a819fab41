// Script discovery in the four fixed folders.
#include "scripts/ScriptDiscovery.h"
#include "env/Handles.h"

#include "env/PathRecord.h"
#include "env/PathRecordException.h"

#include <windows.h>

#include <cstring>

const char* const SCRIPT_FILE_NAME = "RDSCRIPT.unm";

namespace {

// Owns one FindFirstFileA search.
void SearchFolder(TextList& target, const char* drive, const char* dir, const char* fileName)
{
    char folder[TEXT_SIZE];
    JoinPath(folder, drive, dir, nullptr, nullptr);
    if (!folder[0] || !SetCurrentDirectoryA(folder))
        return;

    WIN32_FIND_DATAA hit;
    CFindHandle search(FindFirstFileA(fileName, &hit));
    if (!search.IsOpen())
        return;
    do {
        if (hit.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        char fname[TEXT_SIZE], ext[TEXT_SIZE], full[TEXT_SIZE];
        SplitPath(hit.cFileName, nullptr, nullptr, fname, ext);
        JoinPath(full, drive, dir, fname, ext);
        // JoinPath leaves a path that does not fit empty: never use it cut.
        if (full[0])
            target.push_back(full);
    } while (FindNextFileA(search.Get(), &hit));
}

void RequireLocation(CFileSpec& place, int kind)
{
    if (!place.SetLocation(kind))
        throw CFileSpecException(1);
}

// The folder of place (drive and dir joined), or nothing when it is empty.
void SearchSpec(TextList& found, const CFileSpec& place)
{
    char folder[TEXT_SIZE];
    JoinPath(folder, place.drive, place.dir, nullptr, nullptr);
    FindScripts(found, folder, SCRIPT_FILE_NAME);
}

} // namespace

void FindScripts(TextList& target, const char* folderPath, const char* fileName)
{
    if (!folderPath || !*folderPath)
        return;
    char drive[TEXT_SIZE], dir[TEXT_SIZE];
    SplitPath(folderPath, drive, dir, nullptr, nullptr);
    if (fileName && *fileName)
        SearchFolder(target, drive, dir, fileName);

    // Back to the program's own folder, whatever the current one was.
    CFileSpec module;
    module.SetLocation(LOC_MODULE_FILE);
    char home[TEXT_SIZE];
    JoinPath(home, module.drive, module.dir, nullptr, nullptr);
    if (home[0])
        SetCurrentDirectoryA(home);
}

void FindUninstallScripts(TextList& found)
{
    CFileSpec place;
    RequireLocation(place, LOC_NONE);

    RequireLocation(place, LOC_PRINTDRIVERDIR);
    SearchSpec(found, place);
    // Without a driver directory there is no sub-folder "3" either: a "3"
    // under an empty directory would be a folder of the current drive.
    if (place.dir[0]) {
        place.AppendSubdir("3");
        SearchSpec(found, place);
    }

    RequireLocation(place, LOC_MODULE_DIR);
    SearchSpec(found, place);
    RequireLocation(place, LOC_SYSDIR);
    SearchSpec(found, place);

    SortUnique(found);
}
