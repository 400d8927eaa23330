// Decoding and checking of vs/ps 1.x token streams and vertex declarations.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "d3d_shader.h"

namespace vrn::shader {

namespace {

// One row of the opcode table. Decode gets the length of an instruction from hasDst and nsrc, so a
// wrong value here makes it lose its place in the token stream for everything that follows.
struct OpInfo {
    uint16_t op;
    const char* name;
    bool vs, ps;
    // True when a destination token follows the opcode. The texture instructions count as having
    // one because the t register they work on sits in that position.
    bool hasDst;
    // Number of source tokens. The four literal values of def are not sources; Decode adds them
    // separately.
    int nsrc;
    // Cost that ValidateVertex adds up against VS_MAX_SLOTS. A matrix macro costs one slot per
    // row, so m4x3 takes 3, and def costs nothing.
    int slots;
};

// An opcode without a row here is rejected by Decode as not belonging to the shader type. A new
// instruction may also need a case in ReadComponents, and a matrix macro needs one in MacroRows
// and MacroMask.
const OpInfo kOps[] = {
    {OP_NOP, "nop", true, true, false, 0, 1},
    {OP_MOV, "mov", true, true, true, 1, 1},
    {OP_ADD, "add", true, true, true, 2, 1},
    {OP_SUB, "sub", true, true, true, 2, 1},
    {OP_MAD, "mad", true, true, true, 3, 1},
    {OP_MUL, "mul", true, true, true, 2, 1},
    {OP_RCP, "rcp", true, false, true, 1, 1},
    {OP_RSQ, "rsq", true, false, true, 1, 1},
    {OP_DP3, "dp3", true, true, true, 2, 1},
    {OP_DP4, "dp4", true, false, true, 2, 1},
    {OP_MIN, "min", true, false, true, 2, 1},
    {OP_MAX, "max", true, false, true, 2, 1},
    {OP_SLT, "slt", true, false, true, 2, 1},
    {OP_SGE, "sge", true, false, true, 2, 1},
    {OP_EXP, "exp", true, false, true, 1, 10},
    {OP_LOG, "log", true, false, true, 1, 10},
    {OP_LIT, "lit", true, false, true, 1, 3},
    {OP_DST, "dst", true, false, true, 2, 1},
    {OP_LRP, "lrp", false, true, true, 3, 1},
    {OP_FRC, "frc", true, false, true, 1, 3},
    {OP_M4x4, "m4x4", true, false, true, 2, 4},
    {OP_M4x3, "m4x3", true, false, true, 2, 3},
    {OP_M3x4, "m3x4", true, false, true, 2, 4},
    {OP_M3x3, "m3x3", true, false, true, 2, 3},
    {OP_M3x2, "m3x2", true, false, true, 2, 2},
    {OP_TEXCOORD, "texcoord", false, true, true, 0, 1},
    {OP_TEXKILL, "texkill", false, true, true, 0, 1},
    {OP_TEX, "tex", false, true, true, 0, 1},
    {OP_EXPP, "expp", true, false, true, 1, 1},
    {OP_LOGP, "logp", true, false, true, 1, 1},
    {OP_CND, "cnd", false, true, true, 3, 1},
    {OP_DEF, "def", true, true, true, 0, 0},
};

// Linear search of the table. The result points into static storage, or is null for an unknown
// opcode.
const OpInfo* FindOp(uint16_t op)
{
    for (const OpInfo& o : kOps)
        if (o.op == op)
            return &o;
    return nullptr;
}

// Builds register names for error text. It does no range check, so it can also name a register
// that has just been refused, such as r40.
std::string RegName(bool pixel, uint8_t type, uint16_t num)
{
    switch (type) {
    case REG_TEMP: return Fmt("r%u", num);
    case REG_INPUT: return Fmt("v%u", num);
    case REG_CONST: return Fmt("c%u", num);
    // Type 3 means the texture registers in a pixel shader and the address register in a vertex
    // shader, so the name depends on the shader kind.
    case 3: return pixel ? Fmt("t%u", num) : std::string("a0");
    case REG_RASTOUT: return num == RAST_POS ? "oPos" : num == RAST_FOG ? "oFog" : "oPts";
    case REG_ATTROUT: return Fmt("oD%u", num);
    case REG_TEXCRDOUT: return Fmt("oT%u", num);
    }
    return "?";
}

// Tells whether an instruction may write a register, covering both the register file and its size.
// Decode calls it before a program reaches the validators, which index arrays by these numbers
// without checking them again.
bool DstRegOk(bool pixel, uint16_t op, uint8_t type, uint16_t num)
{
    // This must come first: def is the one instruction that may target a constant, and the rules
    // below would refuse it.
    if (op == OP_DEF)
        return type == REG_CONST && num < (pixel ? PS_CONSTS : VS_CONSTS);
    if (pixel) {
        // Texture instructions must name a t register; pixel arithmetic may write r or t.
        if (op == OP_TEX || op == OP_TEXCOORD || op == OP_TEXKILL)
            return type == REG_TEXTURE && num < PS_TEXTURES;
        return (type == REG_TEMP && num < PS_TEMPS) || (type == REG_TEXTURE && num < PS_TEXTURES);
    }
    switch (type) {
    case REG_TEMP: return num < VS_TEMPS;
    case REG_ADDR: return num == 0;
    case REG_RASTOUT: return num <= RAST_PTS;
    case REG_ATTROUT: return num < 2;
    case REG_TEXCRDOUT: return num < VS_TEXCOORDS;
    }
    return false;
}

// Tells whether a register may be read. Output registers are write-only, and a0 cannot be named as
// a source; it takes part only through the relative flag on a constant.
bool SrcRegOk(bool pixel, uint8_t type, uint16_t num, bool rel)
{
    if (pixel) {
        if (rel)
            return false;
        switch (type) {
        case REG_TEMP: return num < PS_TEMPS;
        case REG_INPUT: return num < PS_INPUTS;
        case REG_CONST: return num < PS_CONSTS;
        case REG_TEXTURE: return num < PS_TEXTURES;
        }
        return false;
    }
    // Relative addressing applies to vertex constants alone. For c[a0.x + 5] the number checked
    // below is just the 5, since the value of a0 is not known until the shader runs.
    if (rel && type != REG_CONST)
        return false;
    switch (type) {
    case REG_TEMP: return num < VS_TEMPS;
    case REG_INPUT: return num < VS_INPUTS;
    case REG_CONST: return num < VS_CONSTS;
    }
    return false;
}

}  // namespace

const char* OpcodeName(uint16_t op)
{
    const OpInfo* o = FindOp(op);
    return o ? o->name : nullptr;
}

int InstructionSlots(uint16_t op)
{
    const OpInfo* o = FindOp(op);
    return o ? o->slots : 1;
}

// Looks up which operands follow an opcode in the given shader kind. On failure hasDst and nsrc
// are left untouched, so the caller must not rely on them.
bool OpcodeShape(uint16_t op, bool pixel, bool& hasDst, int& nsrc)
{
    const OpInfo* o = FindOp(op);
    if (!o || !(pixel ? o->ps : o->vs))
        return false;
    hasDst = o->hasDst;
    nsrc = o->nsrc;
    return true;
}

// Turns the token stream into a Program, checking token layout and register ranges but not the
// meaning of the code, which is left to Validate. It stops at the first error, and out then holds
// the instructions decoded so far and should not be used.
bool Decode(const DWORD* tokens, size_t maxTokens, Program& out, std::string& err)
{
    out = Program{};
    // The shortest possible stream is a version token followed by an end token.
    if (!tokens || maxTokens < 2) {
        err = "shader token stream is empty";
        return false;
    }
    DWORD ver = tokens[0];
    if ((ver & 0xFFFF0000u) == 0xFFFE0000u)
        out.pixel = false;
    else if ((ver & 0xFFFF0000u) == 0xFFFF0000u)
        out.pixel = true;
    else {
        err = Fmt("bad version token 0x%08X", ver);
        return false;
    }
    out.major = static_cast<uint8_t>(D3DSHADER_VERSION_MAJOR(ver));
    out.minor = static_cast<uint8_t>(D3DSHADER_VERSION_MINOR(ver));
    // With major fixed at 1, a minor of 0 or 1 passes, so ps 1.4 stops here with an error.
    if (out.major != 1 || out.minor > 1) {
        err = Fmt("%s.%u.%u is not supported (1.0 and 1.1 are)", out.pixel ? "ps" : "vs", out.major, out.minor);
        return false;
    }
    const bool pixel = out.pixel;
    size_t i = 1;
    for (;;) {
        // Throughout the loop i never exceeds maxTokens. The later checks depend on that, because
        // maxTokens - i is unsigned and would wrap otherwise.
        if (i >= maxTokens) {
            err = "shader token stream has no end token";
            return false;
        }
        DWORD tok = tokens[i++];
        if (tok == TOKEN_END)
            break;
        // Counts decoded instructions, not tokens. Comments do not advance it, so it matches the
        // position in out.code that Validate reports.
        size_t index = out.code.size();
        uint16_t op = static_cast<uint16_t>(tok & 0xFFFFu);
        // Comments are skipped by their length, held in bits 16 to 30, without looking at the
        // contents. Comment data may therefore contain a value equal to the end token without
        // ending the program. This must precede the check of the upper bits below, which would
        // refuse the length.
        if (op == OP_COMMENT) {
            size_t n = (tok >> 16) & 0x7FFFu;
            if (n > maxTokens - i) {
                err = "comment runs past the end of the token stream";
                return false;
            }
            i += n;
            continue;
        }
        if (tok & PARAM_BIT) {
            err = Fmt("instruction %zu: parameter token 0x%08X where an instruction was expected", index, tok);
            return false;
        }
        Instr ins;
        ins.op = op;
        bool hasDst = false;
        int nsrc = 0;
        if (!OpcodeShape(op, pixel, hasDst, nsrc)) {
            err = Fmt("instruction %zu: opcode %u is not a %s 1.x instruction", index, op, pixel ? "ps" : "vs");
            return false;
        }
        // Apart from the co-issue flag, the upper half of an instruction token must be zero.
        if ((tok & 0xFFFF0000u) & ~INSTR_COISSUE) {
            err = Fmt("instruction %zu: bad instruction token 0x%08X", index, tok);
            return false;
        }
        ins.coissue = (tok & INSTR_COISSUE) != 0;
        if (ins.coissue && !pixel) {
            err = Fmt("instruction %zu: co-issue is for pixel shaders only", index);
            return false;
        }
        ins.hasDst = hasDst;
        ins.nsrc = static_cast<uint8_t>(nsrc);
        // Tokens still to come for this instruction: mad needs 1 + 3 = 4, def needs 1 + 0 + 4 = 5.
        // Checking the total once is what allows the reads below to advance i without testing it
        // each time.
        size_t need = (hasDst ? 1 : 0) + nsrc + (op == OP_DEF ? 4 : 0);
        if (need > maxTokens - i) {
            err = Fmt("instruction %zu (%s): token stream ends inside it", index, OpcodeName(op));
            return false;
        }
        if (hasDst) {
            DWORD p = tokens[i++];
            Dst& d = ins.dst;
            d.type = static_cast<uint8_t>((p & REGTYPE_MASK) >> REGTYPE_SHIFT);
            d.num = static_cast<uint16_t>(p & REGNUM_MASK);
            d.mask = static_cast<uint8_t>((p >> WRITEMASK_SHIFT) & 0xF);
            DWORD mod = (p >> DSTMOD_SHIFT) & 0xF;
            DWORD shift = (p >> DSTSHIFT_SHIFT) & 0xF;
            // Bits 12 to 15 must be clear. The only modifier accepted is saturate, and both it and
            // the result shift are for pixel shaders. The shift is a four-bit signed value, so 1
            // and 2 scale up by 2 and 4, while 0xF means -1 and halves the result.
            if (!(p & PARAM_BIT) || (p & 0x0000F000u) || (mod & ~1u) || (mod && !pixel) ||
                (shift && (!pixel || (shift != 1 && shift != 2 && shift != 0xF)))) {
                err = Fmt("instruction %zu (%s): bad destination token 0x%08X", index, OpcodeName(op), p);
                return false;
            }
            d.sat = mod != 0;
            d.shift = shift == 0xF ? -1 : static_cast<int8_t>(shift);
            if (!DstRegOk(pixel, op, d.type, d.num)) {
                err = Fmt("instruction %zu (%s): %s cannot be written here", index, OpcodeName(op),
                          RegName(pixel, d.type, d.num).c_str());
                return false;
            }
            if (d.mask == 0) {
                err = Fmt("instruction %zu (%s): empty write mask", index, OpcodeName(op));
                return false;
            }
        }
        if (op == OP_DEF) {
            // The literals are copied bit for bit, with no numeric conversion.
            for (int k = 0; k < 4; ++k)
                std::memcpy(&ins.def[k], &tokens[i++], 4);
        }
        for (int s = 0; s < nsrc; ++s) {
            DWORD p = tokens[i++];
            Src& x = ins.src[s];
            x.type = static_cast<uint8_t>((p & REGTYPE_MASK) >> REGTYPE_SHIFT);
            x.num = static_cast<uint16_t>(p & REGNUM_MASK);
            x.rel = (p & ADDRMODE_RELATIVE) != 0;
            DWORD swz = (p >> SWIZZLE_SHIFT) & 0xFF;
            // Each destination component takes two bits, lowest first. For example 0xE4 unpacks to
            // 0, 1, 2, 3, the identity, and 0xFF to 3, 3, 3, 3, which is .w or .a everywhere.
            for (int k = 0; k < 4; ++k)
                x.swz[k] = static_cast<uint8_t>((swz >> (2 * k)) & 3);
            DWORD mod = (p >> SRCMOD_SHIFT) & 0xF;
            // The mask 0xD000 covers bits 12 to 15 except bit 13, which is the relative addressing
            // flag read above. The modifier test depends on the numeric order of the SRC_ values:
            // vertex shaders stop at SRC_NEG and pixel shaders at SRC_COMP.
            if (!(p & PARAM_BIT) || (p & 0x0000D000u) || mod > (pixel ? SRC_COMP : SRC_NEG)) {
                err = Fmt("instruction %zu (%s): bad source token 0x%08X", index, OpcodeName(op), p);
                return false;
            }
            x.mod = static_cast<uint8_t>(mod);
            if (!SrcRegOk(pixel, x.type, x.num, x.rel)) {
                err = Fmt("instruction %zu (%s): %s%s cannot be read here", index, OpcodeName(op),
                          RegName(pixel, x.type, x.num).c_str(), x.rel ? " (relative)" : "");
                return false;
            }
        }
        out.code.push_back(ins);
    }
    // Includes the version token, any comments and the end token, so an empty program gives 2.
    out.tokenCount = i;
    return true;
}

// ---- semantic checks ----

namespace {

// Components of a source an instruction actually reads (bit per swizzled
// component, after the swizzle is applied to the register).
uint8_t ReadComponents(const Instr& ins, int s, bool pixel)
{
    const Src& x = ins.src[s];
    // Maps a component position to the bit of the register component that its swizzle selects.
    auto sw = [&](int k) { return static_cast<uint8_t>(1u << x.swz[k]); };
    uint8_t m = 0;
    switch (ins.op) {
    case OP_RCP:
    case OP_RSQ:
    case OP_EXP:
    case OP_LOG:
    case OP_EXPP:
    // Scalar instructions take their input from the fourth swizzle position. A replicated swizzle
    // such as .x puts the same selector in all four, so rcp r0, r1.x reads just x.
    case OP_LOGP: return sw(3);
    case OP_DP3: return sw(0) | sw(1) | sw(2);
    case OP_DP4: return 0xF & (sw(0) | sw(1) | sw(2) | sw(3));
    case OP_LIT: return sw(0) | sw(1) | sw(3);
    // The distance vector instruction uses y and z of its first source, and y and w of its second.
    case OP_DST: return s == 0 ? (sw(1) | sw(2)) : (sw(1) | sw(3));
    case OP_M4x4:
    // For the matrix operand the swizzle is ignored, since ValidateVertex refuses anything but the
    // identity there. The result applies to each row register in turn.
    case OP_M4x3: return s == 0 ? (sw(0) | sw(1) | sw(2) | sw(3)) : 0xF;
    case OP_M3x4:
    case OP_M3x3:
    case OP_M3x2: return s == 0 ? (sw(0) | sw(1) | sw(2)) : 0x7;
    default: break;
    }
    // A write to a0 uses the first swizzle position.
    if (!pixel && ins.dst.type == REG_ADDR)
        return sw(0);
    // Everything else works per component, so the write mask decides what is read. With add r0.xy,
    // r1.wzyx, r2 the mask 0x3 picks w and z of r1, giving 0xC.
    uint8_t mask = ins.hasDst ? ins.dst.mask : 0xF;
    for (int k = 0; k < 4; ++k)
        if (mask & (1u << k))
            m |= sw(k);
    return m;
}


const char* kComp = "xyzw";

std::string MaskText(uint8_t m)
{
    std::string s;
    for (int k = 0; k < 4; ++k)
        if (m & (1u << k))
            s += kComp[k];
    return s;
}

// The destination mask a matrix macro must have, one bit per row: m4x3 produces three dot products
// and so writes .xyz. Other opcodes give 0.
uint8_t MacroMask(uint16_t op)
{
    switch (op) {
    case OP_M4x4:
    case OP_M3x4: return 0xF;
    case OP_M4x3:
    case OP_M3x3: return 0x7;
    case OP_M3x2: return 0x3;
    }
    return 0;
}

// State shared between a validator and its error reports. Failures are collected rather than
// stopping the check, so one pass can report several problems.
struct Checker {
    const Program& prog;
    // Source line of each instruction, or null when there is no source text, in which case
    // messages give the instruction number.
    const std::vector<int>* lines;
    std::string err;
    // The instruction being checked. The validators use it as their loop counter, so Fail needs no
    // position argument.
    size_t index = 0;

    void Fail(const std::string& what)
    {
        // The bounds test matters for whole-program errors, which are raised with index equal to
        // the instruction count.
        if (lines && index < lines->size())
            err += Fmt("(%d): error: ", (*lines)[index]);
        else
            err += Fmt("instruction %zu: error: ", index);
        err += what;
        err += '\n';
    }
};

// Walks the program once, recording which components have been written so far. With no branches in
// 1.x code, program order is execution order, so a component not yet marked is certainly unwritten
// at that point.
void ValidateVertex(Checker& ck)
{
    const Program& prog = ck.prog;
    // One component mask per temporary. Register numbers index it directly, so they must already
    // be in the range Decode enforces.
    uint8_t temps[VS_TEMPS] = {};
    bool a0 = false;
    uint8_t posMask = 0;
    int slots = 0;
    for (ck.index = 0; ck.index < prog.code.size(); ++ck.index) {
        const Instr& ins = prog.code[ck.index];
        const char* name = OpcodeName(ins.op);
        if (ins.op == OP_DEF)
            continue;
        slots += InstructionSlots(ins.op);
        int rows = MacroRows(ins.op);
        int inputReg = -1, constReg = -1;
        bool constRel = false;
        for (int s = 0; s < ins.nsrc; ++s) {
            const Src& x = ins.src[s];
            // The second source of a matrix macro stands for consecutive registers, one per row;
            // any other operand is a single register.
            int count = (rows && s == 1) ? rows : 1;
            if (rows && s == 1) {
                bool plain = x.mod == SRC_NONE && x.swz[0] == 0 && x.swz[1] == 1 && x.swz[2] == 2 && x.swz[3] == 3;
                if (!plain)
                    ck.Fail(Fmt("%s: the matrix operand takes no swizzle or negation", name));
                // For m4x4 with c94 as the matrix, top is 94 + 4 - 1 = 97, past the last constant
                // c95, while c92 just fits. A relative operand is let through because its final
                // address depends on a0.
                int top = x.num + count - 1;
                int limit = x.type == REG_TEMP ? VS_TEMPS : x.type == REG_INPUT ? VS_INPUTS : VS_CONSTS;
                if (top >= limit && !x.rel)
                    ck.Fail(Fmt("%s: the matrix operand runs past the last register (%s%d)", name,
                                x.type == REG_TEMP ? "r" : x.type == REG_INPUT ? "v" : "c", top));
            }
            if (x.type == REG_INPUT) {
                if (inputReg >= 0 && inputReg != x.num)
                    ck.Fail(Fmt("%s: reads two input registers (v%d and v%u); one is allowed", name, inputReg, x.num));
                inputReg = x.num;
            } else if (x.type == REG_CONST) {
                // Using the same constant twice is fine, but c3 and c[a0.x + 3] count as different
                // even though the number matches.
                if (constReg >= 0 && (constReg != x.num || constRel != x.rel))
                    ck.Fail(Fmt("%s: reads two constant registers; one is allowed", name));
                constReg = x.num;
                constRel = x.rel;
                if (x.rel && !a0)
                    ck.Fail(Fmt("%s: a0 is read before it is written", name));
            } else if (x.type == REG_TEMP) {
                uint8_t want = ReadComponents(ins, s, false);
                for (int r = 0; r < count; ++r) {
                    int n = x.num + r;
                    // Running past the register file was already reported above, so this just
                    // keeps the array index in range.
                    if (n >= VS_TEMPS)
                        break;
                    uint8_t missing = static_cast<uint8_t>(want & ~temps[n]);
                    if (missing)
                        ck.Fail(Fmt("%s: r%d.%s is read before it is written", name, n, MaskText(missing).c_str()));
                }
            }
        }
        if (!ins.hasDst)
            continue;
        const Dst& d = ins.dst;
        if (rows) {
            if (d.mask != MacroMask(ins.op))
                ck.Fail(Fmt("%s: the destination mask must be .%s", name, MaskText(MacroMask(ins.op)).c_str()));
            for (int s = 0; s < 2; ++s) {
                const Src& x = ins.src[s];
                int count = s == 1 ? rows : 1;
                // A macro writes its destination one component at a time while later rows still
                // need the sources. In m4x4 r2, r0, r1 the matrix covers r1 to r4, so r2 would be
                // overwritten partway through.
                if (x.type == d.type && d.type == REG_TEMP && d.num >= x.num && d.num < x.num + count)
                    ck.Fail(Fmt("%s: the destination r%u is also a source", name, d.num));
            }
        }
        if (ins.op == OP_FRC && d.mask != 0x2 && d.mask != 0x3)
            ck.Fail("frc: the destination mask must be .y or .xy");
        switch (d.type) {
        case REG_TEMP: temps[d.num] |= d.mask; break;
        case REG_ADDR:
            if (ins.op != OP_MOV || d.mask != 0x1)
                ck.Fail(Fmt("%s: a0 can only be written with mov a0.x", name));
            // Set even after a bad write to a0, which keeps one mistake from producing another
            // error at each later relative read.
            a0 = true;
            break;
        case REG_RASTOUT:
            if (d.num == RAST_POS)
                posMask |= d.mask;
            else if (d.mask != 0x1)
                ck.Fail(Fmt("%s: %s is a scalar; write it with .x", name, d.num == RAST_FOG ? "oFog" : "oPts"));
            break;
        default: break;
        }
    }
    // The remaining errors concern the whole program, so they are reported at the position after
    // the last instruction.
    ck.index = prog.code.size();
    if (slots > VS_MAX_SLOTS)
        ck.Fail(Fmt("the program takes %d instruction slots; the limit is %d", slots, VS_MAX_SLOTS));
    if (posMask != 0xF)
        ck.Fail("oPos is not written in all four components");
}

// Checks pixel programs as two phases, texture instructions and then arithmetic, with separate
// limits. Component tracking works as in ValidateVertex but covers both r and t registers.
void ValidatePixel(Checker& ck)
{
    const Program& prog = ck.prog;
    uint8_t temps[PS_TEMPS] = {};
    uint8_t tex[PS_TEXTURES] = {};
    bool texDeclared[PS_TEXTURES] = {};
    bool arithmeticSeen = false;
    int texCount = 0, arithCount = 0;
    for (ck.index = 0; ck.index < prog.code.size(); ++ck.index) {
        const Instr& ins = prog.code[ck.index];
        const char* name = OpcodeName(ins.op);
        if (ins.op == OP_DEF || ins.op == OP_NOP)
            continue;
        if (ins.op == OP_TEX || ins.op == OP_TEXCOORD || ins.op == OP_TEXKILL) {
            if (arithmeticSeen)
                ck.Fail(Fmt("%s: texture instructions must come before arithmetic ones", name));
            if (ins.coissue)
                ck.Fail(Fmt("%s: cannot be co-issued", name));
            ++texCount;
            uint16_t n = ins.dst.num;
            // texkill counts as a texture instruction but loads nothing, so it does not make its
            // register readable or block a later tex on the same one.
            if (ins.op != OP_TEXKILL) {
                if (texDeclared[n])
                    ck.Fail(Fmt("%s: t%u is already loaded", name, n));
                texDeclared[n] = true;
                tex[n] = 0xF;
            }
            continue;
        }
        arithmeticSeen = true;
        if (ins.coissue) {
            // The partner must be the instruction directly before, so a def or nop in between
            // breaks the pair. It must not be co-issued itself, which rules out chains of three.
            // One half writes .rgb (0x7) and the other .a (0x8), in either order.
            const Instr* prev = ck.index ? &prog.code[ck.index - 1] : nullptr;
            bool ok = prev && !prev->coissue && prev->op != OP_DEF && prev->op != OP_TEX && prev->op != OP_TEXCOORD &&
                      prev->op != OP_TEXKILL && prev->op != OP_NOP &&
                      ((prev->dst.mask == 0x7 && ins.dst.mask == 0x8) || (prev->dst.mask == 0x8 && ins.dst.mask == 0x7));
            if (!ok)
                ck.Fail(Fmt("%s: a co-issued pair must write .rgb and .a", name));
        } else {
            // Only the first half of a pair reaches this, so a co-issued pair counts once against
            // the limit.
            ++arithCount;
        }
        if (ins.dst.mask != 0xF && ins.dst.mask != 0x7 && ins.dst.mask != 0x8)
            ck.Fail(Fmt("%s: the write mask must be .rgba, .rgb or .a", name));
        if (ins.op == OP_CND) {
            const Src& x = ins.src[0];
            bool r0a = x.type == REG_TEMP && x.num == 0 && x.mod == SRC_NONE && x.swz[0] == 3 && x.swz[1] == 3 &&
                       x.swz[2] == 3 && x.swz[3] == 3;
            if (!r0a)
                ck.Fail("cnd: the condition must be r0.a");
        }
        for (int s = 0; s < ins.nsrc; ++s) {
            const Src& x = ins.src[s];
            bool identity = x.swz[0] == 0 && x.swz[1] == 1 && x.swz[2] == 2 && x.swz[3] == 3;
            bool alpha = x.swz[0] == 3 && x.swz[1] == 3 && x.swz[2] == 3 && x.swz[3] == 3;
            bool blue = x.swz[0] == 2 && x.swz[1] == 2 && x.swz[2] == 2 && x.swz[3] == 2;
            if (!identity && !alpha && !blue)
                ck.Fail(Fmt("%s: only the .a and .b selectors are allowed", name));
            uint8_t want = ReadComponents(ins, s, true);
            // Inputs and constants have their values from the start, so have stays null for them
            // and no check is made.
            const uint8_t* have = x.type == REG_TEMP ? &temps[x.num] : x.type == REG_TEXTURE ? &tex[x.num] : nullptr;
            if (have) {
                uint8_t missing = static_cast<uint8_t>(want & ~*have);
                if (missing)
                    ck.Fail(Fmt("%s: %c%u.%s is read before it is written", name, x.type == REG_TEMP ? 'r' : 't',
                                x.num, MaskText(missing).c_str()));
            }
        }
        // Decode lets pixel arithmetic write r or t only, so anything that is not a temporary is a
        // texture register here.
        if (ins.dst.type == REG_TEMP)
            temps[ins.dst.num] |= ins.dst.mask;
        else
            tex[ins.dst.num] |= ins.dst.mask;
    }
    ck.index = prog.code.size();
    if (texCount > PS_MAX_TEX)
        ck.Fail(Fmt("%d texture instructions; the limit is %d", texCount, PS_MAX_TEX));
    if (arithCount > PS_MAX_ARITH)
        ck.Fail(Fmt("%d arithmetic instructions; the limit is %d", arithCount, PS_MAX_ARITH));
    // Writes accumulate across instructions, so r0.rgb and r0.a may be set separately.
    if (temps[0] != 0xF)
        ck.Fail("r0, the result, is not written in all four components");
}

}  // namespace

// Runs the checks for the shader kind and replaces err with all messages, one per line. Returns
// true when there are none. It expects a program that has passed Decode.
bool Validate(const Program& prog, const std::vector<int>* lines, std::string& err)
{
    Checker ck{prog, lines, {}};
    if (prog.pixel)
        ValidatePixel(ck);
    else
        ValidateVertex(ck);
    err = ck.err;
    return err.empty();
}

std::string Fmt(const char* f, ...)
{
    // Longer text is cut to 511 characters plus the terminator.
    char buf[512];
    va_list ap;
    va_start(ap, f);
    std::vsnprintf(buf, sizeof buf, f, ap);
    va_end(ap);
    return buf;
}

// Number of matrix registers a macro consumes, which is the second digit of its name: m3x4 uses 4.
// Zero means the opcode is not a macro, and ValidateVertex tests for that.
int MacroRows(uint16_t op)
{
    switch (op) {
    case OP_M4x4:
    case OP_M3x4: return 4;
    case OP_M4x3:
    case OP_M3x3: return 3;
    case OP_M3x2: return 2;
    }
    return 0;
}

// ---- declarations ----

int DeclTypeSize(int type)
{
    // Sizes in bytes. Zero means an unknown type, which ParseDeclaration turns into an error. A
    // type added here also needs a case in DeclTypeGlFormat.
    switch (type) {
    case D3DVSDT_FLOAT1: return 4;
    case D3DVSDT_FLOAT2: return 8;
    case D3DVSDT_FLOAT3: return 12;
    case D3DVSDT_FLOAT4: return 16;
    case D3DVSDT_D3DCOLOR: return 4;
    case D3DVSDT_UBYTE4: return 4;
    case D3DVSDT_SHORT2: return 4;
    case D3DVSDT_SHORT4: return 8;
    }
    return 0;
}

GlAttribFormat DeclTypeGlFormat(int type)
{
    constexpr unsigned kFloat = 0x1406, kUByte = 0x1401, kShort = 0x1402, kBgra = 0x80E1;
    switch (type) {
    case D3DVSDT_FLOAT1: return {1, kFloat, false};
    case D3DVSDT_FLOAT2: return {2, kFloat, false};
    case D3DVSDT_FLOAT3: return {3, kFloat, false};
    case D3DVSDT_FLOAT4: return {4, kFloat, false};
    // D3DCOLOR is stored in memory as blue, green, red, alpha. OpenGL expresses that by passing
    // GL_BGRA in place of the component count, and requires unsigned bytes with normalization for
    // it.
    case D3DVSDT_D3DCOLOR: return {static_cast<int>(kBgra), kUByte, true};
    case D3DVSDT_UBYTE4: return {4, kUByte, false};
    case D3DVSDT_SHORT2: return {2, kShort, false};
    case D3DVSDT_SHORT4: return {4, kShort, false};
    }
    return {0, 0, false};
}

// Reads a vertex declaration into elements, per-stream strides and constant loads. Offsets are not
// stored in the tokens; they follow from the order of the data in each stream. On failure out may
// be partly filled.
bool ParseDeclaration(const DWORD* tokens, size_t maxTokens, VertexDecl& out, std::string& err)
{
    constexpr int kMaxStride = 1024;
    out = VertexDecl{};
    if (!tokens) {
        err = "no declaration";
        return false;
    }
    // Stays -1 until a stream token selects one, so data without a stream is caught.
    int stream = -1;
    uint32_t regsSeen = 0;
    size_t i = 0;
    for (;;) {
        if (i >= maxTokens) {
            err = "declaration has no end token";
            return false;
        }
        DWORD tok = tokens[i++];
        // The end token must be matched before the type bits are examined, because the switch has
        // no case for it and would report it as unsupported.
        if (tok == D3DVSD_END())
            break;
        DWORD kind = (tok & D3DVSD_TOKENTYPEMASK) >> D3DVSD_TOKENTYPESHIFT;
        switch (kind) {
        case D3DVSD_TOKEN_NOP: break;
        case D3DVSD_TOKEN_STREAM:
            if (tok & D3DVSD_STREAMTESSMASK) {
                err = "tessellator streams are not supported";
                return false;
            }
            stream = static_cast<int>(tok & D3DVSD_STREAMNUMBERMASK);
            if (tok & ~(D3DVSD_TOKENTYPEMASK | D3DVSD_STREAMNUMBERMASK)) {
                err = Fmt("bad stream token 0x%08X", tok);
                return false;
            }
            break;
        case D3DVSD_TOKEN_STREAMDATA: {
            if (stream < 0) {
                err = "register data before any stream token";
                return false;
            }
            // Running length of this stream, held by reference, so returning to a stream later
            // continues where it left off.
            uint16_t& stride = out.strides[static_cast<size_t>(stream)];
            if (tok & D3DVSD_DATALOADTYPEMASK) {
                DWORD skip = (tok & D3DVSD_SKIPCOUNTMASK) >> D3DVSD_SKIPCOUNTSHIFT;
                // A skip is counted in DWORDs: a count of 3 leaves a 12-byte gap and produces no
                // element.
                stride = static_cast<uint16_t>(stride + skip * 4);
                if (stride > kMaxStride) {
                    err = Fmt("stream %d is longer than %d bytes", stream, kMaxStride);
                    return false;
                }
                break;
            }
            int type = static_cast<int>((tok & D3DVSD_DATATYPEMASK) >> D3DVSD_DATATYPESHIFT);
            int reg = static_cast<int>(tok & D3DVSD_VERTEXREGMASK);
            int size = DeclTypeSize(type);
            if (size == 0) {
                err = Fmt("unknown data type %d for v%d", type, reg);
                return false;
            }
            if (reg >= VS_INPUTS) {
                err = Fmt("v%d is beyond the 16 input registers", reg);
                return false;
            }
            // Registers must be unique across all streams. The range check above has to come
            // first, since it also keeps the shift below 32.
            if (regsSeen & (1u << reg)) {
                err = Fmt("v%d is declared twice", reg);
                return false;
            }
            regsSeen |= 1u << reg;
            VertexElement e;
            e.stream = static_cast<uint8_t>(stream);
            e.reg = static_cast<uint8_t>(reg);
            e.type = static_cast<uint8_t>(type);
            // The offset is the stream length before this element is added. A FLOAT3 followed by a
            // D3DCOLOR gets offsets 0 and 12, and the stride ends at 16.
            e.offset = stride;
            out.elements.push_back(e);
            stride = static_cast<uint16_t>(stride + size);
            if (stride > kMaxStride) {
                err = Fmt("stream %d is longer than %d bytes", stream, kMaxStride);
                return false;
            }
            break;
        }
        case D3DVSD_TOKEN_CONSTMEM: {
            DWORD count = (tok & D3DVSD_CONSTCOUNTMASK) >> D3DVSD_CONSTCOUNTSHIFT;
            DWORD addr = tok & D3DVSD_CONSTADDRESSMASK;
            // Each constant takes four DWORDs of data after the token.
            if (count * 4 > maxTokens - i) {
                err = "constant data runs past the end of the declaration";
                return false;
            }
            // Four constants from c94 give 98, above the 96 available, and the message names c94
            // to c97.
            if (addr + count > VS_CONSTS) {
                err = Fmt("constants c%u to c%u lie beyond c95", addr, addr + count - 1);
                return false;
            }
            for (DWORD k = 0; k < count; ++k) {
                ConstLoad c;
                c.reg = static_cast<uint16_t>(addr + k);
                std::memcpy(c.v, &tokens[i], 16);
                i += 4;
                out.constants.push_back(c);
            }
            break;
        }
        case D3DVSD_TOKEN_EXT: {
            DWORD count = (tok & D3DVSD_EXTCOUNTMASK) >> D3DVSD_EXTCOUNTSHIFT;
            if (count > maxTokens - i) {
                err = "extension data runs past the end of the declaration";
                return false;
            }
            // Extension data is stepped over without being interpreted.
            i += count;
            break;
        }
        default:
            err = Fmt("unsupported declaration token 0x%08X", tok);
            return false;
        }
    }
    return true;
}

}  // namespace vrn::shader
