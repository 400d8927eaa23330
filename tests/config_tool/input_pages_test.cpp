// The input pages on the control model: captures tick by tick with keys
// and buttons from injected SDL events, names, enable rules, controllers
// from SDL virtual joysticks.
#include <SDL.h>

#include "testkit/virtual_pad.h"
#include "tool_fixture.h"
#include "core/input.h"
#include "win_window.h"

using namespace tooltest;

namespace {

// Key, Button, AttachPad and TearDown end their SDL calls with this, so that the queued events
// have been delivered before the test reads any input state.
void Pump() { VrnPumpPlatformEvents(); }

// The key counts as held until a second call with down set to false. Tests name keys by scancode,
// since that is the one key field filled in here.
void Key(SDL_Scancode sc, bool down)
{
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = sc;
    SDL_PushEvent(&e);
    Pump();
}

// Works like Key for the mouse: a button stays down across ticks until it is released with a
// second call, which lets a test hold it over several polls.
void Button(Uint8 b, bool down)
{
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = b;
    SDL_PushEvent(&e);
    Pump();
}

// Sends the timer message by hand, so a capture polls the held keys exactly once per call and the
// tests need not wait for real time to pass.
void Tick(CDialogModel* d) { d->Send(TOOL_WM_TIMER, 1); }

// The pages work on globals such as g_Config and g_KeyboardPage, so each test starts from the
// default settings and a cleared input state. SetUp opens no page: a test first changes g_Config,
// then calls OpenPage, because the page reads its settings when it opens.
struct InputPages : ::testing::Test {
    static void SetUpTestSuite()
    {
        // The last argument 0 keeps a video driver that the environment already names. The
        // offscreen driver lets the tests run without a display.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        SDL_InitSubSystem(SDL_INIT_EVENTS | SDL_INIT_JOYSTICK);
    }
    // TearDown destroys this one dialog. A test that opens a second page has to destroy that one
    // itself.
    CDialogModel* d = nullptr;
    std::vector<SDL_Joystick*> pads;
    void SetUp() override
    {
        DefaultSettings();
        VrnResetInputState();
    }
    void TearDown() override
    {
        // The order matters: the dialog goes first, then the device list made from the
        // controllers, then the virtual controllers themselves. The pump handles the events left
        // by the detaching, and the final reset keeps held keys out of the next test.
        if (d)
            DestroyDialogModel(d);
        ReleasePadDevices();
        testkit::DetachVirtualPads(pads);
        Pump();
        VrnResetInputState();
    }
    // The pad is remembered in pads so that TearDown can detach it. Attach all pads before
    // CreatePadDeviceList, and that before OpenPage, as the page shows the list as it was made.
    SDL_Joystick* AttachPad(const char* name)
    {
        SDL_Joystick* j = testkit::AttachVirtualPad(name);
        pads.push_back(j);
        Pump();
        return j;
    }
};

}  // namespace

TEST(KeyNames, Edges)
{
    struct Case {
        int code;
        const char* name;
    };
    // The codes sit at the ends of named ranges, for example 0x87 is F24 and 0x88 has no name.
    // 0x00 gives "error" while an unnamed code gives an empty text. Names are not unique: 0x40 and
    // 0xC0 are both "@", so a name cannot be turned back into a code.
    const Case cases[] = {{0x00, "error"}, {0x01, "L-Button"}, {0x04, "M-Button"}, {0x05, ""},        {0x0D, "Enter"},
                          {0x16, ""},      {0x19, "Kanji"},    {0x1F, "ModeChange"}, {0x2F, "Help"},   {0x30, "0"},
                          {0x40, "@"},     {0x5A, "Z"},        {0x5D, "Apps"},     {0x5E, ""},         {0x60, "0[10Key]"},
                          {0x6F, "/[10Key]"}, {0x70, "F1"},    {0x87, "F24"},      {0x88, ""},         {0x90, "NumLock"},
                          {0x92, ""},      {0xA5, "R-Alt"},    {0xBA, ":"},        {0xC0, "@"},        {0xC1, ""},
                          {0xDC, "\\"},    {0xDE, "^"},        {0xE2, "\\"},       {0xFE, ""},         {0xFF, ""}};
    for (const Case& c : cases)
        EXPECT_STREQ(GetKeyName(static_cast<BYTE>(c.code)), c.name) << std::hex << c.code;
    // The index counts from 0 and the text from 1, so 31 reads "Button 32". 32 and 254 are out of
    // range and give "error", but 255 has a result of its own, the empty text.
    EXPECT_EQ(GetPadButtonName(0), "Button 1");
    EXPECT_EQ(GetPadButtonName(31), "Button 32");
    EXPECT_EQ(GetPadButtonName(32), "error");
    EXPECT_EQ(GetPadButtonName(254), "error");
    EXPECT_EQ(GetPadButtonName(255), "");
}

TEST_F(InputPages, CaptureKeyOrderAndRefusals)
{
    struct Case {
        std::vector<SDL_Scancode> held;
        int want;
    };
    // F24 and NumLock have names in GetKeyName, yet capturing them gives 0, the same as nothing
    // held. Shift and Ctrl give the codes without a side, 0x10 and 0x11, whichever side is pressed
    // here.
    const Case cases[] = {
        {{}, 0},
        {{SDL_SCANCODE_A}, 0x41},
        {{SDL_SCANCODE_A, SDL_SCANCODE_SEMICOLON}, 0xBA},  // the OEM codes come first
        {{SDL_SCANCODE_LSHIFT}, 0x10},
        {{SDL_SCANCODE_RCTRL}, 0x11},
        {{SDL_SCANCODE_F24}, 0},
        {{SDL_SCANCODE_NUMLOCKCLEAR}, 0},
        {{SDL_SCANCODE_SPACE, SDL_SCANCODE_B}, 0x20},
    };
    for (const Case& c : cases) {
        // All keys of a row go down before the single call, so the result comes from the order in
        // which CaptureKey scans: A is pressed before the semicolon, yet 0xBA is returned.
        for (SDL_Scancode s : c.held)
            Key(s, true);
        EXPECT_EQ(CaptureKey(), c.want) << c.held.size();
        // A key left down would leak into the next row: with A still held, the F24 row would give
        // 0x41 and not 0.
        for (SDL_Scancode s : c.held)
            Key(s, false);
    }
    // Refused are Esc, Enter, 0 on the number pad and the digits 1 to 4. The codes checked below
    // are neighbours, such as 0x30 and 0x35 on either side of the digits, and stay allowed.
    for (int code : {0x1B, 0x60, 0x0D, 0x31, 0x32, 0x33, 0x34})
        EXPECT_TRUE(IsRefusedKey(static_cast<BYTE>(code))) << code;
    for (int code : {0x30, 0x35, 0x61, 0x20})
        EXPECT_FALSE(IsRefusedKey(static_cast<BYTE>(code))) << code;
}

TEST_F(InputPages, KeyboardCaptureSwapsAndRefuses)
{
    d = OpenPage(IDD_KEYBOARD, KeyboardPageProc);
    EXPECT_EQ(d->Text(1080), "Space");
    EXPECT_EQ(d->Text(1084), "A");
    // "決定/会話" takes the key of "歩く/走る": the two swap.
    ClickControl(d, 1055);
    EXPECT_FALSE(d->IsEnabled(1057));
    EXPECT_EQ(d->Text(1080), "");
    EXPECT_TRUE(IsCaptureActive());
    Tick(d);  // nothing held: armed
    Key(SDL_SCANCODE_A, true);
    Tick(d);
    // Slot 0 held 0x20 and slot 3 held 0x41. Slot 0 takes 0x41 and slot 3 gets the old 0x20, so no
    // key ends up on two actions and none is lost.
    EXPECT_EQ(g_KeyboardPage.m_byKeys[0], 0x41);
    EXPECT_EQ(g_KeyboardPage.m_byKeys[3], 0x20);
    EXPECT_EQ(d->Text(1080), "A");
    EXPECT_EQ(d->Text(1084), "Space");
    EXPECT_TRUE(d->IsEnabled(1057));
    // After the key is taken, the focus is back on the button that started the capture.
    EXPECT_EQ(g_DialogFocus.nId, 1055);
    // Still waiting for the release.
    EXPECT_TRUE(IsCaptureActive());
    Key(SDL_SCANCODE_A, false);
    Tick(d);
    EXPECT_FALSE(IsCaptureActive());
    EXPECT_FALSE(d->m_bTimer);

    // Refused keys end the capture and change nothing.
    for (SDL_Scancode s : {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_RETURN, SDL_SCANCODE_KP_0, SDL_SCANCODE_1,
                           SDL_SCANCODE_4}) {
        // This button belongs to slot 4, which holds 0x58, shown as X. The tick after the click
        // runs with nothing held and arms the capture; without it the key would count as held
        // since the click.
        ClickControl(d, 1058);
        Tick(d);
        Key(s, true);
        Tick(d);
        EXPECT_EQ(g_KeyboardPage.m_byKeys[4], 0x58) << s;
        EXPECT_EQ(d->Text(1093), "X");
        // The key has to be up before the next pass clicks, because a key that is down at the
        // click is ignored until it is released.
        Key(s, false);
        Tick(d);
        EXPECT_FALSE(IsCaptureActive());
    }

    // Slot 2 (no control) takes part in the swap: Esc cannot be taken, but
    // the slot holding a key given elsewhere receives the old key.
    g_KeyboardPage.m_byKeys[2] = 0x51;  // Q
    ClickControl(d, 1070);
    Tick(d);
    Key(SDL_SCANCODE_Q, true);
    Tick(d);
    Key(SDL_SCANCODE_Q, false);
    Tick(d);
    // Slot 14 held 0x56 and takes 0x51. Slot 2 held 0x51 and gets 0x56, so the search for the
    // other holder covers all slots and not just those with a button on the page.
    EXPECT_EQ(g_KeyboardPage.m_byKeys[14], 0x51);
    EXPECT_EQ(g_KeyboardPage.m_byKeys[2], 0x56);
}

TEST_F(InputPages, KeyboardCaptureIgnoresAKeyHeldAtTheClick)
{
    d = OpenPage(IDD_KEYBOARD, KeyboardPageProc);
    Key(SDL_SCANCODE_Z, true);
    ClickControl(d, 1061);
    // However many ticks pass, Z is not taken, and slot 6 keeps 0x26. The capture arms on the
    // first tick that finds nothing held, which comes after the release below; then G is taken as
    // 0x47.
    for (int i = 0; i < 5; ++i)
        Tick(d);
    EXPECT_EQ(g_KeyboardPage.m_byKeys[6], 0x26);
    Key(SDL_SCANCODE_Z, false);
    Tick(d);
    Key(SDL_SCANCODE_G, true);
    Tick(d);
    EXPECT_EQ(g_KeyboardPage.m_byKeys[6], 0x47);
    Key(SDL_SCANCODE_G, false);
    // No tick runs between the release of G and this click, so the defaults are restored while the
    // capture has not yet seen the release. All 15 slots are compared, including those without a
    // control.
    ClickControl(d, 1050);
    EXPECT_EQ(std::vector<BYTE>(g_KeyboardPage.m_byKeys, g_KeyboardPage.m_byKeys + 15),
              std::vector<BYTE>(g_byDefaultKeyboard, g_byDefaultKeyboard + 15));
}

TEST_F(InputPages, MouseCapture)
{
    d = OpenPage(IDD_MOUSE, MousePageProc);
    EXPECT_EQ(d->Text(1075), "L-Button");
    EXPECT_EQ(d->Text(1079), "R-Button");
    // The click that starts the capture is not taken.
    Button(SDL_BUTTON_LEFT, true);
    // The left button is still down from the line above, as it is in a real click. The two ticks
    // below must not take it; the tick after its release arms the capture.
    ClickControl(d, 1019);
    EXPECT_FALSE(d->IsEnabled(1015));
    Tick(d);
    Tick(d);
    EXPECT_EQ(d->Text(1075), "");
    Button(SDL_BUTTON_LEFT, false);
    Tick(d);
    // The right button: the other slot receives the left one.
    Button(SDL_BUTTON_RIGHT, true);
    Tick(d);
    // The slots hold 1 for left, 2 for right and 4 for middle. They start as 1 and 2; slot 0 takes
    // 2, and slot 1 gets the 1 that slot 0 gave up.
    EXPECT_EQ(g_MousePage.m_byButtons[0], 2);
    EXPECT_EQ(g_MousePage.m_byButtons[1], 1);
    EXPECT_EQ(d->Text(1075), "R-Button");
    Button(SDL_BUTTON_RIGHT, false);
    Tick(d);
    EXPECT_FALSE(IsCaptureActive());
    // A key cancels.
    ClickControl(d, 1015);
    Tick(d);
    Key(SDL_SCANCODE_M, true);
    Tick(d);
    // Cancelling leaves the slot at 1 and puts its name back in the text that the click had
    // blanked. The capture still needs the tick after the key's release to end.
    EXPECT_EQ(g_MousePage.m_byButtons[1], 1);
    EXPECT_EQ(d->Text(1079), "L-Button");
    EXPECT_TRUE(d->IsEnabled(1019));
    Key(SDL_SCANCODE_M, false);
    Tick(d);
    EXPECT_FALSE(IsCaptureActive());
    // The middle button.
    ClickControl(d, 1015);
    Tick(d);
    Button(SDL_BUTTON_MIDDLE, true);
    Tick(d);
    // The other slot holds 2 and not 4, so this time there is nothing to swap.
    EXPECT_EQ(g_MousePage.m_byButtons[1], 4);
    EXPECT_EQ(d->Text(1079), "M-Button");
    Button(SDL_BUTTON_MIDDLE, false);
    Tick(d);
}

TEST_F(InputPages, MouseWheelBoxesAndReset)
{
    // All three values differ from what the reset button 1039 sets, so each change made by the
    // reset can be seen below.
    g_Config.bUseWheel = 0;
    g_Config.bWheelReverse = 1;
    g_Config.byMouse[0] = 4;
    d = OpenPage(IDD_MOUSE, MousePageProc);
    EXPECT_FALSE(d->IsEnabled(1046));
    // A greyed box keeps its tick: the reverse setting is shown even while the wheel is off, and
    // switching the wheel on merely enables it.
    EXPECT_TRUE(d->IsChecked(1046));
    ClickControl(d, 1044);
    EXPECT_TRUE(d->IsEnabled(1046));
    ClickControl(d, 1044);
    EXPECT_FALSE(d->IsEnabled(1046));
    ClickControl(d, 1039);
    EXPECT_TRUE(d->IsChecked(1044));
    EXPECT_TRUE(d->IsChecked(1049));
    EXPECT_FALSE(d->IsChecked(1046));
    EXPECT_TRUE(d->IsEnabled(1046));
    EXPECT_EQ(d->Text(1075), "L-Button");
    CollectMouseSettings(&g_MousePage);
    EXPECT_EQ(g_Config.byMouse[0], 1);
    EXPECT_EQ(g_Config.bUseWheel, 1);
}

TEST_F(InputPages, StoredCodesShowTheirNames)
{
    g_Config.byKeyboard[0] = 0x00;
    g_Config.byKeyboard[1] = 0x07;
    // 255 shows as an empty text and 40, past the last button index 31, as "error". Opening the
    // page must accept such stored values as they are.
    g_Config.byGamePad[0] = 255;
    g_Config.byGamePad[1] = 40;
    d = OpenPage(IDD_KEYBOARD, KeyboardPageProc);
    EXPECT_EQ(d->Text(1080), "error");
    EXPECT_EQ(d->Text(1082), "");
    CDialogModel* pad = OpenPage(IDD_GAMEPAD, GamePadPageProc);
    EXPECT_EQ(pad->Text(1078), "");
    EXPECT_EQ(pad->Text(1081), "error");
    EXPECT_EQ(pad->Text(1109), "60");
    // d already holds the keyboard page, and TearDown destroys d alone.
    DestroyDialogModel(pad);
}

TEST_F(InputPages, GamePadWithoutControllers)
{
    // No DirectInput object: everything greyed, collected as 0, 0, 255.
    d = OpenPage(IDD_GAMEPAD, GamePadPageProc);
    EXPECT_FALSE(d->IsEnabled(1074));
    for (int id : {1022, 1078, 1029, 1083, 1072, 1071, 1075, 1106, 1109, 1110})
        EXPECT_FALSE(d->IsEnabled(id)) << id;
    // Check sets the boxes directly, because ClickControl has no effect on a greyed control.
    d->Check(1074, false);
    d->Check(1075, false);
    CollectGamePadSettings(&g_GamePadPage);
    EXPECT_EQ(g_Config.bUseGamePad, 0);
    EXPECT_EQ(g_Config.bAnalog, 0);
    EXPECT_EQ(g_Config.byPadDeviceNo, 255);
}

TEST_F(InputPages, GamePadControllersCaptureAndRefresh)
{
    SDL_Joystick* first = AttachPad("Pad One");
    SDL_Joystick* second = AttachPad("Pad Two");
    ASSERT_TRUE(CreatePadDeviceList(nullptr));
    ASSERT_EQ(g_nJoystickCount, 2);
    g_Config.byPadDeviceNo = 1;
    g_Config.bAnalog = 1;
    d = OpenPage(IDD_GAMEPAD, GamePadPageProc);
    EXPECT_EQ(ItemTexts(d, 1072), (std::vector<std::string>{"Pad One", "Pad Two"}));
    EXPECT_EQ(d->GetSel(1072), 1);
    EXPECT_TRUE(d->IsEnabled(1074));
    EXPECT_TRUE(d->IsEnabled(1022));
    // Analog greys walk-or-run, also after the box goes off and on.
    EXPECT_FALSE(d->IsEnabled(1029));
    EXPECT_FALSE(d->IsEnabled(1083));
    ClickControl(d, 1074);
    EXPECT_FALSE(d->IsEnabled(1022));
    ClickControl(d, 1074);
    EXPECT_TRUE(d->IsEnabled(1022));
    EXPECT_FALSE(d->IsEnabled(1029));
    ClickControl(d, 1075);
    EXPECT_TRUE(d->IsEnabled(1029));

    // The lowest button down is taken; the slot that held it swaps.
    ClickControl(d, 1022);
    Tick(d);
    // Button 7 goes down before button 5, so taking 5 shows that the lowest number counts and not
    // the first press.
    SDL_JoystickSetVirtualButton(second, 7, SDL_PRESSED);
    SDL_JoystickSetVirtualButton(second, 5, SDL_PRESSED);
    for (int i = 0; i < 3 && g_GamePadPage.m_byButtons[0] == 1; ++i)
        Tick(d);  // the first poll may only acquire the device
    // Slot 0 held 1 and takes 5; slot 7 held 5 and gets 1. Index 5 reads "Button 6" because the
    // names count from 1.
    EXPECT_EQ(g_GamePadPage.m_byButtons[0], 5);
    EXPECT_EQ(g_GamePadPage.m_byButtons[7], 1);
    EXPECT_EQ(d->Text(1078), "Button 6");
    SDL_JoystickSetVirtualButton(second, 7, SDL_RELEASED);
    SDL_JoystickSetVirtualButton(second, 5, SDL_RELEASED);
    // The first controller's buttons do not count.
    ClickControl(d, 1023);
    Tick(d);
    SDL_JoystickSetVirtualButton(first, 3, SDL_PRESSED);
    // One tick might do no more than acquire the device, so three are needed before an unchanged
    // slot says anything.
    for (int i = 0; i < 3; ++i)
        Tick(d);
    EXPECT_EQ(g_GamePadPage.m_byButtons[1], 2);
    // A key cancels.
    Key(SDL_SCANCODE_K, true);
    Tick(d);
    EXPECT_EQ(d->Text(1081), "Button 3");
    Key(SDL_SCANCODE_K, false);
    Tick(d);
    EXPECT_FALSE(IsCaptureActive());
    SDL_JoystickSetVirtualButton(first, 3, SDL_RELEASED);

    // "更新" brings back what SConfig holds.
    MoveTrackbar(d, 1106, 25);
    EXPECT_EQ(d->Text(1109), "25");
    ClickControl(d, 1073);
    EXPECT_EQ(g_GamePadPage.m_byButtons[0], 1);
    EXPECT_EQ(d->GetPos(1106), 60);
    EXPECT_EQ(d->GetSel(1072), 1);

    // Unlike 1073, this button sets defaults: the first controller is selected and analog goes on,
    // which greys the walk-or-run controls again.
    ClickControl(d, 1071);
    EXPECT_EQ(d->GetSel(1072), 0);
    EXPECT_TRUE(d->IsChecked(1075));
    EXPECT_FALSE(d->IsEnabled(1029));
    CollectGamePadSettings(&g_GamePadPage);
    EXPECT_EQ(g_Config.byPadDeviceNo, 0);
    EXPECT_EQ(g_Config.bAnalog, 1);
    EXPECT_EQ(g_Config.byPadSensitivity, 60);
}

TEST_F(InputPages, InputPageRadiosAndInnerTabs)
{
    g_Config.bDefaultRun = 1;
    g_Config.bCamera45Deg = 0;
    g_Config.bChrTrans = 1;
    d = OpenPage(IDD_INPUT, InputPageProc);
    EXPECT_TRUE(d->IsChecked(1047));
    EXPECT_TRUE(d->IsChecked(1054));
    EXPECT_TRUE(d->IsChecked(1051));
    // The three inner pages are children of this dialog and exist from the start. Choosing a tab
    // changes which one is visible, so their global page records stay usable while hidden.
    ASSERT_EQ(d->m_Children.size(), 3u);
    EXPECT_TRUE(g_KeyboardPage.m_hWnd->m_bVisible);
    ChooseTab(d, 1048, 2);
    EXPECT_FALSE(g_KeyboardPage.m_hWnd->m_bVisible);
    EXPECT_TRUE(g_GamePadPage.m_hWnd->m_bVisible);
    ClickControl(d, 1045);
    ClickControl(d, 1053);
    CollectInputSettings(&g_InputPage);
    EXPECT_EQ(g_Config.bDefaultRun, 0);
    EXPECT_EQ(g_Config.bCamera45Deg, 1);
    // The third pair of radio buttons was not clicked and has to come back with its stored value.
    EXPECT_EQ(g_Config.bChrTrans, 1);
    EXPECT_EQ(g_Config.byPadDeviceNo, 255);
}
