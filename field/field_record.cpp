#include "field/field_record.h"

#include <memory>

namespace {

SGameState* s_pRecord = nullptr;

SGameState& OwnRecord()
{
    static const std::unique_ptr<SGameState> s_pOwn = std::make_unique<SGameState>();
    return *s_pOwn;
}

} // namespace

void SetFieldGameRecord(SGameState* pState) { s_pRecord = pState; }

SGameState& FieldRecord() { return s_pRecord ? *s_pRecord : OwnRecord(); }

// The map cache defines these when it is linked in; until then the field
// has no current map.
__attribute__((weak)) COctree* g_pMoveOctree = nullptr;
__attribute__((weak)) CObjFile* g_pMapModel = nullptr;
