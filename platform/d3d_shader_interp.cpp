// CPU interpreter of vs/ps 1.x programs, instruction for instruction as the
// runtime defines them; the reference the GL translation is tested against.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "d3d_shader.h"

namespace vrn::shader {

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// Negative zero compares equal to zero and therefore gives positive infinity too, where a plain
// division would give negative infinity.
float Rcp(float f)
{
    if (f == 1.0f)
        return 1.0f;
    if (f == 0.0f)
        return kInf;
    return 1.0f / f;
}

// The sign is dropped first, so -4 gives 0.5 instead of NaN.
float Rsq(float f)
{
    f = std::fabs(f);
    if (f == 1.0f)
        return 1.0f;
    if (f == 0.0f)
        return kInf;
    return 1.0f / std::sqrt(f);
}

// Zero gives the lowest finite float, not minus infinity, so later products with zero do not turn
// into NaN.
float Log2Full(float f)
{
    f = std::fabs(f);
    return f != 0.0f ? std::log2(f) : -FLT_MAX;
}

// Splits the float into exponent and mantissa through its bits. For 12 the exponent field is 130,
// so x = 3, y = 1.5 and z = log2(12), about 3.585.
Vec4 Logp(float f)
{
    f = std::fabs(f);
    if (f == 0.0f)
        return {-FLT_MAX, 1.0f, -FLT_MAX, 1.0f};
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    float e = static_cast<float>(static_cast<int>((bits >> 23) & 0xFF) - 127);
    // Keeps the mantissa bits and sets the exponent field to 127, which puts the value in 1 up to
    // but not including 2.
    uint32_t m = (bits & 0x7FFFFFu) | 0x3F800000u;
    float mant;
    std::memcpy(&mant, &m, 4);
    return {e, mant, std::log2(f), 1.0f};
}

// x is the power of the whole part, y the fraction and z the full power. floor keeps y
// non-negative: w = -0.25 gives (0.5, 0.75, 0.841, 1).
Vec4 Expp(float w)
{
    float v = std::floor(w);
    return {std::exp2(v), w - v, std::exp2(w), 1.0f};
}

// Takes the diffuse factor from x, the specular base from y and the exponent from w. (0.5, 0.5, 0,
// 2) gives (1, 0.5, 0.25, 1).
Vec4 Lit(const Vec4& s)
{
    Vec4 d{1.0f, 0.0f, 0.0f, 1.0f};
    float power = std::clamp(s[3], -127.9961f, 127.9961f);
    if (s[0] > 0.0f) {
        d[1] = s[0];
        // The specular term needs both x and y above zero, so a surface turned from the light gets
        // none and pow is not given a negative base.
        if (s[1] > 0.0f)
            d[2] = std::pow(s[1], power);
    }
    return d;
}

float Dot3(const Vec4& a, const Vec4& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float Dot4(const Vec4& a, const Vec4& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]; }
Vec4 Splat(float f) { return {f, f, f, f}; }

Vec4 Swizzle(const Vec4& r, const Src& s)
{
    return {r[s.swz[0]], r[s.swz[1]], r[s.swz[2]], r[s.swz[3]]};
}

Vec4 ApplySrcMod(Vec4 x, uint8_t mod)
{
    for (float& f : x) {
        switch (mod) {
        case SRC_NEG: f = -f; break;
        case SRC_BIAS: f = f - 0.5f; break;
        case SRC_BIASNEG: f = -(f - 0.5f); break;
        case SRC_SIGN: f = 2.0f * f - 1.0f; break;
        case SRC_SIGNNEG: f = -(2.0f * f - 1.0f); break;
        case SRC_COMP: f = 1.0f - f; break;
        default: break;
        }
    }
    return x;
}

// The arithmetic shared by both shader kinds; a and b are the first two
// sources, cc the third.
Vec4 Arith(uint16_t op, const Vec4& a, const Vec4& b, const Vec4& cc)
{
    // Stays zero for an operation that has no case below.
    Vec4 d{};
    switch (op) {
    case OP_MOV: return a;
    case OP_ADD:
        for (int k = 0; k < 4; ++k)
            d[k] = a[k] + b[k];
        return d;
    case OP_SUB:
        for (int k = 0; k < 4; ++k)
            d[k] = a[k] - b[k];
        return d;
    case OP_MUL:
        for (int k = 0; k < 4; ++k)
            d[k] = a[k] * b[k];
        return d;
    case OP_MAD:
        for (int k = 0; k < 4; ++k)
            d[k] = a[k] * b[k] + cc[k];
        return d;
    case OP_DP3: return Splat(Dot3(a, b));
    case OP_DP4: return Splat(Dot4(a, b));
    case OP_MIN:
        // A comparison with NaN is false, so b is the result whenever either side is NaN; the
        // maximum below behaves alike.
        for (int k = 0; k < 4; ++k)
            d[k] = a[k] < b[k] ? a[k] : b[k];
        return d;
    case OP_MAX:
        for (int k = 0; k < 4; ++k)
            d[k] = a[k] >= b[k] ? a[k] : b[k];
        return d;
    case OP_SLT:
        for (int k = 0; k < 4; ++k)
            d[k] = a[k] < b[k] ? 1.0f : 0.0f;
        return d;
    case OP_SGE:
        for (int k = 0; k < 4; ++k)
            d[k] = a[k] >= b[k] ? 1.0f : 0.0f;
        return d;
    // Scalar operations take w of the swizzled source and, up to OP_LOG, copy the result into the
    // four components.
    case OP_RCP: return Splat(Rcp(a[3]));
    case OP_RSQ: return Splat(Rsq(a[3]));
    case OP_EXP: return Splat(std::exp2(a[3]));
    case OP_LOG: return Splat(Log2Full(a[3]));
    case OP_EXPP: return Expp(a[3]);
    case OP_LOGP: return Logp(a[3]);
    case OP_LIT: return Lit(a);
    case OP_DST: return {1.0f, a[1] * b[1], a[2], b[3]};
    case OP_FRC:
        for (int k = 0; k < 4; ++k)
            d[k] = a[k] - std::floor(a[k]);
        return d;
    case OP_LRP:
        for (int k = 0; k < 4; ++k)
            d[k] = a[k] * b[k] + (1.0f - a[k]) * cc[k];
        return d;
    case OP_CND:
        for (int k = 0; k < 4; ++k)
            d[k] = a[k] > 0.5f ? b[k] : cc[k];
        return d;
    }
    return d;
}

// Components whose mask bit is clear keep their old value, so several instructions can build up
// one register.
void WriteMasked(Vec4& reg, const Vec4& v, uint8_t mask)
{
    for (int k = 0; k < 4; ++k)
        if (mask & (1u << k))
            reg[k] = v[k];
}

}  // namespace

// Loads the input registers for one vertex. The stream pointers must already stand at that vertex,
// because just the element's offset is added here, no index or stride.
void FetchVertex(const VertexDecl& decl, const uint8_t* const streams[16], Vec4 v[VS_INPUTS])
{
    // Registers that no element fills, or whose stream is null, keep (0, 0, 0, 1).
    for (int i = 0; i < VS_INPUTS; ++i)
        v[i] = {0.0f, 0.0f, 0.0f, 1.0f};
    for (const VertexElement& e : decl.elements) {
        const uint8_t* p = streams[e.stream];
        if (!p)
            continue;
        p += e.offset;
        Vec4& out = v[e.reg];
        switch (e.type) {
        case D3DVSDT_FLOAT1:
        case D3DVSDT_FLOAT2:
        case D3DVSDT_FLOAT3:
        case D3DVSDT_FLOAT4:
            // Copies only the floats the type has and leaves the rest at the defaults: FLOAT2
            // gives (x, y, 0, 1).
            std::memcpy(out.data(), p, static_cast<size_t>(DeclTypeSize(e.type)));
            break;
        case D3DVSDT_D3DCOLOR:
            // A D3DCOLOR lies in memory as blue, green, red, alpha, so bytes 2 and 0 change
            // places. Unlike the other integer types it is scaled to 0..1.
            out = {p[2] / 255.0f, p[1] / 255.0f, p[0] / 255.0f, p[3] / 255.0f};
            break;
        case D3DVSDT_UBYTE4:
            out = {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]),
                   static_cast<float>(p[3])};
            break;
        case D3DVSDT_SHORT2:
        case D3DVSDT_SHORT4: {
            // SHORT2 overwrites the first two entries and keeps 0 and 1 for z and w. The values
            // are converted as they are, so 100 becomes 100.0.
            int16_t s[4] = {0, 0, 0, 1};
            std::memcpy(s, p, e.type == D3DVSDT_SHORT2 ? 4 : 8);
            out = {static_cast<float>(s[0]), static_cast<float>(s[1]), static_cast<float>(s[2]),
                   static_cast<float>(s[3])};
            break;
        }
        }
    }
}

// Runs the program once for one vertex. Outputs gather in local registers with their defaults and
// are copied to out at the end; out.written records which of them the program wrote.
void RunVertexShader(const Program& prog, const Vec4 v[VS_INPUTS], const Vec4 c[VS_CONSTS], VsOutput& out)
{
    out = VsOutput{};
    // A private copy lets defs override constants without touching the caller's array.
    Vec4 consts[VS_CONSTS];
    std::copy(c, c + VS_CONSTS, consts);
    for (const Instr& ins : prog.code)
        if (ins.op == OP_DEF)
            std::memcpy(consts[ins.dst.num].data(), ins.def, 16);
    Vec4 r[VS_TEMPS] = {};
    // These values stand for outputs the program leaves alone: white diffuse, black specular, and
    // 1 for both fog and point size.
    Vec4 oPos{0, 0, 0, 1}, oD[2]{{1, 1, 1, 1}, {0, 0, 0, 0}}, oT[VS_TEXCOORDS]{}, oFog{1, 0, 0, 0}, oPts{1, 0, 0, 0};
    int a0 = 0;
    auto regOf = [&](const Src& s, int row) -> Vec4 {
        switch (s.type) {
        case REG_TEMP: return r[std::min(s.num + row, VS_TEMPS - 1)];
        case REG_INPUT: return v[std::min(s.num + row, VS_INPUTS - 1)];
        case REG_CONST: {
            // The sum is signed because a0 may be negative. Outside the constant file the read
            // gives zero, as vs_C does in the GLSL.
            long i = static_cast<long>(s.num) + row + (s.rel ? a0 : 0);
            if (i < 0 || i >= VS_CONSTS)
                return {0, 0, 0, 0};
            return consts[i];
        }
        }
        return {0, 0, 0, 0};
    };
    auto read = [&](const Src& s) { return ApplySrcMod(Swizzle(regOf(s, 0), s), s.mod); };
    for (const Instr& ins : prog.code) {
        if (ins.op == OP_DEF || ins.op == OP_NOP)
            continue;
        Vec4 res{};
        int rows = MacroRows(ins.op);
        if (rows) {
            Vec4 a = read(ins.src[0]);
            bool three = ins.op == OP_M3x4 || ins.op == OP_M3x3 || ins.op == OP_M3x2;
            for (int k = 0; k < rows; ++k) {
                // Row k of the matrix is the register k places after the source, without swizzle
                // or modifier.
                Vec4 m = regOf(ins.src[1], k);
                res[k] = three ? Dot3(a, m) : Dot4(a, m);
            }
        } else {
            Vec4 s0 = ins.nsrc > 0 ? read(ins.src[0]) : Vec4{};
            Vec4 s1 = ins.nsrc > 1 ? read(ins.src[1]) : Vec4{};
            Vec4 s2 = ins.nsrc > 2 ? read(ins.src[2]) : Vec4{};
            res = Arith(ins.op, s0, s1, s2);
        }
        const Dst& d = ins.dst;
        switch (d.type) {
        case REG_TEMP: WriteMasked(r[d.num], res, d.mask); break;
        case REG_ADDR: {
            // Far outside the register file (or NaN) only has to stay outside it.
            float f = std::floor(res[0]);
            // NaN fails both comparisons and so takes the fallback, which is negative enough that
            // adding a register number cannot bring it back into range.
            a0 = (f >= -1024.0f && f <= 1024.0f) ? static_cast<int>(f) : -100000;
            break;
        }
        case REG_RASTOUT:
            if (d.num == RAST_POS) {
                WriteMasked(oPos, res, d.mask);
                // The flag is set even by a partial mask; the components not written keep their
                // defaults.
                out.written |= OUT_POS;
            } else if (d.num == RAST_FOG) {
                WriteMasked(oFog, res, d.mask);
                out.written |= OUT_FOG;
            } else {
                WriteMasked(oPts, res, d.mask);
                out.written |= OUT_PTS;
            }
            break;
        case REG_ATTROUT:
            WriteMasked(oD[d.num], res, d.mask);
            out.written |= d.num ? OUT_D1 : OUT_D0;
            break;
        case REG_TEXCRDOUT:
            WriteMasked(oT[d.num], res, d.mask);
            // The texture coordinate flags are consecutive bits, starting at OUT_T0.
            out.written |= OUT_T0 << d.num;
            break;
        }
    }
    out.pos = oPos;
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 4; ++k)
            out.d[i][k] = std::clamp(oD[i][k], 0.0f, 1.0f);
    for (int i = 0; i < VS_TEXCOORDS; ++i)
        out.t[i] = oT[i];
    out.fog = std::clamp(oFog[0], 0.0f, 1.0f);
    out.pts = oPts[0];
}

// Runs the program for one pixel and returns its colour. No texture is read here: the caller
// supplies one ready sample per stage in in.sample.
Vec4 RunPixelShader(const Program& prog, const PsInput& in, const Vec4 c[PS_CONSTS], bool* killed)
{
    if (killed)
        *killed = false;
    Vec4 consts[PS_CONSTS];
    std::copy(c, c + PS_CONSTS, consts);
    for (const Instr& ins : prog.code)
        if (ins.op == OP_DEF)
            std::memcpy(consts[ins.dst.num].data(), ins.def, 16);
    // Has to follow the defs, so that they are limited to -1..1 together with the caller's
    // constants.
    for (Vec4& k : consts)
        for (float& f : k)
            f = std::clamp(f, -1.0f, 1.0f);
    Vec4 r[PS_TEMPS] = {};
    Vec4 t[PS_TEXTURES] = {};
    auto read = [&](const Src& s) {
        Vec4 x{};
        switch (s.type) {
        case REG_TEMP: x = r[s.num]; break;
        case REG_INPUT: x = in.v[s.num]; break;
        case REG_CONST: x = consts[s.num]; break;
        case REG_TEXTURE: x = t[s.num]; break;
        }
        return ApplySrcMod(Swizzle(x, s), s.mod);
    };
    auto compute = [&](const Instr& ins) {
        Vec4 s0 = ins.nsrc > 0 ? read(ins.src[0]) : Vec4{};
        Vec4 s1 = ins.nsrc > 1 ? read(ins.src[1]) : Vec4{};
        Vec4 s2 = ins.nsrc > 2 ? read(ins.src[2]) : Vec4{};
        Vec4 res = Arith(ins.op, s0, s1, s2);
        // The scale is applied before the clamps: 0.4 with shift 2 becomes 1.6 and ends as 1.
        float scale = ins.dst.shift == 1 ? 2.0f : ins.dst.shift == 2 ? 4.0f : ins.dst.shift == -1 ? 0.5f : 1.0f;
        for (float& f : res) {
            f *= scale;
            if (ins.dst.sat)
                f = std::clamp(f, 0.0f, 1.0f);
            f = std::clamp(f, -1.0f, 1.0f);
        }
        return res;
    };
    auto write = [&](const Instr& ins, const Vec4& res) {
        Vec4& reg = ins.dst.type == REG_TEMP ? r[ins.dst.num] : t[ins.dst.num];
        WriteMasked(reg, res, ins.dst.mask);
    };
    const size_t n = prog.code.size();
    for (size_t i = 0; i < n; ++i) {
        const Instr& ins = prog.code[i];
        switch (ins.op) {
        case OP_DEF:
        case OP_NOP: continue;
        // Texture instructions write t directly, with no scale, clamp or mask.
        case OP_TEX: t[ins.dst.num] = in.sample[ins.dst.num]; continue;
        case OP_TEXCOORD: {
            const Vec4& tc = in.texcoord[ins.dst.num];
            t[ins.dst.num] = {std::clamp(tc[0], 0.0f, 1.0f), std::clamp(tc[1], 0.0f, 1.0f),
                              std::clamp(tc[2], 0.0f, 1.0f), 1.0f};
            continue;
        }
        case OP_TEXKILL: {
            const Vec4& tc = in.texcoord[ins.dst.num];
            // Sets the flag and carries on, so a colour is returned for a killed pixel as well;
            // the caller has to look at killed.
            if (tc[0] < 0.0f || tc[1] < 0.0f || tc[2] < 0.0f) {
                if (killed)
                    *killed = true;
            }
            continue;
        }
        default: break;
        }
        // A co-issued pair reads its sources before either writes.
        Vec4 res = compute(ins);
        if (i + 1 < n && prog.code[i + 1].coissue) {
            Vec4 res2 = compute(prog.code[i + 1]);
            write(ins, res);
            write(prog.code[i + 1], res2);
            // Skips the second half of the pair, which was written just above.
            ++i;
        } else {
            write(ins, res);
        }
    }
    // The registers hold -1..1, but the colour handed back is limited to 0..1.
    Vec4 out = r[0];
    for (float& f : out)
        f = std::clamp(f, 0.0f, 1.0f);
    return out;
}

}  // namespace vrn::shader
