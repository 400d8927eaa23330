// A field-like frame of 2,000 small textured user-pointer draws through the
// Direct3D 8 layer, against the same geometry and state changes drawn by a
// minimal raw-GL loop in the same run. Prints the layer/raw ratio and the
// program-cache hit rate.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_util.h"
#include "d3d8.h"

namespace {

// Both loops share these figures: a texture change every 10 draws and a blend change every 50 make
// 200 texture binds and 40 blend switches a frame. Changing one here changes both sides alike.
constexpr int kDraws = 2000;
constexpr int kTextures = 16;
constexpr int kW = 640, kH = 480;

// One vertex is 32 bytes: position at 0, diffuse at 16, specular at 20, texture coordinates at 24.
// The raw loop names these offsets as plain numbers and the layer gets the same order through its
// vertex format flags, so a field can't move without changing both.
struct TLV {
    float x, y, z, rhw;
    DWORD diffuse, specular;
    float u, v;
};

// The quad of draw i, 16x16 pixels somewhere on the screen.
void Quad(int i, TLV v[4])
{
    // Direct3D 8 puts pixel centres on whole coordinates, so the half pixel taken off makes 16
    // texture steps fall on 16 pixels. For i = 20, 740 % 624 = 116 gives x = 115.5, and the quad
    // covers the centres 116 to 131.
    const float x = static_cast<float>((i * 37) % (kW - 16)) - 0.5f, y = static_cast<float>((i * 53) % (kH - 16)) - 0.5f;
    // The product is unsigned and wraps at 32 bits; shifting by 8 leaves 24 bits of colour, so
    // alpha stays 0xFF. For i = 1 the product 0x9E3779B1 gives 0xFF9E3779.
    const DWORD c = 0xFF000000u | static_cast<DWORD>(i * 2654435761u >> 8);
    // Corners go top left, top right, bottom left, bottom right, the order a four-vertex strip
    // needs to make two triangles.
    v[0] = {x, y, 0.5f, 1, c, 0x00101010, 0, 0};
    v[1] = {x + 16, y, 0.5f, 1, c, 0x00101010, 1, 0};
    v[2] = {x, y + 16, 0.5f, 1, c, 0x00101010, 0, 1};
    v[3] = {x + 16, y + 16, 0.5f, 1, c, 0x00101010, 1, 1};
}

// Seconds per raw frame, handed from the raw benchmark to the layer's. It stays 0 when the raw one
// did not run or had no context, and the ratio is then left out.
double g_rawSeconds = 0;

// Sets up its own window, context and shader that imitate the fixed-function states of the layer
// benchmark, then times each frame up to a one-pixel read-back. It has to run before the layer
// benchmark, which divides by its result.
void BM_D3D8FieldFrame_RawGL(benchmark::State& state)
{
    // The last argument 0 keeps a video driver already chosen in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_Window* win = SDL_CreateWindow("", 0, 0, kW, kH, SDL_WINDOW_OPENGL);
    SDL_GLContext ctx = win ? SDL_GL_CreateContext(win) : nullptr;
    if (!ctx) {
        state.SkipWithError("no GL context");
        return;
    }
    // Pixel coordinates become clip coordinates with the half pixel put back: x = -0.5 lands on -1
    // and 639.5 on 1. The 640 and 480 are written into the text, so they must follow kW and kH by
    // hand.
    const char* vsSrc = "#version 330 core\n"
                        "layout(location=0) in vec4 p; layout(location=1) in vec4 c; layout(location=2) in vec4 s;"
                        "layout(location=3) in vec2 t; out vec4 vc; out vec4 vs; out vec2 vt;"
                        "void main(){ gl_Position = vec4((p.xy + 0.5) * vec2(2.0/640.0, 2.0/480.0) - 1.0, p.z*2.0-1.0, 1.0);"
                        " vc = c; vs = s; vt = t; }";
    // Texture times diffuse, an alpha test against ref on the 0 to 255 scale, then specular added
    // to the colour only. The sampler is not set anywhere and so keeps its initial value, texture
    // unit 0.
    const char* fsSrc = "#version 330 core\n in vec4 vc; in vec4 vs; in vec2 vt; uniform sampler2D tex;"
                        "uniform int ref; out vec4 o; void main(){ vec4 r = texture(tex, vt) * vc;"
                        " if (int(r.a * 255.0 + 0.5) < ref) discard; o = vec4(r.rgb + vs.rgb, r.a); }";
    auto compile = [](GLenum type, const char* src) {
        GLuint s = glCreateShader(type);
        glShaderSource(s, 1, &src, nullptr);
        glCompileShader(s);
        return s;
    };
    GLuint prog = glCreateProgram();
    glAttachShader(prog, compile(GL_VERTEX_SHADER, vsSrc));
    glAttachShader(prog, compile(GL_FRAGMENT_SHADER, fsSrc));
    glLinkProgram(prog);
    glUseProgram(prog);
    GLint refLoc = glGetUniformLocation(prog, "ref");
    GLuint fbo, rb, vao, vbo, tex[kTextures];
    glGenFramebuffers(1, &fbo);
    glGenRenderbuffers(1, &rb);
    glBindRenderbuffer(GL_RENDERBUFFER, rb);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kW, kH);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    // The 4 MiB hold 32768 quads of 128 bytes, a little over 16 frames before the writing starts
    // again at the front.
    glBufferData(GL_ARRAY_BUFFER, 4 << 20, nullptr, GL_STREAM_DRAW);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(TLV), nullptr);
    // A DWORD colour 0xAARRGGBB lies in little-endian memory as B, G, R, A; GL_BGRA with
    // normalising turns it into an RGBA value from 0 to 1.
    glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(TLV), reinterpret_cast<void*>(16));
    glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(TLV), reinterpret_cast<void*>(20));
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, sizeof(TLV), reinterpret_cast<void*>(24));
    for (GLuint i = 0; i < 4; ++i)
        glEnableVertexAttribArray(i);
    glGenTextures(kTextures, tex);
    std::vector<WORD> px(64 * 64);
    for (int t = 0; t < kTextures; ++t) {
        // The OR keeps the top four bits set, so each texel is opaque whatever the product gives.
        // With diffuse alpha also 0xFF, the fragments pass the alpha test at both 8 and 240.
        for (size_t i = 0; i < px.size(); ++i)
            px[i] = static_cast<WORD>(0xF000 | (i * (t + 1)));
        glBindTexture(GL_TEXTURE_2D, tex[t]);
        // The reversed 4-4-4-4 type with GL_BGRA reads alpha from the top four bits, the same
        // texel layout as D3DFMT_A4R4G4B4 in the layer benchmark.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA4, 64, 64, 0, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, px.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    }
    glViewport(0, 0, kW, kH);
    glEnable(GL_BLEND);
    double total = 0;
    int frames = 0;
    size_t pos = 0;
    for (auto _ : state) {
        const double t0 = BenchNow();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        for (int i = 0; i < kDraws; ++i) {
            if (i % 10 == 0)
                glBindTexture(GL_TEXTURE_2D, tex[(i / 10) % kTextures]);
            // This also holds for i = 0, so a frame does not inherit the additive blend its
            // predecessor ended with (1950 / 50 = 39, an odd run).
            if (i % 50 == 0) {
                if ((i / 50) & 1)
                    glBlendFunc(GL_ONE, GL_ONE);
                else
                    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
                glUniform1i(refLoc, (i / 50) & 1 ? 8 : 240);
            }
            TLV v[4];
            Quad(i, v);
            // Asking for new storage at the end lets the driver keep the old block for draws still
            // in flight instead of waiting for them before it is overwritten.
            if (pos + sizeof v > (4u << 20)) {
                glBufferData(GL_ARRAY_BUFFER, 4 << 20, nullptr, GL_STREAM_DRAW);
                pos = 0;
            }
            glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(pos), sizeof v, v);
            // The first vertex is an index, not a byte offset: pos = 256 gives vertex 8. It
            // divides evenly because pos grows by whole quads of four vertices.
            glDrawArrays(GL_TRIANGLE_STRIP, static_cast<GLint>(pos / sizeof(TLV)), 4);
            pos += sizeof v;
        }
        DWORD one;
        // Reading a pixel makes GL finish the frame's drawing, so the time covers the rendering
        // and not just the queuing of calls.
        glReadPixels(0, 0, 1, 1, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, &one);
        benchmark::DoNotOptimize(one);
        total += BenchNow() - t0;
        ++frames;
    }
    g_rawSeconds = frames ? total / frames : 0;
    state.counters["ms_per_frame"] = g_rawSeconds * 1e3;
    glDeleteTextures(kTextures, tex);
    glDeleteBuffers(1, &vbo);
    glDeleteVertexArrays(1, &vao);
    glDeleteRenderbuffers(1, &rb);
    glDeleteFramebuffers(1, &fbo);
    glDeleteProgram(prog);
    // The GL objects are deleted above while the context is still current; only then is it unbound
    // and destroyed.
    SDL_GL_MakeCurrent(win, nullptr);
    SDL_GL_DeleteContext(ctx);
    SDL_DestroyWindow(win);
}
BENCHMARK(BM_D3D8FieldFrame_RawGL)->Unit(benchmark::kMillisecond);

void BM_D3D8FieldFrame_Layer(benchmark::State& state)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = kW;
    pp.BackBufferHeight = kH;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    IDirect3DDevice8* dev = nullptr;
    // The null test comes first, so CreateDevice is not called through a missing interface.
    if (!d3d || FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_MULTITHREADED, &pp, &dev))) {
        state.SkipWithError("no device");
        return;
    }
    IDirect3DTexture8* tex[kTextures];
    for (int t = 0; t < kTextures; ++t) {
        dev->CreateTexture(64, 64, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &tex[t]);
        D3DLOCKED_RECT lr;
        tex[t]->LockRect(0, &lr, nullptr, 0);
        // The index runs on from row to row, which relies on a pitch of 128 bytes, 64 texels of
        // two bytes.
        for (int i = 0; i < 64 * 64; ++i)
            static_cast<WORD*>(lr.pBits)[i] = static_cast<WORD>(0xF000 | (i * (t + 1)));
        tex[t]->UnlockRect(0);
    }
    IDirect3DSurface8* bb = nullptr;
    IDirect3DSurface8* img = nullptr;
    dev->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb);
    dev->CreateImageSurface(1, 1, D3DFMT_X8R8G8B8, &img);
    // These states give the formula of the raw shader: texture times diffuse, specular added,
    // alpha tested with greater or equal. The alpha arguments stay at Direct3D's defaults, texture
    // and current, and current at stage 0 is the diffuse colour.
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev->SetRenderState(D3DRS_ZENABLE, FALSE);
    dev->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    dev->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    dev->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    dev->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    dev->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1);
    // Counting starts after the setup, so the hit rate printed below describes the timed frames.
    VrnD3DResetProgramStats();
    double total = 0;
    int frames = 0;
    RECT r{0, 0, 1, 1};
    for (auto _ : state) {
        const double t0 = BenchNow();
        dev->BeginScene();
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        for (int i = 0; i < kDraws; ++i) {
            if (i % 10 == 0)
                dev->SetTexture(0, tex[(i / 10) % kTextures]);
            if (i % 50 == 0) {
                // Blend preset switches as SetBlendMode makes them: additive
                // particles, alpha sprites, fog on and off.
                const bool bAdd = (i / 50) & 1;
                dev->SetRenderState(D3DRS_SRCBLEND, bAdd ? D3DBLEND_ONE : D3DBLEND_SRCALPHA);
                dev->SetRenderState(D3DRS_DESTBLEND, bAdd ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA);
                dev->SetRenderState(D3DRS_ALPHAREF, bAdd ? 8 : 240);
                dev->SetRenderState(D3DRS_FOGENABLE, bAdd ? FALSE : TRUE);
            }
            TLV v[4];
            Quad(i, v);
            // The vertices live on the stack for this one pass; a user-pointer draw is done with
            // the caller's memory when it returns.
            dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TLV));
        }
        dev->EndScene();
        dev->CopyRects(bb, &r, 1, img, nullptr);  // waits for the frame, as raw GL's read-back
        total += BenchNow() - t0;
        ++frames;
    }
    const double layer = frames ? total / frames : 0;
    const VrnD3DStats st = VrnD3DGetStats();
    state.counters["ms_per_frame"] = layer * 1e3;
    if (g_rawSeconds > 0)
        state.counters["ratio_vs_raw_gl"] = layer / g_rawSeconds;
    // With no lookups the rate is given as 0, which avoids dividing by zero.
    const double lookups = static_cast<double>(st.nProgramHits + st.nProgramMisses);
    state.counters["program_cache_hit_rate"] = lookups > 0 ? st.nProgramHits / lookups : 0;
    // Surfaces and textures are released before the device, and the device before the interface
    // that created it.
    img->Release();
    bb->Release();
    for (auto* t : tex)
        t->Release();
    dev->Release();
    d3d->Release();
}
BENCHMARK(BM_D3D8FieldFrame_Layer)->Unit(benchmark::kMillisecond);

} // namespace
