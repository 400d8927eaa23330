// Shader programs of the Direct3D 8 layer: decoding and checking of vs/ps 1.x
// token streams and vertex declarations, a CPU interpreter (the reference the
// GL path is tested against) and translation to GLSL 3.30.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "d3d8_vsd.h"
#include "win_types.h"

namespace vrn::shader {

// ---- token format ----
enum Opcode : uint16_t {
    OP_NOP = 0,
    OP_MOV = 1,
    OP_ADD = 2,
    OP_SUB = 3,
    OP_MAD = 4,
    OP_MUL = 5,
    OP_RCP = 6,
    OP_RSQ = 7,
    OP_DP3 = 8,
    OP_DP4 = 9,
    OP_MIN = 10,
    OP_MAX = 11,
    OP_SLT = 12,
    OP_SGE = 13,
    OP_EXP = 14,
    OP_LOG = 15,
    OP_LIT = 16,
    OP_DST = 17,
    OP_LRP = 18,
    OP_FRC = 19,
    OP_M4x4 = 20,
    OP_M4x3 = 21,
    OP_M3x4 = 22,
    OP_M3x3 = 23,
    OP_M3x2 = 24,
    OP_TEXCOORD = 64,
    OP_TEXKILL = 65,
    OP_TEX = 66,
    OP_EXPP = 78,
    OP_LOGP = 79,
    OP_CND = 80,
    OP_DEF = 81,
    OP_COMMENT = 0xFFFE,
    OP_END = 0xFFFF,
};

constexpr DWORD TOKEN_END = 0x0000FFFFu;
constexpr DWORD INSTR_COISSUE = 0x40000000u;
constexpr DWORD PARAM_BIT = 0x80000000u;

enum RegType : uint8_t {
    REG_TEMP = 0,
    REG_INPUT = 1,
    REG_CONST = 2,
    REG_ADDR = 3,     // vertex shaders: a0
    REG_TEXTURE = 3,  // pixel shaders: t#
    REG_RASTOUT = 4,  // oPos, oFog, oPts
    REG_ATTROUT = 5,  // oD0, oD1
    REG_TEXCRDOUT = 6,
};
enum RastOut : uint8_t { RAST_POS = 0, RAST_FOG = 1, RAST_PTS = 2 };

enum SrcMod : uint8_t {
    SRC_NONE = 0,
    SRC_NEG = 1,
    SRC_BIAS = 2,
    SRC_BIASNEG = 3,
    SRC_SIGN = 4,  // _bx2
    SRC_SIGNNEG = 5,
    SRC_COMP = 6,  // 1-x
};

constexpr DWORD REGNUM_MASK = 0x00000FFFu;
constexpr int REGTYPE_SHIFT = 28;
constexpr DWORD REGTYPE_MASK = 0x70000000u;
constexpr DWORD ADDRMODE_RELATIVE = 1u << 13;
constexpr int WRITEMASK_SHIFT = 16;
constexpr int SWIZZLE_SHIFT = 16;
constexpr int SRCMOD_SHIFT = 24;
constexpr int DSTMOD_SHIFT = 20;
constexpr DWORD DSTMOD_SATURATE = 1u << DSTMOD_SHIFT;
constexpr int DSTSHIFT_SHIFT = 24;
constexpr DWORD NOSWIZZLE = 0xE4u;

// Register files.
constexpr int VS_INPUTS = 16, VS_TEMPS = 12, VS_CONSTS = 96, VS_TEXCOORDS = 8;
constexpr int PS_INPUTS = 2, PS_TEMPS = 2, PS_CONSTS = 8, PS_TEXTURES = 4;
constexpr int VS_MAX_SLOTS = 128;
constexpr int PS_MAX_TEX = 4, PS_MAX_ARITH = 8;

// ---- decoded program ----
struct Dst {
    uint8_t type = 0;
    uint16_t num = 0;
    uint8_t mask = 0xF;  // bit 0 = x
    bool sat = false;
    int8_t shift = 0;  // 1 = x2, 2 = x4, -1 = d2
};
struct Src {
    uint8_t type = 0;
    uint16_t num = 0;
    uint8_t swz[4] = {0, 1, 2, 3};
    uint8_t mod = SRC_NONE;
    bool rel = false;  // c[a0.x + num]
};
struct Instr {
    uint16_t op = OP_NOP;
    bool coissue = false;
    bool hasDst = false;
    uint8_t nsrc = 0;
    Dst dst;
    Src src[3];
    float def[4] = {0, 0, 0, 0};
};
struct Program {
    bool pixel = false;
    uint8_t major = 1, minor = 1;
    std::vector<Instr> code;
    size_t tokenCount = 0;  // including the end token
};

// Decodes a token stream. maxTokens bounds the read (the stream must end
// with the end token inside it). Checks the structure only: known opcodes,
// register files and numbers in range; err names the instruction.
bool Decode(const DWORD* tokens, size_t maxTokens, Program& out, std::string& err);

// Checks the rules the runtime enforces beyond structure (read ports,
// reads before writes, required outputs, masks, instruction counts). lines,
// when given, holds one source line per instruction for the message.
bool Validate(const Program& prog, const std::vector<int>* lines, std::string& err);

// Slots an instruction takes against the vs 1.1 limit of 128.
int InstructionSlots(uint16_t op);
// The mnemonic of an opcode ("m4x4"), or null.
const char* OpcodeName(uint16_t op);
// Operand counts: whether it writes a destination, and its source count.
bool OpcodeShape(uint16_t op, bool pixel, bool& hasDst, int& nsrc);
// Rows a matrix macro (m4x4 .. m3x2) computes, each from the next register
// of its second source; 0 for other opcodes.
int MacroRows(uint16_t op);
// printf into a string, for messages and register names (at most 511 bytes).
std::string Fmt(const char* f, ...) __attribute__((format(printf, 1, 2)));

// ---- vertex declaration ----
struct VertexElement {
    uint8_t stream = 0;
    uint8_t reg = 0;
    uint8_t type = 0;  // D3DVSDT_*
    uint16_t offset = 0;
};
struct ConstLoad {
    uint16_t reg = 0;
    float v[4] = {0, 0, 0, 0};
};
struct VertexDecl {
    std::vector<VertexElement> elements;
    std::vector<ConstLoad> constants;
    std::array<uint16_t, 16> strides{};  // bytes per vertex of each stream
};
// Parses declaration tokens up to D3DVSD_END (bounded by maxTokens).
// Tessellator tokens are refused.
bool ParseDeclaration(const DWORD* tokens, size_t maxTokens, VertexDecl& out, std::string& err);
// Bytes one element of a D3DVSDT type takes; 0 for an unknown type.
int DeclTypeSize(int type);
// GL vertex attribute format of a type: size (GL_BGRA for D3DCOLOR), type and
// normalisation, as the plain GL enum values.
struct GlAttribFormat {
    int size;
    unsigned type;
    bool normalized;
};
GlAttribFormat DeclTypeGlFormat(int type);

// ---- CPU interpreter ----
using Vec4 = std::array<float, 4>;

// Reads the declared registers of one vertex from stream data, with the
// conversions of each type; undeclared registers are (0, 0, 0, 1).
// streams[i] points at stream i's vertex (null when unbound).
void FetchVertex(const VertexDecl& decl, const uint8_t* const streams[16], Vec4 v[VS_INPUTS]);

struct VsOutput {
    Vec4 pos{0, 0, 0, 1};
    Vec4 d[2]{{1, 1, 1, 1}, {0, 0, 0, 0}};  // clamped to 0..1
    Vec4 t[VS_TEXCOORDS]{};
    float fog = 1.0f;                        // clamped to 0..1
    float pts = 1.0f;
    uint32_t written = 0;  // bit per output: see OutBit
};
enum OutBit : uint32_t { OUT_POS = 1, OUT_D0 = 2, OUT_D1 = 4, OUT_FOG = 8, OUT_PTS = 16, OUT_T0 = 32 };

// Runs a decoded vertex shader on one vertex. Constant reads outside
// 0..95 (through a0) give (0, 0, 0, 0).
void RunVertexShader(const Program& prog, const Vec4 v[VS_INPUTS], const Vec4 c[VS_CONSTS], VsOutput& out);

struct PsInput {
    Vec4 v[PS_INPUTS]{};                  // diffuse, specular
    Vec4 texcoord[PS_TEXTURES]{};
    Vec4 sample[PS_TEXTURES]{};            // what tex t# reads (the texture at texcoord)
};
// Runs a decoded pixel shader; returns r0 clamped to 0..1. killed is set by
// texkill.
Vec4 RunPixelShader(const Program& prog, const PsInput& in, const Vec4 c[PS_CONSTS], bool* killed);

// ---- GLSL ----
// Text for the device's shader interface (d3d8_shader_hook.h): the device
// declares the registers and outputs around it and applies clip-space
// mapping, the half-pixel offset, colour clamping and fog.
// Vertex programs define void vrn_vs_main(), reading vrn_v0..15 and vrn_c[96]
// and writing vrn_oPos, vrn_oD0/1, vrn_oT[8], vrn_oFog, vrn_oPts. Reads through
// a0 outside c0..c95 give (0, 0, 0, 0); diffuse left unwritten is white.
std::string TranslateVertexShader(const Program& prog);
// Pixel programs define vec4 vrn_ps_main() returning r0, reading vrn_iD0/1,
// vrn_iT[0..3], samplers vrn_s0..3 and vrn_pc[8].
std::string TranslatePixelShader(const Program& prog);

}  // namespace vrn::shader

class IVrnShaderProvider;
// The vs/ps 1.x translator as the device's shader provider; start-up
// installs it with VrnD3DSetShaderProvider.
IVrnShaderProvider* VrnGetShaderTranslator();
