// Translation of decoded vs/ps 1.x programs to GLSL 3.30, with Direct3D's
// output conventions (see d3d_shader.h for the interface).
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "d3d8_shader_hook.h"
#include "d3d_shader.h"
#include "d3dx8shader.h"

namespace vrn::shader {

namespace {

// Nine significant digits are enough for a float to survive the trip through text unchanged. NaN
// and the infinities go first, since printf would write words that are not GLSL literals; they are
// spelled as bit patterns instead.
std::string FloatLit(float f)
{
    if (std::isnan(f))
        return "uintBitsToFloat(0x7FC00000u)";
    if (std::isinf(f))
        return f > 0 ? "uintBitsToFloat(0x7F800000u)" : "uintBitsToFloat(0xFF800000u)";
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(f));
    std::string s = buf;
    // Without a point or an exponent GLSL would take the text as an integer: 2.0f prints as "2"
    // and becomes "2.0", while 1e+20 is left alone.
    if (s.find_first_of(".e") == std::string::npos)
        s += ".0";
    return s;
}

std::string Vec4Lit(const float v[4])
{
    return "vec4(" + FloatLit(v[0]) + ", " + FloatLit(v[1]) + ", " + FloatLit(v[2]) + ", " + FloatLit(v[3]) + ")";
}

const char kComp[] = "xyzw";

// Bit k of the mask selects component k, so 0b0101 gives ".xz". A mask of zero would give a bare
// ".", which is not valid GLSL.
std::string MaskSuffix(uint8_t mask)
{
    std::string s = ".";
    for (int k = 0; k < 4; ++k)
        if (mask & (1u << k))
            s += kComp[k];
    return s;
}

// Returns nothing for the identity swizzle to keep the output short. The swz entries index kComp,
// so they must lie in 0..3; {3,3,3,3} gives ".wwww".
std::string SwizzleSuffix(const Src& s)
{
    if (s.swz[0] == 0 && s.swz[1] == 1 && s.swz[2] == 2 && s.swz[3] == 3)
        return "";
    std::string r = ".";
    for (int k = 0; k < 4; ++k)
        r += kComp[s.swz[k]];
    return r;
}

// Each modified operand comes back in its own parentheses, so the caller can put it beside any
// operator. The scalar constants spread over the vector in GLSL. An unknown or absent modifier
// returns x as it is.
std::string ApplyMod(const std::string& x, uint8_t mod)
{
    switch (mod) {
    case SRC_NEG: return "(-" + x + ")";
    case SRC_BIAS: return "(" + x + " - 0.5)";
    case SRC_BIASNEG: return "(0.5 - " + x + ")";
    case SRC_SIGN: return "(2.0 * " + x + " - 1.0)";
    case SRC_SIGNNEG: return "(1.0 - 2.0 * " + x + ")";
    case SRC_COMP: return "(1.0 - " + x + ")";
    }
    return x;
}

// Turns source operands into GLSL text. The caller must fill defined and defs before the first Reg
// call, because a constant set by def is written into the text as a literal.
struct VsWriter {
    const Program& prog;
    bool defined[VS_CONSTS] = {};
    float defs[VS_CONSTS][4] = {};

    // A register of the source (row added for matrix operands), unswizzled.
    std::string Reg(const Src& s, int row) const
    {
        // row is 0 for plain operands; for a matrix operand it steps through consecutive
        // registers, so c4 with row 2 is c6.
        int n = s.num + row;
        switch (s.type) {
        // Numbers past the end of the temps settle on the last one, matching what the
        // interpreter's regOf does; inputs are treated alike.
        case REG_TEMP: return "r" + std::to_string(n < VS_TEMPS ? n : VS_TEMPS - 1);
        case REG_INPUT: return "vrn_v" + std::to_string(n < VS_INPUTS ? n : VS_INPUTS - 1);
        case REG_CONST:
            // The index is known only at run time, so the read goes through vs_C, which must then
            // be part of the generated text.
            if (s.rel)
                return "vs_C(a0 + " + std::to_string(n) + ")";
            if (n >= VS_CONSTS)
                return "vec4(0.0)";
            // A def takes precedence over the uniform of the same number, whatever the application
            // has loaded there.
            if (defined[n])
                return Vec4Lit(defs[n]);
            return "vrn_c[" + std::to_string(n) + "]";
        }
        return "vec4(0.0)";
    }
    // The modifier wraps the text that is already swizzled, giving for example "(-r0.xxxx)".
    std::string Read(const Src& s) const { return ApplyMod(Reg(s, 0) + SwizzleSuffix(s), s.mod); }
};

// The operands must be self-contained terms, as ApplyMod and the register names deliver them. The
// result may be a bare "a + b", so callers put it in parentheses before adding a mask or a scale.
// Each case yields a vec4, scalar results being spread over the four components.
std::string ArithExpr(const Instr& ins, const std::string& a, const std::string& b, const std::string& c)
{
    switch (ins.op) {
    case OP_MOV: return a;
    case OP_ADD: return a + " + " + b;
    case OP_SUB: return a + " - " + b;
    case OP_MUL: return a + " * " + b;
    case OP_MAD: return a + " * " + b + " + " + c;
    case OP_DP3: return "vec4(dot((" + a + ").xyz, (" + b + ").xyz))";
    case OP_DP4: return "vec4(dot(" + a + ", " + b + "))";
    case OP_MIN: return "min(" + a + ", " + b + ")";
    case OP_MAX: return "max(" + a + ", " + b + ")";
    // Converting a bvec4 to vec4 turns true into 1.0 and false into 0.0, which is the result these
    // two comparisons need.
    case OP_SLT: return "vec4(lessThan(" + a + ", " + b + "))";
    case OP_SGE: return "vec4(greaterThanEqual(" + a + ", " + b + "))";
    // The scalar operations read w of the operand after its swizzle, so a source such as r0.x
    // arrives with x already copied into w.
    case OP_RCP: return "vec4(vs_rcp((" + a + ").w))";
    case OP_RSQ: return "vec4(vs_rsq((" + a + ").w))";
    case OP_EXP: return "vec4(exp2((" + a + ").w))";
    case OP_LOG: return "vec4(vs_log((" + a + ").w))";
    case OP_EXPP: return "vs_expp((" + a + ").w)";
    case OP_LOGP: return "vs_logp((" + a + ").w)";
    case OP_LIT: return "vs_lit(" + a + ")";
    case OP_DST: return "vec4(1.0, (" + a + ").y * (" + b + ").y, (" + a + ").z, (" + b + ").w)";
    case OP_FRC: return "fract(" + a + ")";
    case OP_LRP: return a + " * " + b + " + (1.0 - " + a + ") * " + c;
    // mix with a boolean vector picks per component, without blending: b where a is above 0.5,
    // otherwise c. Exactly 0.5 picks c.
    case OP_CND: return "mix(" + c + ", " + b + ", greaterThan(" + a + ", vec4(0.5)))";
    }
    return "vec4(0.0)";
}

// GLSL twins of the interpreter's scalar functions, with the same special cases: a reciprocal of
// zero is positive infinity and a logarithm of zero is the lowest finite float. A change here
// needs the same change there. In vs_expp, w = 2.5 gives (4, 0.5, 5.657, 1).
const char kVsHelpers[] =
    "float vs_rcp(float f) { return f == 1.0 ? 1.0 : (f == 0.0 ? uintBitsToFloat(0x7F800000u) : 1.0 / f); }\n"
    "float vs_rsq(float f) { f = abs(f); return f == 1.0 ? 1.0 : (f == 0.0 ? uintBitsToFloat(0x7F800000u) : "
    "inversesqrt(f)); }\n"
    "float vs_log(float f) { f = abs(f); return f != 0.0 ? log2(f) : -3.40282347e+38; }\n"
    "vec4 vs_expp(float w) { float v = floor(w); return vec4(exp2(v), w - v, exp2(w), 1.0); }\n"
    "vec4 vs_logp(float f) {\n"
    "    f = abs(f);\n"
    "    if (f == 0.0) return vec4(-3.40282347e+38, 1.0, -3.40282347e+38, 1.0);\n"
    "    int bits = floatBitsToInt(f);\n"
    "    return vec4(float(((bits >> 23) & 0xFF) - 127), intBitsToFloat((bits & 0x7FFFFF) | 0x3F800000), log2(f), "
    "1.0);\n"
    "}\n"
    "vec4 vs_lit(vec4 s) {\n"
    "    vec4 d = vec4(1.0, 0.0, 0.0, 1.0);\n"
    "    float p = clamp(s.w, -127.9961, 127.9961);\n"
    "    if (s.x > 0.0) { d.y = s.x; if (s.y > 0.0) d.z = pow(s.y, p); }\n"
    "    return d;\n"
    "}\n";

}  // namespace

// Works in two passes: the first gathers defs, the temps in use and whether a0 indexes constants,
// the second writes the statements. The text holds the helpers and vrn_vs_main but does not
// declare the vrn_ names it uses, so the shader around it has to declare them first.
std::string TranslateVertexShader(const Program& prog)
{
    VsWriter w{prog};
    uint32_t temps = 0;
    bool usesRel = false;
    for (const Instr& ins : prog.code) {
        // Defs are gathered ahead of code generation, so one applies to the whole program wherever
        // it stands; a repeated def of a register replaces the earlier one.
        if (ins.op == OP_DEF) {
            if (ins.dst.num < VS_CONSTS) {
                w.defined[ins.dst.num] = true;
                std::memcpy(w.defs[ins.dst.num], ins.def, 16);
            }
            continue;
        }
        int rows = MacroRows(ins.op);
        for (int s = 0; s < ins.nsrc; ++s) {
            const Src& x = ins.src[s];
            // The second source of a matrix operation covers one register per row: with four rows
            // and r4 as source, r4 to r7 need declaring.
            int count = (rows && s == 1) ? rows : 1;
            for (int k = 0; k < count; ++k) {
                // The bound keeps the shift inside the temps that exist.
                if (x.type == REG_TEMP && x.num + k < VS_TEMPS)
                    temps |= 1u << (x.num + k);
            }
            usesRel |= x.rel;
        }
        if (ins.hasDst && ins.dst.type == REG_TEMP)
            temps |= 1u << ins.dst.num;
    }

    std::string g;
    g.reserve(4096);
    g += kVsHelpers;
    if (usesRel) {
        // Reads through a0 outside the register file give zero, not garbage.
        g += "vec4 vs_C(int i) {\n    if (i < 0 || i >= 96) return vec4(0.0);\n";
        // An indexed read must see def values too, so they are tested by number before falling
        // through to the uniform array.
        for (int i = 0; i < VS_CONSTS; ++i)
            if (w.defined[i])
                g += "    if (i == " + std::to_string(i) + ") return " + Vec4Lit(w.defs[i]) + ";\n";
        g += "    return vrn_c[i];\n}\n";
    }
    g += "void vrn_vs_main() {\n";
    // Declares just the temps found above. Starting from zero gives a read before the first write
    // the interpreter's value.
    for (int i = 0; i < VS_TEMPS; ++i)
        if (temps & (1u << i))
            g += "    vec4 r" + std::to_string(i) + " = vec4(0.0);\n";
    g += "    int a0 = 0;\n";
    // Diffuse the program does not write stays white, as the interpreter has it.
    g += "    vrn_oD0 = vec4(1.0);\n";
    for (const Instr& ins : prog.code) {
        if (ins.op == OP_DEF || ins.op == OP_NOP)
            continue;
        std::string expr;
        int rows = MacroRows(ins.op);
        if (rows) {
            // The three-component forms leave w out of each dot product.
            bool three = ins.op == OP_M3x4 || ins.op == OP_M3x3 || ins.op == OP_M3x2;
            // Swizzle and modifier apply to the vector operand; the matrix rows are taken through
            // Reg as plain registers.
            std::string a = w.Read(ins.src[0]);
            expr = "vec4(";
            for (int k = 0; k < 4; ++k) {
                if (k)
                    expr += ", ";
                // Components past the row count are filled with zero so that the expression stays
                // a vec4 and can take any write mask.
                if (k >= rows)
                    expr += "0.0";
                else if (three)
                    expr += "dot((" + a + ").xyz, " + w.Reg(ins.src[1], k) + ".xyz)";
                else
                    expr += "dot(" + a + ", " + w.Reg(ins.src[1], k) + ")";
            }
            expr += ")";
        } else {
            std::string s[3];
            for (int k = 0; k < ins.nsrc; ++k)
                s[k] = w.Read(ins.src[k]);
            expr = ArithExpr(ins, s[0], s[1], s[2]);
        }
        const Dst& d = ins.dst;
        std::string dst;
        switch (d.type) {
        case REG_TEMP: dst = "r" + std::to_string(d.num); break;
        // floor, not truncation: -0.5 selects -1. The continue skips the masked assignment below,
        // which does not suit an int.
        case REG_ADDR: g += "    a0 = int(floor((" + expr + ").x));\n"; continue;
        case REG_RASTOUT:
            if (d.num != RAST_POS) {
                // oFog and oPts are scalars: their x
                if (d.mask & 1)
                    g += std::string("    ") + (d.num == RAST_FOG ? "vrn_oFog" : "vrn_oPts") + " = (" + expr + ").x;\n";
                continue;
            }
            dst = "vrn_oPos";
            break;
        case REG_ATTROUT: dst = "vrn_oD" + std::to_string(d.num); break;
        case REG_TEXCRDOUT: dst = "vrn_oT[" + std::to_string(d.num) + "]"; break;
        default: continue;
        }
        // The same mask goes on both sides, as in "r0.xz = (...).xz", so each component lands in
        // its own place.
        std::string m = d.mask == 0xF ? std::string() : MaskSuffix(d.mask);
        g += "    " + dst + m + " = (" + expr + ")" + m + ";\n";
    }
    g += "}\n";
    return g;
}

// Writes vrn_ps_main, which returns r0 as the pixel's colour. Arithmetic goes through compute,
// which puts the result in a fresh variable, and then write, which copies it to the register under
// the mask.
std::string TranslatePixelShader(const Program& prog)
{
    bool defined[PS_CONSTS] = {};
    float defs[PS_CONSTS][4] = {};
    for (const Instr& ins : prog.code) {
        if (ins.op == OP_DEF && ins.dst.num < PS_CONSTS) {
            defined[ins.dst.num] = true;
            // Pixel constants are limited to -1..1: a def of 2.5 acts as 1.0. Literals are limited
            // here, uniforms in the shader when they are read.
            for (int k = 0; k < 4; ++k)
                defs[ins.dst.num][k] = std::fmin(1.0f, std::fmax(-1.0f, ins.def[k]));
        }
    }
    auto reg = [&](const Src& s) -> std::string {
        std::string n = std::to_string(s.num);
        switch (s.type) {
        case REG_TEMP: return "r" + n;
        case REG_INPUT: return "vrn_iD" + n;
        case REG_CONST: return defined[s.num] ? Vec4Lit(defs[s.num]) : "clamp(vrn_pc[" + n + "], -1.0, 1.0)";
        case REG_TEXTURE: return "t" + n;
        }
        return "vec4(0.0)";
    };
    auto read = [&](const Src& s) { return ApplyMod(reg(s) + SwizzleSuffix(s), s.mod); };

    std::string g;
    g.reserve(2048);
    g += "vec4 vrn_ps_main() {\n";
    g += "    vec4 r0 = vec4(0.0);\n    vec4 r1 = vec4(0.0);\n";
    for (int i = 0; i < PS_TEXTURES; ++i)
        g += "    vec4 t" + std::to_string(i) + " = vec4(0.0);\n";

    // Scales first and clamps afterwards: 0.75 with shift 1 becomes 1.5 and ends as 1.0, while
    // shift -1 gives 0.375.
    auto compute = [&](const Instr& ins, const std::string& var) {
        std::string s[3];
        for (int k = 0; k < ins.nsrc; ++k)
            s[k] = read(ins.src[k]);
        std::string e = "(" + ArithExpr(ins, s[0], s[1], s[2]) + ")";
        if (ins.dst.shift == 1)
            e = "(" + e + " * 2.0)";
        else if (ins.dst.shift == 2)
            e = "(" + e + " * 4.0)";
        else if (ins.dst.shift == -1)
            e = "(" + e + " * 0.5)";
        std::string lo = ins.dst.sat ? "0.0" : "-1.0";
        return "    vec4 " + var + " = clamp(" + e + ", " + lo + ", 1.0);\n";
    };
    auto write = [&](const Instr& ins, const std::string& var) {
        std::string dst = (ins.dst.type == REG_TEMP ? "r" : "t") + std::to_string(ins.dst.num);
        std::string m = ins.dst.mask == 0xF ? std::string() : MaskSuffix(ins.dst.mask);
        return "    " + dst + m + " = " + var + m + ";\n";
    };
    const size_t n = prog.code.size();
    for (size_t i = 0; i < n; ++i) {
        const Instr& ins = prog.code[i];
        std::string t = std::to_string(ins.dst.num);
        switch (ins.op) {
        case OP_DEF:
        case OP_NOP: continue;
        case OP_TEX: g += "    t" + t + " = texture(vrn_s" + t + ", vrn_iT[" + t + "].xy);\n"; continue;
        // The coordinate itself becomes a colour, limited to 0..1, with w fixed at 1.
        case OP_TEXCOORD: g += "    t" + t + " = vec4(clamp(vrn_iT[" + t + "].xyz, 0.0, 1.0), 1.0);\n"; continue;
        // One negative component among x, y and z is enough to drop the pixel; w has no say.
        case OP_TEXKILL: g += "    if (any(lessThan(vrn_iT[" + t + "].xyz, vec3(0.0)))) discard;\n"; continue;
        default: break;
        }
        // The instruction's index makes the name unique within the function.
        std::string var = "vrn_res" + std::to_string(i);
        g += compute(ins, var);
        // Both halves of a co-issued pair are computed before either is written. If the first
        // writes r0 and the second reads r0, the second must still see the old value.
        if (i + 1 < n && prog.code[i + 1].coissue) {
            std::string var2 = "vrn_res" + std::to_string(i + 1);
            g += compute(prog.code[i + 1], var2);
            g += write(ins, var);
            g += write(prog.code[i + 1], var2);
            // The partner has been handled, so the loop must step over it.
            ++i;
        } else {
            g += write(ins, var);
        }
    }
    g += "    return r0;\n}\n";
    return g;
}

}  // namespace vrn::shader

// ---- the device's shader provider ----

namespace {

// vs 1.1 programs are at most 128 slots; with defs a stream stays far below.
constexpr size_t kMaxShaderTokens = 8192;

// Runs the checks in order and stops at the first that fails; the two empty branches are failures
// for which Decode or Validate was handed err to fill. prog is ready for translation only when
// this returns true.
bool Prepare(const DWORD* pFunction, bool pixel, vrn::shader::Program& prog, std::string* pError)
{
    std::string err;
    if (!pFunction) {
        err = "no shader function";
    } else if (!vrn::shader::Decode(pFunction, kMaxShaderTokens, prog, err)) {
    } else if (prog.pixel != pixel) {
        err = pixel ? "a vertex shader was given as a pixel shader" : "a pixel shader was given as a vertex shader";
    } else if (!vrn::shader::Validate(prog, nullptr, err)) {
    } else {
        return true;
    }
    if (pError)
        *pError = err;
    return false;
}

// Adapter from the device's provider interface to the translators above. It has no fields: each
// call decodes into a local Program and keeps nothing afterwards.
class CShaderTranslator final : public IVrnShaderProvider {
public:
    bool TranslateVertexShader(const DWORD* pDeclaration, const DWORD* pFunction, std::string* pGlsl,
                               std::string* pError) override
    {
        (void)pDeclaration;  // the device reads the stream layout itself
        vrn::shader::Program prog;
        if (!Prepare(pFunction, false, prog, pError))
            return false;
        // With a null pGlsl the call still decodes and validates, and so serves as a plain check.
        if (pGlsl)
            *pGlsl = vrn::shader::TranslateVertexShader(prog);
        return true;
    }
    bool TranslatePixelShader(const DWORD* pFunction, std::string* pGlsl, std::string* pError) override
    {
        vrn::shader::Program prog;
        if (!Prepare(pFunction, true, prog, pError))
            return false;
        if (pGlsl)
            *pGlsl = vrn::shader::TranslatePixelShader(prog);
        return true;
    }
};

}  // namespace

// The one translator object is built on the first call and lives until the program ends. The
// caller receives a borrowed pointer and must not delete it.
IVrnShaderProvider* VrnGetShaderTranslator()
{
    static CShaderTranslator s_translator;
    return &s_translator;
}

// The device's default provider when none is installed.
IVrnShaderProvider* VrnD3DBuiltinShaderProvider() { return VrnGetShaderTranslator(); }

void VrnInstallShaderTranslator()
{
    VrnD3DSetShaderProvider(VrnGetShaderTranslator());
}
