// A message host with a guarded 16-bit surface, fake item tables and the
// synthetic marker font, shared by the message tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/font.h"
#include "testkit/message_text.h"
#include "ui/message_text.h"
#include "ui/table_lookup.h"
#include "ui/window.h"

class CFakeMessageHost : public IMessageHost {
public:
    static constexpr int kGuard = 4096;
    static constexpr WORD kGuardValue = 0xBEEF;

    CFakeMessageHost(int w = 256, int h = 120) : m_nW(w), m_nH(h), m_Pixels(static_cast<size_t>(w * h + 2 * kGuard), kGuardValue)
    {
        Clear();
    }
    void Clear()
    {
        for (int i = 0; i < m_nW * m_nH; ++i)
            m_Pixels[kGuard + i] = 0;
    }
    WORD At(int x, int y) const { return m_Pixels[static_cast<size_t>(kGuard + y * m_nW + x)]; }
    // A glyph writes its whole cell (colour into transparent pixels); only
    // covered pixels gain alpha.
    bool Lit(int x, int y) const { return (At(x, y) & 0xF000) != 0; }
    bool GuardsIntact() const
    {
        for (int i = 0; i < kGuard; ++i)
            if (m_Pixels[i] != kGuardValue || m_Pixels[kGuard + m_nW * m_nH + i] != kGuardValue)
                return false;
        return true;
    }
    // Pixels written at all.
    int CountWritten() const
    {
        int n = 0;
        for (int i = 0; i < m_nW * m_nH; ++i)
            n += m_Pixels[kGuard + i] != 0;
        return n;
    }

    void ClearMessagePage() override
    {
        ++m_nClears;
        Clear();
    }
    void CloseMessage() override { ++m_nCloses; }
    void ApplyMessageFontSize(int nSize) override { m_nAppliedSize = nSize; }
    bool IsMessageClosing() const override { return m_bClosing; }
    bool IsMessageOpen() const override { return m_bOpen; }
    void SetMessageFadeRate(float f) override { m_fFadeRate = f; }
    void MarkMessageDirty() override { ++m_nDirty; }
    void UnlockMessageSurface() override {}
    const SFontImage* LockMessageSurface() override
    {
        m_Image = {m_nW * 2, m_Pixels.data() + kGuard, m_nW, m_nH};
        return &m_Image;
    }

    int m_nW, m_nH;
    std::vector<WORD> m_Pixels;
    SFontImage m_Image{};
    int m_nClears = 0, m_nCloses = 0, m_nAppliedSize = -1, m_nDirty = 0;
    bool m_bClosing = false, m_bOpen = true;
    float m_fFadeRate = 0.0f;
};

// Items: 5 "Potion" (kind and icon 3), 256 "Key" (icon 4); others have no record.
class CFakeItems : public ITableLookup {
public:
    int GetItemKind(int n) const override { return n == 5 ? 3 : (n == 256 ? 4 : -1); }
    const char* GetItemName(int n) const override { return n == 5 ? "Potion" : (n == 256 ? "Key" : nullptr); }
    const char* GetItemHelp(int) const override { return nullptr; }
    int GetMagicElement(int) const override { return -1; }
    const char* GetMagicHelp(int) const override { return nullptr; }
    bool GetMagicCrystals(int, WORD (&)[ELEMENT_VALUE_COUNT]) const override { return false; }
    bool GetQuartz(int, int*, WORD (&)[ELEMENT_VALUE_COUNT]) const override { return false; }
};

class MessageTest : public ::testing::Test {
protected:
    // Other suites install their own glyphs, so every suite puts the marker
    // font back rather than relying on the order the tests run in.
    static void SetUpTestSuite() { testkit::InstallMarkerFont({0, 2, 4}); }
    void SetUp() override
    {
        SetTableLookup(&m_Items);
        WindowGameFlagsA() = 0;
        g_Font.m_nWeight = FONT_WEIGHT_NORMAL;
        // A 256 x 256 icon sheet whose icon n is filled with the value 0xF000 | n.
        m_Sheet.assign(256 * 256, 0);
        for (int n = 0; n < 256; ++n)
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x)
                    m_Sheet[static_cast<size_t>((n / 16 * 16 + y) * 256 + n % 16 * 16 + x)] = static_cast<WORD>(0xF000 | n);
        SetIconSheet(m_Sheet.data());
    }
    void TearDown() override
    {
        SetTableLookup(nullptr);
        WindowGameFlagsA() = 0;
        SetIconSheet(nullptr);
    }
    std::vector<WORD> m_Sheet;
    CFakeItems m_Items;
};
