/*
 * Keeps the registered hook tables in a linked list threaded through the registration objects
 * themselves, and passes their entries to a visitor.
 */
#include "core/hook_table.h"

namespace {

// Constant-initialised, so tables may register during any static
// initialisation.
CHookTableRegistration* s_pFirst = nullptr;

}  // namespace

void CHookTableRegistration::Link()
{
    m_pNext = s_pFirst;
    s_pFirst = this;
}

CHookTableRegistration::~CHookTableRegistration()
{
    // Stepping by the address of each link lets one assignment unlink the head and later nodes
    // alike.
    for (CHookTableRegistration** pp = &s_pFirst; *pp; pp = &(*pp)->m_pNext) {
        if (*pp == this) {
            *pp = m_pNext;
            return;
        }
    }
}

const CHookTableRegistration* FirstHookTable() { return s_pFirst; }

void WalkHookTables(PFN_HOOK_ENTRY_VISIT pfnVisit, void* pContext)
{
    for (const CHookTableRegistration* p = s_pFirst; p; p = p->m_pNext)
        p->m_pfnWalk(p->m_pTable, p->m_pszName, pfnVisit, pContext);
}
