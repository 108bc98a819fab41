// Reading uninstall scripts into the profile registry.
//
// The registry is a list of profiles kept sorted by name without regard to
// case, with no name twice: of a name defined more than once the profile
// registered first survives (scripts load in the order of their sorted paths;
// inside a script the starter sections "UnPrinterMfgs", "UnPrinterDrivers",
// "Unz_CatchAll", "Unx_Ignore" in that order, each in file order).
#pragma once

#include "scripts/Ini.h"
#include "scripts/TextUtil.h"
#include "scripts/UninstallProfile.h"

#include <cstddef>
#include <string>
#include <vector>

using ProfileList = std::vector<CUninstallProfile>;

// Reads one script and adds its profiles; 1 when the script was read, 0 when
// it cannot be opened, cannot be read whole (see ScriptUnreadPart) or has no
// starter entry (the registry is unchanged).
int LoadScript(ProfileList& registry, const char* path);

// Why a script was not loaded.
enum ScriptLoadFailure {
    SCRIPT_LOADED = 0,     // it was loaded
    SCRIPT_NOT_READ = 1,   // the file could not be opened or read (or was empty)
    SCRIPT_NO_STARTER = 2, // no starter section has an entry
    SCRIPT_NOT_WHOLE = 3,  // a part of it the loader cannot read (ScriptUnreadPart)
};

// LoadScript that also says why a script was not loaded (failure may be
// null); unread, when given, receives what ScriptUnreadPart says.
int LoadScript(ProfileList& registry, const char* path, ScriptLoadFailure* failure,
               std::string* unread = nullptr);

// The same for a script given as size bytes of its text (path is the
// profiles' scriptPath); 0 for an empty text, one the loader cannot read
// whole, or one without starter entry.
int LoadScriptText(ProfileList& registry, const char* path, const char* data, std::size_t size);

// The buffers into which the loader reads a section: the entries of one
// starter section share one text field, each category section has 4096
// bytes (every entry text with one byte more, and one for the end).
constexpr std::size_t STARTER_SECTION_BUFFER = TEXT_SIZE;
constexpr std::size_t CATEGORY_SECTION_BUFFER = 4096;

// Empty when the loader reads every entry of the script; else the first part
// it cannot read, in a line: a NUL byte (nothing after it is read), a
// starter section whose entries pass STARTER_SECTION_BUFFER, or a category
// section of a profile whose entries pass CATEGORY_SECTION_BUFFER. A script
// that is not read whole is not loaded: a driver profile or a file it names
// past the limit would be lost without a word, and the removal would take
// the printers and drivers and leave their files.
std::string ScriptUnreadPart(const CIni& store);

// Fills name, prefix and the eleven category lists of a profile from one
// starter entry text ("name,prefix,number").
void ReadProfileSections(CUninstallProfile& profile, const CIni& store, const char* text);

// Reads the section prefix "." category into list, sorted and unique; 1 when
// it gave at least one entry.
int ReadCategory(TextList& list, const CIni& store, const char* prefix, const char* category);

// Appends a copy of the profile.
void RegisterProfile(ProfileList& registry, const CUninstallProfile& profile);

// Stable sort by name without regard to case.
void SortProfiles(ProfileList& registry);

// Removes every profile whose name equals that of the profile kept before it.
void DropDuplicateProfiles(ProfileList& registry);
