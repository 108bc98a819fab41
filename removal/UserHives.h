// The users of a removal pass on the NT families: every profile of the
// machine whose folder exists, and the default profile new users start
// from, each with its registry hive open. A hive that is loaded (the user is
// logged on) is worked on in place; one that is not is loaded from the
// profile's NTUSER.DAT under a key name of this program's own and unloaded
// again when the pass ends, also when a step failed or the run was stopped
// (a run started again unloads what an earlier run left loaded).
#pragma once

#include "removal/RemovalContext.h"

#include <windows.h>

#include <string>
#include <vector>

enum UserHiveState {
    HIVE_LOGGED_ON = 0,      // HKEY_USERS\<SID> was there: worked on in place
    HIVE_LOADED_FOR_RUN = 1, // loaded from its NTUSER.DAT for this pass
    HIVE_NOT_REACHABLE = 2,  // reason says why
};

// "logged on", "loaded for the run", "not reachable".
const char* UserHiveStateName(int state);

// The name every hive this program loads has below HKEY_USERS begins so; the
// rest is the profile's SID ("Default" for the default profile).
extern const char* const RUN_HIVE_PREFIX; // "DrvUninst.Run."

// The environment variable that keeps the pass's loaded hives loaded when
// it ends, so that a test can look at what the run did in them (Wine does
// not write a loaded hive's changes back to its file). The next run unloads
// them first, as it does what a stopped run left.
extern const char* const KEEP_RUN_HIVES_VARIABLE; // "DRV_KEEP_RUN_HIVES"

struct CUserHive {
    std::string sid;      // S-1-5-21-...; empty for the default profile
    std::string name;     // DOMAIN\name, or the profile folder's name
    std::string profile;  // the profile folder
    int state = HIVE_NOT_REACHABLE;
    std::string reason;   // why it is not reachable
    std::string keyName;  // the hive's key below HKEY_USERS (the SID, or RUN_HIVE_PREFIX + ...)
    HKEY root = nullptr;  // HKEY_USERS\keyName, open while the pass runs; owned
    // The hive is this process's HKEY_CURRENT_USER: the executors' work on
    // HKEY_CURRENT_USER is this user's (their HKCU items are recorded as
    // today), and the per-user work below is not done twice.
    bool runningUser = false;
    // What the executors did for this user, oldest first.
    std::vector<CItemOutcome> items;

    bool Reachable() const { return state != HIVE_NOT_REACHABLE && root; }
    // A sub key of this user's hive as a path below HKEY_USERS.
    std::string UnderUsers(const std::string& subKey) const { return keyName + "\\" + subKey; }
};

class CUserHives {
public:
    CUserHives() = default;
    ~CUserHives();
    CUserHives(const CUserHives&) = delete;
    CUserHives& operator=(const CUserHives&) = delete;

    // Unloads what an earlier run left loaded, then lists the profiles and
    // opens (or loads) each hive. A look that changes nothing (the plan,
    // --what-if) unloads nothing of another run, which may be a removal that
    // works in those hives now: it loads the hives under names of its own
    // (RUN_HIVE_PREFIX "Look<process id>." <SID>), which a removal that
    // finds them left unloads as well.
    void Build(bool look = false);
    // Closes every hive and unloads those this pass loaded (kept loaded
    // with KEEP_RUN_HIVES_VARIABLE set to 1). Done again by the destructor.
    void Release();

    std::vector<CUserHive> users;
};

// Unloads every hive below HKEY_USERS whose name begins with RUN_HIVE_PREFIX
// (what a run stopped while it had hives loaded left); the count unloaded.
int UnloadRunHivesLeft();

// Unloads the hives this process loaded and still has loaded: for a console
// handler or a fault handler, where the run ends without its destructors.
void UnloadRunHivesNow();

// Records what the executors do for one user into that user's items while
// it lives; the context's own record gets nothing meanwhile.
class CRecordForUser {
public:
    CRecordForUser(CRemovalContext& context, CUserHive& user);
    ~CRecordForUser();
    CRecordForUser(const CRecordForUser&) = delete;
    CRecordForUser& operator=(const CRecordForUser&) = delete;

private:
    CRemovalContext& context;
    std::vector<CItemOutcome>* before;
};

// The users of the context's pass (none when it has none: 9x, Win32s, or no
// pass begun), the running user included.
std::vector<CUserHive>& PassUsers(CRemovalContext& context);
