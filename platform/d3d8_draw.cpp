// Draw calls: program selection from the state key, uniforms, GL state,
// textures, vertex streams.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "d3d8_device.h"
#include "d3d8_format.h"

namespace vrn_d3d {

namespace {

// Turns Direct3D 8 draw calls into OpenGL ones. A draw method validates its arguments against the
// bound streams, then PrepareDraw reduces the device state to a ProgramKey, finds or builds the
// matching GL program and brings its uniforms, the fixed GL state and the textures up to date.
// SetupAttribs then points the attributes at the vertex data, and the draw is issued. Much of the
// work is skipped by comparing against cached state: dirty flags, generation counters held per
// program, and copies of the last GL bindings. Those copies must change together with the GL calls
// they mirror, or later draws skip work they need.
constexpr size_t kStreamVbBytes = 4 << 20;
// Both sizes also cap a single user-pointer draw: DrawUP restarts at offset 0 when data does not
// fit behind the write position, so one draw can use the whole buffer but no more.
constexpr size_t kStreamIbBytes = 1 << 20;

// Indexed directly by the Direct3D value, where D3DCMP_NEVER is 1 and D3DCMP_ALWAYS is 8. Slot 0
// is no valid comparison and passes everything, as do values above 8. For example, 4 (LESSEQUAL)
// gives GL_LEQUAL.
GLenum CmpToGl(DWORD c)
{
    static const GLenum k[] = {GL_ALWAYS, GL_NEVER,   GL_LESS,     GL_EQUAL, GL_LEQUAL,
                               GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return c <= 8 ? k[c] : GL_ALWAYS;
}

// The two BOTH... factors are not handled here and would fall through to GL_ONE. ApplyGLState
// replaces them with a plain source and destination pair before calling this.
GLenum BlendToGl(DWORD b)
{
    switch (b) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
    }
}

// INCRSAT and DECRSAT map to the GL operations that stop at the ends of the range, while INCR and
// DECR need the _WRAP forms. Swapping them would change what happens at 0 and at the maximum.
GLenum StencilOpToGl(DWORD o)
{
    switch (o) {
    case D3DSTENCILOP_ZERO: return GL_ZERO;
    case D3DSTENCILOP_REPLACE: return GL_REPLACE;
    case D3DSTENCILOP_INCRSAT: return GL_INCR;
    case D3DSTENCILOP_DECRSAT: return GL_DECR;
    case D3DSTENCILOP_INVERT: return GL_INVERT;
    case D3DSTENCILOP_INCR: return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR: return GL_DECR_WRAP;
    default: return GL_KEEP;
    }
}

GLenum AddressToGl(DWORD a)
{
    switch (a) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    case D3DTADDRESS_MIRRORONCE: return GL_MIRRORED_REPEAT;
    default: return GL_REPEAT;
    }
}

// Converts a primitive count to a vertex count, which is also the index count for indexed draws.
// Four triangles take 12 vertices as a list but 6 as a strip or fan. On an unknown type it returns
// false and leaves both outputs unset, so callers must check the result before reading them.
bool PrimitiveInfo(D3DPRIMITIVETYPE t, UINT count, GLenum* mode, UINT* verts)
{
    switch (t) {
    case D3DPT_POINTLIST: *mode = GL_POINTS; *verts = count; return true;
    case D3DPT_LINELIST: *mode = GL_LINES; *verts = count * 2; return true;
    case D3DPT_LINESTRIP: *mode = GL_LINE_STRIP; *verts = count + 1; return true;
    case D3DPT_TRIANGLELIST: *mode = GL_TRIANGLES; *verts = count * 3; return true;
    case D3DPT_TRIANGLESTRIP: *mode = GL_TRIANGLE_STRIP; *verts = count + 2; return true;
    case D3DPT_TRIANGLEFAN: *mode = GL_TRIANGLE_FAN; *verts = count + 2; return true;
    default: return false;
    }
}

// Inverts the upper left 3x3 part by cofactors: A, B and C are those of the first row and also
// give the determinant. The result is stored row by row, which is why UploadUniforms passes it
// with GL_TRUE for transpose.
void Inverse3(const D3DMATRIX& m, float out[9])
{
    const float a = m._11, b = m._12, c = m._13, d = m._21, e = m._22, f = m._23, g = m._31, h = m._32, i = m._33;
    const float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    float det = a * A + b * B + c * C;
    // Keeps the reciprocal finite for a singular matrix, such as a world matrix that scales one
    // axis to 0.
    if (std::fabs(det) < 1e-20f)
        det = 1e-20f;
    const float inv = 1.0f / det;
    out[0] = A * inv;
    out[1] = -(b * i - c * h) * inv;
    out[2] = (b * f - c * e) * inv;
    out[3] = B * inv;
    out[4] = (a * i - c * g) * inv;
    out[5] = -(a * f - c * d) * inv;
    out[6] = C * inv;
    out[7] = -(a * h - b * g) * inv;
    out[8] = (a * e - b * d) * inv;
}

// A D3DCOLOR is packed as 0xAARRGGBB, while the shader vector is in r, g, b, a order. 0x80FF0000
// becomes (1, 0, 0, 0.502).
void ColorToVec(D3DCOLOR c, float v[4])
{
    v[0] = ((c >> 16) & 255) / 255.0f;
    v[1] = ((c >> 8) & 255) / 255.0f;
    v[2] = (c & 255) / 255.0f;
    v[3] = (c >> 24) / 255.0f;
}

// Returns 0 on failure after logging both the compiler's message and the source, since the text is
// generated and exists nowhere else to look up. On success the caller owns the shader object.
GLuint Compile(GLenum type, const std::string& src)
{
    GLuint s = glCreateShader(type);
    const char* p = src.c_str();
    glShaderSource(s, 1, &p, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        Log("generated %s shader does not compile: %s\n%s", type == GL_VERTEX_SHADER ? "vertex" : "fragment", log,
            src.c_str());
        glDeleteShader(s);
        return 0;
    }
    return s;
}

} // namespace

// Bit 0 of m_vsHandle separates the two uses of the handle: set means a vertex shader, clear means
// an FVF code. The position type is only meaningful in the second case. FVF 0x44 masks to 4,
// D3DFVF_XYZRHW, and is pre-transformed; 0x42 masks to 2 and is not.
bool CDevice8::IsPreTransformed() const
{
    return !(m_vsHandle & 1) && (m_vsHandle & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
}

// Collects just the state that changes the generated shader text. Values that can be uniforms,
// such as colours and matrices, stay out, because each distinct key costs a compile and link in
// BuildProgram.
void CDevice8::BuildKey(ProgramKey& k, bool bRhw)
{
    // Zeroing first gives fields that do not apply one fixed value. Two states that differ only in
    // ignored settings, such as the arguments of a disabled stage, then yield equal keys and share
    // a program.
    memset(&k, 0, sizeof k);
    const bool bShader = (m_vsHandle & 1) != 0;
    if (bShader) {
        k.vsId = m_vsHandle;
        // Shader handles are odd and count from 3: handle 3 is entry 0, handle 5 is entry 1.
        // Handle 1 wraps to the largest DWORD and is caught by the size test that follows.
        const DWORD idx = (m_vsHandle >> 1) - 1;
        // rfind with position 0 is a starts-with test. Source that begins with its own #version
        // line is treated as a complete vertex program.
        k.fullVs = idx < m_vs.size() && m_vs[idx] && m_vs[idx]->glsl.rfind("#version", 0) == 0;
    } else
        k.fvf = m_vsHandle;
    k.psId = m_psHandle;
    k.lighting = (!bShader && !bRhw && m_rs[D3DRS_LIGHTING]) ? 1 : 0;
    k.specular = m_rs[D3DRS_SPECULARENABLE] ? 1 : 0;
    // Values 2 to 4 select table fog by its curve. With no table mode, fog is 1, and only then
    // does the vertex fog mode matter, and only for fixed-function vertices that still get
    // transformed. Table fog therefore wins when both modes are set.
    if (m_rs[D3DRS_FOGENABLE]) {
        switch (m_rs[D3DRS_FOGTABLEMODE]) {
        case D3DFOG_LINEAR: k.fog = 2; break;
        case D3DFOG_EXP: k.fog = 3; break;
        case D3DFOG_EXP2: k.fog = 4; break;
        default: k.fog = 1; break;
        }
        if (k.fog == 1 && !bShader && !bRhw) {
            switch (m_rs[D3DRS_FOGVERTEXMODE]) {
            case D3DFOG_LINEAR: k.vertexFog = 1; break;
            case D3DFOG_EXP: k.vertexFog = 2; break;
            case D3DFOG_EXP2: k.vertexFog = 3; break;
            default: k.vertexFog = 0; break;
            }
            k.rangeFog = m_rs[D3DRS_RANGEFOGENABLE] ? 1 : 0;
        }
    }
    // 0 stays reserved for "no alpha test", so an enabled test is clamped to at least 1. A state
    // of 0 becomes 1, and 20 becomes 8.
    if (m_rs[D3DRS_ALPHATESTENABLE])
        k.alphaFunc = static_cast<uint8_t>(std::clamp<DWORD>(m_rs[D3DRS_ALPHAFUNC], 1, 8));
    if (k.lighting) {
        // Picks where a lighting colour comes from: 0 the material, 1 the vertex diffuse, 2 the
        // vertex specular. If the FVF lacks the requested colour it falls back to 0, so the shader
        // is not asked to read an attribute that the vertices do not carry.
        auto src = [&](DWORD state) -> uint8_t {
            if (!m_rs[D3DRS_COLORVERTEX])
                return 0;
            DWORD v = m_rs[state];
            if (v == D3DMCS_COLOR1 && (k.fvf & D3DFVF_DIFFUSE))
                return 1;
            if (v == D3DMCS_COLOR2 && (k.fvf & D3DFVF_SPECULAR))
                return 2;
            return 0;
        };
        k.diffSrc = src(D3DRS_DIFFUSEMATERIALSOURCE);
        k.ambSrc = src(D3DRS_AMBIENTMATERIALSOURCE);
        k.specSrc = src(D3DRS_SPECULARMATERIALSOURCE);
        k.emisSrc = src(D3DRS_EMISSIVEMATERIALSOURCE);
        k.normalize = m_rs[D3DRS_NORMALIZENORMALS] ? 1 : 0;
        k.localViewer = m_rs[D3DRS_LOCALVIEWER] ? 1 : 0;
        // Enabled lights are packed into consecutive slots, up to eight. With lights 0 and 3 on,
        // they take slots 0 and 1. UploadUniforms walks the lights in the same order with the same
        // limit; if the two loops differ, a light's type would be paired with another light's
        // data.
        for (size_t i = 0; i < m_lights.size() && k.nLights < 8; ++i)
            if (m_lightOn[i])
                k.lightType[k.nLights++] = static_cast<uint8_t>(m_lights[i].Type);
    }
    // The stage cascade ends at the first disabled colour operation, whatever later stages hold:
    // MODULATE, ADD, DISABLE, MODULATE counts as 2. The n < 8 test must come first so that m_tss
    // is not read past its eighth entry. With a pixel shader the count stays 0.
    if (!k.psId) {
        int n = 0;
        while (n < 8 && m_tss[n][D3DTSS_COLOROP] != D3DTOP_DISABLE)
            ++n;
        k.nStages = static_cast<uint8_t>(n);
    }
    // A pixel shader gets four coordinate sets. Otherwise one set is produced per active stage.
    k.nCoords = k.psId ? 4 : k.nStages;
    for (int i = 0; i < 8; ++i) {
        auto& st = k.stage[i];
        const DWORD* t = m_tss[i];
        if (i < k.nStages) {
            st.colorOp = static_cast<uint8_t>(t[D3DTSS_COLOROP]);
            // Six bits hold the argument source and its two modifiers, complement (0x10) and alpha
            // replicate (0x20).
            st.colorArg0 = static_cast<uint8_t>(t[D3DTSS_COLORARG0] & 0x3F);
            st.colorArg1 = static_cast<uint8_t>(t[D3DTSS_COLORARG1] & 0x3F);
            st.colorArg2 = static_cast<uint8_t>(t[D3DTSS_COLORARG2] & 0x3F);
            st.alphaOp = static_cast<uint8_t>(t[D3DTSS_ALPHAOP]);
            // A disabled alpha operation leaves its arguments at zero, so stale argument values do
            // not split the key.
            if (st.alphaOp != D3DTOP_DISABLE) {
                st.alphaArg0 = static_cast<uint8_t>(t[D3DTSS_ALPHAARG0] & 0x3F);
                st.alphaArg1 = static_cast<uint8_t>(t[D3DTSS_ALPHAARG1] & 0x3F);
                st.alphaArg2 = static_cast<uint8_t>(t[D3DTSS_ALPHAARG2] & 0x3F);
            }
            st.resultArg = static_cast<uint8_t>(t[D3DTSS_RESULTARG] & 0xF);
        }
        if (i < k.nCoords) {
            // The state packs two values: the low 16 bits name the coordinate set and the bits
            // above select automatic generation. 0x20001 gives coordIndex 1 and coordGen 2. The
            // cap at 7 keeps the set number within the eight that exist.
            st.coordIndex = static_cast<uint8_t>(std::min<DWORD>(t[D3DTSS_TEXCOORDINDEX] & 0xFFFF, 7));
            st.coordGen = static_cast<uint8_t>((t[D3DTSS_TEXCOORDINDEX] >> 16) & 3);
            // The low byte is the number of coordinates and D3DTTFF_PROJECTED is the separate bit
            // 256. COUNT3 with PROJECTED is 259, giving transformCount 3 and projected 1. For
            // shader or pre-transformed vertices the count is kept only together with projection.
            const DWORD ttff = t[D3DTSS_TEXTURETRANSFORMFLAGS];
            st.projected = (ttff & D3DTTFF_PROJECTED) ? 1 : 0;
            // Texture matrices belong to the transform stage.
            if (!bShader && !bRhw)
                st.transformCount = static_cast<uint8_t>(std::min<DWORD>(ttff & 0xFF, 4));
            else if (st.projected)
                st.transformCount = static_cast<uint8_t>(std::min<DWORD>(ttff & 0xFF, 4));
            // Generated coordinates are derived from the transformed position or normal, which
            // neither shader nor pre-transformed vertices supply through the fixed-function path.
            if (bShader || bRhw)
                st.coordGen = 0;
        }
    }
}

// Compiles and links the program for a key, looks up its uniforms and stores it in m_programs,
// which owns it. A failed build is stored too, with bValid false, so a bad key is compiled and
// logged once and PrepareDraw then refuses it on later draws.
Program* CDevice8::BuildProgram(const ProgramKey& key)
{
    auto p = std::make_unique<Program>();
    std::string vsSrc, psSrc;
    if (key.vsId) {
        const DWORD idx = (key.vsId >> 1) - 1;
        if (idx < m_vs.size() && m_vs[idx])
            vsSrc = m_vs[idx]->glsl;
    }
    if (key.psId && key.psId <= m_ps.size() && m_ps[key.psId - 1])
        psSrc = m_ps[key.psId - 1]->glsl;
    // Vertex programs output only the coordinates the pixel side reads.
    GLuint vs = Compile(GL_VERTEX_SHADER, GenerateVertexShader(key, vsSrc));
    GLuint fs = Compile(GL_FRAGMENT_SHADER, GenerateFragmentShader(key, psSrc));
    Program* raw = p.get();
    if (vs && fs) {
        GLuint prog = glCreateProgram();
        glAttachShader(prog, vs);
        glAttachShader(prog, fs);
        glLinkProgram(prog);
        GLint ok = 0;
        glGetProgramiv(prog, GL_LINK_STATUS, &ok);
        if (!ok) {
            char log[2048];
            glGetProgramInfoLog(prog, sizeof log, nullptr, log);
            Log("generated program does not link: %s", log);
            glDeleteProgram(prog);
        } else {
            p->prog = prog;
            p->bValid = true;
        }
    }
    // Once attached, a shader is only marked for deletion and lives as long as the program does,
    // so both can be dropped here whether or not the link succeeded.
    if (vs)
        glDeleteShader(vs);
    if (fs)
        glDeleteShader(fs);
    if (p->bValid) {
        GLuint g = p->prog;
        // glUniform1i below writes to the program in use, so it has to be made current first.
        // m_pBoundProgram records that, and PrepareDraw then skips a second glUseProgram.
        glUseProgram(g);
        m_pBoundProgram = raw;
        // Names the linker dropped or the generator did not emit give -1. GL ignores uploads to
        // location -1, so most uploads need no test.
        auto loc = [g](const char* n) { return glGetUniformLocation(g, n); };
        p->uScreen = loc("uScreen");
        p->uHalfPixel = loc("uHalfPixel");
        p->uWorldView = loc("uWorldView");
        p->uProj = loc("uProj");
        p->uNormalMat = loc("uNormalMat");
        p->uTexMat = loc("uTexMat");
        p->uFogColor = loc("uFogColor");
        p->uFogParams = loc("uFogParams");
        p->uAlphaRef = loc("uAlphaRef");
        p->uTFactor = loc("uTFactor");
        p->uAmbient = loc("uAmbient");
        p->uMatDiff = loc("uMatDiff");
        p->uMatAmb = loc("uMatAmb");
        p->uMatSpec = loc("uMatSpec");
        p->uMatEmis = loc("uMatEmis");
        p->uMatPower = loc("uMatPower");
        p->uLightDiff = loc("uLightDiff");
        p->uLightSpec = loc("uLightSpec");
        p->uLightAmb = loc("uLightAmb");
        p->uLightPos = loc("uLightPos");
        p->uLightDir = loc("uLightDir");
        p->uLightAtt = loc("uLightAtt");
        p->uLightSpot = loc("uLightSpot");
        p->uVsConst = loc("vrn_c");
        p->uPsConst = loc("vrn_pc");
        p->uPosFixup = loc("vrn_PosFixup");
        // Sampler uniforms keep their value in the program, so assigning them once is enough. The
        // three name families all map index i to texture unit i, the unit BindTextures uses for
        // stage i.
        for (int i = 0; i < 8; ++i) {
            std::string n = "uTex" + std::to_string(i);
            GLint l = loc(n.c_str());
            if (l >= 0)
                glUniform1i(l, i);
            n = "vrn_s" + std::to_string(i);
            l = loc(n.c_str());
            if (l >= 0)
                glUniform1i(l, i);
            n = "vrn_Tex" + std::to_string(i);
            l = loc(n.c_str());
            if (l >= 0)
                glUniform1i(l, i);
        }
    }
    // The key must not be in the map yet: emplace would keep the existing entry and raw could
    // dangle. CurrentProgram calls this only after a failed lookup. Moving the unique_ptr does not
    // move the Program, so raw stays valid.
    m_programs.emplace(key, std::move(p));
    return raw;
}

// Has two levels of caching. While the key is not dirty the last program is returned without
// building a key; otherwise the key is rebuilt and looked up. bRhw is compared separately because
// it feeds into the key but is passed in by the caller.
Program* CDevice8::CurrentProgram(bool bRhw)
{
    if (!m_bKeyDirty && m_pLastProgram && bRhw == m_bLastPreTransformed) {
        ++g_nProgramHits;
        return m_pLastProgram;
    }
    ProgramKey key;
    BuildKey(key, bRhw);
    m_bKeyDirty = false;
    m_bLastPreTransformed = bRhw;
    auto it = m_programs.find(key);
    if (it != m_programs.end()) {
        ++g_nProgramHits;
        m_pLastProgram = it->second.get();
    } else {
        ++g_nProgramMisses;
        m_pLastProgram = BuildProgram(key);
    }
    // BindTextures reads the stage count and pixel shader from m_lastKey, so it has to match the
    // program returned here. The early return above leaves it alone, since neither has changed.
    m_lastKey = key;
    return m_pLastProgram;
}

// Uniform values belong to a program, so each program remembers the generation it last received
// for each group. Changing a group's state raises the device counter, and programs catch up when
// they are next used. The program must already be current, because the glUniform calls act on
// whichever one is in use.
void CDevice8::UploadUniforms(Program* p, bool bRhw)
{
    if (p->genView != m_genView) {
        p->genView = m_genView;
        const float w = static_cast<float>(m_vp.Width), h = static_cast<float>(m_vp.Height);
        // Origin and scale for mapping pixels to clip space, which spans 2 units. At 640 by 480
        // the scales are 2/640 and 2/480, and half a pixel, uploaded next, is 1/640 and 1/480.
        glUniform4f(p->uScreen, static_cast<float>(m_vp.X), static_cast<float>(m_vp.Y), 2.0f / w, 2.0f / h);
        glUniform2f(p->uHalfPixel, 1.0f / w, 1.0f / h);
        // Complete vertex programs: x + fx w, fz (y + fy w), with rows kept top first.
        glUniform4f(p->uPosFixup, 1.0f / w, -1.0f / h, -1.0f, 0.0f);
    }
    // Pre-transformed draws use no matrices. When the matrices do change, the light generation is
    // invalidated as well, so this block must stay ahead of the lighting one.
    if (p->genXform != m_genXform && !bRhw) {
        p->genXform = m_genXform;
        p->genLight = ~0ull; // lights live in eye space
        const D3DMATRIX wv = MulMatrix(m_world, m_view);
        // Direct3D stores rows for row vectors. Read as GL columns without transposing, the same
        // memory is the transposed matrix, which is what column vectors need.
        glUniformMatrix4fv(p->uWorldView, 1, GL_FALSE, &wv.m[0][0]);
        glUniformMatrix4fv(p->uProj, 1, GL_FALSE, &m_proj.m[0][0]);
        float n[9];
        Inverse3(wv, n);
        // Normals need the inverse transpose. The world-view matrix reaches the shader already
        // transposed, so the plain inverse is the right one here, uploaded with GL_TRUE because
        // Inverse3 writes it by rows.
        glUniformMatrix3fv(p->uNormalMat, 1, GL_TRUE, n);
        if (p->uTexMat >= 0)
            glUniformMatrix4fv(p->uTexMat, 8, GL_FALSE, &m_texMat[0].m[0][0]);
    }
    if (p->genFog != m_genFog) {
        p->genFog = m_genFog;
        float c[4];
        ColorToVec(m_rs[D3DRS_FOGCOLOR], c);
        glUniform4fv(p->uFogColor, 1, c);
        // The float states are stored as raw DWORD bits, hence DW2F. The last component is the
        // reciprocal of the fog range: a start of 10 and an end of 60 give 0.02. When start and
        // end coincide it is 0, which avoids a division by zero.
        const float s = DW2F(m_rs[D3DRS_FOGSTART]), e = DW2F(m_rs[D3DRS_FOGEND]);
        const float d = e - s;
        glUniform4f(p->uFogParams, s, e, DW2F(m_rs[D3DRS_FOGDENSITY]), std::fabs(d) > 1e-20f ? 1.0f / d : 0.0f);
    }
    if (p->genAlpha != m_genAlpha) {
        p->genAlpha = m_genAlpha;
        glUniform1i(p->uAlphaRef, static_cast<GLint>(m_rs[D3DRS_ALPHAREF] & 0xFF));
    }
    if (p->genTFactor != m_genTFactor) {
        p->genTFactor = m_genTFactor;
        float c[4];
        ColorToVec(m_rs[D3DRS_TEXTUREFACTOR], c);
        glUniform4fv(p->uTFactor, 1, c);
    }
    // Programs without lighting have no uMatDiff and skip the whole block, including the per-light
    // work.
    if (p->genLight != m_genLight && p->uMatDiff >= 0) {
        p->genLight = m_genLight;
        float amb[4];
        ColorToVec(m_rs[D3DRS_AMBIENT], amb);
        glUniform4fv(p->uAmbient, 1, amb);
        glUniform4fv(p->uMatDiff, 1, &m_material.Diffuse.r);
        glUniform4fv(p->uMatAmb, 1, &m_material.Ambient.r);
        glUniform4fv(p->uMatSpec, 1, &m_material.Specular.r);
        glUniform4fv(p->uMatEmis, 1, &m_material.Emissive.r);
        glUniform1f(p->uMatPower, m_material.Power);
        // Eight slots of four or three floats. Zero initialisation gives unused slots black
        // colours, and whole arrays are sent whatever the number of lights.
        float diff[32] = {}, spec[32] = {}, lamb[32] = {}, att[32] = {}, spot[32] = {}, pos[24] = {}, dir[24] = {};
        int n = 0;
        for (size_t i = 0; i < m_lights.size() && n < 8; ++i) {
            if (!m_lightOn[i])
                continue;
            const D3DLIGHT8& L = m_lights[i];
            memcpy(diff + 4 * n, &L.Diffuse, 16);
            memcpy(spec + 4 * n, &L.Specular, 16);
            memcpy(lamb + 4 * n, &L.Ambient, 16);
            att[4 * n] = L.Attenuation0;
            att[4 * n + 1] = L.Attenuation1;
            att[4 * n + 2] = L.Attenuation2;
            // Range travels in the fourth component of the attenuation vector, so it needs no
            // uniform of its own.
            att[4 * n + 3] = L.Range;
            // Theta and Phi are full cone angles. Storing the cosine of the half angle lets a
            // shader compare it with a dot product; a Phi of 90 degrees gives cos 45, about 0.707.
            spot[4 * n] = std::cos(L.Theta * 0.5f);
            spot[4 * n + 1] = std::cos(L.Phi * 0.5f);
            spot[4 * n + 2] = L.Falloff;
            const D3DMATRIX& v = m_view;
            const D3DVECTOR& P = L.Position;
            // Row vector times view matrix, with the translation row added because this is a
            // point. The direction below leaves that row out.
            for (int c = 0; c < 3; ++c)
                pos[3 * n + c] = P.x * v.m[0][c] + P.y * v.m[1][c] + P.z * v.m[2][c] + v.m[3][c];
            const D3DVECTOR& D = L.Direction;
            float dx = D.x * v._11 + D.y * v._21 + D.z * v._31;
            float dy = D.x * v._12 + D.y * v._22 + D.z * v._32;
            float dz = D.x * v._13 + D.y * v._23 + D.z * v._33;
            float len = std::sqrt(dx * dx + dy * dy + dz * dz);
            // A zero direction is left as zero rather than divided into NaN.
            if (len > 0) {
                dx /= len;
                dy /= len;
                dz /= len;
            }
            dir[3 * n] = dx;
            dir[3 * n + 1] = dy;
            dir[3 * n + 2] = dz;
            // Advances only for enabled lights, which keeps the slots packed as in BuildKey.
            ++n;
        }
        glUniform4fv(p->uLightDiff, 8, diff);
        glUniform4fv(p->uLightSpec, 8, spec);
        glUniform4fv(p->uLightAmb, 8, lamb);
        glUniform4fv(p->uLightAtt, 8, att);
        glUniform4fv(p->uLightSpot, 8, spot);
        glUniform3fv(p->uLightPos, 8, pos);
        glUniform3fv(p->uLightDir, 8, dir);
    }
    if (p->uVsConst >= 0 && p->genVsConst != m_genVsConst) {
        p->genVsConst = m_genVsConst;
        // 96 vertex registers of four floats are sent together, and below, 8 pixel registers. A
        // change to one register therefore resends its whole set.
        glUniform4fv(p->uVsConst, 96, &m_vsConst[0][0]);
    }
    if (p->uPsConst >= 0 && p->genPsConst != m_genPsConst) {
        p->genPsConst = m_genPsConst;
        glUniform4fv(p->uPsConst, 8, &m_psConst[0][0]);
    }
}

// Viewport and depth range are compared on every call, as the depth range depends on bRhw and may
// change between draws without any render state changing. The rest is applied only when
// m_bStateDirty is set.
void CDevice8::ApplyGLState(bool bRhw)
{
    const GLint vp[4] = {static_cast<GLint>(m_vp.X), static_cast<GLint>(m_vp.Y), static_cast<GLint>(m_vp.Width),
                         static_cast<GLint>(m_vp.Height)};
    if (memcmp(vp, m_glViewport, sizeof vp) != 0) {
        glViewport(vp[0], vp[1], vp[2], vp[3]);
        memcpy(m_glViewport, vp, sizeof vp);
    }
    // Pre-transformed depth is already in 0..1.
    const float dr[2] = {bRhw ? 0.0f : m_vp.MinZ, bRhw ? 1.0f : m_vp.MaxZ};
    if (dr[0] != m_glDepthRange[0] || dr[1] != m_glDepthRange[1]) {
        glDepthRange(dr[0], dr[1]);
        m_glDepthRange[0] = dr[0];
        m_glDepthRange[1] = dr[1];
    }
    if (!m_bStateDirty)
        return;
    m_bStateDirty = false;
    const bool bDepth = m_pDS != nullptr;
    // Without a depth surface both the depth test and depth writes are turned off, regardless of
    // the render states.
    if (bDepth && m_rs[D3DRS_ZENABLE]) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(CmpToGl(m_rs[D3DRS_ZFUNC]));
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    glDepthMask(bDepth && m_rs[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    if (m_rs[D3DRS_ALPHABLENDENABLE]) {
        glEnable(GL_BLEND);
        DWORD s = m_rs[D3DRS_SRCBLEND], d = m_rs[D3DRS_DESTBLEND];
        // These two source values set both factors and override D3DRS_DESTBLEND.
        if (s == D3DBLEND_BOTHSRCALPHA) {
            s = D3DBLEND_SRCALPHA;
            d = D3DBLEND_INVSRCALPHA;
        } else if (s == D3DBLEND_BOTHINVSRCALPHA) {
            s = D3DBLEND_INVSRCALPHA;
            d = D3DBLEND_SRCALPHA;
        }
        glBlendFunc(BlendToGl(s), BlendToGl(d));
        switch (m_rs[D3DRS_BLENDOP]) {
        case D3DBLENDOP_SUBTRACT: glBlendEquation(GL_FUNC_SUBTRACT); break;
        case D3DBLENDOP_REVSUBTRACT: glBlendEquation(GL_FUNC_REVERSE_SUBTRACT); break;
        case D3DBLENDOP_MIN: glBlendEquation(GL_MIN); break;
        case D3DBLENDOP_MAX: glBlendEquation(GL_MAX); break;
        default: glBlendEquation(GL_FUNC_ADD); break;
        }
    } else {
        glDisable(GL_BLEND);
    }
    // Front faces are clockwise on screen; with Direct3D's rows kept in GL's
    // row order that is GL's counter-clockwise.
    switch (m_rs[D3DRS_CULLMODE]) {
    case D3DCULL_CW:
        glEnable(GL_CULL_FACE);
        glCullFace(GL_FRONT);
        break;
    case D3DCULL_CCW:
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        break;
    default: glDisable(GL_CULL_FACE); break;
    }
    switch (m_rs[D3DRS_FILLMODE]) {
    case D3DFILL_POINT: glPolygonMode(GL_FRONT_AND_BACK, GL_POINT); break;
    case D3DFILL_WIREFRAME: glPolygonMode(GL_FRONT_AND_BACK, GL_LINE); break;
    default: glPolygonMode(GL_FRONT_AND_BACK, GL_FILL); break;
    }
    // Bits 1, 2, 4 and 8 enable red, green, blue and alpha. A value of 7 writes colour and leaves
    // alpha untouched.
    const DWORD cw = m_rs[D3DRS_COLORWRITEENABLE];
    // Alpha of a target without alpha stays 1, so DESTALPHA blends see it so.
    const D3DFORMAT rtf = m_pRT->Format();
    const bool bAlpha = rtf == D3DFMT_A8R8G8B8 || rtf == D3DFMT_A1R5G5B5 || rtf == D3DFMT_A4R4G4B4;
    glColorMask(cw & 1 ? GL_TRUE : GL_FALSE, cw & 2 ? GL_TRUE : GL_FALSE, cw & 4 ? GL_TRUE : GL_FALSE,
                (cw & 8) && bAlpha ? GL_TRUE : GL_FALSE);
    if (bDepth && m_rs[D3DRS_STENCILENABLE]) {
        glEnable(GL_STENCIL_TEST);
        // Only the low eight bits of the reference are used. The read mask goes here and the write
        // mask is set separately below.
        glStencilFunc(CmpToGl(m_rs[D3DRS_STENCILFUNC]), static_cast<GLint>(m_rs[D3DRS_STENCILREF] & 0xFF),
                      m_rs[D3DRS_STENCILMASK]);
        glStencilOp(StencilOpToGl(m_rs[D3DRS_STENCILFAIL]), StencilOpToGl(m_rs[D3DRS_STENCILZFAIL]),
                    StencilOpToGl(m_rs[D3DRS_STENCILPASS]));
        glStencilMask(m_rs[D3DRS_STENCILWRITEMASK]);
    } else {
        glDisable(GL_STENCIL_TEST);
    }
    glDisable(GL_SCISSOR_TEST);
}

// Covers just the stages the current program samples, so it relies on CurrentProgram having set
// m_lastKey. Units beyond that keep what they had. Filtering and addressing sit in sampler
// objects, one per stage, so swapping a texture does not require setting them again.
void CDevice8::BindTextures()
{
    const int n = m_lastKey.psId ? 4 : m_lastKey.nStages;
    for (int i = 0; i < n; ++i) {
        CTexture8* t = m_pTextures[i];
        // An empty stage gets m_whiteTex, so the program's sampler still has a texture to read.
        const GLuint name = t ? t->GlTexture() : m_whiteTex;
        const GLenum unit = GL_TEXTURE0 + static_cast<GLenum>(i);
        // Upload binds on whichever unit is active, so the unit is selected first. Recording the
        // name afterwards keeps m_boundTex in step and makes the bind below unnecessary.
        if (t && t->NeedsUpload()) {
            if (m_activeUnit != unit)
                glActiveTexture(m_activeUnit = unit);
            t->Upload(); // binds on the active unit
            m_boundTex[i] = name;
        }
        if (m_boundTex[i] != name) {
            if (m_activeUnit != unit)
                glActiveTexture(m_activeUnit = unit);
            glBindTexture(GL_TEXTURE_2D, name);
            m_boundTex[i] = name;
        }
        const DWORD* s = m_tss[i];
        const std::array<DWORD, 6> want = {s[D3DTSS_MAGFILTER], s[D3DTSS_MINFILTER], s[D3DTSS_MIPFILTER],
                                           s[D3DTSS_ADDRESSU],  s[D3DTSS_ADDRESSV],  s[D3DTSS_MAXANISOTROPY]};
        if (m_samplerState[static_cast<size_t>(i)] != want) {
            m_samplerState[static_cast<size_t>(i)] = want;
            const GLuint sm = m_samplers[i];
            glSamplerParameteri(sm, GL_TEXTURE_MAG_FILTER, want[0] == D3DTEXF_POINT ? GL_NEAREST : GL_LINEAR);
            // GL joins the minification and mip filters in one value. Anisotropic counts as linear
            // here. Linear minification with point mipmapping gives GL_LINEAR_MIPMAP_NEAREST, and
            // a mip filter of NONE restricts sampling to the base level.
            const bool bMinLinear = want[1] != D3DTEXF_POINT && want[1] != D3DTEXF_NONE;
            GLint minf;
            if (want[2] == D3DTEXF_NONE)
                minf = bMinLinear ? GL_LINEAR : GL_NEAREST;
            else if (want[2] == D3DTEXF_POINT)
                minf = bMinLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
            else
                minf = bMinLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
            glSamplerParameteri(sm, GL_TEXTURE_MIN_FILTER, minf);
            glSamplerParameteri(sm, GL_TEXTURE_WRAP_S, static_cast<GLint>(AddressToGl(want[3])));
            glSamplerParameteri(sm, GL_TEXTURE_WRAP_T, static_cast<GLint>(AddressToGl(want[4])));
            float bc[4];
            ColorToVec(s[D3DTSS_BORDERCOLOR], bc);
            glSamplerParameterfv(sm, GL_TEXTURE_BORDER_COLOR, bc);
            if (m_bAnisotropy) {
                // Either filter may request anisotropy. A degree of 1 turns it off, and requests
                // are held to 1..16.
                const bool bAniso = want[0] == D3DTEXF_ANISOTROPIC || want[1] == D3DTEXF_ANISOTROPIC;
                glSamplerParameterf(sm, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                                    bAniso ? static_cast<float>(std::clamp<DWORD>(want[5], 1, 16)) : 1.0f);
            }
        }
    }
    // Sampler objects stay bound to their units, and later parameter changes act on the bound
    // object, so one pass is enough until m_bSamplersBound is cleared.
    if (!m_bSamplersBound) {
        for (GLuint i = 0; i < 8; ++i)
            glBindSampler(i, m_samplers[i]);
        m_bSamplersBound = true;
    }
}

// Returns the layout of the bound shader, or one derived from the FVF, or null when the shader
// handle names no entry. The pointer refers to storage owned by the device and is not the caller's
// to free.
const VertexLayout* CDevice8::CurrentLayout(UINT* pStride)
{
    if (m_vsHandle & 1) {
        const DWORD idx = (m_vsHandle >> 1) - 1;
        if (idx >= m_vs.size() || !m_vs[idx])
            return nullptr;
        *pStride = m_vs[idx]->layout.stride;
        return &m_vs[idx]->layout;
    }
    if (m_fvfLayoutFvf != m_vsHandle) {
        m_fvfLayout = LayoutFromFvf(m_vsHandle);
        m_fvfLayoutFvf = m_vsHandle;
        // m_fvfLayout is overwritten in place, so its address is the same for every FVF.
        // SetupAttribs compares addresses, and without this reset it would take the new format for
        // the old one.
        m_pAttribLayout = nullptr;
    }
    *pStride = m_fvfLayout.stride;
    return &m_fvfLayout;
}

// Describes the vertex format to GL. Stream 0 comes from the parameters, so DrawUP can substitute
// its own buffer, while other streams are read from the device. If layout, buffer, base and stride
// all match the previous call, nothing is done.
void CDevice8::SetupAttribs(const VertexLayout& layout, GLuint vb0, size_t base0, UINT stride0)
{
    if (m_pAttribLayout == &layout && m_attribVb == vb0 && m_attribBase == base0 && m_attribStride == stride0)
        return;
    m_pAttribLayout = &layout;
    m_attribVb = vb0;
    m_attribBase = base0;
    m_attribStride = stride0;
    uint32_t enabled = 0;
    for (const VertexAttrib& a : layout.attribs) {
        GLuint vb = vb0;
        size_t base = base0;
        GLsizei stride = static_cast<GLsizei>(stride0);
        if (a.stream != 0) {
            CVertexBuffer8* s = m_pStream[a.stream];
            // A missing stream leaves the bit for this location clear, so the loop at the end
            // disables the array and the shader reads a constant instead.
            if (!s)
                continue;
            vb = s->Buf().Gl();
            base = 0;
            stride = static_cast<GLsizei>(m_streamStride[a.stream]);
        }
        // glVertexAttribPointer captures the buffer bound at the time of the call, so the right
        // one must be bound before each attribute.
        if (m_arrayBuffer != vb)
            glBindBuffer(GL_ARRAY_BUFFER, m_arrayBuffer = vb);
        const void* off = reinterpret_cast<const void*>(base + a.offset);
        // Kind 1 is a packed D3DCOLOR, which lies in memory as B, G, R, A; GL_BGRA reorders it and
        // normalising maps 255 to 1.0. Kinds 2 and 3 are bytes and shorts delivered as unscaled
        // numbers, so 255 arrives as 255.0.
        switch (a.kind) {
        case 1: glVertexAttribPointer(a.location, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, off); break;
        case 2: glVertexAttribPointer(a.location, 4, GL_UNSIGNED_BYTE, GL_FALSE, stride, off); break;
        case 3: glVertexAttribPointer(a.location, a.size, GL_SHORT, GL_FALSE, stride, off); break;
        default: glVertexAttribPointer(a.location, a.size, GL_FLOAT, GL_FALSE, stride, off); break;
        }
        enabled |= 1u << a.location;
    }
    // Compares the old and new masks so that only arrays that change state cost a GL call. An
    // array left enabled for an attribute the format lacks would go on reading through an outdated
    // pointer.
    for (GLuint l = 0; l < 16; ++l) {
        const uint32_t bit = 1u << l;
        if ((enabled & bit) && !(m_enabledAttribs & bit)) {
            glEnableVertexAttribArray(l);
        } else if (!(enabled & bit) && (m_enabledAttribs & bit)) {
            glDisableVertexAttribArray(l);
            // Direct3D's values for missing colours: white diffuse, black specular.
            if (l == 4)
                glVertexAttrib4f(l, 1, 1, 1, 1);
            else if (l == 5)
                glVertexAttrib4f(l, 0, 0, 0, 0);
            else
                glVertexAttrib4f(l, 0, 0, 0, 1);
        }
    }
    m_enabledAttribs = enabled;
}

// Brings GL in line with the device state before a draw. The order matters: CurrentProgram sets
// m_lastKey for BindTextures, and the program has to be in use before UploadUniforms. False means
// there is no usable program and the caller must not draw.
bool CDevice8::PrepareDraw(bool bRhw)
{
    if (m_bRtDirty)
        ApplyRenderTarget();
    Program* p = CurrentProgram(bRhw);
    if (!p || !p->bValid)
        return false;
    if (m_pBoundProgram != p) {
        glUseProgram(p->prog);
        m_pBoundProgram = p;
    }
    UploadUniforms(p, bRhw);
    ApplyGLState(bRhw);
    BindTextures();
    return true;
}

// Draws from the buffer bound to stream 0, after checking that every vertex lies inside it.
HRESULT CDevice8::DrawPrimitive(D3DPRIMITIVETYPE type, UINT StartVertex, UINT PrimitiveCount)
{
    GLenum mode;
    UINT n;
    if (!PrimitiveInfo(type, PrimitiveCount, &mode, &n))
        return D3DERR_INVALIDCALL;
    // Needed because PrimitiveInfo reports 2 vertices for an empty strip or fan. The type is
    // checked first, so an invalid type fails even with a count of 0.
    if (PrimitiveCount == 0)
        return D3D_OK;
    Guard g(this, true);
    UINT fvfStride = 0;
    const VertexLayout* layout = CurrentLayout(&fvfStride);
    CVertexBuffer8* vb = m_pStream[0];
    const UINT stride = m_streamStride[0];
    if (!layout || !vb || stride == 0) {
        Log("DrawPrimitive: no vertex format or stream");
        return D3DERR_INVALIDCALL;
    }
    const uint64_t vertexBytes = layout->stride ? layout->stride : stride;
    // The last vertex needs only its own bytes, not a full stride. Start 10 with 6 vertices, a
    // stride of 32 and a 24-byte format needs 15 * 32 + 24 = 504 bytes. The sum is done in 64 bits
    // so that a large StartVertex cannot wrap past the test.
    if ((static_cast<uint64_t>(StartVertex) + n - 1) * stride + vertexBytes > vb->Buf().Length()) {
        Log("DrawPrimitive: vertices %u+%u outside the stream", StartVertex, n);
        return D3DERR_INVALIDCALL;
    }
    const bool bRhw = IsPreTransformed();
    if (!PrepareDraw(bRhw))
        return D3DERR_INVALIDCALL;
    SetupAttribs(*layout, vb->Buf().Gl(), 0, stride);
    glDrawArrays(mode, static_cast<GLint>(StartVertex), static_cast<GLsizei>(n));
    CheckGL("DrawPrimitive");
    return D3D_OK;
}

// MinIndex and NumVertices from the caller are ignored. The indices are scanned instead, and the
// range found serves both the bounds check and the GL draw call.
HRESULT CDevice8::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT MinIndex, UINT NumVertices, UINT StartIndex,
                                       UINT PrimitiveCount)
{
    GLenum mode;
    UINT n;
    if (!PrimitiveInfo(type, PrimitiveCount, &mode, &n))
        return D3DERR_INVALIDCALL;
    if (PrimitiveCount == 0)
        return D3D_OK;
    Guard g(this, true);
    UINT fvfStride = 0;
    const VertexLayout* layout = CurrentLayout(&fvfStride);
    CVertexBuffer8* vb = m_pStream[0];
    const UINT stride = m_streamStride[0];
    if (!layout || !vb || stride == 0 || !m_pIndices) {
        Log("DrawIndexedPrimitive: no vertex format, stream or indices");
        return D3DERR_INVALIDCALL;
    }
    const bool b32 = m_pIndices->Format() == D3DFMT_INDEX32;
    const UINT isz = b32 ? 4 : 2;
    // Counted in indices rather than bytes: StartIndex 100 with two listed triangles needs 106
    // entries, or 212 bytes at 16 bits each.
    if (static_cast<uint64_t>(StartIndex) + n > m_pIndices->Buf().Length() / isz) {
        Log("DrawIndexedPrimitive: indices %u+%u outside the index buffer", StartIndex, n);
        return D3DERR_INVALIDCALL;
    }
    // Every index must name a vertex inside the stream.
    const uint64_t vertexBytes = layout->stride ? layout->stride : stride;
    const BYTE* ib = m_pIndices->Buf().Data() + static_cast<size_t>(StartIndex) * isz;
    // Starting from opposite extremes lets the first index set both values. n is at least 1 here,
    // so the loop does run.
    uint32_t maxIdx = 0, minIdx = UINT32_MAX;
    for (UINT i = 0; i < n; ++i) {
        uint32_t v;
        if (b32)
            memcpy(&v, ib + 4 * i, 4);
        else {
            uint16_t s;
            memcpy(&s, ib + 2 * i, 2);
            v = s;
        }
        maxIdx = std::max(maxIdx, v);
        minIdx = std::min(minIdx, v);
    }
    // Testing the highest index is enough, since lower ones end earlier. The base vertex is added
    // in 64 bits, as GL will add it to each index when drawing.
    if ((static_cast<uint64_t>(maxIdx) + m_baseVertex) * stride + vertexBytes > vb->Buf().Length()) {
        Log("DrawIndexedPrimitive: index %u (+%u) beyond the stream", maxIdx, m_baseVertex);
        return D3DERR_INVALIDCALL;
    }
    (void)MinIndex;
    (void)NumVertices;
    const bool bRhw = IsPreTransformed();
    if (!PrepareDraw(bRhw))
        return D3DERR_INVALIDCALL;
    SetupAttribs(*layout, vb->Buf().Gl(), 0, stride);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_pIndices->Buf().Gl());
    // The index range found above lets the driver touch only the vertices
    // this draw uses instead of the whole stream (a small batch out of a
    // large buffer would otherwise cost a pass over all of it).
    glDrawRangeElementsBaseVertex(mode, minIdx, maxIdx, static_cast<GLsizei>(n),
                                  b32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                  reinterpret_cast<const void*>(static_cast<size_t>(StartIndex) * isz),
                                  static_cast<GLint>(m_baseVertex));
    CheckGL("DrawIndexedPrimitive");
    return D3D_OK;
}

// Shared by both user-pointer draws; a null pIdx selects the non-indexed form. Vertices and
// indices are copied into two streaming buffers that are filled front to back, and the draw is
// issued from there.
HRESULT CDevice8::DrawUP(D3DPRIMITIVETYPE type, UINT primCount, const void* pIdx, D3DFORMAT idxFmt, UINT minIndex,
                         UINT numVerts, const void* pVerts, UINT stride)
{
    GLenum mode;
    UINT n;
    if (!PrimitiveInfo(type, primCount, &mode, &n) || !pVerts || stride == 0 || stride > 1024)
        return D3DERR_INVALIDCALL;
    if (primCount == 0)
        return D3D_OK;
    Guard g(this, true);
    UINT fvfStride = 0;
    const VertexLayout* layout = CurrentLayout(&fvfStride);
    // Vertices may be spaced wider than the format needs, but a smaller stride would make
    // attributes read into the next vertex.
    if (!layout || (layout->stride && stride < layout->stride)) {
        Log("DrawPrimitiveUP: no vertex format, or a stride of %u below its %u bytes", stride,
            layout ? layout->stride : 0);
        return D3DERR_INVALIDCALL;
    }
    const bool bIndexed = pIdx != nullptr;
    const UINT isz = idxFmt == D3DFMT_INDEX32 ? 4 : 2;
    // Indexed draws copy the numVerts vertices the caller declared; otherwise the count follows
    // from the primitives. Four listed triangles over 6 shared vertices copy 6 vertices and 12
    // indices.
    const UINT vcount = bIndexed ? numVerts : n;
    const size_t vbytes = static_cast<size_t>(vcount) * stride;
    const size_t ibytes = bIndexed ? static_cast<size_t>(n) * isz : 0;
    if (vbytes > kStreamVbBytes || ibytes > kStreamIbBytes || vcount == 0) {
        Log("DrawPrimitiveUP: %u vertices of %u bytes exceed the stream", vcount, stride);
        return D3DERR_INVALIDCALL;
    }
    if (bIndexed) {
        for (UINT i = 0; i < n; ++i) {
            uint32_t v;
            if (isz == 4)
                memcpy(&v, static_cast<const BYTE*>(pIdx) + 4 * i, 4);
            else {
                uint16_t s;
                memcpy(&s, static_cast<const BYTE*>(pIdx) + 2 * i, 2);
                v = s;
            }
            // Only the declared range is copied, so an index outside it would read other data in
            // the stream buffer. Subtracting after the first comparison avoids overflow in
            // minIndex + numVerts.
            if (v < minIndex || v - minIndex >= numVerts) {
                Log("DrawIndexedPrimitiveUP: index %u outside %u..%u", v, minIndex, minIndex + numVerts - 1);
                return D3DERR_INVALIDCALL;
            }
        }
    }
    const bool bRhw = IsPreTransformed();
    if (!PrepareDraw(bRhw))
        return D3DERR_INVALIDCALL;
    // Whole vertices at a multiple of the stride, so one attribute setup
    // serves every draw of the same format.
    size_t pos = (m_streamVbPos + stride - 1) / stride * stride;
    // The buffer must be bound before glBufferData and glBufferSubData below, as both act on the
    // current GL_ARRAY_BUFFER.
    if (m_arrayBuffer != m_streamVb)
        glBindBuffer(GL_ARRAY_BUFFER, m_arrayBuffer = m_streamVb);
    // Passing null asks for fresh storage, so draws still pending keep the old contents and
    // writing can restart at 0. The buffer name is unchanged, so the cached attribute setup stays
    // valid.
    if (pos + vbytes > kStreamVbBytes) {
        glBufferData(GL_ARRAY_BUFFER, kStreamVbBytes, nullptr, GL_STREAM_DRAW);
        pos = 0;
    }
    // For indexed draws pVerts points at vertex 0, so the copy starts at minIndex and skips unused
    // vertices ahead of it.
    const BYTE* src = static_cast<const BYTE*>(pVerts) + (bIndexed ? static_cast<size_t>(minIndex) * stride : 0);
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(pos), static_cast<GLsizeiptr>(vbytes), src);
    m_streamVbPos = pos + vbytes;
    SetupAttribs(*layout, m_streamVb, 0, stride);
    // Exact, because pos was rounded up to a multiple of the stride. With 100 bytes used and a
    // stride of 24, pos is 120 and first is 5.
    const GLint first = static_cast<GLint>(pos / stride);
    if (!bIndexed) {
        glDrawArrays(mode, first, static_cast<GLsizei>(n));
    } else {
        // Rounded up to 4 bytes so that 32-bit indices stay aligned after an odd number of 16-bit
        // ones: 6 becomes 8.
        size_t ipos = (m_streamIbPos + 3) & ~size_t(3);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_streamIb);
        if (ipos + ibytes > kStreamIbBytes) {
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, kStreamIbBytes, nullptr, GL_STREAM_DRAW);
            ipos = 0;
        }
        glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLintptr>(ipos), static_cast<GLsizeiptr>(ibytes), pIdx);
        m_streamIbPos = ipos + ibytes;
        // Vertex minIndex was copied to position first, so the base is their difference and may be
        // negative. With first 5 and minIndex 40 it is -35, and index 40 reads vertex 5. The
        // caller's indices can therefore be copied unchanged.
        glDrawElementsBaseVertex(mode, static_cast<GLsizei>(n), isz == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                 reinterpret_cast<const void*>(ipos), first - static_cast<GLint>(minIndex));
    }
    // As in Direct3D, user-pointer draws leave no stream 0 and no indices.
    if (m_pStream[0]) {
        // The member is cleared before BindRelease, so the device no longer refers to the buffer
        // while its reference is being given up.
        CVertexBuffer8* old = m_pStream[0];
        m_pStream[0] = nullptr;
        m_streamStride[0] = 0;
        old->Ref().BindRelease();
    }
    if (bIndexed && m_pIndices) {
        CIndexBuffer8* old = m_pIndices;
        m_pIndices = nullptr;
        old->Ref().BindRelease();
    }
    CheckGL("DrawPrimitiveUP");
    return D3D_OK;
}

// With a null index pointer, DrawUP ignores the index format and the vertex range, so the values
// passed for them have no effect.
HRESULT CDevice8::DrawPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT PrimitiveCount, const void* pData, UINT Stride)
{
    return DrawUP(PrimitiveType, PrimitiveCount, nullptr, D3DFMT_INDEX16, 0, 0, pData, Stride);
}

// The null check matters beyond validation: DrawUP would take a null index pointer for a
// non-indexed draw and quietly draw the vertices in order. The format is checked here too, since
// DrawUP treats anything other than D3DFMT_INDEX32 as 16-bit.
HRESULT CDevice8::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT MinVertexIndex, UINT NumVertexIndices,
                                         UINT PrimitiveCount, const void* pIndexData, D3DFORMAT IndexDataFormat,
                                         const void* pVertexStreamZeroData, UINT VertexStreamZeroStride)
{
    if (!pIndexData || (IndexDataFormat != D3DFMT_INDEX16 && IndexDataFormat != D3DFMT_INDEX32) ||
        NumVertexIndices == 0)
        return D3DERR_INVALIDCALL;
    return DrawUP(PrimitiveType, PrimitiveCount, pIndexData, IndexDataFormat, MinVertexIndex, NumVertexIndices,
                  pVertexStreamZeroData, VertexStreamZeroStride);
}

} // namespace vrn_d3d
