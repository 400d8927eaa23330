// Stand-in until the actor physics are merged: the table look-up alone.
#include "field/actor_physics.h"
#include "field/field_record.h"

SFieldChr* GetFieldChr(int nActor)
{
    return nActor >= 0 && nActor < FIELD_ACTOR_COUNT ? &FieldRecord().m_FieldChr[nActor] : nullptr;
}
