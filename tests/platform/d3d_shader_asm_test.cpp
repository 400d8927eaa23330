/*
 * Checks three steps of the shader path without creating a device: assembling text into DWORD
 * tokens, decoding and checking a token stream, and parsing a vertex declaration. Most tests are
 * tables: a loop feeds each row's input to one function and compares the outcome with fixed tokens
 * or with a fragment of the error text. Good input is compared token for token, while bad input
 * must fail and say why. Rows are independent, so a new case needs no setup, but changing a
 * message in the assembler, decoder or parser means changing its row here.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "d3d_shader_test_util.h"
#include "testkit/shader_programs.h"

using namespace vrn::shader;
using shadertest::Assemble;
using shadertest::Assembled;

namespace {

// Gives the bit pattern of a float as it appears in a token stream, so F(1.0f) is 0x3F800000.
// Copying the bytes avoids both a numeric conversion and an aliasing violation.
DWORD F(float f)
{
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
}

// One instruction line and the tokens it must become. The version is kept apart because it selects
// the instruction set and the first token.
struct EncodeCase {
    const char* version;
    const char* line;
    std::vector<DWORD> tokens;  // between the version and the end token
};

// Instruction encodings: opcode token, destination and source parameters.
TEST(ShaderAssembler, EncodesInstructionsAsRuntimeTokens)
{
    // Worked example, the add row: in destination 0x80050001 the mask 5 is x (1) plus z (4) and
    // the low bits are register 1. Source 0x81F50002 has modifier 1, negation, and swizzle F5,
    // which packs y, y, w, w as two bits each from the low end: 1 + 4 + 48 + 192. A short swizzle
    // repeats its last letter, so v0.xy becomes 54 (x, y, y, y). In 0xA0E42018 bit 0x2000 marks a0
    // addressing and 0x18 is the offset 24. A leading + sets 0x40000000 in the opcode token.
    const EncodeCase cases[] = {
        {"vs.1.1", "mov r0, v0", {0x00000001, 0x800F0000, 0x90E40000}},
        {"vs.1.1", "add r1.xz, -r2.yyww, c3.x", {0x00000002, 0x80050001, 0x81F50002, 0xA0000003}},
        {"vs.1.1", "mad oD0, v1, c8, r0", {0x00000004, 0xD00F0000, 0x90E40001, 0xA0E40008, 0x80E40000}},
        {"vs.1.1", "m4x4 oPos, v0, c2", {0x00000014, 0xC00F0000, 0x90E40000, 0xA0E40002}},
        {"vs.1.1", "m4x3 r1, v0, c[a0.x + 24]", {0x00000015, 0x80070001, 0x90E40000, 0xA0E42018}},
        {"vs.1.1", "m3x2 oT1, v3, c[24 + a0.x]", {0x00000018, 0xE0030001, 0x90E40003, 0xA0E42018}},
        {"vs.1.1", "mov a0.x, r0.x", {0x00000001, 0xB0010000, 0x80000000}},
        {"vs.1.1", "mov oFog, v0.w", {0x00000001, 0xC0010001, 0x90FF0000}},
        {"vs.1.1", "mov oPts.x, c[a0.x]", {0x00000001, 0xC0010002, 0xA0E42000}},
        {"vs.1.1", "rcp r0.w, v0.xy", {0x00000006, 0x80080000, 0x90540000}},
        {"vs.1.1", "frc r0.xy, v0", {0x00000013, 0x80030000, 0x90E40000}},
        {"vs.1.1", "expp r0, v0.z", {0x0000004E, 0x800F0000, 0x90AA0000}},
        {"vs.1.1", "logp r0, v0.w", {0x0000004F, 0x800F0000, 0x90FF0000}},
        {"vs.1.1", "dst r0, v0, c1", {0x00000011, 0x800F0000, 0x90E40000, 0xA0E40001}},
        {"vs.1.1", "lit r0, v0", {0x00000010, 0x800F0000, 0x90E40000}},
        {"vs.1.1", "nop", {0x00000000}},
        {"ps.1.1", "tex t0", {0x00000042, 0xB00F0000}},
        {"ps.1.1", "texcoord t3", {0x00000040, 0xB00F0003}},
        {"ps.1.1", "mul_x2_sat r0.rgb, 1-t0, v0_bx2", {0x00000005, 0x81170000, 0xB6E40000, 0x94E40000}},
        {"ps.1.1", "+add_d2 r0.a, -c1_bias, t1.a", {0x40000002, 0x8F080000, 0xA3E40001, 0xB0FF0001}},
        {"ps.1.1", "lrp_x4 r1, c0, t0.b, -v1_bx2", {0x00000012, 0x820F0001, 0xA0E40000, 0xB0AA0000, 0x95E40001}},
        {"ps.1.1", "cnd r0, r0.a, t0, t1", {0x00000050, 0x800F0000, 0x80FF0000, 0xB0E40000, 0xB0E40001}},
        {"ps.1.1", "def c2, 0.5, -1, 2.5e1, 1.0f", {0x00000051, 0xA00F0002, F(0.5f), F(-1.0f), F(25.0f), F(1.0f)}},
    };
    for (const EncodeCase& c : cases) {
        std::string text = std::string(c.version) + "\n" + c.line + "\n";
        // Satisfy the output rules so that only the line under test matters.
        Assembled a = Assemble(text, D3DXASM_SKIPVALIDATION);
        ASSERT_EQ(a.hr, S_OK) << c.line << "\n" << a.errors;
        // Two extra tokens are the version and the end token. This has to be an ASSERT, since the
        // loop below indexes a.tokens by the expected length.
        ASSERT_EQ(a.tokens.size(), c.tokens.size() + 2) << c.line;
        // The high half tells the shader kind, FFFE for vertex and FFFF for pixel, and the low
        // half is version 1.1.
        EXPECT_EQ(a.tokens.front(), c.version[0] == 'v' ? 0xFFFE0101u : 0xFFFF0101u);
        EXPECT_EQ(a.tokens.back(), 0x0000FFFFu);
        for (size_t i = 0; i < c.tokens.size(); ++i)
            EXPECT_EQ(a.tokens[i + 1], c.tokens[i]) << c.line << " token " << i;
    }
}

TEST(ShaderAssembler, VertexDefsGoToTheStreamAndTheDeclarationConstants)
{
    // Version 1.0 is used here on purpose next to the 1.1 programs elsewhere, and it must survive
    // into the first token as 0100.
    Assembled a = Assemble("vs.1.0\ndef c5, 1, 2, 3, 4\nmov oPos, c5\n");
    ASSERT_EQ(a.hr, S_OK) << a.errors;
    EXPECT_EQ(a.tokens[0], 0xFFFE0100u);
    // The constants come back in declaration form, a D3DVSD_CONST header for one register starting
    // at c5 followed by its four floats, so a caller can splice them into a vertex declaration.
    const std::vector<DWORD> consts = {D3DVSD_CONST(5, 1), F(1), F(2), F(3), F(4)};
    EXPECT_EQ(a.constants, consts);
    Program p;
    std::string err;
    ASSERT_TRUE(Decode(a.tokens.data(), a.tokens.size(), p, err)) << err;
    // Two entries, the def and the mov: a def stays in the decoded code as an instruction of its
    // own, and its values are readable as floats again.
    ASSERT_EQ(p.code.size(), 2u);
    EXPECT_EQ(p.code[0].op, OP_DEF);
    EXPECT_EQ(p.code[0].def[3], 4.0f);

    // A pixel shader keeps its defs in the stream and returns no constants.
    Assembled ps = Assemble("ps.1.1\ndef c0, 0.5, 0.5, 0.5, 0.5\nmov r0, c0\n");
    ASSERT_EQ(ps.hr, S_OK) << ps.errors;
    EXPECT_TRUE(ps.constants.empty());
}

TEST(ShaderAssembler, CommentsMacrosAndCase)
{
    // The text mixes what the preprocessor must remove with what it must keep. The nonsense lines
    // sit in branches that are not taken, so any attempt to assemble them fails the test. Upper
    // case opcodes, registers and the version must assemble just like lower case ones, and macros
    // must be replaced inside brackets, with and without a0.
    const char* text =
        "; leading comment\n"
        "// another\n"
        "VS.1.1 /* block\n"
        "   comment over lines */\n"
        "#define WVP 2\n"
        "#define BONES 24\n"
        "#ifdef NOT_DEFINED\n"
        "bogus instruction here\n"
        "#else\n"
        "M4X4 OPOS, V0, C[WVP]\n"
        "#endif\n"
        "#if 0\n"
        "also bogus\n"
        "#endif\n"
        "mov a0.x, v1.x ; trailing comment\n"
        "mov oT0, c[a0.x + BONES]  // trailing comment\n";
    Assembled a = Assemble(text);
    ASSERT_EQ(a.hr, S_OK) << a.errors;
    // C[WVP] becomes c2 and ends up as 0xA0E40002; c[a0.x + BONES] becomes offset 24 with the
    // relative bit, 0xA0E42018. Comments leave no tokens behind.
    const std::vector<DWORD> want = {0xFFFE0101, 0x14,       0xC00F0000, 0x90E40000, 0xA0E40002, 0x1, 0xB0010000,
                                     0x90000001, 0x1,        0xE00F0000, 0xA0E42018, 0xFFFF};
    EXPECT_EQ(a.tokens, want);
}

// A source that must be refused. Because the message is searched for as a substring, a row may
// leave out the line number or the tail of the text.
struct ErrorCase {
    const char* text;
    const char* message;  // a part of the error text, with its line
};

TEST(ShaderAssembler, RejectsMalformedProgramsNamingLineAndFault)
{
    // Line numbers count from 1 and include the version line. Some rows hinge on a limit: m4x4
    // reads four registers in a row, so c93 would need c93 to c96, one past c95. Reads are checked
    // per component, hence writing r0.xy and then reading r0 complains about .zw only. The two
    // macro loops fail differently: A to B to A keeps its length and never settles, while A to B B
    // to A A A A doubles at each step and hits the length limit. Register case in the message
    // matters too, as oD0 is reported as od0.
    const ErrorCase cases[] = {
        {"", "(1): error: no version statement"},
        {"mov oPos, v0\n", "(1): error: \"mov\" before the version statement"},
        {"vs.2.0\nmov oPos, v0\n", "(1): error: vs.2.0 is not supported"},
        {"vs.1.1\nmovv oPos, v0\n", "(2): error: unknown instruction \"movv\""},
        {"vs.1.1\nmov oPos, v0\nmov r12, v0\n", "(3): error: r12 does not exist (r0 to r11)"},
        {"vs.1.1\nmov oPos, c96\n", "(2): error: c96 does not exist (c0 to c95)"},
        {"vs.1.1\nmov oPos, v16\n", "(2): error: v16 does not exist"},
        {"vs.1.1\nmov oPos, v0\nmov oT8, v0\n", "(3): error: oT8 does not exist"},
        {"vs.1.1\nmov oPos, v0, v1\n", "(2): error: mov takes 2 operands, 3 given"},
        {"vs.1.1\nadd oPos, v0\n", "(2): error: add takes 3 operands, 2 given"},
        {"vs.1.1\nmov oPos.xx, v0\n", "(2): error: bad write mask \".xx\""},
        {"vs.1.1\nmov oPos.yx, v0\n", "(2): error: bad write mask \".yx\""},
        {"vs.1.1\nmov oPos, v0.xq\n", "(2): error: bad swizzle \".xq\""},
        {"vs.1.1\nmov oPos, v0.xyzwx\n", "(2): error: bad swizzle"},
        {"vs.1.1\nmov v0, c0\n", "(2): error: v0 cannot be written"},
        {"vs.1.1\nmov c0, v0\n", "(2): error: c0 cannot be written"},
        {"vs.1.1\nmov oPos, oD0\n", "(2): error: od0 cannot be read"},
        {"vs.1.1\nadd oPos, v0, v1\n", "(2): error: add: reads two input registers (v0 and v1)"},
        {"vs.1.1\nadd oPos, c0, c1\n", "(2): error: add: reads two constant registers"},
        {"vs.1.1\nmov oPos, v0\nmov oD0, r3\n", "(3): error: mov: r3.xyzw is read before it is written"},
        {"vs.1.1\nmov r0.xy, v0\nmov oPos, r0\n", "(3): error: mov: r0.zw is read before it is written"},
        {"vs.1.1\nmov oPos, c[a0.x + 2]\n", "(2): error: mov: a0 is read before it is written"},
        {"vs.1.1\nmov oPos, c[a0.y + 2]\n", "(2): error: bad constant index"},
        {"vs.1.1\nmov oPos, c[a0.x - 2]\n", "(2): error: constant index \"a0.x-2\" is out of range"},
        {"vs.1.1\nmov oPos, c[100]\n", "(2): error: constant index \"100\" is out of range"},
        {"vs.1.1\nmov oPos, v[0]\n", "(2): error: \"v[0]\" is not a register"},
        {"vs.1.1\nadd a0.x, v0, c0\nmov oPos, v0\n", "(2): error: add: a0 can only be written with mov a0.x"},
        {"vs.1.1\nmov oPos.xyz, v0\n", "(2): error: oPos is not written in all four components"},
        {"vs.1.1\nmov oPos, v0\nmov oFog.y, v0\n", "(3): error: mov: oFog is a scalar"},
        {"vs.1.1\nmov oPos, v0\nfrc r0, v0\n", "(3): error: frc: the destination mask must be .y or .xy"},
        {"vs.1.1\nm4x4 r0, v0, c0\nm4x4 r1, r0, r0\nmov oPos, v0\n", "(3): error: m4x4: the destination r1 is also a source"},
        {"vs.1.1\nm4x4 oPos, v0, c0.x\n", "(2): error: m4x4: the matrix operand takes no swizzle or negation"},
        {"vs.1.1\nm4x4 oPos, v0, c93\n", "(2): error: m4x4: the matrix operand runs past the last register (c96)"},
        {"vs.1.1\nm4x4 oPos, c0, c4\n", "(2): error: m4x4: reads two constant registers"},
        {"vs.1.1\nm4x3 r0.xy, v0, c4\nmov oPos, v0\n", "(2): error: m4x3: the destination mask must be .xyz"},
        {"vs.1.1\nmov_sat oPos, v0\n", "(2): error: \"mov_sat\": vertex shader instructions take no modifiers"},
        {"vs.1.1\nmov oPos, v0_bx2\n", "(2): error: \"v0_bx2\": _bias and _bx2 are pixel shader modifiers"},
        {"vs.1.1\nlrp oPos, v0, c0, c1\n", "(2): error: lrp is not a vertex shader instruction"},
        {"vs.1.1\nmov oPos, v0\nvs.1.1\n", "(3): error: a second version statement"},
        {"vs.1.1\n/* open\nmov oPos, v0\n", "(2): error: the /* comment is not closed"},
        {"vs.1.1\n#include \"x.h\"\nmov oPos, v0\n", "(2): error: #include is not supported"},
        {"vs.1.1\n#define F(x) x\nmov oPos, v0\n", "(2): error: #define: macros with parameters are not supported"},
        {"vs.1.1\n#define A B\n#define B A\nmov oPos, A\n", "(4): error: macro expansion does not end"},
        {"vs.1.1\n#define A B B\n#define B A A\nmov oPos, A\n", "(4): error: macro expansion makes the line too long"},
        {"vs.1.1\n#ifdef X\nmov oPos, v0\n", "error: #if without #endif"},
        {"vs.1.1\n#endif\nmov oPos, v0\n", "(2): error: #endif without #if"},
        {"vs.1.1\ndef c0, 1, 2, x, 4\nmov oPos, v0\n", "(2): error: \"x\" is not a number"},
        {"ps.1.1\ntex t0\nmov r0, t0\ntex t1\n", "(4): error: tex: texture instructions must come before arithmetic ones"},
        {"ps.1.1\ntex t0\ntex t0\nmov r0, t0\n", "(3): error: tex: t0 is already loaded"},
        {"ps.1.1\nmov r0, t1\n", "(2): error: mov: t1.xyzw is read before it is written"},
        {"ps.1.1\nmov r0.rgb, v0\n", "error: r0, the result, is not written in all four components"},
        {"ps.1.1\nmov r0.rg, v0\n", "(2): error: mov: the write mask must be .rgba, .rgb or .a"},
        {"ps.1.1\nmov r0.rgb, v0\n+mov r0.rgb, v1\n", "(3): error: mov: a co-issued pair must write .rgb and .a"},
        {"ps.1.1\nmov r0, v0\ncnd r0, r1.a, v0, v1\n", "(3): error: cnd: the condition must be r0.a"},
        {"ps.1.1\nmov r0, v0.g\n", "(2): error: mov: only the .a and .b selectors are allowed"},
        {"ps.1.1\nmov_x3 r0, v0\n", "(2): error: \"mov_x3\": unknown instruction modifier _x3"},
        {"ps.1.1\nmov r0, -1-v0\n", "(2): error: \"-1-v0\": 1- cannot be combined with another modifier"},
        {"ps.1.1\nmov r0, v0_bias_bx2\n", "(2): error: \"v0_bias_bx2\": two source modifiers"},
        {"ps.1.1\ntexbem t1, t0\n", "(2): error: texbem is not supported"},
        {"ps.1.1\nmov r0, v2\n", "(2): error: v2 does not exist (v0 to v1)"},
        {"ps.1.1\nmov r0, c8\n", "(2): error: c8 does not exist (c0 to c7)"},
        {"ps.1.1\nmov r0, c[a0.x]\n", "(2): error: bad relative address"},
        {"ps.1.1\nmov r0, v0\nmov r0, v0\nmov r0, v0\nmov r0, v0\nmov r0, v0\nmov r0, v0\nmov r0, v0\nmov r0, v0\n"
         "mov r0, v0\n",
         "error: 9 arithmetic instructions; the limit is 8"},
    };
    for (const ErrorCase& c : cases) {
        Assembled a = Assemble(c.text);
        EXPECT_EQ(a.hr, D3DXERR_INVALIDDATA) << c.text;
        // A refused program must yield no tokens at all, so a caller that ignores the result code
        // has nothing half built to pass on.
        EXPECT_TRUE(a.tokens.empty()) << c.text;
        EXPECT_NE(a.errors.find(c.message), std::string::npos) << "source:\n" << c.text << "errors:\n" << a.errors;
    }
}

TEST(ShaderAssembler, ReportsEveryBadLineAndTooLongPrograms)
{
    // The good line between the two bad ones shows that assembly resumes after an error and that
    // line counting stays right.
    Assembled a = Assemble("vs.1.1\nfoo r0\nmov oPos, v0\nbar r1\n");
    EXPECT_NE(a.errors.find("(2): error: unknown instruction \"foo\""), std::string::npos) << a.errors;
    EXPECT_NE(a.errors.find("(4): error: unknown instruction \"bar\""), std::string::npos) << a.errors;

    std::string text = "vs.1.1\nmov oPos, v0\n";
    // The mov takes 1 slot, so 13 exp lines give 1 + 13 * 10 = 131. Twelve would give 121 and
    // still fit, which makes 13 the smallest count that goes over.
    for (int i = 0; i < 13; ++i)
        text += "exp r0, v0.x\n";  // 10 slots each
    a = Assemble(text);
    EXPECT_EQ(a.hr, D3DXERR_INVALIDDATA);
    EXPECT_NE(a.errors.find("the program takes 131 instruction slots; the limit is 128"), std::string::npos)
        << a.errors;
}

TEST(ShaderAssembler, DosLineEndsTabsAndEndOfFileMark)
{
    // Carriage returns, tabs between operands and a final 0x1A byte must change nothing: the
    // tokens equal those of a plain mov oPos, v0.
    Assembled a = Assemble("vs.1.1\r\n\tmov\toPos,\tv0\r\n\x1a");
    EXPECT_EQ(a.hr, S_OK) << a.errors;
    EXPECT_EQ(a.tokens, (std::vector<DWORD>{0xFFFE0101, 0x1, 0xC00F0000, 0x90E40000, 0xFFFF}));
}

TEST(ShaderAssembler, ApiEdges)
{
    // Null outputs are allowed, a null source with a length is not.
    EXPECT_EQ(D3DXAssembleShader("vs.1.1\nmov oPos, v0\n", 20, 0, nullptr, nullptr, nullptr), S_OK);
    // Starts as a non-null dummy that is never dereferenced, so the null check after the failed
    // call proves the output was cleared, not left untouched.
    LPD3DXBUFFER code = reinterpret_cast<LPD3DXBUFFER>(1);
    EXPECT_EQ(D3DXAssembleShader(nullptr, 4, 0, nullptr, &code, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(code, nullptr);
    // The length bounds the text; a NUL ends it early.
    const char text[] = "vs.1.1\nmov oPos, v0\n\0garbage";
    // Building the string from pointer and size keeps the embedded NUL and the garbage after it;
    // building it from the pointer alone would stop at the NUL and test nothing.
    Assembled a = Assemble(std::string(text, sizeof text));
    EXPECT_EQ(a.hr, S_OK) << a.errors;
    // Twelve characters are the 7 of the version line plus "mov o", so the cut leaves an
    // incomplete instruction.
    a = Assemble(std::string(text, 12));  // cut inside "mov oPos, v0"
    EXPECT_EQ(a.hr, D3DXERR_INVALIDDATA);

    LPD3DXBUFFER buf = nullptr;
    // A new buffer starts with one reference, which is why AddRef gives 2. The second Release
    // gives 0 and ends its life, so buf must not be used after it. The last byte read as 0 shows
    // the memory is cleared up to its end.
    ASSERT_EQ(D3DXCreateBuffer(8, &buf), S_OK);
    EXPECT_EQ(buf->GetBufferSize(), 8u);
    EXPECT_EQ(static_cast<const uint8_t*>(buf->GetBufferPointer())[7], 0);
    EXPECT_EQ(buf->AddRef(), 2u);
    EXPECT_EQ(buf->Release(), 1u);
    EXPECT_EQ(buf->Release(), 0u);
}

TEST(ShaderAssembler, ProgramSetAssembles)
{
    const testkit::ShaderSource* progs = testkit::ShaderPrograms();
    // The count is fixed here and must be kept in step with the table, which is indexed directly.
    for (int i = 0; i < 18; ++i) {
        Assembled a = Assemble(progs[i].text);
        EXPECT_EQ(a.hr, S_OK) << progs[i].name << "\n" << a.errors;
    }
    // Programs written out in place, run with validation on. They cover partial writes built up
    // over several lines, a co-issued .rgb and .a pair, and four textures blended by nested lrp
    // instructions.
    for (const char* builtin : {
             "vs.1.1\nmul r0.xy, v0.xy, c1.xy\nadd r0.xy, r0.xy, r0.xy\nadd oPos.xy, r0.xy, -c0.xx\nmov oPos.zw, c0.yx\n"
             "mov oT0, v1\n",
             "ps.1.1\ntex t0\nmul r0, v0, t0\ndp3 r0.rgb, r0, c0\n+mul r0.a, v0.a, t0.a\n",
             "ps.1.1\ntex t0\ntex t1\ntex t2\ntex t3\nlrp r0, c0, t0, t1\nlrp r1, c0, t2, t3\nlrp r0, c0, r0, r1\n",
         }) {
        Assembled a = Assemble(builtin);
        EXPECT_EQ(a.hr, S_OK) << builtin << "\n" << a.errors;
    }
}

// Token streams handed to the device directly are checked as well.
TEST(ShaderDecoder, RejectsBrokenTokenStreams)
{
    struct Case {
        std::vector<DWORD> tokens;
        const char* message;
    };
    // Most rows break one field of a valid stream. 0x99 is decimal 153, and 0x42 is 66, the tex
    // opcode, valid for pixel shaders only. 0x800F000C names r12, one past r11. 0x90E42000 sets
    // the relative bit on an input register, 0x10E40000 lacks the top bit that marks a parameter,
    // and 0x80000000 has no mask bits. In 0x00FFFFFE the comment length is 0xFF, 255 DWORDs, while
    // only the end token follows. Pixel version 1.1 has just r0 and r1, so r2 is refused.
    const Case cases[] = {
        {{}, "empty"},
        {{0x12345678, 0xFFFF}, "bad version token"},
        {{0xFFFE0200, 0xFFFF}, "vs.2.0 is not supported"},
        {{0xFFFE0101, 0x1, 0x800F0000}, "ends inside it"},
        {{0xFFFE0101, 0x1, 0x800F0000, 0x90E40000}, "no end token"},
        {{0xFFFE0101, 0x99, 0xFFFF}, "opcode 153 is not a vs 1.x instruction"},
        {{0xFFFE0101, 0x42, 0xB00F0000, 0xFFFF}, "opcode 66 is not a vs 1.x instruction"},
        {{0xFFFE0101, 0x1, 0x800F000C, 0x90E40000, 0xFFFF}, "r12 cannot be written"},
        {{0xFFFE0101, 0x1, 0x800F0000, 0x90E40010, 0xFFFF}, "v16 cannot be read"},
        {{0xFFFE0101, 0x1, 0x800F0000, 0x90E42000, 0xFFFF}, "v0 (relative) cannot be read"},
        {{0xFFFE0101, 0x1, 0x800F0000, 0x10E40000, 0xFFFF}, "bad source token"},
        {{0xFFFE0101, 0x1, 0x810F0000, 0x90E40000, 0xFFFF}, "bad destination token"},
        {{0xFFFE0101, 0x1, 0x80000000, 0x90E40000, 0xFFFF}, "empty write mask"},
        {{0xFFFE0101, 0x40000001, 0x800F0000, 0x90E40000, 0xFFFF}, "co-issue is for pixel shaders only"},
        {{0xFFFE0101, 0x00FFFFFE, 0xFFFF}, "comment runs past the end"},
        {{0xFFFF0101, 0x1, 0x800F0002, 0x90E40000, 0xFFFF}, "r2 cannot be written"},
        {{0xFFFF0101, 0x1, 0x800F0000, 0x97E40000, 0xFFFF}, "bad source token"},
    };
    for (const Case& c : cases) {
        Program p;
        std::string err;
        // The length travels with the pointer so that a cut stream is noticed before reading past
        // it. For the empty row data() may be null, so a length of 0 has to be handled without a
        // read.
        EXPECT_FALSE(Decode(c.tokens.data(), c.tokens.size(), p, err));
        EXPECT_NE(err.find(c.message), std::string::npos) << "got: " << err;
    }
    // A comment is skipped.
    const std::vector<DWORD> ok = {0xFFFE0101, 0x0001FFFE, 0x12345678, 0x1, 0xC00F0000, 0x90E40000, 0xFFFF};
    Program p;
    std::string err;
    ASSERT_TRUE(Decode(ok.data(), ok.size(), p, err)) << err;
    EXPECT_EQ(p.code.size(), 1u);
    EXPECT_EQ(p.tokenCount, ok.size());
}

TEST(ShaderDeclaration, ParsesStreamsTypesSkipsAndConstants)
{
    // Offsets are never stated in a declaration; they follow from the order and size of what
    // precedes an element within its stream. D3DVSD_SKIP counts DWORDs, so 2 skips 8 bytes.
    // Selecting a new stream starts again at offset 0, and the constants occupy c7 and c8.
    const DWORD decl[] = {D3DVSD_STREAM(0),
                          D3DVSD_REG(0, D3DVSDT_FLOAT3),
                          D3DVSD_REG(1, D3DVSDT_FLOAT1),
                          D3DVSD_REG(2, D3DVSDT_D3DCOLOR),
                          D3DVSD_SKIP(2),
                          D3DVSD_REG(3, D3DVSDT_UBYTE4),
                          D3DVSD_STREAM(1),
                          D3DVSD_REG(4, D3DVSDT_SHORT2),
                          D3DVSD_REG(5, D3DVSDT_FLOAT4),
                          D3DVSD_CONST(7, 2),
                          F(1), F(2), F(3), F(4), F(5), F(6), F(7), F(8),
                          D3DVSD_END()};
    // These four pin the macros themselves, so a parser failure below cannot come from a wrong
    // header. In 0x40040002 the type D3DCOLOR (4) sits at bit 16 and the register (2) in the low
    // bits; in 0x84000007 the count 2 sits at bit 25 and the first register is 7.
    EXPECT_EQ(decl[0], 0x20000000u);
    EXPECT_EQ(decl[3], 0x40040002u);
    EXPECT_EQ(decl[4], 0x50020000u);
    EXPECT_EQ(decl[9], 0x84000007u);
    VertexDecl d;
    std::string err;
    ASSERT_TRUE(ParseDeclaration(decl, sizeof decl / 4, d, err)) << err;
    ASSERT_EQ(d.elements.size(), 6u);
    EXPECT_EQ(d.elements[3].offset, 28);  // 12 + 4 + 4 + 8 skipped
    EXPECT_EQ(d.elements[3].type, D3DVSDT_UBYTE4);
    EXPECT_EQ(d.elements[4].stream, 1);
    EXPECT_EQ(d.elements[5].offset, 4);
    // Stream 0 is 28 + 4 for the UBYTE4, and stream 1 is SHORT2 (4) plus FLOAT4 (16).
    EXPECT_EQ(d.strides[0], 32);
    EXPECT_EQ(d.strides[1], 20);
    ASSERT_EQ(d.constants.size(), 2u);
    EXPECT_EQ(d.constants[1].reg, 8);
    EXPECT_EQ(d.constants[1].v[3], 8.0f);

    struct Bad {
        std::vector<DWORD> tokens;
        const char* message;
    };
    // Three rows rest on sums. D3DVSD_CONST(94, 3) would fill c94 to c96, one past c95.
    // D3DVSD_CONST(0, 2) needs eight values but only five DWORDs follow, the end token among them.
    // The long stream has 17 skips of 60 bytes plus one FLOAT4, 1020 + 16 = 1036 bytes, just over
    // 1024.
    const Bad bad[] = {
        {{D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3)}, "no end token"},
        {{D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_END()}, "before any stream"},
        {{D3DVSD_STREAM(0), D3DVSD_REG(0, 9), D3DVSD_END()}, "unknown data type 9"},
        {{D3DVSD_STREAM(0), D3DVSD_REG(16, D3DVSDT_FLOAT3), D3DVSD_END()}, "v16 is beyond"},
        {{D3DVSD_STREAM(0), D3DVSD_REG(1, D3DVSDT_FLOAT3), D3DVSD_REG(1, D3DVSDT_FLOAT3), D3DVSD_END()},
         "v1 is declared twice"},
        {{D3DVSD_CONST(94, 3), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, D3DVSD_END()}, "beyond c95"},
        {{D3DVSD_CONST(0, 2), 0, 0, 0, 0, D3DVSD_END()}, "runs past the end"},
        {{D3DVSD_STREAM_TESS(), D3DVSD_END()}, "tessellator"},
        {{D3DVSD_STREAM(2), D3DVSD_SKIP(15), D3DVSD_SKIP(15), D3DVSD_SKIP(15), D3DVSD_SKIP(15), D3DVSD_SKIP(15),
          D3DVSD_REG(0, D3DVSDT_FLOAT4), D3DVSD_SKIP(15), D3DVSD_SKIP(15), D3DVSD_SKIP(15), D3DVSD_SKIP(15),
          D3DVSD_SKIP(15), D3DVSD_SKIP(15), D3DVSD_SKIP(15), D3DVSD_SKIP(15), D3DVSD_SKIP(15), D3DVSD_SKIP(15),
          D3DVSD_SKIP(15), D3DVSD_SKIP(15), D3DVSD_END()},
         "stream 2 is longer than 1024 bytes"},
        {{D3DVSD_TESSUV(3), D3DVSD_END()}, "unsupported declaration token"},
    };
    for (const Bad& b : bad) {
        EXPECT_FALSE(ParseDeclaration(b.tokens.data(), b.tokens.size(), d, err));
        EXPECT_NE(err.find(b.message), std::string::npos) << "got: " << err;
    }
}

}  // namespace
