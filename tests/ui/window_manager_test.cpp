// The window list: order operations, the drawing pass, the frame clock's
// update, and the release and restore around a device reset.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "render/fade.h"
#include "render/render_hooks.h"
#include "ui/list_window.h"
#include "ui/message_window.h"
#include "ui/ui_fixture.h"

namespace {

// Every fake object appends to this one log, and resets made while a list is being set up land in
// it too. A test that compares the whole log must therefore clear it right before the calls it
// checks.
std::vector<std::string> g_Log;

// Stands in for a window and logs each virtual call as letter, dot, method, such as "A.Render", so
// one string comparison checks both which objects were called and in what order.
class CFakeObject : public CDrawObject {
public:
    explicit CFakeObject(char c = '?') : m_c(c) {}
    void Reset() override
    {
        ++m_nResets;
        Note("Reset");
    }
    void Render() override
    {
        Note("Render");
        // Takes the object out of the list from inside the drawing pass, while that pass is still
        // walking the slots. Render is noted before this, so the log shows "Render" and then
        // "Reset".
        if (m_bRemoveSelf)
            RemoveWindow(this);
    }
    void Update() override { Note("Update"); }
    void Animate() override { Note("Animate"); }
    void Poll() override { Note("Poll"); }
    bool Create() override
    {
        Note("Create");
        return !m_bFailCreate;
    }
    void Release() override { Note("Release"); }

    void Note(const char* what) { g_Log.push_back(std::string(1, m_c) + "." + what); }
    char m_c;
    int m_nResets = 0;
    bool m_bFailCreate = false;
    bool m_bRemoveSelf = false;
};

class WindowListTest : public UiTest {
protected:
    // One object more than the list has slots, so a test can fill the list and still have one left
    // over to be refused.
    CFakeObject m_Obj[WINDOW_LIST_SIZE + 1];
    void SetUp() override
    {
        UiTest::SetUp();
        // The bound is inclusive because the array holds WINDOW_LIST_SIZE + 1 objects. Fill and
        // Obj turn a letter back into an index by subtracting 'A', so the letters must follow the
        // array order.
        for (int i = 0; i <= WINDOW_LIST_SIZE; ++i)
            m_Obj[i].m_c = static_cast<char>('A' + i);
        g_Log.clear();
    }
    void TearDown() override
    {
        // The list and the hooks are global and outlive the fixture. The list is emptied while
        // m_Obj still exists, and the hooks that InitWindowManager may have set are cleared so
        // that they do not carry over into the next test.
        CloseAllWindows();
        SetUpdateAllWindowsHook(nullptr);
        SetMouseZoneHook(nullptr);
        g_RenderHooks.pfnReleaseAllWindows = nullptr;
        g_RenderHooks.pfnRestoreAllWindows = nullptr;
        UiTest::TearDown();
    }
    // "A" for object A, "-" for an empty slot; trailing empty slots left out.
    static std::string Slots()
    {
        // The cast below holds only while every listed object is a CFakeObject. Tests that list
        // real windows read g_WindowList directly instead.
        std::string s;
        int nLast = -1;
        for (int i = 0; i < WINDOW_LIST_SIZE; ++i)
            if (g_WindowList[i])
                nLast = i;
        // With an empty list nLast is still -1, so the loop does not run and the result is "".
        // With A in slot 0 and C in slot 3 it is "A--C".
        for (int i = 0; i <= nLast; ++i)
            s += g_WindowList[i] ? static_cast<CFakeObject*>(g_WindowList[i])->m_c : '-';
        return s;
    }
    // Fills the list as written ("-" leaves a slot empty).
    void Fill(const std::string& s)
    {
        // Closing first empties the slots beyond the end of the string. The slots are then written
        // directly, because AddWindow packs the list and could not leave a gap. Closing also
        // resets objects, so the counters and the log are cleared last.
        CloseAllWindows();
        for (size_t i = 0; i < s.size(); ++i)
            g_WindowList[i] = s[i] == '-' ? nullptr : &m_Obj[s[i] - 'A'];
        for (CFakeObject& o : m_Obj)
            o.m_nResets = 0;
        g_Log.clear();
    }

public:
    // Public because the lambdas in the order table reach it through a plain WindowListTest
    // pointer, which protected access from the derived test class would not allow.
    CFakeObject& Obj(char c) { return m_Obj[c - 'A']; }
};

TEST_F(WindowListTest, OrderOperationsAsATable)
{
    struct SCase {
        const char* name;
        const char* before;
        // A lambda without captures converts to this plain function pointer, so the fixture has to
        // come in as an argument.
        void (*op)(WindowListTest*);
        const char* after;
        const char* reset;  // objects reset once each
    };
    // Removing leaves a gap ("ABC" without B is "A-C"), while adding and raising close the gaps:
    // raising A in "A-BC" gives "BCA". Re-adding a listed object counts as one reset, raising it
    // as none.
    const SCase cases[] = {
        {"add to empty", "", [](WindowListTest* t) { AddWindow(&t->Obj('A'), 0, 0); }, "A", ""},
        {"add packs first", "A-B", [](WindowListTest* t) { AddWindow(&t->Obj('C'), 0, 0); }, "ABC", ""},
        {"re-add resets and moves", "ABC", [](WindowListTest* t) { AddWindow(&t->Obj('A'), 0, 0); }, "BCA", "A"},
        {"remove", "ABC", [](WindowListTest* t) { RemoveWindow(&t->Obj('B')); }, "A-C", "B"},
        {"remove unlisted", "AB", [](WindowListTest* t) { RemoveWindow(&t->Obj('C')); }, "AB", ""},
        {"raise to top", "A-BC", [](WindowListTest* t) { RaiseWindow(&t->Obj('A')); }, "BCA", ""},
        {"raise the only one", "A", [](WindowListTest* t) { RaiseWindow(&t->Obj('A')); }, "A", ""},
        {"raise unlisted", "AB", [](WindowListTest* t) { RaiseWindow(&t->Obj('C')); }, "AB", ""},
        {"pack keeps order", "-A--B-C", [](WindowListTest*) { PackWindowList(); }, "ABC", ""},
        {"close all", "A-BC", [](WindowListTest*) { CloseAllWindows(); }, "", "ABC"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        Fill(c.before);
        c.op(this);
        EXPECT_EQ(Slots(), c.after);
        for (CFakeObject& o : m_Obj) {
            // An object not named in the reset column must have no reset at all, so a stray reset
            // of a neighbour fails the case. An empty column names nobody.
            const bool bReset = std::string(c.reset).find(o.m_c) != std::string::npos;
            EXPECT_EQ(o.m_nResets, bReset ? 1 : 0) << o.m_c;
        }
    }
}

TEST_F(WindowListTest, AddSetsFlagsAndAFullListRefuses)
{
    // Set beforehand so that the check for 0 below shows that adding clears the flag.
    Obj('A').m_bUpdated = 1;
    AddWindow(&Obj('A'), 1, 1);
    EXPECT_EQ(Obj('A').m_bGroup, 1);
    EXPECT_EQ(Obj('A').m_bCancel, 1);
    EXPECT_EQ(Obj('A').m_bUpdated, 0);
    // Starts at 1 because A already holds slot 0; the loop then fills the list to the last slot.
    for (int i = 1; i < WINDOW_LIST_SIZE; ++i)
        AddWindow(&m_Obj[i], 0, 0);
    EXPECT_TRUE(IsWindowListed(&m_Obj[WINDOW_LIST_SIZE - 1]));
    // The object too many is turned away without pushing out the one in the last slot.
    AddWindow(&m_Obj[WINDOW_LIST_SIZE], 0, 0);
    EXPECT_FALSE(IsWindowListed(&m_Obj[WINDOW_LIST_SIZE]));
    EXPECT_EQ(g_WindowList[WINDOW_LIST_SIZE - 1], &m_Obj[WINDOW_LIST_SIZE - 1]);
    // Re-adding a listed object to a full list still works: its own slot is free.
    AddWindow(&Obj('A'), 0, 0);
    EXPECT_EQ(g_WindowList[WINDOW_LIST_SIZE - 1], &Obj('A'));
}

TEST_F(WindowListTest, CloseGroupTakesOutTheMarkedOnes)
{
    AddWindow(&Obj('A'), 1, 0);
    AddWindow(&Obj('B'), 0, 0);
    AddWindow(&Obj('C'), 1, 0);
    g_Log.clear();
    CloseGroupWindows();
    // Closing a group leaves holes as RemoveWindow does. A's slot shows as "-", and C's is a
    // trailing empty slot that Slots leaves out.
    EXPECT_EQ(Slots(), "-B");
    EXPECT_EQ(Obj('A').m_nResets, 1);
    EXPECT_EQ(Obj('C').m_nResets, 1);
    EXPECT_EQ(Obj('B').m_nResets, 0);
}

TEST_F(WindowListTest, CloseOneGroup)
{
    AddWindow(&Obj('A'), 2, 0);
    AddWindow(&Obj('B'), 1, 0);
    AddWindow(&Obj('C'), 2, 0);
    AddWindow(&Obj('D'), 0, 0);
    // Group 0 means no group: even D, which was added with 0, stays.
    CloseGroupWindows(0);
    EXPECT_EQ(Slots(), "ABCD");
    CloseGroupWindows(2);
    EXPECT_EQ(Slots(), "-B-D");
    EXPECT_EQ(Obj('A').m_nResets, 1);
    EXPECT_EQ(Obj('B').m_nResets, 0);
    // Raising packs the list as well, so "-B-D" becomes "DB" with both holes gone.
    RaiseWindow(&Obj('B'), 1, 0);
    EXPECT_EQ(Slots(), "DB");
}

TEST_F(WindowListTest, DrawingPassOrderAndSelfRemoval)
{
    Fill("AB-C");
    // A counts as already updated in this frame, so the pass must skip its Update. B and C do not,
    // and are updated just before they are drawn.
    Obj('A').m_bUpdated = 1;
    Obj('B').m_bRemoveSelf = true;
    g_FrameTimer.SetInterval(WINDOW_LIST_INTERVAL, 0);
    VrnClockAdvanceUs(1000);  // the interval has run out
    DrawAllWindows();
    // B.Reset comes straight after B.Render because B removes itself there. C is still reached,
    // since the pass leaves the emptied slot where it is.
    const std::vector<std::string> expect = {"A.Animate", "A.Render", "B.Update", "B.Animate", "B.Render",
                                             "B.Reset",   "C.Update", "C.Animate", "C.Render"};
    EXPECT_EQ(g_Log, expect);
    EXPECT_EQ(Slots(), "A--C");
    // The pass has started the run-out interval again, with 16 to go.
    EXPECT_EQ(g_FrameTimer.GetIntervalRemaining(WINDOW_LIST_INTERVAL), 16u);
}

TEST_F(WindowListTest, FrameClockUpdatesEveryListedObjectOnce)
{
    // Connects the list to the frame clock; the Measure call below then reaches the listed objects
    // without a direct call to UpdateAllWindows.
    InitWindowManager();
    Fill("A-B");
    g_FrameTimer.Measure(false, true);
    EXPECT_EQ(g_Log, (std::vector<std::string>{"A.Update", "B.Update"}));
    EXPECT_EQ(Obj('A').m_bUpdated, 1);
    g_Log.clear();
    DrawAllWindows();
    // No Update entries here: the clock has already set m_bUpdated, so an object is updated once
    // per frame whichever of the two comes first.
    EXPECT_EQ(g_Log, (std::vector<std::string>{"A.Animate", "A.Render", "B.Animate", "B.Render"}));
    PollAllWindows();
    EXPECT_EQ(g_Log.back(), "B.Poll");
}

TEST_F(WindowListTest, RestoreStopsAtTheFirstFailure)
{
    Fill("A-BC");
    Obj('B').m_bFailCreate = true;
    InitWindowManager();
    // Called through the hook, as on a device loss, which also checks that InitWindowManager has
    // set it.
    g_RenderHooks.pfnReleaseAllWindows();
    EXPECT_EQ(g_Log, (std::vector<std::string>{"A.Release", "B.Release", "C.Release"}));
    g_Log.clear();
    EXPECT_FALSE(RestoreAllWindows());
    // C gets no Create once B has failed. All three stay listed, so a later restore can try again,
    // and it succeeds as soon as B does.
    EXPECT_EQ(g_Log, (std::vector<std::string>{"A.Create", "B.Create"}));
    Obj('B').m_bFailCreate = false;
    EXPECT_TRUE(RestoreAllWindows());
}

// An object destroyed while listed leaves the list: the next frame must not
// call through a dangling pointer (the sanitizer build catches that), and the
// objects around it keep their places.
TEST_F(WindowListTest, DestroyedObjectsLeaveTheList)
{
    struct SCase {
        const char* name;
        // A factory, so that each case builds its own object. The object is later deleted through
        // the CDrawObject base pointer.
        std::function<std::unique_ptr<CDrawObject>()> make;
    };
    const SCase cases[] = {
        {"plain object", [] { return std::make_unique<CFakeObject>('z'); }},
        {"window", [] { return std::make_unique<CWindow>(); }},
        {"menu", [] { return std::make_unique<CMenu>(); }},
        {"list window", [] { return std::make_unique<CListWindow>(); }},
        {"message window", [] { return std::make_unique<CMessageWindow>(); }},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        Fill("A");
        std::unique_ptr<CDrawObject> p = c.make();
        AddWindow(p.get(), 0, 0);
        AddWindow(&Obj('B'), 0, 0);
        // The fake object is no CWindow and skips this. The real windows are given a size and
        // opened, so that they are destroyed while in use.
        if (CWindow* w = dynamic_cast<CWindow*>(p.get())) {
            w->SetGeometry(100, 50, 10, 2);
            w->Open(false, false, false);
        }
        ASSERT_TRUE(IsWindowListed(p.get()));
        // Kept only to ask the list about the address after the object is gone.
        const CDrawObject* pGone = p.get();
        p.reset();
        EXPECT_FALSE(IsWindowListed(pGone));
        EXPECT_EQ(g_WindowList[0], &Obj('A'));
        // The hole stays until something packs the list, so B keeps index 2.
        EXPECT_EQ(g_WindowList[1], nullptr);
        EXPECT_EQ(g_WindowList[2], &Obj('B'));
        g_Log.clear();
        UpdateAllWindows();
        DrawAllWindows();
        EXPECT_EQ(g_Log, (std::vector<std::string>{"A.Update", "B.Update", "A.Animate", "A.Render", "B.Animate",
                                                   "B.Render"}));
    }
}

// A real window through a device loss: its surface and tiles go back to the
// device and come again, and the text is drawn anew.
TEST_F(UiTest, WindowSurvivesADeviceReset)
{
    static const char* items[] = {"one", "two"};
    CWindow w;
    Place(w, 100, 50, 10, 2, 2, items);
    AddWindow(&w, 0, 0);
    w.Open(false, false, false);
    // At the default fade rate of 2 per unit of time, 200 gives 400, capped at 255, so the window
    // is fully open after a single frame.
    g_FrameTimer.m_dwLastCount = 200;
    DrawAllWindows();
    ASSERT_EQ(w.m_nTileCount, 1);
    ASSERT_NE(w.m_pImage, nullptr);
    EXPECT_FALSE(w.m_wState & WINDOW_DIRTY);
    EXPECT_EQ(g_TextureCache.GetTextureCount(), 1);

    ReleaseAllWindows();
    EXPECT_EQ(w.m_nTileCount, 0);
    EXPECT_EQ(w.m_pImage, nullptr);
    EXPECT_EQ(g_TextureCache.GetTextureCount(), 0);
    // The window must stay listed through the release, or the restore would not find it.
    EXPECT_TRUE(IsWindowListed(&w));

    // The first restore meets the refused texture and reports failure; the second gets through. A
    // restore can thus be repeated until the device gives what is needed.
    Dev().FailMethod("CreateTexture", D3DERR_OUTOFVIDEOMEMORY, 1);
    EXPECT_FALSE(RestoreAllWindows());
    EXPECT_TRUE(RestoreAllWindows());
    EXPECT_EQ(w.m_nTileCount, 1);
    // The new tiles have no text in them yet. The dirty bit makes the next draw fill them.
    EXPECT_TRUE(w.m_wState & WINDOW_DIRTY);
    // Drops the draws recorded before the loss, so the check for draws below can only be met by
    // the new frame.
    Forget();
    DrawAllWindows();
    EXPECT_NE(w.m_pImage, nullptr);
    EXPECT_FALSE(w.m_wState & WINDOW_DIRTY);
    EXPECT_FALSE(Dev().m_Draws.empty());
    RemoveWindow(&w);
    EXPECT_EQ(w.m_pImage, nullptr);
    EXPECT_EQ(g_TextureCache.GetTextureCount(), 0);
}

// A shown window given a new size draws into a surface and tiles of that
// size: the old ones go back to the device and the text is drawn anew.
TEST_F(UiTest, ShownWindowResizedGetsSurfaceOfTheNewSize)
{
    static const char* items[] = {"one", "two", "three", "four", "five", "six"};
    struct SCase {
        const char* name;
        int nCols, nRows;
        bool bRelease;
    } cases[] = {
        {"same size keeps them", 10, 2, false},
        {"wider", 80, 2, true},
        {"taller", 10, 6, true},
        {"smaller", 4, 1, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CWindow w;
        Place(w, 40, 40, 10, 2, 6, items);
        AddWindow(&w, 0, 0);
        w.Open(false, false, false);
        g_FrameTimer.m_dwLastCount = 200;
        DrawAllWindows();
        ASSERT_NE(w.m_pImage, nullptr);
        const IDirect3DSurface8* pOld = w.m_pImage;
        Place(w, 40, 40, c.nCols, c.nRows, 6, items);
        w.m_wState |= WINDOW_DIRTY;
        DrawAllWindows();
        ASSERT_NE(w.m_pImage, nullptr);
        D3DSURFACE_DESC desc{};
        w.m_pImage->GetDesc(&desc);
        EXPECT_EQ(static_cast<int>(desc.Width), w.m_nWidth);
        // The surface is one row taller than the text area: 10 columns by 2 rows give 80 x 40 text
        // pixels and an 80 x 41 surface.
        EXPECT_EQ(static_cast<int>(desc.Height), w.m_nHeight + 1);
        // Tiles are 256 pixels square, rounded up in both directions. 80 columns are 640 pixels
        // wide, so (640 + 255) / 256 = 3 tiles across and one down.
        const int nTiles = ((w.m_nWidth + 255) / 256) * ((w.m_nHeight + 255) / 256);
        EXPECT_EQ(w.m_nTileCount, nTiles);
        // Only the kept surface is compared by address. A new surface may be given the address of
        // the freed one, so a difference would prove nothing.
        if (!c.bRelease) {
            EXPECT_EQ(w.m_pImage, pOld);
        }
        EXPECT_FALSE(w.m_wState & WINDOW_DIRTY);
        RemoveWindow(&w);
        // Zero after every size, so the tiles of the old size were given back too.
        EXPECT_EQ(g_TextureCache.GetTextureCount(), 0);
    }
}

// Open, fade in, close, fade out: the window leaves the list by itself.
TEST_F(UiTest, WindowLifecycleUnderDrivenFrames)
{
    CWindow w;
    Place(w, 100, 50, 10, 2, 2);
    AddWindow(&w, 0, 0);
    w.Open(false, false, false);
    // The level rises by twice the elapsed time: 100 gives 200, still opening; another 100 would
    // give 400 and is capped at 255, open; after that it stays.
    struct {
        DWORD dt;
        WORD state;
        bool listed;
    } steps[] = {
        {100, WINDOW_OPENING | WINDOW_DIRTY, true},
        {100, WINDOW_OPENING | WINDOW_OPEN, true},
        {16, WINDOW_OPENING | WINDOW_OPEN, true},
    };
    for (auto& s : steps) {
        g_FrameTimer.m_dwLastCount = s.dt;
        UpdateAllWindows();
        // The dirty bit is masked out on both sides, as drawing clears it and this table is about
        // the fade.
        EXPECT_EQ(w.m_wState & ~WINDOW_DIRTY, s.state & ~WINDOW_DIRTY);
        DrawAllWindows();
        EXPECT_EQ(IsWindowListed(&w), s.listed);
    }
    w.Close();
    g_FrameTimer.m_dwLastCount = 100;
    UpdateAllWindows();
    DrawAllWindows();
    EXPECT_TRUE(IsWindowListed(&w));
    // 255 - 2 x 100 = 55, and the level is also the alpha byte of the colour.
    EXPECT_EQ(w.m_dwColor >> 24, 55u);
    UpdateAllWindows();
    // The second step would go below 0, so the window ends closed. It is the drawing pass that
    // then takes it off the list and resets it.
    EXPECT_TRUE(w.m_wState & WINDOW_CLOSED);
    DrawAllWindows();
    EXPECT_FALSE(IsWindowListed(&w));
    EXPECT_EQ(w.m_wState, 0);
    EXPECT_EQ(w.m_nTileCount, 0);
}

// The modal waits redraw frames until the window has faded out of the list,
// or until the screen fade has cleared.
TEST_F(UiTest, ModalWaitsRunFramesUntilDone)
{
    CWindow w;
    Place(w, 100, 50, 10, 2, 2);
    AddWindow(&w, 0, 0);
    // Set by hand to fully open, so that the test goes straight to the fade out.
    w.m_wState = WINDOW_OPENING | WINDOW_OPEN;
    w.m_fFadeLevel = 255;
    w.Close();
    g_FrameTimer.Measure(false, false);  // frames count from here
    CWindow::WaitWindowClose(&w);
    EXPECT_FALSE(IsWindowListed(&w));
    // Fading from 255 at 2 per unit of time takes about 128 units, which is several frames; fewer
    // presents would mean that the wait ended early.
    EXPECT_GT(Dev().Count("Present"), 2);

    g_fFadeLevel = 255;
    FadeIn(0.05f, 0);
    // The present count runs on from the first wait, so the second is measured from here.
    const int nPresents = Dev().Count("Present");
    g_FrameTimer.Measure(false, false);
    CWindow::WaitScreenFade(nullptr);
    EXPECT_EQ(g_Fade.m_byState, FADE_IDLE);
    EXPECT_GT(Dev().Count("Present"), nPresents + 2);
    StopFade();
}

}  // namespace
