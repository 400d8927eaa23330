// The shooter's hit tests for a busy frame: 20 ships, 10 gun shots and 640
// ship-shot slots, every effect work with 128 live colliding particles that
// touch nothing, through CMiniGame05::CheckHits, against a plain loop over
// the same positions in the same run. The counter "ratio" is CheckHits's
// time over the plain loop's.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench_util.h"
#include "field/effect_data.h"
#include "field/effect_work.h"
#include "minigame/action/shooter.h"

namespace {

struct SScene {
    CMiniGame05* pGame = nullptr;
    SEffectPart part;
    std::vector<D3DXVECTOR3> gunShots, shipShots;  // particle positions
    std::vector<D3DXVECTOR3> ships;
    std::vector<float> shipRadius;
};

void FillWork(CBattleEffect& w, const SEffectPart& part, const D3DXVECTOR3& base, std::vector<D3DXVECTOR3>* pOut)
{
    w.m_wFlags = EWF_LIVE;
    for (int i = 0; i < EFFECT_PARTICLES; ++i) {
        SParticleWork& p = w.m_Particle[i];
        p.m_byFlags = PWF_ACTIVE;
        p.m_pPart = &part;
        p.m_vScale = D3DXVECTOR3(1, 1, 1);
        const D3DXVECTOR3 at = base + D3DXVECTOR3(0.01f * i, 0.02f * (i % 7), 0.03f * (i % 5));
        D3DXMatrixTranslation(&p.m_matWorld, at.x, at.y, at.z);
        pOut->push_back(at);
    }
}

// Gun shots far to the left of the ships, ship shots far from the craft:
// nothing is hit, so every pass tests everything.
SScene& Scene()
{
    static SScene s;
    if (s.pGame)
        return s;
    ResetEffectWorks();
    s.pGame = new CMiniGame05;
    g_pMiniGame05 = s.pGame;
    s.part.m_dwFlags = EFP_PARTY_DAMAGE;
    s.part.m_fRadius = 0.1f;
    static SEnemyShipType type{};
    type.m_fRadius = 1.0f;
    type.m_wHP = 1000;
    type.m_byChipSlot = 255;
    s.pGame->m_byStageStatus = 0;
    for (int i = 0; i < SHOOTER_SHIPS; ++i) {
        CEnemyShip& ship = s.pGame->m_Ship[i];
        ship.Spawn(i, &type, 5, D3DXVECTOR3(static_cast<float>(i * 3), 0, 60), D3DXVECTOR3(0, 0, -1));
        s.ships.push_back(ship.HitCentre());
        s.shipRadius.push_back(type.m_fRadius);
    }
    int nWork = 0;
    for (int i = 0; i < SHOOTER_GUN_SHOTS; ++i) {
        CBattleEffect& w = g_EffectWork[nWork++];
        FillWork(w, s.part, D3DXVECTOR3(-200.0f - i, 0, 30), &s.gunShots);
        s.pGame->m_pShot[i] = &w;
    }
    // The ship-shot slots share the works left (there are fewer works than
    // slots); the plain loop reads each slot's particles as well.
    const int nFirst = nWork;
    for (int i = nFirst; i < EFFECT_WORKS; ++i) {
        std::vector<D3DXVECTOR3> unused;
        FillWork(g_EffectWork[i], s.part, D3DXVECTOR3(static_cast<float>(i), 20, 80), &unused);
    }
    int k = nFirst;
    for (CEnemyShip& ship : s.pGame->m_Ship)
        for (SShipShot& shot : ship.m_Shot) {
            shot.pEffect = &g_EffectWork[k];
            for (const SParticleWork& p : shot.pEffect->m_Particle)
                s.shipShots.push_back(p.GetPosition());
            k = k + 1 < EFFECT_WORKS ? k + 1 : nFirst;
        }
    return s;
}

int PlainLoop(const SScene& s, const D3DXVECTOR3& craft)
{
    int nHits = 0;
    for (const D3DXVECTOR3& p : s.gunShots)
        for (size_t i = 0; i < s.ships.size(); ++i) {
            const D3DXVECTOR3 d = p - s.ships[i];
            const D3DXVECTOR3 e = s.ships[i] - craft;
            const float fReach = (0.1f + s.shipRadius[i]) / 2 + std::sqrt(e.x * e.x + e.y * e.y + e.z * e.z) * 0.02f;
            if (std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) <= fReach) {
                ++nHits;
                break;
            }
        }
    for (const D3DXVECTOR3& p : s.shipShots) {
        const D3DXVECTOR3 d = p - craft;
        if (std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) < 0.1f + 5.0f)
            ++nHits;
    }
    return nHits;
}

void BM_ShooterCheckHits(benchmark::State& state)
{
    SScene& s = Scene();
    g_pMiniGame05 = s.pGame;
    const D3DXVECTOR3 craft = s.pGame->GetPlayerPos();
    double dGame = 0, dPlain = 0;
    int nSink = 0;
    for (auto _ : state) {
        const double t0 = BenchNow();
        s.pGame->CheckHits();
        const double t1 = BenchNow();
        nSink += PlainLoop(s, craft);
        const double t2 = BenchNow();
        dGame += t1 - t0;
        dPlain += t2 - t1;
        benchmark::DoNotOptimize(nSink);
    }
    state.counters["ratio"] = dPlain > 0 ? dGame / dPlain : 0;
    g_pMiniGame05 = nullptr;
}
BENCHMARK(BM_ShooterCheckHits)->Iterations(BenchIterations(200));

}  // namespace
