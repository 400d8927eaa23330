// The GLSL translation run on a real GL 3.3 context (llvmpipe when headless)
// against the CPU interpreter. The test plays the device's part of the
// shader interface: declarations around the translated text, clip-space
// mapping and the half-pixel offset.
#include <gtest/gtest.h>

#include <SDL.h>
#include <epoxy/gl.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d8_shader_hook.h"
#include "platform/d3d_shader_test_util.h"
#include "testkit/shader_programs.h"

using namespace vrn::shader;

namespace {

// Each vertex test builds a program, wraps its GLSL, draws one point and holds the captured
// outputs against RunVertexShader given the same registers; the pixel test draws a quad and reads
// a pixel back instead. SetUpTestSuite creates one hidden window and context that the tests share,
// while SetUp and TearDown give each test its own vertex array object. The Wrap functions and Link
// agree only through names in strings, so a renamed vrn_ or tf_ variable must change in all of
// them. GL state persists between tests, so a test undoes its own bindings.
class GlShader : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. A failing step only records its reason in
    // s_error and returns, leaving s_context null; SetUp then turns that into a failure for each
    // test.
    static void SetUpTestSuite()
    {
        // Must happen before SDL_InitSubSystem, which reads the variable. A driver already named
        // in the environment wins, so the tests can also run on a real display.
        if (!std::getenv("SDL_VIDEODRIVER"))
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            s_error = std::string("SDL video: ") + SDL_GetError();
            return;
        }
        // SDL applies these attributes when the window and context are created, so they have to
        // come first.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        s_window = SDL_CreateWindow("shader test", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!s_window) {
            s_error = std::string("window: ") + SDL_GetError();
            return;
        }
        s_context = SDL_GL_CreateContext(s_window);
        if (!s_context) {
            s_error = std::string("GL context: ") + SDL_GetError();
            return;
        }
        SDL_GL_MakeCurrent(s_window, s_context);
    }
    // The context stays for the whole run: tearing the GL driver down leaves
    // a few of its own blocks behind, which the leak checker would report.
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no test draws without a
        // context.
        ASSERT_NE(s_context, nullptr) << s_error;
        // A core profile context refuses to draw with no vertex array object bound, even when no
        // array is enabled.
        glGenVertexArrays(1, &m_vao);
        glBindVertexArray(m_vao);
    }
    void TearDown() override
    {
        glBindVertexArray(0);
        glDeleteVertexArrays(1, &m_vao);
    }

    // Returns the shader name even if compilation failed. The failure is recorded without stopping
    // the test, and prints the source with the log because the text is generated and exists
    // nowhere else.
    static GLuint Compile(GLenum kind, const std::string& src)
    {
        GLuint s = glCreateShader(kind);
        const char* p = src.c_str();
        glShaderSource(s, 1, &p, nullptr);
        glCompileShader(s);
        GLint ok = 0;
        glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char log[4096];
            glGetShaderInfoLog(s, sizeof log, nullptr, log);
            ADD_FAILURE() << "GLSL does not compile:\n" << log << "\n" << src;
        }
        return s;
    }

    // The device's side of a vertex program: registers, outputs, main.
    static std::string WrapVertex(const std::string& body)
    {
        // The parts are joined in the order GLSL needs: declarations first, then the translated
        // body that uses them, then a main that calls vrn_vs_main from that body.
        std::string g = "#version 330 core\n";
        // Register number and attribute location are the same, which lets the callers pass i or
        // e.reg straight to the glVertexAttrib calls.
        for (int i = 0; i < 16; ++i)
            g += "layout(location = " + std::to_string(i) + ") in vec4 vrn_v" + std::to_string(i) + ";\n";
        // The vrn_o registers are plain globals, not stage outputs, so the body can write single
        // components and main can still clamp and copy the result. The tf_ outputs are for
        // transform feedback, the vrn_i ones feed WrapPixel's inputs of the same names.
        g += "uniform vec4 vrn_c[96];\nuniform vec4 test_PosFixup;\n"
             "vec4 vrn_oPos; vec4 vrn_oD0; vec4 vrn_oD1; vec4 vrn_oT[8]; float vrn_oFog; float vrn_oPts;\n"
             "out vec4 tf_Pos; out vec4 tf_D0; out vec4 tf_D1; out vec4 tf_T0; out vec4 tf_T1; out float tf_Fog;\n"
             "out vec4 vrn_iD0; out vec4 vrn_iD1; out vec4 vrn_iT[8];\n";
        g += body;
        // Registers get defaults first, so components a program leaves unwritten have a known
        // value (0, or 1 for fog) to compare. tf_Pos is copied before the clip-space changes and
        // so matches the interpreter's raw oPos. Depth goes from 0..w to -w..w: z = 0 gives -w, z
        // = w gives w. The fixup is multiplied by w so that it is still the same screen offset
        // after the divide.
        g += "void main() {\n"
             "    vrn_oPos = vec4(0.0); vrn_oD0 = vec4(0.0); vrn_oD1 = vec4(0.0); vrn_oFog = 1.0; vrn_oPts = 0.0;\n"
             "    for (int i = 0; i < 8; ++i) vrn_oT[i] = vec4(0.0);\n"
             "    vrn_vs_main();\n"
             "    tf_Pos = vrn_oPos; tf_D0 = clamp(vrn_oD0, 0.0, 1.0); tf_D1 = clamp(vrn_oD1, 0.0, 1.0);\n"
             "    tf_T0 = vrn_oT[0]; tf_T1 = vrn_oT[1]; tf_Fog = clamp(vrn_oFog, 0.0, 1.0);\n"
             "    vrn_iD0 = tf_D0; vrn_iD1 = tf_D1; vrn_iT = vrn_oT;\n"
             "    gl_Position = vec4(vrn_oPos.x + test_PosFixup.x * vrn_oPos.w,"
             " vrn_oPos.y + test_PosFixup.y * vrn_oPos.w, 2.0 * vrn_oPos.z - vrn_oPos.w, vrn_oPos.w);\n"
             "}\n";
        return g;
    }

    // The body has to define vrn_ps_main. Its result is clamped here because the pixel test draws
    // into a float target, which would keep values outside 0..1.
    static std::string WrapPixel(const std::string& body)
    {
        std::string g = "#version 330 core\n"
                        "in vec4 vrn_iD0; in vec4 vrn_iD1; in vec4 vrn_iT[8];\n"
                        "uniform sampler2D vrn_s0; uniform sampler2D vrn_s1; uniform sampler2D vrn_s2; "
                        "uniform sampler2D vrn_s3;\nuniform vec4 vrn_pc[8];\nout vec4 test_Color;\n";
        g += body;
        g += "void main() { test_Color = clamp(vrn_ps_main(), 0.0, 1.0); }\n";
        return g;
    }

    // Builds a program that the caller must delete. Compile and link errors are recorded as test
    // failures, but a program name is returned all the same.
    static GLuint Link(const std::string& vs, const std::string& fs, bool feedback)
    {
        GLuint p = glCreateProgram();
        GLuint v = Compile(GL_VERTEX_SHADER, vs);
        GLuint f = Compile(GL_FRAGMENT_SHADER, fs);
        glAttachShader(p, v);
        glAttachShader(p, f);
        // The captured outputs are fixed at link time, so this must precede glLinkProgram. The
        // order of names is the layout of the result: five vec4 and one float, 21 floats per
        // vertex, which RunOnGl and CompareVertex index by position.
        if (feedback) {
            const char* names[] = {"tf_Pos", "tf_D0", "tf_D1", "tf_T0", "tf_T1", "tf_Fog"};
            glTransformFeedbackVaryings(p, 6, names, GL_INTERLEAVED_ATTRIBS);
        }
        glLinkProgram(p);
        GLint ok = 0;
        glGetProgramiv(p, GL_LINK_STATUS, &ok);
        if (!ok) {
            char log[4096];
            glGetProgramInfoLog(p, sizeof log, nullptr, log);
            ADD_FAILURE() << "link: " << log;
        }
        // The shaders are still attached, so GL only marks them here and frees them along with the
        // program.
        glDeleteShader(v);
        glDeleteShader(f);
        return p;
    }

    static std::string VertexText(const Program& p)
    {
        return TranslateVertexShader(p);
    }

    static const char* PassPixel() { return "vec4 vrn_ps_main() { return vrn_iD0; }\n"; }

    // Runs one vertex through the translated program with transform
    // feedback: (pos, d0, d1, t0, t1, fog).
    static std::vector<float> RunOnGl(const Program& prog, const Vec4 v[16], const Vec4 c[96])
    {
        GLuint p = Link(WrapVertex(VertexText(prog)), WrapPixel(PassPixel()), true);
        glUseProgram(p);
        // Uploads all 96 registers in one call, which relies on Vec4 being four floats with no
        // padding. If the program uses no constants the location is -1 and GL ignores the call.
        glUniform4fv(glGetUniformLocation(p, "vrn_c"), 96, &c[0][0]);
        // No attribute array is enabled, so the vertex takes these current values and no vertex
        // buffer is needed.
        for (int i = 0; i < 16; ++i)
            glVertexAttrib4fv(static_cast<GLuint>(i), v[i].data());
        GLuint buf;
        glGenBuffers(1, &buf);
        glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, buf);
        glBufferData(GL_TRANSFORM_FEEDBACK_BUFFER, 21 * 4, nullptr, GL_STATIC_READ);
        glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, buf);
        // Only the vertex stage matters here; with rasterization discarded the state of the
        // framebuffer cannot affect the result.
        glEnable(GL_RASTERIZER_DISCARD);
        glBeginTransformFeedback(GL_POINTS);
        glDrawArrays(GL_POINTS, 0, 1);
        glEndTransformFeedback();
        glDisable(GL_RASTERIZER_DISCARD);
        std::vector<float> out(21);
        glGetBufferSubData(GL_TRANSFORM_FEEDBACK_BUFFER, 0, 21 * 4, out.data());
        glDeleteBuffers(1, &buf);
        glUseProgram(0);
        glDeleteProgram(p);
        // Reports an error raised by any GL call since the flag was last read, not just by the
        // calls above.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        return out;
    }

    // The tolerance is absolute up to 1 and relative beyond it: 2e-4 for a reference of 0.5, but
    // 0.04 for one of 200. Infinities and FLT_MAX must match exactly, since a difference from
    // infinity says nothing. A NaN on either side fails, as no comparison with it holds.
    static void Near(float gl, float ref, const std::string& what)
    {
        if (std::isinf(ref) || std::fabs(ref) >= FLT_MAX) {
            EXPECT_EQ(gl, ref) << what;
            return;
        }
        EXPECT_NEAR(gl, ref, 2e-4f * std::fmax(1.0f, std::fabs(ref))) << what;
    }

    static void CompareVertex(const Program& prog, const Vec4 v[16], const Vec4 c[96], const std::string& what)
    {
        std::vector<float> gl = RunOnGl(prog, v, c);
        VsOutput ref;
        RunVertexShader(prog, v, c, ref);
        // Same order as the feedback names in Link, so part i, component k sits at i * 4 + k:
        // oT0.y is 3 * 4 + 1 = 13, and fog follows at 20. Of the texture coordinates only oT0 and
        // oT1 are captured, so a program's other ones go unchecked.
        const Vec4* parts[] = {&ref.pos, &ref.d[0], &ref.d[1], &ref.t[0], &ref.t[1]};
        const char* names[] = {"oPos", "oD0", "oD1", "oT0", "oT1"};
        for (int i = 0; i < 5; ++i)
            for (int k = 0; k < 4; ++k)
                Near(gl[static_cast<size_t>(i * 4 + k)], (*parts[i])[k],
                     what + " " + names[i] + "." + "xyzw"[k]);
        Near(gl[20], ref.fog, what + " oFog");
    }

    GLuint m_vao = 0;
    static inline SDL_Window* s_window = nullptr;
    static inline SDL_GLContext s_context = nullptr;
    static inline std::string s_error;
};

// Fills the table with a ramp in which no two registers are alike, so reading a wrong register
// shows up as a wrong value; c8, for example, is (-1, 1/9, -4, 9).
void TableConstants(Vec4 c[96])
{
    for (int i = 0; i < 96; ++i)
        c[i] = {0.25f * i - 3.0f, 1.0f / (i + 1), -0.5f * i, 1.0f + i};
    // These override the ramp with operands for special cases: c4.x is 0 for rcp, rsq and the
    // logarithms, c5.y and c5.z are fractions of either sign for a0, and c5.w is a large exponent
    // for lit.
    c[1] = {1, -2, 0.5f, 4};
    c[2] = {3, 0.25f, -1, 2};
    c[3] = {0.5f, 0.5f, 0.5f, 0.5f};
    c[4] = {0, 1, -0.0625f, 6};
    c[5] = {2.5f, 1.9f, -0.5f, 200};
    c[6] = {-1.25f, 2.75f, 0.5f, 0.25f};
}

TEST_F(GlShader, EveryVertexInstructionMatchesTheInterpreter)
{
    // Each body runs after a prologue that sets r1 to r3 from c1 to c3. The a0 cases probe
    // rounding and range: c5.y = 1.9 tells rounding down (c8 for a0.x + 7) from rounding to
    // nearest (c9), a0.x + 95 lies past the last register, and c1.w = 4 with + 90 makes m3x3 read
    // c94, c95 and then c96, one too far. The def case reads c20 both directly and through a0.
    const char* bodies[] = {
        "mov oT0, -r1.wzyx",
        "mov oT0.xz, r1.y",
        "add oT0, r1, -r2",
        "sub oT0.yw, r1, r2",
        "mul oT0, r1, r2.x",
        "mad oT0, r1, r2, -r3",
        "dp3 oT0, r1, r2",
        "dp4 oT0.y, r1, c2",
        "min oT0, r1, r2",
        "max oT0, r1, -r2",
        "slt oT0, r1, r2",
        "sge oT0, r1, r1.yxwz",
        "rcp oT0, r1.w",
        "rcp oT0, r1.x",
        "rcp oT0, c4.x",
        "rsq oT0, -r1.w",
        "rsq oT0, c4.x",
        "exp oT0, r1.y",
        "exp oT0, c5.x",
        "log oT0, -r1.w",
        "log oT0, c4.x",
        "log oT0, c6.w",
        "expp oT0, c5.x",
        "expp oT0, c6.x",
        "logp oT0, c4.w",
        "logp oT0, c4.z",
        "logp oT0, c4.x",
        "logp oT0, c6.y",
        "lit oT0, c3",
        "lit oT0, c6.zwyy",
        "lit oT0, -c3",
        "lit oT0, c4.yyyw",
        "lit oT0, c5.wwww",
        "dst oT0, r1, r2",
        "frc oT0.xy, c6",
        "frc oT0.y, -c6.y",
        "m4x4 oT0, r1, c8",
        "m4x3 oT0.xyz, -r1.wzyx, c8",
        "m3x4 oT0, r1, c8",
        "m3x3 oT0.xyz, r1, c8",
        "m3x2 oT0.xy, r1, c8",
        "mov a0.x, c5.y\nmov oT0, c[a0.x + 7]",
        "mov a0.x, c5.z\nmov oT0, c[a0.x]",
        "mov a0.x, c5.y\nmov oT0, c[a0.x + 95]",
        "mov a0.x, c1.x\nm4x4 oT0, r1, c[a0.x + 7]",
        "mov a0.x, c1.w\nm3x3 oT0.xyz, r1, c[a0.x + 90]",
        "def c20, 9, 8, 7, 6\nmov a0.x, c5.y\nmov oT0, c[a0.x + 19]\nmov oT1, c20",
        "mov oD0, r1\nmov oD1, -r3\nmov oFog.x, c3.x",
        "mov oFog.x, c1.y\nmov oT1.zw, c2.xy",
        "mov oD0.xz, c3",
    };
    Vec4 c[96];
    TableConstants(c);
    Vec4 v[16];
    for (int i = 0; i < 16; ++i)
        v[i] = {0.5f * i, -1.0f, 2.0f, 1.0f};
    // The prologue loads the temporaries because a program that reads one before writing it is
    // refused. The body text doubles as the label in failure messages.
    for (const char* body : bodies) {
        std::string text =
            std::string("vs.1.1\nm4x4 oPos, v0, c8\nmov r1, c1\nmov r2, c2\nmov r3, c3\n") + body + "\n";
        Program p = shadertest::Build(text);
        if (!p.code.empty())
            CompareVertex(p, v, c, body);
    }
}

TEST_F(GlShader, ProgramSetMatchesTheInterpreter)
{
    const testkit::ShaderSource* progs = testkit::ShaderPrograms();
    Vec4 c[96];
    // Sines and cosines keep the values small and different in each register, so products in
    // longer programs stay within range of the tolerance.
    for (int i = 0; i < 96; ++i)
        c[i] = {std::sin(i * 0.7f), std::cos(i * 1.3f), 0.5f * std::sin(i * 0.3f + 1.0f), 0.25f + 0.01f * i};
    c[0] = {1.0f, 0.0f, 0.5f, 765.01f};
    c[19] = {1.375f, 0.5f, 2.25f, 0};
    for (int i = 0; i < 18; ++i) {
        Program p = shadertest::Build(progs[i].text);
        if (p.code.empty())
            continue;
        VertexDecl d;
        std::string err;
        // A bad declaration ends the whole test, whereas a program without code is only skipped.
        ASSERT_TRUE(ParseDeclaration(testkit::ShaderDeclTokens(progs[i].decl), 64, d, err)) << err;
        // One vertex with every declared register filled; the packed
        // indices select bones 3 and 20.
        uint8_t vtx[64];
        // Every byte gets a varied value first, so that packed elements have distinct components.
        for (int b = 0; b < 64; ++b)
            vtx[b] = static_cast<uint8_t>(b * 37 + 11);
        // Float elements are then overwritten, because arbitrary bytes could form a NaN or a huge
        // number. Register 2, component 1 gets 0.3 + 0.7 + 0.2 = 1.2.
        for (const VertexElement& e : d.elements)
            if (e.type == D3DVSDT_FLOAT1 || e.type == D3DVSDT_FLOAT2 || e.type == D3DVSDT_FLOAT3)
                for (int k = 0; k < DeclTypeSize(e.type) / 4; ++k) {
                    float f = 0.3f + 0.7f * k + 0.1f * e.reg;
                    std::memcpy(vtx + e.offset + 4 * k, &f, 4);
                }
        // Has to follow the fill, which leaves 91 and 128 in these two bytes; at three registers
        // per bone, 3 * 91 = 273 would be far outside the 96 constants.
        if (progs[i].decl == testkit::DECL_C) {
            vtx[16] = 3;  // index byte 0
            vtx[17] = 20;
        }
        // Only stream 0 has data, so a declaration that reads another stream would need a buffer
        // of its own here.
        const uint8_t* streams[16] = {vtx};
        Vec4 v[16];
        FetchVertex(d, streams, v);
        CompareVertex(p, v, c, progs[i].name);
    }
}

struct PsCase {
    const char* text;
};

TEST_F(GlShader, PixelProgramsMatchTheInterpreter)
{
    // Results are clamped to 0..1 at the end, so programs with signed intermediates finish with
    // mad r0, r1, c7, c7, where c7 is 0.5: v0_bx2 turns 0.25 into -0.5, which comes out as 0.25
    // instead of being cut to 0. The pair that swaps r0.a and r0.b checks that both halves read
    // before either writes: alpha must be 0.25, where running them in turn would give 0.6.
    const char* programs[] = {
        "ps.1.1\ntex t0\nmul r0, v0, t0\ndp3 r0.rgb, r0, c0\n+mul r0.a, v0.a, t0.a\n",
        "ps.1.1\ntex t0\ntex t1\ntex t2\ntex t3\nlrp r0, c0, t0, t1\nlrp r1, c0, t2, t3\nlrp r0, c0, r0, r1\n",
        "ps.1.1\nmov r1, v0_bx2\nmad r0, r1, c7, c7\n",
        "ps.1.1\nmov r1, -v1_bias\nmad r0, r1, c7, c7\n",
        "ps.1.1\nmov_x4 r1, v1\nmov_d2 r0.rgb, r1\n+mov_sat r0.a, -r1.b\n",
        "ps.1.1\ntex t0\nmul_x2 r0, 1-t0, v0\n",
        "ps.1.1\ntex t1\nsub r1, t1, v1\nadd_x2 r1, r1, c1\nmad r0, r1, c7, c7\n",
        "ps.1.1\nmov r0, v1\ncnd r0, r0.a, v0, c2\n",
        "ps.1.1\ntexcoord t2\nmul r0, t2, v0.a\n",
        "ps.1.1\ndef c5, 0.25, 2, -0.5, 1\nmul r0, v0, c5\nadd r0, r0, c5.a\n",
        "ps.1.1\nmov r0, v0\nmov r0.rgb, r0.a\n+mov r0.a, r0.b\n",
        "ps.1.1\ntexkill t1\nmov r0, v0\n",
    };
    const uint8_t texels[4][4] = {{255, 128, 64, 200}, {10, 250, 128, 0}, {30, 60, 90, 255}, {128, 128, 0, 77}};
    Vec4 c[8];
    for (int i = 0; i < 8; ++i)
        c[i] = {0.5f, 0.5f, 0.5f, 0.5f};
    c[0] = {0.3f, 0.59f, 0.11f, 1.0f};
    // Goes beyond -1..1 on purpose, so both sides must treat the range of constants alike.
    c[1] = {-0.25f, 0.5f, 2.0f, -3.0f};
    c[2] = {0.1f, 0.2f, 0.3f, 0.4f};
    PsInput in;
    in.v[0] = {0.75f, 0.5f, 0.25f, 0.6f};
    in.v[1] = {0.125f, 0.875f, 0.5f, 0.375f};
    for (int i = 0; i < 4; ++i) {
        // For t2 this gives (0.6, 1.5, 1.5, 1). Multiplied by v0.a = 0.6, a y of 1.5 yields 0.9
        // and one clamped to 1 yields 0.6, so the final clamp cannot hide a difference.
        in.texcoord[i] = {0.25f * i + 0.1f, -0.5f + i, 1.5f, 1.0f};
        for (int k = 0; k < 4; ++k)
            in.sample[i][k] = texels[i][k] / 255.0f;
    }
    in.texcoord[1] = {0.5f, 0.5f, 0.5f, 1.0f};  // texkill keeps the pixel

    GLuint tex[4];
    glGenTextures(4, tex);
    // Each texture is a single texel, so any coordinate samples the same colour, the one the
    // interpreter is handed in in.sample. Texture i stays bound to unit i for all programs.
    for (int i = 0; i < 4; ++i) {
        glActiveTexture(GL_TEXTURE0 + i);
        glBindTexture(GL_TEXTURE_2D, tex[i]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels[i]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    GLuint fbo, rt;
    glGenFramebuffers(1, &fbo);
    glGenRenderbuffers(1, &rt);
    glBindRenderbuffer(GL_RENDERBUFFER, rt);
    // A float target keeps the result unrounded; 8 bits would step by about 0.004, coarser than
    // the 1e-3 tolerance below.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA32F, 4, 4);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rt);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glViewport(0, 0, 4, 4);

    // A full-target quad whose vertex stage hands constant v0, v1 and
    // texture coordinates to the pixel program.
    const char* quad =
        "void vrn_vs_main() {\n"
        "    vec2 p = vec2((gl_VertexID & 1) != 0 ? 1.0 : -1.0, (gl_VertexID & 2) != 0 ? 1.0 : -1.0);\n"
        "    vrn_oPos = vec4(p, 0.5, 1.0);\n"
        "    vrn_oD0 = vrn_c[90]; vrn_oD1 = vrn_c[91];\n"
        "    for (int i = 0; i < 4; ++i) vrn_oT[i] = vrn_c[92 + i];\n"
        "}\n";
    // The quad's text reads its outputs from these slots: c90 and c91 for the colours, c92 to c95
    // for the texture coordinates. All corners get the same values with w = 1, so interpolation
    // leaves them constant over the target.
    Vec4 vc[96] = {};
    vc[90] = in.v[0];
    vc[91] = in.v[1];
    for (int i = 0; i < 4; ++i)
        vc[92 + i] = in.texcoord[i];

    for (const char* text : programs) {
        Program prog = shadertest::Build(text);
        if (prog.code.empty())
            continue;
        GLuint p = Link(WrapVertex(quad), WrapPixel(TranslatePixelShader(prog)), false);
        glUseProgram(p);
        glUniform4fv(glGetUniformLocation(p, "vrn_c"), 96, &vc[0][0]);
        glUniform4fv(glGetUniformLocation(p, "vrn_pc"), 8, &c[0][0]);
        glUniform4f(glGetUniformLocation(p, "test_PosFixup"), 0, 0, 0, 0);
        // Sampler uniforms belong to the program, so each newly linked one needs its units set
        // again.
        for (int i = 0; i < 4; ++i)
            glUniform1i(glGetUniformLocation(p, ("vrn_s" + std::to_string(i)).c_str()), i);
        // Clearing each time keeps a program that draws nothing from passing on its predecessor's
        // pixels.
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        float px[4];
        glReadPixels(1, 1, 1, 1, GL_RGBA, GL_FLOAT, px);
        Vec4 want = RunPixelShader(prog, in, c, nullptr);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(px[k], want[k], 1e-3f) << text << " component " << k;
        glUseProgram(0);
        glDeleteProgram(p);
    }
    // texkill with a negative coordinate leaves the target untouched.
    in.texcoord[1] = {0.5f, -0.5f, 0.5f, 1.0f};
    // The GL side reads t1 from c93, so the copy must follow the change to in.texcoord or the two
    // sides would test different coordinates.
    vc[93] = in.texcoord[1];
    Program kill = shadertest::Build("ps.1.1\ntexkill t1\nmov r0, v0\n");
    bool killed = false;
    RunPixelShader(kill, in, c, &killed);
    EXPECT_TRUE(killed);
    GLuint p = Link(WrapVertex(quad), WrapPixel(TranslatePixelShader(kill)), false);
    glUseProgram(p);
    // test_PosFixup is not set for this program; uniforms are 0 after linking, which is the offset
    // wanted.
    glUniform4fv(glGetUniformLocation(p, "vrn_c"), 96, &vc[0][0]);
    glClearColor(0.25f, 0.25f, 0.25f, 0.25f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    float px[4];
    glReadPixels(1, 1, 1, 1, GL_RGBA, GL_FLOAT, px);
    // 0.25 is exact in a float, so equality is fine. A pixel that was not killed would hold v0.x =
    // 0.75.
    EXPECT_EQ(px[0], 0.25f);
    glUseProgram(0);
    glDeleteProgram(p);

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteRenderbuffers(1, &rt);
    glDeleteTextures(4, tex);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A frame drawn through the skinning program: vertices in the declaration's
// layout (D3DCOLOR-packed bone indices read as GL_BGRA bytes), points at the
// interpreter's screen positions with Direct3D's pixel centres.
TEST_F(GlShader, SkinnedFrameMatchesTheInterpreter)
{
    const int W = 64, H = 48;
    Program prog = shadertest::Build(testkit::ShaderPrograms()[5].text);
    ASSERT_FALSE(prog.code.empty());
    VertexDecl d;
    std::string err;
    ASSERT_TRUE(ParseDeclaration(testkit::ShaderDeclTokens(testkit::DECL_C), 64, d, err)) << err;

    Vec4 c[96] = {};
    // 765 is 3 * 255. A colour byte b reads as b / 255, so multiplied by w it gives slightly over
    // 3b, the distance between bones in the table: byte 5 gives 15.0002. The small excess keeps
    // rounding down from landing on the register before.
    c[0] = {1.0f, 0.0f, 0.5f, 765.01f};
    // view-projection: x / 32, y / 24 (screen = 64 x 48 pixels), z kept
    c[2] = {1.0f / 32, 0, 0, 0};
    c[3] = {0, 1.0f / 24, 0, 0};
    c[4] = {0, 0, 0.001f, 0};
    c[5] = {0, 0, 0, 1};
    c[7] = {1, 1, 1, 1};  // lighting term 0 + c7: the vertex colour as it is
    c[8] = {0, 0, 0, 0};
    c[20] = {0, 0, 0, 0};
    // Each bone takes three rows, so 24 of them fill c24 to c95 exactly; one more would write past
    // the array.
    for (int k = 0; k < 24; ++k) {  // bone k moves by (k - 12, 11 - k) pixels
        c[24 + 3 * k] = {1, 0, 0, static_cast<float>(k - 12)};
        c[25 + 3 * k] = {0, 1, 0, static_cast<float>(11 - k)};
        c[26 + 3 * k] = {0, 0, 1, 0};
    }
    // Vertices at (x, y) with two bones and weight 1 or 0, and a colour.
    struct V {
        float x, y;
        uint8_t b0, b1;
        float w;
        uint8_t r, g, bl;
    };
    // Each vertex must end on a pixel of its own, inside the target and not black, since the lit
    // pixels are counted below. The first one starts at (-20, 10) and bone 0 moves it by (-12, 11)
    // to (-32, 21), which is screen pixel (0, 3) on the left edge.
    const V verts[] = {{-20, 10, 0, 5, 1.0f, 255, 0, 0},   {3, -4, 7, 23, 0.0f, 0, 255, 0},
                       {10, 10, 23, 0, 1.0f, 0, 0, 255},   {-5, 0, 12, 12, 1.0f, 255, 255, 0},
                       {0, 0, 2, 9, 0.0f, 255, 0, 255},    {-31, 23, 12, 1, 1.0f, 0, 255, 255}};
    const int n = static_cast<int>(sizeof verts / sizeof verts[0]);
    // The 48-byte stride and the offsets written below have to agree with DECL_C: position at 0,
    // weight at 12, bone indices at 16, normal at 20, colour at 32. The rest stays zero.
    std::vector<uint8_t> vb(static_cast<size_t>(n) * 48, 0);
    for (int i = 0; i < n; ++i) {
        uint8_t* p = &vb[static_cast<size_t>(i) * 48];
        const float pos[3] = {verts[i].x, verts[i].y, 0.5f};
        std::memcpy(p, pos, 12);
        std::memcpy(p + 12, &verts[i].w, 4);
        p[16] = verts[i].b0;
        p[17] = verts[i].b1;
        const float nrm[3] = {0, 0, 1};
        std::memcpy(p + 20, nrm, 12);
        const uint8_t diffuse[4] = {verts[i].bl, verts[i].g, verts[i].r, 255};  // B, G, R, A
        std::memcpy(p + 32, diffuse, 4);
    }

    GLuint fbo, rt;
    glGenFramebuffers(1, &fbo);
    glGenRenderbuffers(1, &rt);
    glBindRenderbuffer(GL_RENDERBUFFER, rt);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, W, H);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rt);
    glViewport(0, 0, W, H);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);

    // The interpreter's transformed vertices, the device's fixup after.
    GLuint p = Link(WrapVertex(TranslateVertexShader(prog)),
                    WrapPixel("vec4 vrn_ps_main() { return vrn_iD0; }\n"), false);
    glUseProgram(p);
    glUniform4fv(glGetUniformLocation(p, "vrn_c"), 96, &c[0][0]);
    // The target is 2 units wide in normalized coordinates, so 1 / W is half a pixel; y is
    // negative because GL counts upwards. The vertex at screen (0, 3) thus moves from the pixel's
    // corner to window position (0.5, 44.5), the centre of column 0, row 44.
    glUniform4f(glGetUniformLocation(p, "test_PosFixup"), 1.0f / W, -1.0f / H, 0, 0);
    GLuint buf;
    glGenBuffers(1, &buf);
    glBindBuffer(GL_ARRAY_BUFFER, buf);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vb.size()), vb.data(), GL_STATIC_DRAW);
    // Uses the parsed declaration for the GL layout just as FetchVertex does for the interpreter,
    // so both sides read the same bytes. The buffer must still be bound here, as
    // glVertexAttribPointer records it and takes the pointer argument as an offset into it.
    for (const VertexElement& e : d.elements) {
        GlAttribFormat f = DeclTypeGlFormat(e.type);
        glEnableVertexAttribArray(e.reg);
        glVertexAttribPointer(e.reg, f.size, f.type, f.normalized ? GL_TRUE : GL_FALSE, d.strides[e.stream],
                              reinterpret_cast<const void*>(static_cast<uintptr_t>(e.offset)));
    }
    glDrawArrays(GL_POINTS, 0, n);
    for (const VertexElement& e : d.elements)
        glDisableVertexAttribArray(e.reg);
    std::vector<uint8_t> pixels(static_cast<size_t>(W * H * 4));
    glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());

    // Counts pixels with any colour, leaving alpha out. Exactly n means that no point was lost,
    // doubled or drawn over another; the loop below then checks where each one landed.
    int lit = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
        lit += pixels[i] || pixels[i + 1] || pixels[i + 2];
    EXPECT_EQ(lit, n);
    for (int i = 0; i < n; ++i) {
        const uint8_t* streams[16] = {&vb[static_cast<size_t>(i) * 48]};
        Vec4 v[16];
        FetchVertex(d, streams, v);
        VsOutput out;
        RunVertexShader(prog, v, c, out);
        // Direct3D viewport: pixel centres on whole screen coordinates.
        float sx = (out.pos[0] / out.pos[3] + 1.0f) * W / 2;
        // Screen y grows downwards while clip-space y grows upwards, hence the subtraction.
        float sy = (1.0f - out.pos[1] / out.pos[3]) * H / 2;
        int px = static_cast<int>(std::lround(sx)), py = static_cast<int>(std::lround(sy));
        // Stops the test before an index outside the pixel array is used.
        ASSERT_TRUE(px >= 0 && px < W && py >= 0 && py < H) << "vertex " << i;
        // glReadPixels returns the bottom row first, so screen row 3 is row 48 - 1 - 3 = 44 of the
        // array.
        const uint8_t* got = &pixels[static_cast<size_t>(((H - 1 - py) * W + px) * 4)];
        EXPECT_EQ(got[0], verts[i].r) << "vertex " << i << " at " << px << "," << py;
        EXPECT_EQ(got[1], verts[i].g) << "vertex " << i;
        EXPECT_EQ(got[2], verts[i].bl) << "vertex " << i;
    }
    glUseProgram(0);
    glDeleteProgram(p);
    glDeleteBuffers(1, &buf);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteRenderbuffers(1, &rt);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Goes through the provider interface with raw token streams and looks only at the text, so it
// needs neither the fixture nor a GL context.
TEST(ShaderProvider, TranslatesCheckedProgramsAndRefusesOthers)
{
    IVrnShaderProvider* prov = VrnGetShaderTranslator();
    ASSERT_NE(prov, nullptr);
    shadertest::Assembled vs = shadertest::Assemble("vs.1.1\nm4x4 oPos, v0, c2\nmov oD0, v1\n");
    shadertest::Assembled ps = shadertest::Assemble("ps.1.1\ntex t0\nmul r0, t0, v0\n");
    ASSERT_EQ(vs.hr, S_OK);
    ASSERT_EQ(ps.hr, S_OK);
    const DWORD* decl = testkit::ShaderDeclTokens(testkit::DECL_A);
    std::string glsl, err;
    EXPECT_TRUE(prov->TranslateVertexShader(decl, vs.tokens.data(), &glsl, &err)) << err;
    // The wrapping main calls the translated code by this exact name and signature, so they are
    // part of the interface.
    EXPECT_NE(glsl.find("void vrn_vs_main()"), std::string::npos);
    EXPECT_TRUE(prov->TranslatePixelShader(ps.tokens.data(), &glsl, &err)) << err;
    EXPECT_NE(glsl.find("vec4 vrn_ps_main()"), std::string::npos);

    // The declaration and the tokens are each valid on their own; only the shader kind is wrong,
    // which the message must say.
    EXPECT_FALSE(prov->TranslateVertexShader(decl, ps.tokens.data(), &glsl, &err));
    EXPECT_NE(err.find("pixel shader was given as a vertex shader"), std::string::npos) << err;
    // A null token pointer has to be refused with false; the message is not checked.
    EXPECT_FALSE(prov->TranslatePixelShader(nullptr, &glsl, &err));
    // A stream that breaks the runtime's rules (temporary read unwritten).
    const DWORD bad[] = {0xFFFE0101, 0x1, 0xC00F0000, 0x80E40003, 0xFFFF};
    // The error must name both the register and its components, so rewording it in the checker
    // breaks this test.
    EXPECT_FALSE(prov->TranslateVertexShader(decl, bad, &glsl, &err));
    EXPECT_NE(err.find("r3.xyzw is read before it is written"), std::string::npos) << err;
}

}  // namespace
