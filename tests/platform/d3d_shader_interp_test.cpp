/*
 * Assembles short vertex and pixel programs, runs them through the interpreter and compares the
 * outputs with values worked out by hand. Program text goes through shadertest::Build to a decoded
 * Program, which RunVertexShader or RunPixelShader executes over plain arrays of inputs and
 * constants, and ExpectVec compares the resulting vectors. The two table tests wrap a one-case
 * body in fixed surrounding code, so a row depends on the constants and registers set up next to
 * its table. The fetch and skinning tests start earlier: ParseDeclaration must succeed before
 * FetchVertex can turn raw stream bytes into the input registers.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "d3d_shader_test_util.h"
#include "testkit/shader_programs.h"

using namespace vrn::shader;

namespace {

// Expected from rcp and rsq when the operand is zero.
constexpr float kInf = std::numeric_limits<float>::infinity();

// The tolerance is relative above magnitude 1 and absolute below it: a wanted 200 may be off by
// 0.002, a wanted 0.25 by 0.00001.
void ExpectVec(const Vec4& got, const Vec4& want, const std::string& what, float tol = 1e-5f)
{
    for (int k = 0; k < 4; ++k) {
        // Infinity and FLT_MAX need an exact match. The difference of two infinities is NaN, which
        // EXPECT_NEAR rejects, and a tolerance scaled by FLT_MAX would accept almost any large
        // number.
        if (std::isinf(want[k]) || std::fabs(want[k]) == FLT_MAX)
            EXPECT_EQ(got[k], want[k]) << what << " component " << k;
        else
            EXPECT_NEAR(got[k], want[k], tol * std::fmax(1.0f, std::fabs(want[k]))) << what << " component " << k;
    }
}

// The body runs after a prologue that loads r1 to r3. All four components of oT0 are compared, so
// a row with a write mask expects 0 in the components it leaves out.
struct VsCase {
    const char* body;  // writes oT0; r1, r2, r3 hold c1, c2, c3
    Vec4 want;
};

// Constants of the instruction table.
void TableConstants(Vec4 c[VS_CONSTS])
{
    // Registers not set below carry their own index, so a read that goes to the wrong place gives
    // a recognisable value: c12 yields 112 in x.
    for (int i = 0; i < VS_CONSTS; ++i)
        c[i] = {100.0f + i, 0, 0, 0};
    c[1] = {1, -2, 0.5f, 4};
    c[2] = {3, 0.25f, -1, 2};
    c[3] = {0.5f, 0.5f, 0.5f, 0.5f};
    // x is the zero operand for rcp, rsq and log. z is negative to show that logp takes the
    // absolute value: 0.0625 is 2^-4, hence exponent -4 and mantissa 1. For w, 6 = 1.5 * 2^2 gives
    // 2 and 1.5.
    c[4] = {0, 1, -0.0625f, 6};
    // y and z check how a0 is loaded. 1.9 becomes 1, so it is not rounded to nearest, and -0.5
    // becomes -1, so it is floored and not truncated: c[a0.x + 9] then reads c8.
    c[5] = {2.5f, 1.9f, -0.5f, 200};
    // The negative x separates floor from truncation: -1.25 floors to -2, so frc gives 0.75 and
    // expp gives 2^-2 = 0.25 in its first component.
    c[6] = {-1.25f, 2.75f, 0.5f, 0.25f};
    // a matrix in c8..c11 (rows as the shader reads them)
    c[8] = {1, 2, 3, 4};
    // With r1 = (1, -2, 0.5, 4), m4x4 takes one dot product per row: c8 gives 1 - 4 + 1.5 + 16 =
    // 14.5 and c9 gives -2 - 4 = -6. The m3 forms leave out the w term, so c8 gives -1.5.
    c[9] = {0, 1, 0, -1};
    c[10] = {2, 0, 0, 0.5f};
    c[11] = {0, 0, -1, 1};
}

TEST(ShaderInterpreter, VertexInstructionsAgainstHandValues)
{
    // Rows that need care: lit computes y to the power w, so c6.zwyy gives 0.25^2.75 = 0.0221, and
    // a negative x or y makes the specular term 0. Relative reads at index -1 and at index 96
    // return zeros instead of touching memory outside the array. A def inside the program wins
    // over the constant passed in by the caller, also when it is reached through a0.
    const VsCase cases[] = {
        {"mov oT0, r1", {1, -2, 0.5f, 4}},
        {"mov oT0, -r1.wzyx", {-4, -0.5f, 2, -1}},
        {"mov oT0.xz, r1.y", {-2, 0, -2, 0}},
        {"mov oT0, r1.xy", {1, -2, -2, -2}},
        {"add oT0, r1, r2", {4, -1.75f, -0.5f, 6}},
        {"sub oT0, r1, r2", {-2, -2.25f, 1.5f, 2}},
        {"add oT0, r1, -r2", {-2, -2.25f, 1.5f, 2}},
        {"mul oT0, r1, r2", {3, -0.5f, -0.5f, 8}},
        {"mad oT0, r1, r2, r3", {3.5f, 0, 0, 8.5f}},
        {"mad oT0, r1, r2, -r3", {2.5f, -1, -1, 7.5f}},
        {"dp3 oT0, r1, r2", {2, 2, 2, 2}},
        {"dp4 oT0, r1, r2", {10, 10, 10, 10}},
        {"dp4 oT0.y, r1, c2", {0, 10, 0, 0}},
        {"min oT0, r1, r2", {1, -2, -1, 2}},
        {"max oT0, r1, r2", {3, 0.25f, 0.5f, 4}},
        {"slt oT0, r1, r2", {1, 1, 0, 0}},
        {"sge oT0, r1, r2", {0, 0, 1, 1}},
        {"sge oT0, r1, r1", {1, 1, 1, 1}},
        {"rcp oT0, r1.w", {0.25f, 0.25f, 0.25f, 0.25f}},
        {"rcp oT0, r1.x", {1, 1, 1, 1}},
        {"rcp oT0, c4.x", {kInf, kInf, kInf, kInf}},
        {"rcp oT0, r2", {0.5f, 0.5f, 0.5f, 0.5f}},  // no swizzle: w
        {"rsq oT0, r1.w", {0.5f, 0.5f, 0.5f, 0.5f}},
        {"rsq oT0, -r1.w", {0.5f, 0.5f, 0.5f, 0.5f}},
        {"rsq oT0, c4.x", {kInf, kInf, kInf, kInf}},
        {"rsq oT0, r2.w", {0.70710678f, 0.70710678f, 0.70710678f, 0.70710678f}},
        {"exp oT0, r1.y", {0.25f, 0.25f, 0.25f, 0.25f}},
        {"exp oT0, c5.x", {5.656854f, 5.656854f, 5.656854f, 5.656854f}},
        {"log oT0, r1.w", {2, 2, 2, 2}},
        {"log oT0, -r1.w", {2, 2, 2, 2}},
        {"log oT0, c4.x", {-FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX}},
        {"expp oT0, c5.x", {4, 0.5f, 5.656854f, 1}},
        {"expp oT0, c6.x", {0.25f, 0.75f, 0.42044820f, 1}},
        {"logp oT0, r1.w", {2, 1, 2, 1}},
        {"logp oT0, c4.w", {2, 1.5f, 2.5849625f, 1}},
        {"logp oT0, c4.z", {-4, 1, -4, 1}},
        {"logp oT0, c4.x", {-FLT_MAX, 1, -FLT_MAX, 1}},
        {"lit oT0, c3", {1, 0.5f, 0.70710678f, 1}},
        {"lit oT0, c6.zwyy", {1, 0.5f, 0.022097087f, 1}},
        {"lit oT0, -c3", {1, 0, 0, 1}},
        {"lit oT0, c1.xyzx", {1, 1, 0, 1}},
        {"lit oT0, c4.yyyw", {1, 1, 1, 1}},
        {"dst oT0, r1, r2", {1, -0.5f, 0.5f, 2}},
        {"frc oT0.xy, c6", {0.75f, 0.75f, 0, 0}},
        {"frc oT0.y, -c6.y", {0, 0.25f, 0, 0}},
        {"m4x4 oT0, r1, c8", {14.5f, -6, 4, 3.5f}},
        {"m4x3 oT0.xyz, r1, c8", {14.5f, -6, 4, 0}},
        {"m3x4 oT0, r1, c8", {-1.5f, -2, 2, -0.5f}},
        {"m3x3 oT0.xyz, r1, c8", {-1.5f, -2, 2, 0}},
        {"m3x2 oT0.xy, r1, c8", {-1.5f, -2, 0, 0}},
        {"m4x4 oT0, -r1.wzyx, c8", {-3, 0.5f, -8.5f, -3}},
        {"mov a0.x, c5.y\nmov oT0, c[a0.x + 7]", {1, 2, 3, 4}},
        {"mov a0.x, c5.z\nmov oT0, c[a0.x + 9]", {1, 2, 3, 4}},
        {"mov a0.x, c5.z\nmov oT0, c[a0.x]", {0, 0, 0, 0}},
        {"mov a0.x, c5.y\nmov oT0, c[a0.x + 95]", {0, 0, 0, 0}},
        {"mov a0.x, c1.x\nm4x4 oT0, r1, c[a0.x + 7]", {14.5f, -6, 4, 3.5f}},
        {"mov a0.x, c1.x\nmov r0, c1\nmov r0.yw, c[a0.x + 1].z\nmov oT0, r0", {1, -1, 0.5f, -1}},
        {"def c1, 9, 8, 7, 6\nmov oT0, c1", {9, 8, 7, 6}},
        {"def c20, 9, 8, 7, 6\nmov a0.x, c5.y\nmov oT0, c[a0.x + 19]", {9, 8, 7, 6}},
    };
    Vec4 c[VS_CONSTS];
    TableConstants(c);
    Vec4 v[VS_INPUTS] = {};
    for (const VsCase& k : cases) {
        // A vs.1.1 instruction can read just one constant register, so c1 to c3 are copied to
        // temporaries for the rows with several operands. oPos is written because a vertex shader
        // has to produce a position.
        std::string text = std::string("vs.1.1\nmov oPos, v0\nmov r1, c1\nmov r2, c2\nmov r3, c3\n") + k.body + "\n";
        Program p = shadertest::Build(text);
        // Build has already recorded the failure, so the row is skipped and the rest of the table
        // still runs.
        if (p.code.empty())
            continue;
        VsOutput out;
        RunVertexShader(p, v, c, out);
        ExpectVec(out.t[0], k.want, k.body);
    }
}

TEST(ShaderInterpreter, VertexOutputsClampAndDefaults)
{
    Program p = shadertest::Build(
        "vs.1.1\nmov oPos, v0\nmov oD0, c0\nmov oD1, -c0\nmov oFog.x, c0.y\nmov oT1.xy, c0\nmov oPts.x, c0.z\n");
    Vec4 c[VS_CONSTS] = {};
    // Values above 1 and below 0 make clamping visible: oD0 becomes (1, 1, 0.5, 0), and the
    // negated copy in oD1 becomes (0, 0, 0, 1).
    c[0] = {2, 1.5f, 0.5f, -1};
    Vec4 v[VS_INPUTS] = {};
    v[0] = {1, 2, 3, 4};
    VsOutput out;
    RunVertexShader(p, v, c, out);
    ExpectVec(out.pos, {1, 2, 3, 4}, "oPos");
    ExpectVec(out.d[0], {1, 1, 0.5f, 0}, "oD0 clamped");
    ExpectVec(out.d[1], {0, 0, 0, 1}, "oD1 clamped");
    EXPECT_EQ(out.fog, 1.0f);
    EXPECT_EQ(out.pts, 0.5f);
    // Texture coordinates are not clamped, so 2 and 1.5 survive, and the components outside the
    // .xy mask read as 0.
    ExpectVec(out.t[1], {2, 1.5f, 0, 0}, "oT1");
    // The mask has one bit per output register; the bit for oT1 is the one for oT0 shifted by the
    // texture index.
    EXPECT_EQ(out.written, OUT_POS | OUT_D0 | OUT_D1 | OUT_FOG | OUT_PTS | (OUT_T0 << 1));

    // Unwritten outputs: white diffuse, black specular, no fog.
    Program q = shadertest::Build("vs.1.1\nmov oPos, v0\n");
    // The same out is passed again on purpose of the check: RunVertexShader has to reset the
    // colours, fog and written mask left there by the previous program.
    RunVertexShader(q, v, c, out);
    ExpectVec(out.d[0], {1, 1, 1, 1}, "default oD0");
    ExpectVec(out.d[1], {0, 0, 0, 0}, "default oD1");
    EXPECT_EQ(out.fog, 1.0f);
    EXPECT_EQ(out.written, static_cast<uint32_t>(OUT_POS));
}

TEST(ShaderInterpreter, FetchesDeclaredTypes)
{
    // Offsets follow from the order and size of the elements: in stream 0 the float sits at byte
    // 0, the colour at 4, the ubytes at 8, SHORT2 at 12 and SHORT4 at 16, for 24 bytes in total.
    // Stream 1 starts again at 0.
    const DWORD decl[] = {D3DVSD_STREAM(0),
                          D3DVSD_REG(0, D3DVSDT_FLOAT1),
                          D3DVSD_REG(1, D3DVSDT_D3DCOLOR),
                          D3DVSD_REG(2, D3DVSDT_UBYTE4),
                          D3DVSD_REG(3, D3DVSDT_SHORT2),
                          D3DVSD_REG(4, D3DVSDT_SHORT4),
                          D3DVSD_STREAM(1),
                          D3DVSD_REG(5, D3DVSDT_FLOAT3),
                          D3DVSD_END()};
    VertexDecl d;
    std::string err;
    ASSERT_TRUE(ParseDeclaration(decl, sizeof decl / 4, d, err)) << err;
    uint8_t s0[24] = {};
    float f = 2.5f;
    std::memcpy(s0, &f, 4);
    const uint8_t color[4] = {0x33, 0x66, 0x99, 0xFF};  // B, G, R, A
    std::memcpy(s0 + 4, color, 4);
    const uint8_t idx[4] = {2, 5, 200, 255};
    std::memcpy(s0 + 8, idx, 4);
    // The first two values feed the SHORT2 element and the last four the SHORT4 element.
    const int16_t sh[6] = {-3, 7, 1, -2, 3, -4};
    std::memcpy(s0 + 12, sh, 12);
    const float s1[3] = {1, 2, 3};
    const uint8_t* streams[16] = {s0, reinterpret_cast<const uint8_t*>(s1)};
    // Left uninitialised, so the check on v[6] also shows that FetchVertex fills registers the
    // declaration does not mention.
    Vec4 v[VS_INPUTS];
    FetchVertex(d, streams, v);
    ExpectVec(v[0], {2.5f, 0, 0, 1}, "float1");
    // The bytes are stored blue first but arrive as red, green, blue, alpha, scaled to 0..1.
    // UBYTE4 below keeps both its order and its integer values.
    ExpectVec(v[1], {0x99 / 255.0f, 0x66 / 255.0f, 0x33 / 255.0f, 1}, "d3dcolor");
    ExpectVec(v[2], {2, 5, 200, 255}, "ubyte4");
    // Components the type does not supply are filled from (0, 0, 0, 1).
    ExpectVec(v[3], {-3, 7, 0, 1}, "short2");
    ExpectVec(v[4], {1, -2, 3, -4}, "short4");
    ExpectVec(v[5], {1, 2, 3, 1}, "float3");
    ExpectVec(v[6], {0, 0, 0, 1}, "undeclared");
    // An unbound stream leaves its registers at the default.
    const uint8_t* onlyFirst[16] = {s0};
    FetchVertex(d, onlyFirst, v);
    ExpectVec(v[5], {0, 0, 0, 1}, "unbound stream");
}

// Two bones picked by D3DCOLOR-packed index bytes, scaled by c0.w = 765.01
// into register offsets (3 per bone from c24), as the skinned meshes do.
TEST(ShaderInterpreter, SkinningPicksBonesFromPackedIndices)
{
    const testkit::ShaderSource& skn = testkit::ShaderPrograms()[5];
    // The program is picked by position, so this stops the test if the list is ever reordered.
    ASSERT_STREQ(skn.name, "skn._vs");
    Program p = shadertest::Build(skn.text);
    VertexDecl d;
    std::string err;
    ASSERT_TRUE(ParseDeclaration(testkit::ShaderDeclTokens(testkit::DECL_C), 64, d, err)) << err;
    // The vertex buffer built below is 48 bytes long and relies on this stride.
    EXPECT_EQ(d.strides[0], 48);

    Vec4 c[VS_CONSTS] = {};
    // An index byte arrives divided by 255, so multiplying by 765 gives three times the index. The
    // extra 0.01 keeps rounding from landing just under a whole number, which the floor in a0
    // would turn into the register before: byte 23 gives about 69.001, not 68.999.
    c[0] = {1.0f, 0.0f, 0.5f, 765.01f};
    for (int r = 0; r < 4; ++r) {
        c[2 + r] = {0, 0, 0, 0};
        c[2 + r][r] = 1.0f;  // identity view-projection
    }
    c[8] = {1, 1, 1, 1};
    // Bone k: identity rotation, translation (k, 10k, -k).
    for (int k = 0; k < 24; ++k) {
        // A bone takes three registers with its translation in w. The last one, bone 23, ends at
        // c95.
        c[24 + 3 * k] = {1, 0, 0, static_cast<float>(k)};
        c[25 + 3 * k] = {0, 1, 0, 10.0f * k};
        c[26 + 3 * k] = {0, 0, 1, -static_cast<float>(k)};
    }
    // i0 is weighted by w and i1 by 1 - w. The rows cover full weight on one bone, the first and
    // last bone, and the same bone twice.
    struct Case {
        uint8_t i0, i1;
        float w;
    };
    for (const Case& cs : {Case{2, 5, 0.25f}, Case{0, 23, 1.0f}, Case{23, 1, 0.5f}, Case{17, 17, 0.0f}}) {
        uint8_t vtx[48] = {};
        const float pos[3] = {1, 2, 3};
        std::memcpy(vtx, pos, 12);
        std::memcpy(vtx + 12, &cs.w, 4);
        vtx[16] = cs.i0;
        vtx[17] = cs.i1;
        const uint8_t* streams[16] = {vtx};
        Vec4 v[VS_INPUTS];
        FetchVertex(d, streams, v);
        VsOutput out;
        RunVertexShader(p, v, c, out);
        // The bones differ only in a translation proportional to their number, so blending two of
        // them equals moving by the weighted number. For 2 and 5 at 0.25, k = 0.5 + 3.75 = 4.25
        // and the position is (5.25, 44.5, -1.25).
        float k = cs.w * cs.i0 + (1 - cs.w) * cs.i1;
        ExpectVec(out.pos, {1 + k, 2 + 10 * k, 3 - k, 1}, "skinned position " + std::to_string(cs.i0) + "/" +
                                                              std::to_string(cs.i1));
    }
}

// want is given before the final mapping to 0..1; the test applies the same mapping to it.
struct PsCase {
    const char* body;  // writes r1; r0 = r1 * 0.5 + 0.5 shows -1..1
    Vec4 want;         // r1
};

TEST(ShaderInterpreter, PixelInstructionsAndModifiers)
{
    // Results are clamped to -1..1 after the scale, so mov_x4 turns -0.3 into -1. _bias subtracts
    // 0.5 and _bx2 doubles that, taking 0.25 to -0.5. cnd picks its first source when r0.a is
    // above 0.5. In the paired row, both halves read r1 before either writes it: alpha gets the
    // old blue, 1, and not the new 0.75.
    const PsCase cases[] = {
        {"mov r1, v0", {0.5f, 0.25f, 1, 0.75f}},
        {"mov r1, -v0", {-0.5f, -0.25f, -1, -0.75f}},
        {"mov r1, 1-v0", {0.5f, 0.75f, 0, 0.25f}},
        {"mov r1, v0_bias", {0, -0.25f, 0.5f, 0.25f}},
        {"mov r1, -v0_bias", {0, 0.25f, -0.5f, -0.25f}},
        {"mov r1, v0_bx2", {0, -0.5f, 1, 0.5f}},
        {"mov r1, -v0_bx2", {0, 0.5f, -1, -0.5f}},
        {"mov r1, v0.a", {0.75f, 0.75f, 0.75f, 0.75f}},
        {"mov r1, v0.b", {1, 1, 1, 1}},
        {"mov_x2 r1, v0", {1, 0.5f, 1, 1}},
        {"mov_x4 r1, v1", {0.4f, 0.8f, -1, 1}},
        {"mov_d2 r1, v0", {0.25f, 0.125f, 0.5f, 0.375f}},
        {"mov_sat r1, -v0", {0, 0, 0, 0}},
        {"add r1, v0, v1", {0.6f, 0.45f, 0.7f, 1}},
        {"sub r1, v0, v1", {0.4f, 0.05f, 1, 0.5f}},
        {"mul r1, v0, v1", {0.05f, 0.05f, -0.3f, 0.1875f}},
        {"mad r1, v0, v1, c1", {-0.45f, -0.45f, -0.8f, -0.3125f}},
        {"dp3 r1, v0, v1", {-0.2f, -0.2f, -0.2f, -0.2f}},
        {"lrp r1, c2, v0, v1", {0.3f, 0.225f, 0.35f, 0.5f}},
        {"mov r0, v0\ncnd r1, r0.a, v0, v1", {0.5f, 0.25f, 1, 0.75f}},
        {"mov r0, v1\ncnd r1, r0.a, v0, v1", {0.1f, 0.2f, -0.3f, 0.25f}},
        {"mov r1, c3", {1, -1, 0.5f, 1}},  // constants are clamped to -1..1
        {"add_x4 r1, c3, c3", {1, -1, 1, 1}},
        {"mov r1, v0\nmov r1.rgb, r1.a\n+mov r1.a, r1.b", {0.75f, 0.75f, 0.75f, 1}},
        {"mov r1.rgb, v0\n+mov r1.a, v1", {0.5f, 0.25f, 1, 0.25f}},
    };
    Vec4 c[PS_CONSTS] = {};
    c[1] = {-0.5f, -0.5f, -0.5f, -0.5f};
    c[2] = {0.5f, 0.5f, 0.5f, 0.5f};
    c[3] = {3, -2, 0.5f, 1};
    // Scale and offset of the closing mad, so table rows must leave c7 alone.
    c[7] = {0.5f, 0.5f, 0.5f, 0.5f};
    PsInput in;
    in.v[0] = {0.5f, 0.25f, 1, 0.75f};
    in.v[1] = {0.1f, 0.2f, -0.3f, 0.25f};  // beyond a real colour, to see signs
    for (const PsCase& k : cases) {
        std::string body = k.body;
        // cnd needs r0 as its condition; the result goes through r0 afterwards.
        std::string text = "ps.1.1\n" + body + "\nmad r0, r1, c7, c7\n";
        Program p = shadertest::Build(text);
        if (p.code.empty())
            continue;
        Vec4 want;
        // A wanted -0.45 becomes 0.275, inside the range a pixel colour can hold.
        for (int i = 0; i < 4; ++i)
            want[i] = k.want[i] * 0.5f + 0.5f;
        ExpectVec(RunPixelShader(p, in, c, nullptr), want, k.body);
    }
}

TEST(ShaderInterpreter, PixelTextureInstructions)
{
    PsInput in;
    in.v[0] = {1, 0.5f, 0.25f, 0.8f};
    // Texture results are supplied directly per stage, so no texture or sampler is involved.
    in.sample[0] = {0.5f, 1, 1, 0.5f};
    in.sample[1] = {0.25f, 0, 0, 0};
    in.sample[2] = {0.75f, 0, 0, 1};
    in.sample[3] = {0.25f, 1, 0, 1};
    in.texcoord[1] = {-0.5f, 0.5f, 2, 7};
    Vec4 c[PS_CONSTS] = {};
    c[0] = {0.3f, 0.59f, 0.11f, 1.0f};

    // The monochrome program.
    Program mono = shadertest::Build("ps.1.1\ntex t0\nmul r0, v0, t0\ndp3 r0.rgb, r0, c0\n+mul r0.a, v0.a, t0.a\n");
    // The product v0 * t0 is (0.5, 0.5, 0.25), which makes y = 0.4725. Alpha comes from the paired
    // instruction: 0.8 * 0.5 = 0.4.
    float y = 0.3f * 0.5f + 0.59f * 0.5f + 0.11f * 0.25f;
    ExpectVec(RunPixelShader(mono, in, c, nullptr), {y, y, y, 0.4f}, "monochrome");

    // The four-tap average.
    c[0] = {0.5f, 0.5f, 0.5f, 0.5f};
    Program avg = shadertest::Build(
        "ps.1.1\ntex t0\ntex t1\ntex t2\ntex t3\nlrp r0, c0, t0, t1\nlrp r1, c0, t2, t3\nlrp r0, c0, r0, r1\n");
    // Three even blends give the mean of the four samples; for x, (0.5 + 0.25 + 0.75 + 0.25) / 4 =
    // 0.4375.
    ExpectVec(RunPixelShader(avg, in, c, nullptr), {0.4375f, 0.5f, 0.25f, 0.625f}, "average");

    // texcoord clamps to 0..1 with alpha 1; texkill looks at xyz.
    Program tc = shadertest::Build("ps.1.1\ntexcoord t1\nmov r0, t1\n");
    ExpectVec(RunPixelShader(tc, in, c, nullptr), {0, 0.5f, 1, 1}, "texcoord");
    Program kill = shadertest::Build("ps.1.1\ntexkill t1\nmov r0, v0\n");
    bool killed = false;
    RunPixelShader(kill, in, c, &killed);
    EXPECT_TRUE(killed);
    // Zero does not kill, and the negative w is ignored. killed is still true from the run before,
    // so the interpreter must also write false.
    in.texcoord[1] = {0, 0.5f, 2, -7};
    RunPixelShader(kill, in, c, &killed);
    EXPECT_FALSE(killed);
}

}  // namespace
