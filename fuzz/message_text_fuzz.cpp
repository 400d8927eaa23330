// Message text from arbitrary bytes: the first two bytes choose the window
// (start state, surface size, tall lines), the rest is the text, placed at
// the very end of its own allocation. Layout, typing to the end (hurrying
// through every wait) and the glyph writer must never read past the text
// or write outside the surface, and typing must reach the end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "render/font.h"
#include "ui/glyph_writer.h"
#include "ui/message_text.h"
#include "ui/table_lookup.h"
#include "ui/window.h"

namespace {

constexpr int kGuard = 64;

class CHost : public IMessageHost {
public:
    CHost(int w, int h) : m_nW(w), m_nH(h), m_Pixels(static_cast<size_t>(w * h + 2 * kGuard), 0xBEEF) {}
    void ClearMessagePage() override {}
    void CloseMessage() override {}
    void ApplyMessageFontSize(int) override {}
    bool IsMessageClosing() const override { return false; }
    bool IsMessageOpen() const override { return true; }
    void SetMessageFadeRate(float) override {}
    void MarkMessageDirty() override {}
    void UnlockMessageSurface() override {}
    const SFontImage* LockMessageSurface() override
    {
        m_Image = {m_nW * 2, m_Pixels.data() + kGuard, m_nW, m_nH};
        return &m_Image;
    }
    void CheckGuards() const
    {
        for (int i = 0; i < kGuard; ++i)
            if (m_Pixels[i] != 0xBEEF || m_Pixels[kGuard + m_nW * m_nH + i] != 0xBEEF)
                abort();
    }
    int m_nW, m_nH;
    std::vector<WORD> m_Pixels;
    SFontImage m_Image{};
};

class CItems : public ITableLookup {
public:
    int GetItemKind(int n) const override { return (n & 1) ? n % 300 - 20 : -1; }
    const char* GetItemName(int n) const override { return (n & 1) ? "\x83\x7C" "a|b" : nullptr; }
    const char* GetItemHelp(int) const override { return nullptr; }
    int GetMagicElement(int) const override { return -1; }
    const char* GetMagicHelp(int) const override { return nullptr; }
    bool GetMagicCrystals(int, WORD (&)[ELEMENT_VALUE_COUNT]) const override { return false; }
    bool GetQuartz(int n, int* pn, WORD (&)[ELEMENT_VALUE_COUNT]) const override
    {
        *pn = n % 9;
        return (n & 2) != 0;
    }
};

void Setup()
{
    static bool s_bDone = false;
    if (s_bDone)
        return;
    s_bDone = true;
    for (int n = 0; n < FONT_SIZE_COUNT; ++n) {
        std::vector<BYTE> set(GetFontFileSize(n));
        for (size_t i = 0; i < set.size(); ++i)
            set[i] = static_cast<BYTE>(i * 131 + 7);
        g_Font.SetGlyphSet(n, set.data(), static_cast<DWORD>(set.size()));
    }
    static std::vector<WORD> s_Sheet(256 * 256, 0xF123);
    SetIconSheet(s_Sheet.data());
    static CItems s_Items;
    SetTableLookup(&s_Items);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    Setup();
    std::vector<char> text(data + 2, data + size);
    text.push_back('\0');
    text.shrink_to_fit();

    CHost host(8 + data[1] % 200, 18 + data[1] % 64);
    CMessageText m;
    m.SetHost(&host);
    m.m_bTallLines = (data[0] & 1) != 0;
    m.m_wMsgState = (data[0] & 2) ? 0x0220 : 0x0200;
    SMessageSize sz{0, 0, 1, 1};
    // The harness knows the extent, as a script reader does.
    const BYTE* pAfter =
        m.LayoutText(text.data(), (data[0] & 4) ? "\x88\x9F" "name" : "", true, &sz, text.data() + text.size());
    const BYTE* pText = reinterpret_cast<const BYTE*>(text.data());
    if (pAfter <= pText || pAfter > pText + text.size())
        abort();  // the script continues past the text's zero, never past the buffer
    m.RestartTyping(0);
    int nCalls = 0;
    while (!(m.m_wMsgState & MSG_FINISHED)) {
        m.PrintText((data[0] & 8) ? 0x10 : 0, (data[0] & 16) != 0);
        m.m_wMsgState &= static_cast<WORD>(~MSG_WAITING);
        if (++nCalls > 4 * MESSAGE_PAGE_SIZE)
            abort();  // typing must reach the end
    }
    host.CheckGuards();

    CTextLine line;
    line.SetSurface(host.LockMessageSurface());
    line.PutLine(static_cast<int8_t>(data[1]) % 16, data[0] % 24, text.data());
    host.CheckGuards();
    return 0;
}
