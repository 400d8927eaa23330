#include "field/field_record.h"

#include <memory>

#include "field/field_state.h"

namespace {

SGameState* s_pRecord = nullptr;

SGameState& OwnRecord()
{
    static const std::unique_ptr<SGameState> s_pOwn = std::make_unique<SGameState>();
    return *s_pOwn;
}

} // namespace

void SetFieldGameRecord(SGameState* pState)
{
    s_pRecord = pState;
    if (pState)
        SetFieldGameState(&pState->m_dwFlags, &pState->m_dwFlags2);
    else
        SetFieldGameState(nullptr, nullptr);
}

SGameState& FieldRecord() { return s_pRecord ? *s_pRecord : OwnRecord(); }
