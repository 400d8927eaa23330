/*
 * Makes repeatable save records from a seed and moves them to and from files. FillSaveRecord
 * writes a pseudo-random pattern over the whole record and then has MakeSaveValid repair the
 * checked fields; SaveImage returns the result as bytes.
 */
#include "testkit/save_writer.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace testkit {

namespace {

template <class T>
void ChrOrNone(T& v)
{
    // 32 of the 33 remainders keep a character from 0 to 31, and the last gives none: 40 leaves 7
    // and becomes 40 % 32 = 8, while 65 leaves 32 and becomes CHR_NONE.
    v = static_cast<T>(v % 33 == 32 ? CHR_NONE : v % 32);
}

void ValidThread(SScriptThread& t)
{
    t.m_byState %= 29;
    t.m_bySlot %= 8;
    t.m_RetPos.m_byCount %= 5;
    t.m_RetSlot.m_byCount %= 5;
}

}  // namespace

void MakeSaveValid(SGameState* s)
{
    for (DWORD& dw : s->m_dwParty)
        ChrOrNone(dw);
    for (WORD& w : s->m_wPartner)
        ChrOrNone(w);
    for (WORD& w : s->m_wPartyBackup)
        ChrOrNone(w);
    for (WORD& w : s->m_wPartnerBackup)
        ChrOrNone(w);
    for (auto& preset : s->m_wPreset)
        for (WORD& w : preset)
            ChrOrNone(w);
    for (SEpisodeResume& r : s->m_Episode)
        ChrOrNone(r.m_byChr);
    s->m_byNpcActorEnd %= 65;
    s->m_byMonsterCount %= 64;
    for (SFieldActor& a : s->m_FieldActor)
        for (SScriptThread& t : a.m_Thread)
            ValidThread(t);
    ValidThread(s->m_EventThread);
    // Pattern bytes can form an infinity or a NaN.
    for (SFieldChr& c : s->m_FieldChr)
        for (float& f : c.m_vPos)
            if (!std::isfinite(f))
                f = 0.0f;
}

void FillSaveRecord(SGameState* s, uint32_t seed)
{
    auto* p = reinterpret_cast<uint8_t*>(s);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < sizeof(SGameState); ++i) {
        // The byte comes from bits 16 to 23, as the low bits of such a generator repeat quickly.
        // Seed 0 starts at x = 1, and its first byte is 0xC6.
        x = x * 1103515245u + 12345u;
        p[i] = static_cast<uint8_t>(x >> 16);
    }
    MakeSaveValid(s);
}

std::vector<uint8_t> SaveImage(uint32_t seed)
{
    std::vector<uint8_t> bytes(sizeof(SGameState));
    SGameState* s = new SGameState;
    FillSaveRecord(s, seed);
    std::memcpy(bytes.data(), s, bytes.size());
    delete s;
    return bytes;
}

void WriteSaveBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // The temporary stream closes at the end of the statement, so the file is complete on return.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> ReadSaveBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace testkit
