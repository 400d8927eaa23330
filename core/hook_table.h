// Hook tables: the entries through which a lower library calls up into a
// higher one, filled by the higher library's install function.
//
// A table names each entry once, with the library that fills it:
//
//     struct SFooHooks {
//         VRN_HOOK_TABLE(SFooHooks);
//         // What the entry does.
//         VRN_HOOK("field camera", pfnGetEye, void(D3DXVECTOR3* pEye));
//     };
//
// and registers itself once where it is defined:
//
//     SFooHooks g_FooHooks;
//     VRN_REGISTER_HOOK_TABLE(g_FooHooks);
//
// Start-up walks every registered table and every entry, so an entry added
// to a table is checked with no other edit. A member declared without
// VRN_HOOK fails to compile at the registration.
#pragma once

template <class F>
using HookFn = F*;

// The source line of an entry; it tells the entries of a table apart.
template <int N>
struct SHookLine {};

struct SHookEntryName {
    const char* pszName;
    const char* pszOwner;
};

#define VRN_HOOK_TABLE(Type)                                  \
    using VrnHookTable = Type;                                \
    static constexpr const char* kVrnHookTypeName = #Type;    \
    static constexpr int kVrnHookFirstLine = __LINE__

// The function type follows the name, e.g. bool(int nObj).
#define VRN_HOOK(owner, name, ...)                                                               \
    static constexpr SHookEntryName VrnHookName(SHookLine<__LINE__>) { return {#name, owner}; } \
    static constexpr bool VrnHookIsSet(const VrnHookTable& t, SHookLine<__LINE__>)              \
    {                                                                                            \
        return t.name != nullptr;                                                                \
    }                                                                                            \
    HookFn<__VA_ARGS__> name = nullptr

// Called for every entry of a walked table.
using PFN_HOOK_ENTRY_VISIT = void (*)(void* pContext, const char* pszTable, const char* pszEntry,
                                      const char* pszOwner, bool bSet);

namespace hook_table_detail {

template <class T, int L>
concept HasEntry = requires(const T& t) { T::VrnHookIsSet(t, SHookLine<L>{}); };

// Entries are declared one per line after VRN_HOOK_TABLE; the walk goes
// line by line until it has met as many entries as the table has members.
template <class T, int Line, int Left>
void WalkEntries(const T& t, const char* pszTable, PFN_HOOK_ENTRY_VISIT pfnVisit, void* pContext)
{
    if constexpr (Left > 0) {
        static_assert(Line - T::kVrnHookFirstLine < 600, "a member of this hook table is not declared with VRN_HOOK");
        if constexpr (HasEntry<T, Line>) {
            constexpr SHookEntryName name = T::VrnHookName(SHookLine<Line>{});
            pfnVisit(pContext, pszTable, name.pszName, name.pszOwner, T::VrnHookIsSet(t, SHookLine<Line>{}));
            WalkEntries<T, Line + 1, Left - 1>(t, pszTable, pfnVisit, pContext);
        } else {
            WalkEntries<T, Line + 1, Left>(t, pszTable, pfnVisit, pContext);
        }
    }
}

template <class T>
void WalkTable(const void* pTable, const char* pszTable, PFN_HOOK_ENTRY_VISIT pfnVisit, void* pContext)
{
    // Every member is one function pointer.
    constexpr int kEntries = static_cast<int>(sizeof(T) / sizeof(void (*)()));
    static_assert(sizeof(T) == kEntries * sizeof(void (*)()), "a hook table holds only VRN_HOOK entries");
    WalkEntries<T, T::kVrnHookFirstLine + 1, kEntries>(*static_cast<const T*>(pTable), pszTable, pfnVisit,
                                                       pContext);
}

}  // namespace hook_table_detail

// A registered table; registration lasts as long as this object.
class CHookTableRegistration {
public:
    template <class T>
    CHookTableRegistration(const char* pszName, const T& table)
        : m_pszName(pszName), m_pszType(T::kVrnHookTypeName), m_pTable(&table),
          m_pfnWalk(&hook_table_detail::WalkTable<T>)
    {
        Link();
    }
    ~CHookTableRegistration();
    CHookTableRegistration(const CHookTableRegistration&) = delete;
    CHookTableRegistration& operator=(const CHookTableRegistration&) = delete;

    const char* m_pszName;
    const char* m_pszType;
    const void* m_pTable;
    void (*m_pfnWalk)(const void* pTable, const char* pszTable, PFN_HOOK_ENTRY_VISIT pfnVisit, void* pContext);
    CHookTableRegistration* m_pNext = nullptr;

private:
    void Link();
};

#define VRN_HOOK_CONCAT2(a, b) a##b
#define VRN_HOOK_CONCAT(a, b) VRN_HOOK_CONCAT2(a, b)
#define VRN_REGISTER_HOOK_TABLE(table) \
    static const CHookTableRegistration VRN_HOOK_CONCAT(s_HookTableRegistration, __LINE__)(#table, table)

// The registered tables, newest first.
const CHookTableRegistration* FirstHookTable();
// Every entry of every registered table.
void WalkHookTables(PFN_HOOK_ENTRY_VISIT pfnVisit, void* pContext);
