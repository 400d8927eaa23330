// Stand-ins for what the parts around the action executors provide (the
// enemy AI's targeting, summons, outcomes, after-effects, loading, chains
// and reflects) until they are built. Each logs its name once and answers
// as if nothing happened.
#include "battle/battle.h"
#include "core/debug_log.h"

namespace {

void Pending(const char* pszName)
{
    static const char* s_Logged[16];
    for (const char*& p : s_Logged) {
        if (p == pszName)
            return;
        if (!p) {
            p = pszName;
            DebugPrintf("%s: not built yet\n", pszName);
            return;
        }
    }
}

} // namespace

bool CBattle::DecideActionTarget(SBtObjWork*, BYTE, WORD, WORD, SBtActionEntry*)
{
    Pending("CBattle::DecideActionTarget");
    return false;
}

bool CBattle::Summon(SBtObjWork*, WORD, SBtActionEntry*)
{
    Pending("CBattle::Summon");
    return false;
}




void CBattle::RunAfterEffect(SBtObjWork*) { Pending("CBattle::RunAfterEffect"); }


