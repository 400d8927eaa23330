// Fixed-function state turned into GLSL 3.30 programs; vertex layouts of
// flexible vertex formats.
#include <cstring>
#include <string>

#include "d3d8_device.h"

namespace vrn_d3d {

// Builds the GLSL text of a vertex and a fragment shader from a ProgramKey, and derives vertex
// layouts from flexible vertex format codes. Both generators must be given the same key, since the
// outputs written by one are the inputs declared by the other. Each has three routes: a provider
// text that carries its own #version, a provider text wrapped in generated declarations and a
// main, or code built wholly from fixed-function state. Keys are compared and hashed as raw bytes,
// so any padding and unused fields must be filled alike, or equal states count as different keys.
bool operator==(const ProgramKey& a, const ProgramKey& b) { return memcmp(&a, &b, sizeof a) == 0; }

size_t ProgramKeyHash::operator()(const ProgramKey& k) const
{
    // Mixes in each byte by xor and then multiply, with unsigned arithmetic that wraps on
    // overflow. It covers the same bytes as operator==, so equal keys hash alike.
    const auto* p = reinterpret_cast<const unsigned char*>(&k);
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < sizeof k; ++i)
        h = (h ^ p[i]) * 1099511628211ull;
    return static_cast<size_t>(h);
}

// Attribute locations of fixed-function vertices.
enum { kLocPos = 0, kLocWeight = 1, kLocNormal = 2, kLocPSize = 3, kLocDiffuse = 4, kLocSpecular = 5, kLocTex0 = 6 };

static UINT TexCoordSize(DWORD fvf, UINT i)
{
    // Two bits per coordinate set start at bit 16. For set 1 the shift is 18, so an fvf of
    // 0x00040000 gives 1, which is D3DFVF_TEXTUREFORMAT3, hence 3 floats; zero bits mean the usual
    // 2.
    switch ((fvf >> (16 + 2 * i)) & 3) {
    case D3DFVF_TEXTUREFORMAT1: return 1;
    case D3DFVF_TEXTUREFORMAT3: return 3;
    case D3DFVF_TEXTUREFORMAT4: return 4;
    default: return 2;
    }
}

VertexLayout LayoutFromFvf(DWORD fvf)
{
    VertexLayout l;
    UINT off = 0;
    // Adds one attribute at the running offset and moves past its bytes, so the calls below must
    // follow the fixed order of fields in a flexible vertex. Position, normal and one 2D
    // coordinate set give offsets 0, 12 and 24 and a stride of 32. Kind 0 goes with floats, 1 with
    // packed four-byte colours.
    auto add = [&](uint8_t loc, uint8_t size, uint8_t kind, UINT bytes) {
        l.attribs.push_back({loc, 0, size, kind, static_cast<uint16_t>(off)});
        off += bytes;
    };
    UINT weights = 0;
    switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ: add(kLocPos, 3, 0, 12); break;
    case D3DFVF_XYZRHW: add(kLocPos, 4, 0, 16); break;
    case D3DFVF_XYZB1: weights = 1; break;
    case D3DFVF_XYZB2: weights = 2; break;
    case D3DFVF_XYZB3: weights = 3; break;
    case D3DFVF_XYZB4: weights = 4; break;
    case D3DFVF_XYZB5: weights = 5; break;
    default: break;
    }
    if (weights) {
        add(kLocPos, 3, 0, 12);
        UINT w = weights;
        if (fvf & D3DFVF_LASTBETA_UBYTE4)
            --w;
        // The attribute has at most 4 components, but the offset passes every float: D3DFVF_XYZB5
        // without packed indices gives 4 components and 20 bytes. D3DFVF_XYZB4 with
        // D3DFVF_LASTBETA_UBYTE4 gives 3 weights in 12 bytes, then 4 bytes skipped.
        if (w)
            add(kLocWeight, static_cast<uint8_t>(w > 4 ? 4 : w), 0, 4 * w);
        if (fvf & D3DFVF_LASTBETA_UBYTE4)
            off += 4; // blend indices: only vertex shaders read them
    }
    if (fvf & D3DFVF_NORMAL)
        add(kLocNormal, 3, 0, 12);
    if (fvf & D3DFVF_PSIZE)
        add(kLocPSize, 1, 0, 4);
    if (fvf & D3DFVF_DIFFUSE)
        add(kLocDiffuse, 4, 1, 4);
    if (fvf & D3DFVF_SPECULAR)
        add(kLocSpecular, 4, 1, 4);
    UINT nTex = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    if (nTex > 8)
        nTex = 8;
    for (UINT i = 0; i < nTex; ++i) {
        UINT n = TexCoordSize(fvf, i);
        add(static_cast<uint8_t>(kLocTex0 + i), static_cast<uint8_t>(n), 0, 4 * n);
    }
    l.stride = off;
    return l;
}

UINT FvfStride(DWORD fvf) { return LayoutFromFvf(fvf).stride; }

namespace {

// Indexed by D3DCMPFUNC, whose values run from 1 to 8; entry 0 only fills the gap.
const char* kCmp[] = {"false", "false", "<", "==", "<=", ">", "!=", ">=", "true"};

std::string Arg(unsigned a, int stage)
{
    std::string s;
    switch (a & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE: s = "diffuse"; break;
    case D3DTA_CURRENT: s = "current"; break;
    case D3DTA_TEXTURE: s = "tex" + std::to_string(stage); break;
    case D3DTA_TFACTOR: s = "uTFactor"; break;
    case D3DTA_SPECULAR: s = "specular"; break;
    case D3DTA_TEMP: s = "temp"; break;
    default: s = "current"; break;
    }
    // Replication must come before the complement: with both flags the result is one minus alpha
    // in all four channels. The added brackets also let Op join arguments with * or - without
    // changing the order of evaluation.
    if (a & D3DTA_ALPHAREPLICATE)
        s = "vec4((" + s + ").a)";
    if (a & D3DTA_COMPLEMENT)
        s = "(vec4(1.0) - " + s + ")";
    return s;
}

// Expression of a combiner operation on vec4 arguments.
std::string Op(unsigned op, const std::string& a0, const std::string& a1, const std::string& a2, int stage)
{
    const std::string t = "tex" + std::to_string(stage);
    switch (op) {
    case D3DTOP_SELECTARG1: return a1;
    case D3DTOP_SELECTARG2: return a2;
    case D3DTOP_MODULATE: return a1 + " * " + a2;
    case D3DTOP_MODULATE2X: return "2.0 * " + a1 + " * " + a2;
    case D3DTOP_MODULATE4X: return "4.0 * " + a1 + " * " + a2;
    case D3DTOP_ADD: return a1 + " + " + a2;
    case D3DTOP_ADDSIGNED: return a1 + " + " + a2 + " - vec4(0.5)";
    case D3DTOP_ADDSIGNED2X: return "2.0 * (" + a1 + " + " + a2 + " - vec4(0.5))";
    case D3DTOP_SUBTRACT: return a1 + " - " + a2;
    case D3DTOP_ADDSMOOTH: return a1 + " + " + a2 + " - " + a1 + " * " + a2;
    // mix takes the second argument first because the weight belongs to the first: a diffuse alpha
    // of 1 yields a1 alone, 0 yields a2.
    case D3DTOP_BLENDDIFFUSEALPHA: return "mix(" + a2 + ", " + a1 + ", diffuse.a)";
    case D3DTOP_BLENDTEXTUREALPHA: return "mix(" + a2 + ", " + a1 + ", " + t + ".a)";
    case D3DTOP_BLENDFACTORALPHA: return "mix(" + a2 + ", " + a1 + ", uTFactor.a)";
    case D3DTOP_BLENDTEXTUREALPHAPM: return a1 + " + " + a2 + " * (1.0 - " + t + ".a)";
    case D3DTOP_BLENDCURRENTALPHA: return "mix(" + a2 + ", " + a1 + ", current.a)";
    case D3DTOP_PREMODULATE: return a1;
    case D3DTOP_MODULATEALPHA_ADDCOLOR: return a1 + " + (" + a1 + ").a * " + a2;
    case D3DTOP_MODULATECOLOR_ADDALPHA: return a1 + " * " + a2 + " + vec4((" + a1 + ").a)";
    case D3DTOP_MODULATEINVALPHA_ADDCOLOR: return "(1.0 - (" + a1 + ").a) * " + a2 + " + " + a1;
    case D3DTOP_MODULATEINVCOLOR_ADDALPHA: return "(vec4(1.0) - " + a1 + ") * " + a2 + " + vec4((" + a1 + ").a)";
    case D3DTOP_DOTPRODUCT3:
        // Moves both vectors from the 0..1 colour range to -0.5..0.5; the factor 4 makes up for
        // the two halvings. Two texels of (0.5, 0.5, 1.0) give 0.25 * 4 = 1.
        return "vec4(clamp(dot(" + a1 + ".rgb - 0.5, " + a2 + ".rgb - 0.5) * 4.0, 0.0, 1.0))";
    case D3DTOP_MULTIPLYADD: return a0 + " + " + a1 + " * " + a2;
    case D3DTOP_LERP: return "mix(" + a2 + ", " + a1 + ", " + a0 + ")";
    default: return a1; // bump mapping is not offered in the caps
    }
}

void AppendLighting(std::string& s, const ProgramKey& k)
{
    // Material colours can come from the vertex: 1 picks the diffuse colour, 2 the specular
    // colour, and other values the material uniform.
    auto src = [](int which, const char* material) -> std::string {
        if (which == 1)
            return "aDiffuse";
        if (which == 2)
            return "aSpecular";
        return material;
    };
    // Lighting is done in eye space, so main must have declared eye before this text is added.
    s += "    vec3 N = uNormalMat * aNormal;\n";
    if (k.normalize)
        s += "    N = (dot(N, N) > 0.0) ? normalize(N) : N;\n";
    s += "    vec3 P = eye.xyz;\n";
    s += "    vec3 V = " + std::string(k.localViewer ? "(dot(P, P) > 0.0) ? -normalize(P) : vec3(0.0, 0.0, -1.0)" : "vec3(0.0, 0.0, -1.0)") + ";\n";
    s += "    vec3 lAmb = uAmbient.rgb, lDiff = vec3(0.0), lSpec = vec3(0.0);\n";
    for (int i = 0; i < k.nLights; ++i) {
        std::string n = std::to_string(i);
        s += "    {\n        vec3 L; float att = 1.0;\n";
        if (k.lightType[i] == D3DLIGHT_DIRECTIONAL) {
            s += "        L = -uLightDir[" + n + "];\n";
        } else {
            s += "        vec3 d = uLightPos[" + n + "] - P; float dist = length(d);\n";
            s += "        L = dist > 0.0 ? d / dist : vec3(0.0, 0.0, 1.0);\n";
            s += "        vec4 A = uLightAtt[" + n + "];\n";
            // A.w is the range, beyond which the light adds nothing. With A.x = 1, A.y = 0, A.z =
            // 0.01 and a distance of 10 the factor is 1 / (1 + 1) = 0.5; the max keeps all-zero
            // factors from dividing by zero.
            s += "        att = dist > A.w ? 0.0 : 1.0 / max(A.x + A.y * dist + A.z * dist * dist, 1e-6);\n";
            if (k.lightType[i] == D3DLIGHT_SPOT) {
                s += "        vec4 S = uLightSpot[" + n + "]; float rho = dot(-L, uLightDir[" + n + "]);\n";
                // rho compares the light's direction with the direction to the vertex: full
                // strength above S.x, none at or below S.y, a power curve between. With S.x = 0.9,
                // S.y = 0.5, S.z = 1 and rho = 0.7 the factor is 0.5.
                s += "        att *= rho > S.x ? 1.0 : (rho <= S.y ? 0.0 : pow(clamp((rho - S.y) / max(S.x - S.y, 1e-6), 0.0, 1.0), S.z));\n";
            }
        }
        s += "        float NdotL = max(dot(N, L), 0.0);\n";
        s += "        lAmb += uLightAmb[" + n + "].rgb * att;\n";
        s += "        lDiff += uLightDiff[" + n + "].rgb * NdotL * att;\n";
        if (k.specular)
            s += "        if (NdotL > 0.0) lSpec += uLightSpec[" + n + "].rgb * pow(max(dot(N, normalize(L + V)), 0.0), uMatPower) * att;\n";
        s += "    }\n";
    }
    s += "    vec4 mDiff = " + src(k.diffSrc, "uMatDiff") + ";\n";
    s += "    vec4 mAmb = " + src(k.ambSrc, "uMatAmb") + ";\n";
    s += "    vec4 mSpec = " + src(k.specSrc, "uMatSpec") + ";\n";
    s += "    vec4 mEmis = " + src(k.emisSrc, "uMatEmis") + ";\n";
    s += "    vrn_D0 = clamp(vec4(mEmis.rgb + mAmb.rgb * lAmb + mDiff.rgb * lDiff, mDiff.a), 0.0, 1.0);\n";
    s += "    vrn_D1 = clamp(vec4(mSpec.rgb * lSpec, 1.0), 0.0, 1.0);\n";
}

} // namespace

// Only text whose very first characters are #version counts as complete; a leading space or
// comment makes it a fragment to be wrapped.
static bool IsCompleteProgram(const std::string& glsl) { return glsl.rfind("#version", 0) == 0; }

std::string GenerateVertexShader(const ProgramKey& k, const std::string& providerVs)
{
    if (k.vsId && IsCompleteProgram(providerVs))
        return providerVs;
    std::string s = "#version 330 core\n";
    s += "uniform vec4 uScreen;\nuniform vec2 uHalfPixel;\n";
    s += "out vec4 vrn_D0;\nout vec4 vrn_D1;\nout float vrn_Fog;\nout float vFogDepth;\n";
    for (int i = 0; i < k.nCoords; ++i)
        s += "out vec4 vrn_T" + std::to_string(i) + ";\n";
    if (k.vsId) {
        for (int i = 0; i < 16; ++i)
            s += "layout(location = " + std::to_string(i) + ") in vec4 vrn_v" + std::to_string(i) + ";\n";
        s += "uniform vec4 vrn_c[96];\n";
        s += "vec4 vrn_oPos = vec4(0.0);\nvec4 vrn_oD0 = vec4(0.0);\nvec4 vrn_oD1 = vec4(0.0);\n";
        s += "vec4 vrn_oT[8] = vec4[8](vec4(0.0), vec4(0.0), vec4(0.0), vec4(0.0), vec4(0.0), vec4(0.0), vec4(0.0), vec4(0.0));\n";
        s += "float vrn_oFog = 1.0;\nfloat vrn_oPts = 1.0;\n";
        // The #line directives make compiler messages count in the provider's own lines, and put
        // the generated code after it in the range from 10000.
        s += "#line 1\n" + providerVs + "\n#line 10000\n";
        s += "void main()\n{\n    vrn_vs_main();\n";
        s += "    vec4 c = vrn_oPos;\n";
        // Converts Direct3D clip space to GL. y is negated, and depth 0..w becomes -w..w: z = 0
        // gives -w, z = w gives w. The half-pixel offset is multiplied by w so that the
        // perspective divide leaves it the same size at all depths.
        s += "    gl_Position = vec4(c.x + c.w * uHalfPixel.x, -c.y + c.w * uHalfPixel.y, 2.0 * c.z - c.w, c.w);\n";
        s += "    vrn_D0 = clamp(vrn_oD0, 0.0, 1.0);\n    vrn_D1 = clamp(vrn_oD1, 0.0, 1.0);\n";
        s += "    vrn_Fog = clamp(vrn_oFog, 0.0, 1.0);\n    vFogDepth = c.w;\n";
        // Routes the output register named by coordIndex to the varying of stage i, so the
        // fragment side can use its stage number; & 7 keeps the index within the eight-element
        // array.
        for (int i = 0; i < k.nCoords; ++i)
            s += "    vrn_T" + std::to_string(i) + " = vrn_oT[" + std::to_string(k.stage[i].coordIndex & 7) + "];\n";
        s += "}\n";
        return s;
    }

    const DWORD fvf = k.fvf;
    const bool bRhw = (fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
    const UINT nTex = ((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT) > 8 ? 8 : (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    s += "layout(location = 0) in vec4 aPos;\n";
    s += "layout(location = 2) in vec3 aNormal;\n";
    s += "layout(location = 4) in vec4 aDiffuse;\nlayout(location = 5) in vec4 aSpecular;\n";
    for (UINT i = 0; i < nTex; ++i)
        s += "layout(location = " + std::to_string(kLocTex0 + i) + ") in vec4 aTex" + std::to_string(i) + ";\n";
    s += "uniform mat4 uWorldView;\nuniform mat4 uProj;\nuniform mat3 uNormalMat;\nuniform mat4 uTexMat[8];\n";
    s += "uniform vec4 uFogParams;\nuniform vec4 uAmbient;\n";
    s += "uniform vec4 uMatDiff, uMatAmb, uMatSpec, uMatEmis;\nuniform float uMatPower;\n";
    s += "uniform vec4 uLightDiff[8], uLightSpec[8], uLightAmb[8], uLightAtt[8], uLightSpot[8];\n";
    s += "uniform vec3 uLightPos[8], uLightDir[8];\n";
    s += "void main()\n{\n";
    // Pre-transformed vertices carry 1/w. Turning it back into w and multiplying the position by
    // it cancels in the GL divide, yet keeps colours and coordinates perspective-correct; zero is
    // replaced by 1.
    if (bRhw) {
        // Pixel centres of pre-transformed vertices are at integers.
        s += "    float w = aPos.w == 0.0 ? 1.0 : 1.0 / aPos.w;\n";
        s += "    vec2 ndc = (aPos.xy + 0.5 - uScreen.xy) * uScreen.zw - 1.0;\n";
        s += "    gl_Position = vec4(ndc, 2.0 * aPos.z - 1.0, 1.0) * w;\n";
        s += "    vec4 eye = vec4(aPos.xyz, 1.0);\n";
        s += "    vrn_D0 = aDiffuse;\n    vrn_D1 = aSpecular;\n";
        s += "    vrn_Fog = aSpecular.a;\n    vFogDepth = aPos.z;\n";
    } else {
        s += "    vec4 eye = uWorldView * vec4(aPos.xyz, 1.0);\n";
        s += "    vec4 c = uProj * eye;\n";
        s += "    gl_Position = vec4(c.x + c.w * uHalfPixel.x, -c.y + c.w * uHalfPixel.y, 2.0 * c.z - c.w, c.w);\n";
        if (k.lighting) {
            AppendLighting(s, k);
        } else {
            s += "    vrn_D0 = aDiffuse;\n    vrn_D1 = aSpecular;\n";
        }
        // Range fog measures true distance, the other form only depth: for an eye position of (3,
        // 0, 4) they give 5 and 4.
        s += "    float fd = " + std::string(k.rangeFog ? "length(eye.xyz)" : "abs(eye.z)") + ";\n";
        switch (k.vertexFog) {
        case 1: s += "    vrn_Fog = clamp((uFogParams.y - fd) * uFogParams.w, 0.0, 1.0);\n"; break;
        case 2: s += "    vrn_Fog = clamp(exp(-uFogParams.z * fd), 0.0, 1.0);\n"; break;
        case 3: s += "    vrn_Fog = clamp(exp(-(uFogParams.z * fd) * (uFogParams.z * fd)), 0.0, 1.0);\n"; break;
        default: s += "    vrn_Fog = " + std::string(k.lighting ? "1.0" : "aSpecular.a") + ";\n"; break;
        }
        s += "    vFogDepth = abs(eye.z);\n";
    }
    for (int i = 0; i < k.nCoords; ++i) {
        const auto& st = k.stage[i];
        std::string n = std::to_string(i);
        std::string t;
        UINT dims = 2;
        // coordGen 0 takes coordinates from the vertex; other values build them from the normal,
        // eye position or reflection. A set the vertex lacks is replaced by a constant, since its
        // attribute is not declared and would not compile.
        if (st.coordGen == 0) {
            if (st.coordIndex < nTex) {
                dims = TexCoordSize(fvf, st.coordIndex);
                t = "aTex" + std::to_string(st.coordIndex);
            } else {
                t = "vec4(0.0, 0.0, 0.0, 1.0)";
            }
        } else {
            dims = 3;
            if (bRhw)
                t = "vec4(0.0, 0.0, 0.0, 1.0)";
            else if (st.coordGen == 1)
                t = "vec4(uNormalMat * aNormal, 1.0)";
            else if (st.coordGen == 2)
                t = "vec4(eye.xyz, 1.0)";
            else
                t = "vec4(reflect(normalize(eye.xyz), normalize(uNormalMat * aNormal)), 1.0)";
        }
        if (st.transformCount) {
            // Missing components of a coordinate fed to the texture matrix:
            // the first one is 1, the others 0 (offsets sit in the row after
            // the last given component).
            std::string v;
            if (st.coordGen != 0)
                v = t;
            else if (dims == 1)
                v = "vec4(" + t + ".x, 1.0, 0.0, 0.0)";
            else if (dims == 2)
                v = "vec4(" + t + ".xy, 1.0, 0.0)";
            else if (dims == 3)
                v = "vec4(" + t + ".xyz, 1.0)";
            else
                v = t;
            // A 2D coordinate arrives as (u, v, 1, 0), so the third GLSL column of the matrix is
            // added as the translation.
            s += "    vrn_T" + n + " = uTexMat[" + n + "] * " + v + ";\n";
        } else {
            s += "    vrn_T" + n + " = " + t + ";\n";
        }
    }
    s += "}\n";
    return s;
}

std::string GenerateFragmentShader(const ProgramKey& k, const std::string& providerPs)
{
    const bool bCompletePs = k.psId && IsCompleteProgram(providerPs);
    std::string s;
    if (bCompletePs) {
        // The provider's text declares the version, colours, coordinates,
        // samplers and constants, and defines vrn_PixelShader().
        s = providerPs + "\n";
    } else {
        s = "#version 330 core\n";
        s += "in vec4 vrn_D0;\nin vec4 vrn_D1;\n";
        for (int i = 0; i < k.nCoords; ++i)
            s += "in vec4 vrn_T" + std::to_string(i) + ";\n";
    }
    s += "in float vrn_Fog;\n";
    // A complete vertex program need not write vFogDepth, and reading an input with no matching
    // output would fail to link; depth is then recovered from gl_FragCoord.w, which holds 1/w.
    if (!k.fullVs)
        s += "in float vFogDepth;\n";
    const std::string depth = k.fullVs ? "(1.0 / gl_FragCoord.w)" : "vFogDepth";
    s += "uniform vec4 uFogColor;\nuniform vec4 uFogParams;\nuniform int uAlphaRef;\nuniform vec4 uTFactor;\n";
    s += "out vec4 oColor;\n";
    if (bCompletePs) {
        s += "void main()\n{\n    vec4 c = clamp(vrn_PixelShader(), 0.0, 1.0);\n";
    } else if (k.psId) {
        s += "vec4 vrn_iD0;\nvec4 vrn_iD1;\nvec4 vrn_iT[8];\n";
        for (int i = 0; i < 4; ++i)
            s += "uniform sampler2D vrn_s" + std::to_string(i) + ";\n";
        s += "uniform vec4 vrn_pc[8];\n";
        s += "#line 1\n" + providerPs + "\n#line 10000\n";
        s += "void main()\n{\n    vrn_iD0 = vrn_D0;\n    vrn_iD1 = vrn_D1;\n";
        for (int i = 0; i < 8; ++i)
            s += "    vrn_iT[" + std::to_string(i) + "] = " +
                 (i < k.nCoords ? "vrn_T" + std::to_string(i) : std::string("vec4(0.0)")) + ";\n";
        s += "    vec4 c = clamp(vrn_ps_main(), 0.0, 1.0);\n";
    } else {
        for (int i = 0; i < k.nStages; ++i)
            s += "uniform sampler2D uTex" + std::to_string(i) + ";\n";
        s += "void main()\n{\n";
        s += "    vec4 diffuse = vrn_D0;\n    vec4 specular = vrn_D1;\n";
        s += "    vec4 current = diffuse;\n    vec4 temp = vec4(0.0);\n";
        for (int i = 0; i < k.nStages; ++i) {
            const auto& st = k.stage[i];
            std::string n = std::to_string(i);
            std::string coord = i < k.nCoords ? "vrn_T" + n : "vec4(0.0)";
            if (st.projected) {
                // The divisor is the last component the transform produced: a count of 3 divides
                // xy by z, 4 by w, and lower counts by y.
                int c = st.transformCount ? st.transformCount : 2;
                const char* comp = c >= 4 ? "w" : c == 3 ? "z" : "y";
                s += "    vec4 tex" + n + " = texture(uTex" + n + ", " + coord + ".xy / " + coord + "." + comp + ");\n";
            } else {
                s += "    vec4 tex" + n + " = texture(uTex" + n + ", " + coord + ".xy);\n";
            }
            std::string dst = (st.resultArg & D3DTA_SELECTMASK) == D3DTA_TEMP ? "temp" : "current";
            std::string col = "clamp(" +
                              Op(st.colorOp, Arg(st.colorArg0, i), Arg(st.colorArg1, i), Arg(st.colorArg2, i), i) +
                              ", 0.0, 1.0)";
            // A disabled alpha operation passes the current alpha through.
            std::string alpha =
                st.alphaOp == D3DTOP_DISABLE
                    ? "current.a"
                    : "clamp((" + Op(st.alphaOp, Arg(st.alphaArg0, i), Arg(st.alphaArg1, i), Arg(st.alphaArg2, i), i) +
                          ").a, 0.0, 1.0)";
            // Colour and alpha are computed together into r before the target is written, so both
            // read the old value of current; writing in two steps would let the second read the
            // first's result.
            s += "    {\n        vec4 r = vec4(" + col + ".rgb, " + alpha + ");\n";
            s += "        " + dst + " = r;\n    }\n";
        }
        s += "    vec4 c = current;\n";
        if (k.specular)
            s += "    c.rgb = clamp(c.rgb + specular.rgb, 0.0, 1.0);\n";
    }
    if (k.alphaFunc && k.alphaFunc != D3DCMP_ALWAYS) {
        // Alpha is compared as an integer from 0 to 255, rounded to nearest: 0.5 becomes 128. An
        // integer reference makes equality tests exact.
        s += "    int ia = int(c.a * 255.0 + 0.5);\n";
        if (k.alphaFunc == D3DCMP_NEVER)
            s += "    discard;\n";
        else
            s += "    if (!(ia " + std::string(kCmp[k.alphaFunc]) + " uAlphaRef)) discard;\n";
    }
    // 1 uses the vertex factor; 2 to 4 compute it per pixel from depth as linear, exponential and
    // squared exponential. Vertex fog numbers the same curves 1 to 3, so the two fields are not
    // interchangeable.
    switch (k.fog) {
    case 1: s += "    float f = vrn_Fog;\n"; break;
    case 2: s += "    float f = clamp((uFogParams.y - " + depth + ") * uFogParams.w, 0.0, 1.0);\n"; break;
    case 3: s += "    float f = clamp(exp(-uFogParams.z * " + depth + "), 0.0, 1.0);\n"; break;
    case 4: s += "    float f = clamp(exp(-(uFogParams.z * " + depth + ") * (uFogParams.z * " + depth + ")), 0.0, 1.0);\n"; break;
    default: break;
    }
    // Fog comes after the alpha test and blends colour only: f = 1 keeps the pixel, 0 gives pure
    // fog colour.
    if (k.fog)
        s += "    c.rgb = mix(uFogColor.rgb, c.rgb, f);\n";
    s += "    oColor = c;\n}\n";
    return s;
}

} // namespace vrn_d3d
