// The account the runner runs as, and which items live in that account's own
// part of the machine. Run as SYSTEM (Intune, Configuration Manager, a start-up
// script) or over a network logon (PowerShell remoting), HKEY_CURRENT_USER is
// that account's own hive: the printer values, the default printer's device
// entry, the registry entries and printer connections of the users who log on
// are not there, so an item missing there says nothing about theirs.
#pragma once

#include <windows.h>

#include <string>

struct CRunAccount {
    std::string name;         // DOMAIN\name, or the SID when it has no name
    std::string sid;          // S-1-5-18 ...
    bool service = false;     // LocalSystem, LocalService or NetworkService
    bool interactive = false; // the token holds INTERACTIVE, enabled

    // Whether HKEY_CURRENT_USER is the hive of a user who logs on here.
    bool ReachesUsers() const { return interactive && !service; }
};

// The account of a token (the process's own for nullptr).
CRunAccount ReadRunAccount(HANDLE token = nullptr);

// Why per-user items are not reachable for this account.
std::string UnreachableReason(const CRunAccount& account);

// Whether an item, as the executors record it (kind and item) or as the plan
// lists it (list name and entry), lives in the hive of the account that runs:
// the per-user printer values, the registry entries under HKCU and, on NT,
// WIN.INI's [windows] lines, which Windows keeps in HKEY_CURRENT_USER.
bool IsPerUserItem(const std::string& kind, const std::string& item, bool nt);
