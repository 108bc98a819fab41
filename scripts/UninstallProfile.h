// One uninstall profile: a script profile, the candidate set, the items still
// needed or the removal plan. A plain record copied by value.
#pragma once

#include "scripts/TextUtil.h"

#include <string>

struct CUninstallProfile {
    std::string name;
    int isMfg = 0;
    int isCatchAll = 0;
    int isIgnore = 0;
    std::string prefix;
    std::string scriptPath;

    TextList DeleteIni;
    TextList DeleteLoadRun;
    TextList UnSelfRegister;
    TextList PrintProcessors;
    TextList Monitors;
    TextList Services;
    TextList Hooks;
    TextList Files;
    TextList Drivers;
    TextList Shortcuts;
    TextList OEMPaths;
    TextList RegistryKeys;
    TextList Directorys;

    static constexpr int LIST_COUNT = 13;

    // The thirteen lists in their fixed order (0 DeleteIni .. 12 Directorys).
    TextList& List(int index);
    const TextList& List(int index) const;
    static const char* ListName(int index);

    // All texts empty, flags 0, lists empty.
    void Clear();
};
