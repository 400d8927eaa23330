// Pixels read back from the back buffer: texel mapping, lock layouts,
// blending, alpha test, combiners, specular, fog, culling, depth, render to
// texture.
#include <cmath>

#include "d3d8_test_util.h"

using namespace d3dtest;

namespace {

// A 2x2 texture of four colours, point sampled.
IDirect3DTexture8* Quad4(DeviceTest* t, IDirect3DDevice8* dev, const DWORD c[4])
{
    // c[0] and c[1] form the top row, c[2] and c[3] the bottom row. The caller owns the returned
    // texture and must release it. EXPECT is used because ASSERT cannot return from a function
    // that has a result.
    IDirect3DTexture8* tex = nullptr;
    EXPECT_EQ(dev->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex), D3D_OK);
    D3DLOCKED_RECT lr{};
    EXPECT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
    memcpy(lr.pBits, c, 8);
    // The second row starts at Pitch, which may be more than the 8 bytes of the two texels.
    memcpy(static_cast<BYTE*>(lr.pBits) + lr.Pitch, c + 2, 8);
    tex->UnlockRect(0);
    (void)t;
    return tex;
}

} // namespace

class PixelTest : public DeviceTest {};

class Pixel640Test : public DeviceTest {
protected:
    // googletest runs SetUp after the constructor, so the larger size is in place by then. The
    // rectangle below reaches (356, 306) and needs the room.
    Pixel640Test()
    {
        m_w = 640;
        m_h = 480;
    }
};

TEST_F(Pixel640Test, TextureLandsTexelForPixel)
{
    // A 256x256 picture drawn with linear filtering at its own size, as the
    // game draws its 2-D layers, must not blur.

    IDirect3DDevice8* dev = m_dev;
    std::vector<BYTE> bytes(256 * 256 * 4);
    for (UINT y = 0; y < 256; ++y)
        for (UINT x = 0; x < 256; ++x) {
            // Neighbouring texels differ in this pattern, so a shifted or blended picture cannot
            // pass for the right one. At x = 3, y = 2 red is 21 + 26 = 47, green 3 ^ 2 = 1 and
            // blue 6, giving 0xFF2F0106.
            DWORD c = 0xFF000000u | ((x * 7 + y * 13) & 255) << 16 | ((x ^ y) & 255) << 8 | ((x * y) & 255);
            memcpy(&bytes[(y * 256 + x) * 4], &c, 4);
        }
    IDirect3DTexture8* tex = MakeTexture(256, 256, D3DFMT_A8R8G8B8, bytes, 4);
    dev->SetTexture(0, tex);
    // Under linear filtering a pixel equals one texel only when their centres coincide. An offset
    // of a fraction of a texel would mix neighbours and show up in the count below.
    dev->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    dev->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->BeginScene();
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    // 356 - 100 and 306 - 50 are both 256, so the scale is exactly one.
    DrawRect(100, 50, 356, 306, 0xFFFFFFFF);
    dev->EndScene();
    auto px = ReadBack();
    // Mismatches are counted and reported once, as a wrong offset could otherwise print up to
    // 65536 failures.
    int bad = 0;
    for (UINT y = 0; y < 256; ++y)
        for (UINT x = 0; x < 256; ++x) {
            DWORD want;
            memcpy(&want, &bytes[(y * 256 + x) * 4], 4);
            if (Pixel(px, 100 + x, 50 + y) != want)
                ++bad;
        }
    EXPECT_EQ(bad, 0);
    // One pixel beyond each side must still be background: the rectangle covers x 100 to 355 and y
    // 50 to 305.
    EXPECT_EQ(Pixel(px, 99, 50), 0xFF000000u);
    EXPECT_EQ(Pixel(px, 356, 50), 0xFF000000u);
    EXPECT_EQ(Pixel(px, 100, 49), 0xFF000000u);
    EXPECT_EQ(Pixel(px, 100, 306), 0xFF000000u);
    // The texture is still bound here. The device holds its own reference, so this gives up just
    // the test's.
    tex->Release();
}

// Writes one 16-bit value to every texel, reads it back through a lock and then draws it, so both
// the memory layout and the expansion to 8 bits are checked.
TEST_F(PixelTest, SixteenBitLockLayouts)
{
    struct Case {
        D3DFORMAT fmt;
        WORD value;
        DWORD expect;  // as read back, A8R8G8B8 of an X8R8G8B8 target (alpha 255)
    };
    // Channels expand to the full 0 to 255 range. For 0x8410, the 5-bit 16 becomes 16 * 255 / 31 =
    // 132 (0x84) and the 6-bit 32 becomes 130 (0x82). A 4-bit nibble is repeated, so 0x123 gives
    // 0x112233.
    const Case cases[] = {
        {D3DFMT_R5G6B5, 0xF800, 0xFFFF0000},    {D3DFMT_R5G6B5, 0x07E0, 0xFF00FF00},
        {D3DFMT_R5G6B5, 0x001F, 0xFF0000FF},    {D3DFMT_R5G6B5, 0x8410, 0xFF848284},
        {D3DFMT_X1R5G5B5, 0x7C00, 0xFFFF0000},  {D3DFMT_X1R5G5B5, 0x03E0, 0xFF00FF00},
        {D3DFMT_X1R5G5B5, 0x001F, 0xFF0000FF},  {D3DFMT_A1R5G5B5, 0xFC00, 0xFFFF0000},
        {D3DFMT_A1R5G5B5, 0x83E0, 0xFF00FF00},  {D3DFMT_A4R4G4B4, 0xFF00, 0xFFFF0000},
        {D3DFMT_A4R4G4B4, 0xF0F0, 0xFF00FF00},  {D3DFMT_A4R4G4B4, 0xF00F, 0xFF0000FF},
        {D3DFMT_A4R4G4B4, 0xF123, 0xFF112233},
    };
    m_dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "format " << c.fmt << " value " << std::hex << c.value);
        std::vector<BYTE> bytes(4 * 4 * 2);
        for (size_t i = 0; i < 16; ++i)
            memcpy(&bytes[i * 2], &c.value, 2);
        IDirect3DTexture8* tex = MakeTexture(4, 4, c.fmt, bytes, 2);
        D3DLOCKED_RECT lr{};
        ASSERT_EQ(tex->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
        // Four texels of two bytes: the rows are expected to be packed without padding.
        EXPECT_EQ(lr.Pitch, 8);
        WORD back;
        memcpy(&back, lr.pBits, 2);
        // Checked before the draw, so it covers the stored value and not one converted for
        // display.
        EXPECT_EQ(back, c.value);
        tex->UnlockRect(0);
        m_dev->SetTexture(0, tex);
        m_dev->BeginScene();
        m_dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        DrawRect(0, 0, 4, 4, 0xFFFFFFFF);
        m_dev->EndScene();
        auto px = ReadBack();
        EXPECT_EQ(Pixel(px, 1, 1), c.expect);
        m_dev->SetTexture(0, nullptr);
        tex->Release();
    }
    // The alpha bit and nibble reach the blender.
    m_dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    // The texture's alpha now weighs it against the black background, so the brightness of the
    // result shows which alpha was sampled.
    m_dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    m_dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // For 0x8FFF, alpha is 8 * 17 = 136 and white over black gives 136 (0x88). X1R5G5B5 has to
    // ignore its clear top bit and count as opaque.
    const Case alphaCases[] = {
        {D3DFMT_A1R5G5B5, 0x7FFF, 0xFF000000},  // alpha 0: background stays
        {D3DFMT_X1R5G5B5, 0x7FFF, 0xFFFFFFFF},  // no alpha: opaque
        {D3DFMT_A4R4G4B4, 0x0FFF, 0xFF000000},
        {D3DFMT_A4R4G4B4, 0x8FFF, 0xFF888888},  // alpha 8/15
    };
    for (const Case& c : alphaCases) {
        SCOPED_TRACE(::testing::Message() << "alpha format " << c.fmt);
        std::vector<BYTE> bytes(16 * 2);
        for (size_t i = 0; i < 16; ++i)
            memcpy(&bytes[i * 2], &c.value, 2);
        IDirect3DTexture8* tex = MakeTexture(4, 4, c.fmt, bytes, 2);
        m_dev->SetTexture(0, tex);
        m_dev->BeginScene();
        m_dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        DrawRect(0, 0, 4, 4, 0xFFFFFFFF);
        m_dev->EndScene();
        auto px = ReadBack();
        // One step of difference per channel is allowed for rounding in the blend.
        EXPECT_TRUE(Near(Pixel(px, 1, 1), c.expect, 1)) << std::hex << Pixel(px, 1, 1);
        m_dev->SetTexture(0, nullptr);
        tex->Release();
    }
}

TEST_F(PixelTest, BlendPresets)
{
    struct Case {
        DWORD src, dst;
        DWORD color;   // drawn (ARGB)
        DWORD expect;  // over 0xFF804020
    };
    // Each result is source * src + destination * dst per channel. In the first row alpha is 128 /
    // 255, so red is 128 + 128 * 127 / 255, about 192 (0xC0). The additive row adds plainly: 0x20
    // + 0x80 = 0xA0. The multiply row gives 0x80 * 0x80 / 255 = 0x40, and the invert row 255 -
    // 0x80 = 0x7F.
    const Case cases[] = {
        {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0x80FFFFFF, 0xFFC0A090},  // alpha
        {D3DBLEND_ONE, D3DBLEND_ONE, 0xFF204060, 0xFFA08080},               // additive
        {D3DBLEND_ZERO, D3DBLEND_ONE, 0xFFFFFFFF, 0xFF804020},              // depth only
        {D3DBLEND_DESTCOLOR, D3DBLEND_ZERO, 0xFF808080, 0xFF402010},        // multiply
        {D3DBLEND_INVDESTCOLOR, D3DBLEND_ZERO, 0xFFFFFFFF, 0xFF7FBFDF},     // invert
    };
    m_dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    // Selecting the second argument shows the vertex colour, so the colour passed to DrawRect
    // reaches the blender unchanged.
    m_dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    m_dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "blend " << c.src << "/" << c.dst);
        m_dev->SetRenderState(D3DRS_SRCBLEND, c.src);
        m_dev->SetRenderState(D3DRS_DESTBLEND, c.dst);
        m_dev->BeginScene();
        m_dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF804020, 1.0f, 0);
        DrawRect(0, 0, 8, 8, c.color);
        m_dev->EndScene();
        auto px = ReadBack();
        EXPECT_TRUE(Near(Pixel(px, 3, 3), c.expect, 1)) << std::hex << Pixel(px, 3, 3);
        // (9,9) lies outside the 8x8 rectangle and has to keep the clear colour.
        EXPECT_EQ(Pixel(px, 9, 9), 0xFF804020u);
    }
    // The X8R8G8B8 back buffer has no alpha: destination alpha reads as 1
    // even after a clear and draws with alpha 0.
    m_dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    // One and zero replace the destination outright, so the next draw tries to store an alpha of
    // 0.
    m_dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    m_dev->BeginScene();
    m_dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
    DrawRect(0, 0, 8, 8, 0x00000000);
    // White is now scaled by the destination's alpha. If the 0 from the clear or the first draw
    // had been kept, the result would be black; with an alpha of 1 it is white.
    m_dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_DESTALPHA);
    DrawRect(0, 0, 8, 8, 0x00FFFFFF);
    m_dev->EndScene();
    auto px = ReadBack();
    EXPECT_EQ(Pixel(px, 3, 3), 0xFFFFFFFFu);
}

TEST_F(PixelTest, AlphaTestGreaterEqual)
{
    m_dev->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    m_dev->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    m_dev->SetRenderState(D3DRS_ALPHAREF, 8);
    // Both operations pass the vertex colour through, so the alpha being tested is the one given
    // to DrawRect.
    m_dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    m_dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    m_dev->BeginScene();
    m_dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    DrawRect(0, 0, 4, 4, 0x07FF0000);   // below the reference: discarded
    DrawRect(4, 0, 8, 4, 0x0800FF00);   // equal: kept
    DrawRect(8, 0, 12, 4, 0xFF0000FF);
    // The reference changes in the middle of the scene. It must apply to the next rectangle
    // without touching the three drawn before.
    m_dev->SetRenderState(D3DRS_ALPHAREF, 240);
    DrawRect(12, 0, 16, 4, 0xEFFFFFFF); // 239 < 240
    m_dev->EndScene();
    auto px = ReadBack();
    EXPECT_EQ(Pixel(px, 1, 1), 0xFF000000u);
    EXPECT_EQ(Pixel(px, 5, 1), 0xFF00FF00u);
    EXPECT_EQ(Pixel(px, 9, 1), 0xFF0000FFu);
    EXPECT_EQ(Pixel(px, 13, 1), 0xFF000000u);
}

TEST_F(PixelTest, TextureStageCombiners)
{
    // Texture texel 0x80FF8040 (point sampled, 1x1), diffuse 0xFF808080,
    // stage 1 texture 0x40204080.
    const DWORD t0c[4] = {0x80FF8040, 0x80FF8040, 0x80FF8040, 0x80FF8040};
    const DWORD t1c[4] = {0x40204080, 0x40204080, 0x40204080, 0x40204080};
    // The four texels of each texture are alike, so neither filtering nor the texture coordinates
    // can affect the result.
    IDirect3DTexture8* t0 = Quad4(this, m_dev, t0c);
    IDirect3DTexture8* t1 = Quad4(this, m_dev, t1c);
    struct Stage {
        DWORD colorOp, arg1, arg2, alphaOp, aarg1, aarg2;
    };
    struct Case {
        const char* name;
        Stage s0, s1;
        DWORD expectRgb;
    };
    // A disabled colour operation ends the chain, so with this as stage 1 the output of stage 0 is
    // final, even though a texture stays bound there.
    const Stage off = {D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT};
    // Most of the stage 1 cases' inputs come from this: 0xFF8040 times 0x80 / 255 is 0x804020,
    // which stage 1 then sees as CURRENT.
    const Stage mod = {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE};
    // Adding saturates: 0xFF + 0x80 and 0x80 + 0x80 both stop at 0xFF, while 0x40 + 0x80 is 0xC0.
    // In the stage 1 blend, red is 0x20 / 4 + 0x80 * 3 / 4 = 8 + 96 = 0x68. The alpha that counts
    // there is that of stage 1's own texture.
    const Case cases[] = {
        {"modulate", mod, off, 0x804020},
        {"select texture", {D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE}, off, 0xFF8040},
        {"select diffuse", {D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE}, off, 0x808080},
        {"add", {D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE}, off, 0xFFFFC0},
        {"stage 1 add", mod, {D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT}, 0xA080A0},
        {"stage 1 modulate", mod, {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT}, 0x101010},
        // Texture alpha 0x40: 1/4 texture, 3/4 current.
        {"stage 1 blend texture alpha", mod, {D3DTOP_BLENDTEXTUREALPHA, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT}, 0x684038},
    };
    m_dev->SetTexture(0, t0);
    m_dev->SetTexture(1, t1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Stage* st[2] = {&c.s0, &c.s1};
        // All six settings are written for both stages in every case, so nothing carries over from
        // the case before.
        for (DWORD i = 0; i < 2; ++i) {
            m_dev->SetTextureStageState(i, D3DTSS_COLOROP, st[i]->colorOp);
            m_dev->SetTextureStageState(i, D3DTSS_COLORARG1, st[i]->arg1);
            m_dev->SetTextureStageState(i, D3DTSS_COLORARG2, st[i]->arg2);
            m_dev->SetTextureStageState(i, D3DTSS_ALPHAOP, st[i]->alphaOp);
            m_dev->SetTextureStageState(i, D3DTSS_ALPHAARG1, st[i]->aarg1);
            m_dev->SetTextureStageState(i, D3DTSS_ALPHAARG2, st[i]->aarg2);
            // Both stages read coordinate set 0. Stage 1 would otherwise use set 1 by default.
            m_dev->SetTextureStageState(i, D3DTSS_TEXCOORDINDEX, 0);
        }
        m_dev->BeginScene();
        m_dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        DrawRect(0, 0, 8, 8, 0xFF808080);
        m_dev->EndScene();
        auto px = ReadBack();
        // Two stages and their rounding can add up, hence the tolerance of 2.
        EXPECT_TRUE(Near(Pixel(px, 3, 3), 0xFF000000u | c.expectRgb, 2)) << std::hex << Pixel(px, 3, 3);
    }
    m_dev->SetTexture(0, nullptr);
    m_dev->SetTexture(1, nullptr);
    t0->Release();
    t1->Release();
}

TEST_F(PixelTest, SpecularAddAndUntexturedStage)
{
    // The specular colour is added after the texture stages: 0x404040 + 0x102030 = 0x506070.
    m_dev->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
    m_dev->BeginScene();
    m_dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    // No texture bound: MODULATE with the texture shows the vertex colour.
    DrawRect(0, 0, 4, 4, 0xFF404040, 0x00102030);
    // Switched off within the same scene, so the second rectangle, with the same vertex colours,
    // must come out without the addition.
    m_dev->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
    DrawRect(4, 0, 8, 4, 0xFF404040, 0x00102030);
    m_dev->EndScene();
    auto px = ReadBack();
    EXPECT_EQ(Pixel(px, 1, 1), 0xFF506070u);
    EXPECT_EQ(Pixel(px, 5, 1), 0xFF404040u);
}

TEST_F(PixelTest, FogFromSpecularAlphaAndFromVertexDepth)
{
    m_dev->SetRenderState(D3DRS_FOGENABLE, TRUE);
    m_dev->SetRenderState(D3DRS_FOGCOLOR, 0xFF0000FF);
    // Shows the vertex colour alone, so a change in the drawn red is due to the fog.
    m_dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    m_dev->BeginScene();
    m_dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    // With no fog mode set, the specular alpha of pre-transformed vertices is the fog factor f,
    // and the result is f * colour + (1 - f) * fog colour. For 0x80, f is about 0.502: red 0x80
    // and blue 0x7F.
    DrawRect(0, 0, 4, 4, 0xFFFF0000, 0xFF000000);  // fog factor 1: no fog
    DrawRect(4, 0, 8, 4, 0xFFFF0000, 0x00000000);  // 0: all fog
    DrawRect(8, 0, 12, 4, 0xFFFF0000, 0x80000000); // half
    // Table fog from the pre-transformed depth.
    m_dev->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
    // Render states are DWORDs, so AsDword passes the float's bits; a normal cast would turn the
    // number into an integer.
    m_dev->SetRenderState(D3DRS_FOGSTART, AsDword(0.0f));
    m_dev->SetRenderState(D3DRS_FOGEND, AsDword(1.0f));
    // The specular alpha of 0xFF would mean no fog, so the tint has to come from depth: (1.0 -
    // 0.25) / (1.0 - 0.0) = 0.75, giving red 0xBF and blue 0x40.
    DrawRect(12, 0, 16, 4, 0xFFFF0000, 0xFF000000, 0.25f);
    // Table fog takes precedence over vertex fog, so it is turned off before the vertex fog below.
    m_dev->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
    m_dev->EndScene();
    auto px = ReadBack();
    EXPECT_EQ(Pixel(px, 1, 1), 0xFFFF0000u);
    EXPECT_EQ(Pixel(px, 5, 1), 0xFF0000FFu);
    EXPECT_TRUE(Near(Pixel(px, 9, 1), 0xFF80007F, 1)) << std::hex << Pixel(px, 9, 1);
    EXPECT_TRUE(Near(Pixel(px, 13, 1), 0xFFBF0040, 1)) << std::hex << Pixel(px, 13, 1);

    // Linear vertex fog of untransformed vertices on view depth.
    struct V {
        float x, y, z;
        DWORD c;
    };
    D3DMATRIX id{};
    id._11 = id._22 = id._33 = id._44 = 1.0f;
    m_dev->SetTransform(D3DTS_WORLD, &id);
    m_dev->SetTransform(D3DTS_VIEW, &id);
    D3DMATRIX ortho = id;  // x, y in -1..1, z = depth (w = 1)
    // Brings view depth 20 to 0.2, inside the 0 to 1 clip range. Fog must still use 20: with 0.2,
    // which is nearer than the start of 10, there would be no fog at all.
    ortho._33 = 0.01f;
    m_dev->SetTransform(D3DTS_PROJECTION, &ortho);
    m_dev->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    m_dev->SetRenderState(D3DRS_FOGSTART, AsDword(10.0f));
    m_dev->SetRenderState(D3DRS_FOGEND, AsDword(50.0f));
    // In strip order: top left, top right, bottom left, bottom right. With identity world and view
    // matrices and w = 1, these corners fill the viewport.
    const V quad[4] = {{-1, 1, 20, 0xFFFF0000}, {1, 1, 20, 0xFFFF0000}, {-1, -1, 20, 0xFFFF0000}, {1, -1, 20, 0xFFFF0000}};
    m_dev->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    m_dev->BeginScene();
    m_dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    ASSERT_EQ(m_dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V)), D3D_OK);
    m_dev->EndScene();
    px = ReadBack();
    // (50 - 20) / 40 = 0.75 of the colour.
    EXPECT_TRUE(Near(Pixel(px, 30, 30), 0xFFBF0040, 1)) << std::hex << Pixel(px, 30, 30);
}

TEST_F(PixelTest, CullingUsesDirect3DWinding)
{
    struct Case {
        DWORD cull;
        bool cwDrawn, ccwDrawn;
    };
    // The mode names the winding that is removed: D3DCULL_CCW keeps clockwise triangles, and
    // D3DCULL_CW keeps the others.
    const Case cases[] = {{D3DCULL_NONE, true, true}, {D3DCULL_CCW, true, false}, {D3DCULL_CW, false, true}};
    m_dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cull);
        m_dev->SetRenderState(D3DRS_CULLMODE, c.cull);
        // Clockwise on screen (y down): top-left, top-right, bottom-left.
        TLVertex cw[3] = {{0, 0, 0.5f, 1, 0xFFFF0000, 0, 0, 0}, {16, 0, 0.5f, 1, 0xFFFF0000, 0, 0, 0},
                          {0, 16, 0.5f, 1, 0xFFFF0000, 0, 0, 0}};
        // Top left, bottom left, top right: the opposite order to the first triangle, and 32
        // pixels to the right so that the two never overlap.
        TLVertex ccw[3] = {{32, 0, 0.5f, 1, 0xFF00FF00, 0, 0, 0}, {32, 16, 0.5f, 1, 0xFF00FF00, 0, 0, 0},
                           {48, 0, 0.5f, 1, 0xFF00FF00, 0, 0, 0}};
        m_dev->SetVertexShader(kTLFvf);
        m_dev->BeginScene();
        m_dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        m_dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, cw, sizeof(TLVertex));
        m_dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, ccw, sizeof(TLVertex));
        m_dev->EndScene();
        auto px = ReadBack();
        // Compares two truth values. A culled triangle leaves the black background, so the left
        // side is false. (3,3) and (35,3) lie well inside the triangles.
        EXPECT_EQ(Pixel(px, 3, 3) == 0xFFFF0000u, c.cwDrawn);
        EXPECT_EQ(Pixel(px, 35, 3) == 0xFF00FF00u, c.ccwDrawn);
    }
}

// Uses the order of the draws: each rectangle's visibility depends on the depth left behind by the
// ones before it.
TEST_F(PixelTest, DepthTestAndWrite)
{
    m_dev->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    // Smaller depth is nearer, and equal depth passes. The clear to 1.0 lets the first draw in an
    // area through.
    m_dev->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    m_dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    m_dev->BeginScene();
    m_dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    DrawRect(0, 0, 16, 16, 0xFFFF0000, 0, 0.5f);
    // Covers x 8 to 23. In x 8 to 15 the stored 0.5 beats 0.7 and red stays, which is checked at
    // (12,4); beyond that green shows, at (20,4).
    DrawRect(8, 0, 24, 16, 0xFF00FF00, 0, 0.7f);  // behind: hidden where they overlap
    // Stops depth writes but not the test itself, so the blue rectangle is drawn and leaves 1.0
    // behind it.
    m_dev->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    DrawRect(0, 16, 16, 32, 0xFF0000FF, 0, 0.2f); // drawn, depth unchanged
    m_dev->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    // Had the blue rectangle stored its 0.2, white at 0.9 would fail the test and (4,20) would be
    // blue.
    DrawRect(0, 16, 16, 32, 0xFFFFFFFF, 0, 0.9f); // passes: depth still 1.0
    m_dev->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    DrawRect(20, 20, 24, 24, 0xFF00FFFF, 0, 0.99f);
    m_dev->EndScene();
    auto px = ReadBack();
    EXPECT_EQ(Pixel(px, 4, 4), 0xFFFF0000u);
    EXPECT_EQ(Pixel(px, 12, 4), 0xFFFF0000u);
    EXPECT_EQ(Pixel(px, 20, 4), 0xFF00FF00u);
    EXPECT_EQ(Pixel(px, 4, 20), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(px, 21, 21), 0xFF00FFFFu);
}

// Draws a picture that differs between top and bottom into a texture, then checks its orientation
// by two routes: a copy to memory, and sampling it onto the back buffer.
TEST_F(PixelTest, RenderToTextureKeepsTheTopRowFirst)
{
    IDirect3DTexture8* rt = nullptr;
    ASSERT_EQ(m_dev->CreateTexture(32, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &rt), D3D_OK);
    IDirect3DSurface8* rtSurf = nullptr;
    IDirect3DSurface8* bb = nullptr;
    IDirect3DSurface8* z = nullptr;
    ASSERT_EQ(rt->GetSurfaceLevel(0, &rtSurf), D3D_OK);
    ASSERT_EQ(m_dev->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
    // The depth surface is fetched now because the next SetRenderTarget unbinds it, and it is
    // needed to restore the original pair. Both getters add a reference that is released at the
    // end.
    ASSERT_EQ(m_dev->GetDepthStencilSurface(&z), D3D_OK);
    m_dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    ASSERT_EQ(m_dev->SetRenderTarget(rtSurf, nullptr), D3D_OK);
    D3DVIEWPORT8 vp{};
    m_dev->GetViewport(&vp);
    // Changing the target resets the viewport to the whole of the new one, 32 wide, without a
    // SetViewport call.
    EXPECT_EQ(vp.Width, 32u);
    m_dev->BeginScene();
    m_dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    DrawRect(0, 0, 32, 8, 0xFFFF0000);  // red band at the top
    m_dev->EndScene();
    // Read-back of the render target itself.
    IDirect3DSurface8* img = nullptr;
    // The render target is read through an image surface, which can be locked.
    ASSERT_EQ(m_dev->CreateImageSurface(32, 32, D3DFMT_X8R8G8B8, &img), D3D_OK);
    // A null rectangle list with a count of 0 copies the whole surface.
    ASSERT_EQ(m_dev->CopyRects(rtSurf, nullptr, 0, img, nullptr), D3D_OK);
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(img->LockRect(&lr, nullptr, 0), D3D_OK);
    DWORD top, bottom;
    // Row 2 is in the red band (rows 0 to 7) and row 20 is below it. Were the copy upside down,
    // row 2 would be blue.
    memcpy(&top, static_cast<BYTE*>(lr.pBits) + 2 * lr.Pitch, 4);
    memcpy(&bottom, static_cast<BYTE*>(lr.pBits) + 20 * lr.Pitch, 4);
    img->UnlockRect();
    EXPECT_EQ(top, 0xFFFF0000u);
    EXPECT_EQ(bottom, 0xFF0000FFu);
    img->Release();
    // Sample it onto the back buffer, upright.
    ASSERT_EQ(m_dev->SetRenderTarget(bb, z), D3D_OK);
    // Bound for sampling once the back buffer is the target again; a texture must not be drawn to
    // and sampled at the same time.
    m_dev->SetTexture(0, rt);
    m_dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_dev->BeginScene();
    m_dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    DrawRect(0, 0, 32, 32, 0xFFFFFFFF);
    m_dev->EndScene();
    auto px = ReadBack();
    // The texture is drawn at its own size, so screen rows 2 and 20 match the rows checked in the
    // copy.
    EXPECT_EQ(Pixel(px, 5, 2), 0xFFFF0000u);
    EXPECT_EQ(Pixel(px, 5, 20), 0xFF0000FFu);
    m_dev->SetTexture(0, nullptr);
    z->Release();
    bb->Release();
    rtSurf->Release();
    rt->Release();
}

TEST_F(PixelTest, CopyRectsBetweenSurfaceKinds)
{
    // Back buffer -> image surface at an offset, image -> texture level,
    // 16-bit staging image -> A4R4G4B4 texture.
    m_dev->BeginScene();
    m_dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    // Marks a red 4x4 square, x and y from 4 to 7, on the green background.
    D3DRECT r{4, 4, 8, 8};
    m_dev->Clear(1, &r, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
    m_dev->EndScene();
    IDirect3DSurface8* bb = nullptr;
    ASSERT_EQ(m_dev->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
    IDirect3DSurface8* img = nullptr;
    ASSERT_EQ(m_dev->CreateImageSurface(16, 16, D3DFMT_X8R8G8B8, &img), D3D_OK);
    // An 8x8 area that begins at the red square's corner. Placed at (2,2), it fills 2 to 9 in the
    // image, with red in 2 to 5.
    RECT src{4, 4, 12, 12};
    POINT at{2, 2};
    ASSERT_EQ(m_dev->CopyRects(bb, &src, 1, img, &at), D3D_OK);
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(img->LockRect(&lr, nullptr, 0), D3D_OK);
    // Reads through lr, so it may be called only while img is locked.
    auto at32 = [&](int x, int y) {
        DWORD v;
        memcpy(&v, static_cast<BYTE*>(lr.pBits) + y * lr.Pitch + x * 4, 4);
        return v;
    };
    EXPECT_EQ(at32(2, 2), 0xFFFF0000u);
    // Image (6,6) comes from back buffer (10,10), past the red square. (0,0) lies outside the
    // copied area and must still hold the zero of a new surface.
    EXPECT_EQ(at32(6, 6), 0xFF00FF00u);
    EXPECT_EQ(at32(0, 0), 0u);
    img->UnlockRect();
    // One column wider than the back buffer.
    RECT tooBig{0, 0, 65, 4};
    EXPECT_EQ(m_dev->CopyRects(bb, &tooBig, 1, img, nullptr), D3DERR_INVALIDCALL);
    RECT fits{0, 0, 8, 8};
    // The source rectangle is valid, but 10 + 8 = 18 runs over the 16-texel destination, so the
    // placed copy has to be checked as well.
    POINT off{10, 10};
    EXPECT_EQ(m_dev->CopyRects(bb, &fits, 1, img, &off), D3DERR_INVALIDCALL);

    IDirect3DSurface8* staging = nullptr;
    ASSERT_EQ(m_dev->CreateImageSurface(8, 8, D3DFMT_A4R4G4B4, &staging), D3D_OK);
    ASSERT_EQ(staging->LockRect(&lr, nullptr, 0), D3D_OK);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // Red carries x and green carries y, so swapped axes or a wrong pitch would be
            // noticed. Texel (5,3) is 0xF000 | 0x500 | 0x30 | 0xA = 0xF53A.
            WORD v = static_cast<WORD>(0xF000 | (x << 8) | (y << 4) | 0xA);
            memcpy(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch + x * 2, &v, 2);
        }
    staging->UnlockRect();
    IDirect3DTexture8* tex = nullptr;
    ASSERT_EQ(m_dev->CreateTexture(8, 8, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &tex), D3D_OK);
    IDirect3DSurface8* level = nullptr;
    ASSERT_EQ(tex->GetSurfaceLevel(0, &level), D3D_OK);
    // Both sides have the same format; CopyRects does not convert between formats.
    ASSERT_EQ(m_dev->CopyRects(staging, nullptr, 0, level, nullptr), D3D_OK);
    ASSERT_EQ(tex->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    WORD w;
    memcpy(&w, static_cast<BYTE*>(lr.pBits) + 3 * lr.Pitch + 5 * 2, 2);
    EXPECT_EQ(w, 0xF53A);
    tex->UnlockRect(0);
    // And it draws.
    m_dev->SetTexture(0, tex);
    m_dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_dev->BeginScene();
    DrawRect(32, 32, 40, 40, 0xFFFFFFFF);
    m_dev->EndScene();
    auto px = ReadBack();
    // The rectangle starts at (32,32), so this is texel (5,3) again, with the nibbles 5, 3 and A
    // doubled to 0x55, 0x33 and 0xAA.
    EXPECT_EQ(Pixel(px, 37, 35), 0xFF5533AAu);
    m_dev->SetTexture(0, nullptr);
    level->Release();
    tex->Release();
    staging->Release();
    img->Release();
    bb->Release();
}

TEST_F(PixelTest, LitUntransformedTriangleWithDirectionalLight)
{
    struct V {
        float x, y, z, nx, ny, nz;
    };
    D3DMATRIX id{};
    id._11 = id._22 = id._33 = id._44 = 1.0f;
    m_dev->SetTransform(D3DTS_WORLD, &id);
    m_dev->SetTransform(D3DTS_VIEW, &id);
    D3DMATRIX proj = id;
    // Scales the depth so that z = 1 lands at 0.01, inside the clip range; x and y pass through
    // unchanged.
    proj._33 = 0.01f;
    m_dev->SetTransform(D3DTS_PROJECTION, &proj);
    m_dev->SetRenderState(D3DRS_LIGHTING, TRUE);
    m_dev->SetRenderState(D3DRS_AMBIENT, 0x00202020);
    D3DMATERIAL8 mat{};
    // Vertices carry no colour, so the material supplies it. Red is 32 + 255, limited to 255;
    // green is 32 + 127.5, about 0xA0; blue is 32 + 63.75, about 0x60.
    mat.Diffuse = {1.0f, 0.5f, 0.25f, 1.0f};
    mat.Ambient = {1.0f, 1.0f, 1.0f, 1.0f};
    m_dev->SetMaterial(&mat);
    // Zeroed, so the light has no ambient or specular part, and the ambient share comes from the
    // render state alone.
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 1};
    light.Direction = {0.0f, 0.0f, 1.0f};  // towards +z, hitting faces whose normal is -z
    m_dev->SetLight(0, &light);
    m_dev->LightEnable(0, TRUE);
    // The second argument is the lit vertex colour, so the lighting result is shown as it is.
    m_dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    // The normals point straight back along the light's direction, so the cosine is 1 and the
    // diffuse part counts in full.
    const V quad[4] = {{-1, 1, 1, 0, 0, -1}, {1, 1, 1, 0, 0, -1}, {-1, -1, 1, 0, 0, -1}, {1, -1, 1, 0, 0, -1}};
    m_dev->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL);
    m_dev->BeginScene();
    m_dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    ASSERT_EQ(m_dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V)), D3D_OK);
    m_dev->EndScene();
    auto px = ReadBack();
    // ambient 0x20 + diffuse (1, 0.5, 0.25)
    EXPECT_TRUE(Near(Pixel(px, 30, 30), 0xFFFFA060, 2)) << std::hex << Pixel(px, 30, 30);
}

TEST_F(PixelTest, RelockedLevelsReachTheScreen)
{
    // Level 0 changed after it was drawn; then only a copy into the level.
    IDirect3DTexture8* tex = nullptr;
    ASSERT_EQ(m_dev->CreateTexture(4, 4, 0, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &tex), D3D_OK);
    // The ASSERT leaves this lambda and not the test; the pixel check after each draw would then
    // report the unchanged colour.
    auto fill = [&](DWORD c) {
        D3DLOCKED_RECT lr{};
        ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                memcpy(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch + x * 4, &c, 4);
        tex->UnlockRect(0);
    };
    m_dev->SetTexture(0, tex);
    m_dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    const DWORD colours[] = {0xFF112233, 0xFF445566};
    // In the second round the texture has already been drawn with the first colour, so the new
    // lock has to cause another upload.
    for (DWORD c : colours) {
        fill(c);
        m_dev->BeginScene();
        DrawRect(0, 0, 4, 4, 0xFFFFFFFF);
        m_dev->EndScene();
        auto px = ReadBack();
        EXPECT_EQ(Pixel(px, 2, 2), c);
    }
    IDirect3DSurface8* img = nullptr;
    ASSERT_EQ(m_dev->CreateImageSurface(4, 4, D3DFMT_X8R8G8B8, &img), D3D_OK);
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(img->LockRect(&lr, nullptr, 0), D3D_OK);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            DWORD c = 0xFF778899;
            memcpy(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch + x * 4, &c, 4);
        }
    img->UnlockRect();
    IDirect3DSurface8* level = nullptr;
    ASSERT_EQ(tex->GetSurfaceLevel(0, &level), D3D_OK);
    // This writes through the level's surface, without a lock on the texture by the test. It too
    // has to mark the level as changed, or the draw below would show 0xFF445566.
    ASSERT_EQ(m_dev->CopyRects(img, nullptr, 0, level, nullptr), D3D_OK);
    m_dev->BeginScene();
    DrawRect(0, 0, 4, 4, 0xFFFFFFFF);
    m_dev->EndScene();
    auto px = ReadBack();
    EXPECT_EQ(Pixel(px, 2, 2), 0xFF778899u);
    m_dev->SetTexture(0, nullptr);
    level->Release();
    img->Release();
    tex->Release();
}

// Once a level is uploaded its copy in memory is let go; a later lock reads
// the GL level back, bit for bit, and the texture keeps its copies from then
// on. A texture never drawn has no GL storage; one never written samples as
// zeros.
TEST_F(PixelTest, LevelsReadBackAsWrittenAfterTheirUpload)
{
    struct Case {
        D3DFORMAT fmt;
        UINT bpp;
    };
    const Case cases[] = {{D3DFMT_A8R8G8B8, 4}, {D3DFMT_X8R8G8B8, 4}, {D3DFMT_R5G6B5, 2}, {D3DFMT_X1R5G5B5, 2},
                          {D3DFMT_A1R5G5B5, 2}, {D3DFMT_A4R4G4B4, 2}, {D3DFMT_X4R4G4B4, 2}, {D3DFMT_L8, 1},
                          {D3DFMT_A8, 1},       {D3DFMT_A8L8, 2}};
    constexpr UINT kSize = 32;  // 1024 texels: every 8- and 10-bit pattern, spread over 16 bits
    m_dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "format " << c.fmt);
        std::vector<BYTE> bytes(static_cast<size_t>(kSize) * kSize * c.bpp);
        // The second term shifts the pattern every 256 bytes. Without it byte 256 would equal byte
        // 0 (256 * 37 ends in a zero byte); with it the value is 11.
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<BYTE>(i * 37 + (i >> 8) * 11);
        IDirect3DTexture8* tex = nullptr;
        // Two levels, so that the reading back is checked for a smaller level as well as for the
        // top one.
        ASSERT_EQ(m_dev->CreateTexture(kSize, kSize, 2, 0, c.fmt, D3DPOOL_MANAGED, &tex), D3D_OK);
        for (UINT level = 0; level < 2; ++level) {
            D3DLOCKED_RECT lr{};
            ASSERT_EQ(tex->LockRect(level, &lr, nullptr, 0), D3D_OK);
            // Level 1 is 16 texels wide and is filled from the start of the same byte array, with
            // its rows packed at its own width. The check further down must use the same layout.
            const UINT w = kSize >> level;
            for (UINT y = 0; y < w; ++y)
                memcpy(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch, bytes.data() + static_cast<size_t>(y) * w * c.bpp,
                       static_cast<size_t>(w) * c.bpp);
            tex->UnlockRect(level);
        }
        // Taken after both levels are written, when their memory copies count in full. The draw
        // has to bring the figure down.
        const int64_t nWritten = VrnD3DGetStats().nPixelBytes;
        m_dev->SetTexture(0, tex);
        m_dev->BeginScene();
        DrawRect(0, 0, 4, 4, 0xFFFFFFFF);
        m_dev->EndScene();
        m_dev->SetTexture(0, nullptr);
        EXPECT_LT(VrnD3DGetStats().nPixelBytes, nWritten) << "the uploaded copy is kept";

        for (UINT level = 0; level < 2; ++level) {
            SCOPED_TRACE(::testing::Message() << "level " << level);
            D3DLOCKED_RECT lr{};
            // This lock needs data that is no longer in memory, so it depends on the read-back. A
            // format converted on the way to GL must come back to the exact bytes.
            ASSERT_EQ(tex->LockRect(level, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
            const UINT w = kSize >> level;
            bool bSame = true;
            // Compares row by row and leaves out whatever lies between the end of a row and the
            // pitch. The result is reported once per level.
            for (UINT y = 0; y < w; ++y)
                bSame = bSame && memcmp(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch,
                                        bytes.data() + static_cast<size_t>(y) * w * c.bpp,
                                        static_cast<size_t>(w) * c.bpp) == 0;
            EXPECT_TRUE(bSame);
            tex->UnlockRect(level);
        }
        // Read back once, the copies stay over the next upload.
        const int64_t nRead = VrnD3DGetStats().nPixelBytes;
        m_dev->SetTexture(0, tex);
        m_dev->BeginScene();
        DrawRect(0, 0, 4, 4, 0xFFFFFFFF);
        m_dev->EndScene();
        m_dev->SetTexture(0, nullptr);
        // The figure must not fall this time. A texture that has been read back keeps its memory
        // copies, so repeated locks do not each need a read from GL.
        EXPECT_EQ(VrnD3DGetStats().nPixelBytes, nRead);
        tex->Release();
    }

    // A partly written level keeps the rest of what it held.
    IDirect3DTexture8* tex = MakeTexture(4, 4, D3DFMT_X8R8G8B8, std::vector<BYTE>(64, 0x40), 4);
    // This draw uploads the level first, so the partial lock that follows has to recover the old
    // content before changing part of it.
    m_dev->SetTexture(0, tex);
    m_dev->BeginScene();
    DrawRect(0, 0, 4, 4, 0xFFFFFFFF);
    m_dev->EndScene();
    // The lower right 2x2 texels. For a partial lock pBits points at the rectangle's first texel,
    // so the loop's rows 0 and 1 are texture rows 2 and 3, and 8 bytes are two texels.
    const RECT corner{2, 2, 4, 4};
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(tex->LockRect(0, &lr, &corner, 0), D3D_OK);
    for (int y = 0; y < 2; ++y)
        memset(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch, 0xC0, 8);
    tex->UnlockRect(0);
    m_dev->BeginScene();
    DrawRect(0, 0, 4, 4, 0xFFFFFFFF);
    m_dev->EndScene();
    auto px = ReadBack();
    // Outside the locked corner the old 0x40 must survive; zeros here would mean that the rest of
    // the level was lost.
    EXPECT_EQ(Pixel(px, 0, 0), 0xFF404040u);
    EXPECT_EQ(Pixel(px, 3, 3), 0xFFC0C0C0u);
    m_dev->SetTexture(0, nullptr);
    tex->Release();

    // Never drawn: no GL storage. Never written: zeros (transparent black).
    const int64_t nGl = VrnD3DGetStats().nGlBytes;
    // Baseline for the three checks below: no change on creation, growth on the first draw, and
    // back to this value after the release.
    IDirect3DTexture8* blank = nullptr;
    ASSERT_EQ(m_dev->CreateTexture(256, 256, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &blank), D3D_OK);
    EXPECT_EQ(VrnD3DGetStats().nGlBytes, nGl);
    // With alpha blending a transparent black texel leaves the background untouched, so leftover
    // data in the new GL storage would be visible against 0x204060.
    m_dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    m_dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    m_dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // Takes alpha from the texture. The vertex alpha is 0xFF and would make the rectangle opaque
    // black.
    m_dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    m_dev->SetTexture(0, blank);
    m_dev->BeginScene();
    m_dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF204060, 1.0f, 0);
    DrawRect(0, 0, 4, 4, 0xFFFFFFFF);
    m_dev->EndScene();
    // The first draw is what creates the storage, even though nothing was written to the texture.
    EXPECT_GT(VrnD3DGetStats().nGlBytes, nGl);
    px = ReadBack();
    EXPECT_EQ(Pixel(px, 1, 1), 0xFF204060u);
    // Unbound before the release below, so the device keeps no reference and the GL storage can be
    // freed in time for the final count.
    m_dev->SetTexture(0, nullptr);
    ASSERT_EQ(blank->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    // A lock of the unwritten level after its upload must agree with what was sampled: zeros.
    EXPECT_EQ(*static_cast<DWORD*>(lr.pBits), 0u);
    blank->UnlockRect(0);
    blank->Release();
    EXPECT_EQ(VrnD3DGetStats().nGlBytes, nGl);
}
