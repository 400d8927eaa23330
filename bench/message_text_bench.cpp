// Message text: laying out a full page (tokenizing, copying, measuring)
// against a memcpy of the same bytes, and typing the page into a surface
// against drawing the same characters with the font directly, in the same
// run. Prints layout time over copy time and typing time over drawing time.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench_util.h"
#include "render/font.h"
#include "ui/message_text.h"

namespace {

// Two pairs of benchmarks work on the same generated page of text. In each pair the reference
// leaves its mean seconds per pass in a global, and its partner divides its own mean by that value
// and reports the ratio as a counter. The library runs benchmarks in the order they are
// registered, so a reference has to stay above its partner. If the reference is filtered out, its
// global is still zero and the ratio is left out.
double g_dCopySeconds;
double g_dDrawSeconds;

// About 1000 bytes: kanji, one-byte characters, colour codes and line ends.
std::string PageText()
{
    std::string s;
    // The size is tested before a line is added, so the page ends on a complete line and may run
    // past 960 bytes.
    for (int line = 0; s.size() < 960; ++line) {
        s += "#2C";
        s += KanjiText(12);
        s += "#0CText ";
        s += '\x01';
    }
    return s;
}

// The characters alone, one string per line, for the font's own drawing.
std::vector<std::string> PlainLines(const std::string& page)
{
    // One empty string exists from the start, so lines.back() is valid for the first character.
    // The page ends with 0x01, which opens a new string, so the last entry stays empty.
    std::vector<std::string> lines(1);
    const BYTE* p = reinterpret_cast<const BYTE*>(page.c_str());
    SMsgToken t;
    for (;;) {
        p = ReadMessageToken(p, nullptr, false, &t);
        if (t.nKind == MSGTOK_END)
            break;
        // Colour codes match neither branch and drop out. The raw bytes are copied by token
        // length, so a two-byte character stays whole.
        if (t.nKind == MSGTOK_CHAR1 || t.nKind == MSGTOK_CHAR2)
            lines.back().append(reinterpret_cast<const char*>(t.pStart), static_cast<size_t>(t.nLength));
        else if (t.nKind == MSGTOK_CONTROL && t.byValue == 0x01)
            lines.emplace_back();
    }
    return lines;
}

void InstallFont()
{
    LoadVariedFont(g_Font, 2);
    g_Font.m_nSize = 2;
}

class CSurfaceHost : public IMessageHost {
public:
    CSurfaceHost() : m_Pixels(640 * 480) {}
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
        // The pitch is in bytes: 640 pixels of two bytes each make 1280. The returned pointer
        // refers to a member, so it is good for as long as the host lives.
        m_Image = {640 * 2, m_Pixels.data(), 640, 480};
        return &m_Image;
    }
    std::vector<WORD> m_Pixels;
    SFontImage m_Image{};
};

void BM_MessageLayout_MemcpyReference(benchmark::State& state)
{
    const std::string text = PageText();
    std::vector<char> out(text.size() + 1);
    const double t0 = BenchNow();
    for (auto _ : state) {
        std::memcpy(out.data(), text.c_str(), text.size() + 1);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    g_dCopySeconds = (BenchNow() - t0) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_MessageLayout_MemcpyReference);

void BM_MessageLayout(benchmark::State& state)
{
    const std::string text = PageText();
    static CMessageText m;
    const double t0 = BenchNow();
    for (auto _ : state) {
        // State and size are set again in every pass, so that each layout starts from the same
        // values whatever the last one left in them.
        m.m_wMsgState = MSG_TYPING;
        SMessageSize size{0, 0, 1, 1};
        benchmark::DoNotOptimize(m.LayoutText(text.c_str(), "", true, &size));
        benchmark::ClobberMemory();
    }
    const double seconds = (BenchNow() - t0) / static_cast<double>(state.iterations());
    if (g_dCopySeconds > 0)
        state.counters["layout_over_memcpy"] = seconds / g_dCopySeconds;
}
BENCHMARK(BM_MessageLayout);

void BM_MessageTyping_FontReference(benchmark::State& state)
{
    InstallFont();
    const std::vector<std::string> lines = PlainLines(PageText());
    std::vector<WORD> pixels(640 * 480);
    const SFontImage image{640 * 2, pixels.data(), 640, 480};
    const double t0 = BenchNow();
    for (auto _ : state) {
        // The same glyphs at the same places, straight through the font.
        int y = 26;
        for (const std::string& line : lines) {
            // Lines land at y = 26, 50, 74 and so on; the empty last entry adds a call with no
            // characters.
            DrawFontTextAt(line.c_str(), 0, y, &image, 0);
            y += 24;
        }
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    g_dDrawSeconds = (BenchNow() - t0) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_MessageTyping_FontReference);

void BM_MessageTyping(benchmark::State& state)
{
    InstallFont();
    const std::string text = PageText();
    static CMessageText m;
    CSurfaceHost host;
    // The message object is static while the host is local to this call, so each call has to hand
    // over its own host before the loop.
    m.SetHost(&host);
    const double t0 = BenchNow();
    for (auto _ : state) {
        m.m_wMsgState = MSG_TYPING;
        SMessageSize size{0, 0, 1, 1};
        // Layout is inside the timed loop, so typing_over_font compares layout plus typing with
        // bare drawing.
        m.LayoutText(text.c_str(), "", true, &size);
        m.RestartTyping(0);
        m.PrintText(0, true);
        benchmark::DoNotOptimize(host.m_Pixels.data());
        benchmark::ClobberMemory();
    }
    const double seconds = (BenchNow() - t0) / static_cast<double>(state.iterations());
    if (g_dDrawSeconds > 0)
        state.counters["typing_over_font"] = seconds / g_dDrawSeconds;
}
BENCHMARK(BM_MessageTyping);

}  // namespace
