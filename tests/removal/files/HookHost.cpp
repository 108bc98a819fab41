// hookhost.exe ENTRY...: runs the hook step over a plan whose Hooks list is
// the given entries and prints each recorded outcome as
// "<kind>\t<item>\t<result>\t<detail>".
#include "removal/HookCalls.h"
#include "removal/RemovalContext.h"

#include <cstdio>

int main(int argc, char** argv)
{
    CUninstallData data;
    for (int i = 1; i < argc; ++i)
        data.plan.Hooks.push_back(argv[i]);
    CRemovalContext context;
    context.data = &data;
    RunHooks(context);
    for (const CItemOutcome& outcome : context.outcomes)
        std::printf("%s\t%s\t%s\t%s\n", outcome.kind.c_str(), outcome.item.c_str(),
                    RemovalResultName(outcome.result), outcome.detail.c_str());
    return 0;
}
