/*
 * Builds the tool's dialogs from constant tables, one row for each control. BuildDialogTemplate
 * picks the table and size for a template number, and Build copies the rows into a new
 * CDialogModel in table order. That order matters: ClickControl finds a radio group by walking
 * neighbouring rows. Control ids need to be unique only within one dialog, since Find searches one
 * dialog at a time; 1035, for example, is a button on the video page and a check box on the sound
 * page.
 */
#include "config_tool/dialog_templates.h"

namespace {

using K = EControlKind;

// One control of a template, placed in dialog units relative to its dialog. An nId of -1 makes the
// control unreachable through Find. pszText must not be null, because it is assigned to a
// std::string; use "" for no text.
struct SRow {
    int nId;
    K Kind;
    const char* pszText;
    int x, y, w, h;
    bool bGroupStart;
};

// Whatever a row does not carry keeps the SControl default: enabled, unchecked, no items, range 0
// to 0. Lists and trackbars therefore come out empty and need AddItem and SetRange before use. The
// dialog starts hidden and without a procedure or parent.
std::unique_ptr<CDialogModel> Build(int nTemplate, int w, int h, const char* pszCaption, const SRow* pRows, size_t n)
{
    auto dlg = std::make_unique<CDialogModel>(nTemplate, w, h);
    dlg->m_strCaption = pszCaption;
    for (size_t i = 0; i < n; ++i) {
        const SRow& r = pRows[i];
        SControl c;
        c.nId = r.nId;
        c.Kind = r.Kind;
        c.strText = r.pszText;
        c.x = r.x;
        c.y = r.y;
        c.w = r.w;
        c.h = r.h;
        c.bGroupStart = r.bGroupStart;
        dlg->Add(std::move(c));
    }
    return dlg;
}

// Takes the row count from the array type, so a row can be added to a table without updating a
// number.
template <size_t N>
std::unique_ptr<CDialogModel> Build(int nTemplate, int w, int h, const char* pszCaption, const SRow (&rows)[N])
{
    return Build(nTemplate, w, h, pszCaption, rows, N);
}

// The tab control's 203 x 220 area is a little larger than the 195 x 201 of the video, sound and
// input templates; keep that in mind when resizing either.
const SRow kMain[] = {
    {-1, K::Picture, "", 4, 0, 204, 63, false},
    {1037, K::Tab, "", 3, 65, 203, 220, false},
    {1014, K::DefaultButton, "ゲーム開始", 2, 290, 56, 16, false},
    {1105, K::FlatButton, "セーブフォルダ", 63, 290, 49, 16, false},
    {1103, K::Button, "OK", 116, 290, 44, 16, false},
    {1104, K::Button, "キャンセル", 161, 290, 44, 16, false},
};

// The picture has an id here, unlike those in the other tables, so Find can reach it.
const SRow kSplash[] = {
    {1041, K::Picture, "", 0, 0, 146, 171, false},
    {-1, K::Label, "風の環記 Tertia 環境設定ツール  起動中・・・", 6, 172, 138, 8, false},
};

// Each radio pair begins with a row whose last column is true. Without that flag on 1024, its pair
// would merge with the one before, and a click on 1024 would also clear 1025 and 1020. Ids need
// not ascend, as 1025 followed by 1020 shows. The last pair, 1026 and 1028, has no group start
// after it, so a radio button added further down needs its own flag.
const SRow kVideo[] = {
    {-1, K::Label, "アダプタ", 4, 4, 30, 8, false},
    {1000, K::Combo, "", 35, 2, 158, 60, false},
    {-1, K::Label, "デバイス", 4, 20, 30, 8, false},
    {1001, K::Combo, "", 35, 18, 29, 36, false},
    {-1, K::Label, "解像度", 100, 20, 30, 8, false},
    {1002, K::Combo, "", 131, 18, 62, 82, false},
    {1033, K::Label, "テクスチャ品質", 4, 35, 98, 8, false},
    {1006, K::Radio, "低い", 106, 34, 40, 10, true},
    {1008, K::Radio, "標準", 154, 34, 40, 10, false},
    {-1, K::Label, "テクスチャフィルタ", 4, 48, 98, 8, false},
    {1003, K::Combo, "", 106, 46, 62, 68, false},
    {-1, K::Label, "ミップマップ", 4, 63, 98, 8, false},
    {1013, K::Radio, "OFF", 106, 62, 40, 10, true},
    {1016, K::Radio, "ON", 154, 62, 40, 10, false},
    {-1, K::Label, "FPS", 4, 75, 98, 8, false},
    {1025, K::Radio, "30fps", 106, 74, 40, 10, true},
    {1020, K::Radio, "自動", 154, 74, 40, 10, false},
    {1009, K::Check, "VSYNC同期", 107, 83, 50, 10, false},
    {-1, K::Label, "画面効果(ブラー、陽炎など)", 4, 97, 98, 8, false},
    {1024, K::Radio, "OFF", 106, 96, 40, 10, true},
    {1027, K::Radio, "ON", 154, 96, 40, 10, false},
    {-1, K::Label, "画面効果(グロー効果、映り込み)", 4, 109, 98, 8, false},
    {1029, K::Radio, "OFF", 106, 108, 40, 10, true},
    {1030, K::Radio, "ON", 154, 108, 40, 10, false},
    {-1, K::Label, "ムービー", 4, 121, 98, 8, false},
    {1026, K::Radio, "OFF", 106, 120, 40, 10, true},
    {1028, K::Radio, "ON", 155, 120, 40, 10, false},
    {-1, K::Label, "影品質", 4, 137, 60, 8, false},
    {-1, K::Label, "低", 106, 137, 9, 8, false},
    {1086, K::Trackbar, "", 116, 131, 53, 20, false},
    {-1, K::Label, "高", 171, 137, 9, 8, false},
    {1010, K::Check, "ハードウェア頂点シェーダ(v1.1)", 80, 155, 104, 10, false},
    {1007, K::Check, "ウィンドウモード", 80, 167, 62, 10, false},
    {-1, K::Picture, "", 4, 163, 65, 33, false},
    {1011, K::Button, "標準（推奨）", 78, 182, 41, 14, false},
    {1032, K::Button, "軽量", 122, 182, 33, 14, false},
    {1035, K::Button, "高画質", 158, 182, 33, 14, false},
};

// 1026 and 1028 are radio buttons on the video page but check boxes here, so a click toggles each
// alone. The SE block repeats the BGM block 48 units lower (6 and 54, 25 and 73, 18 and 66); move
// both together to keep them aligned. K::Group only draws a frame and does not start a radio
// group.
const SRow kSound[] = {
    {-1, K::Group, "BGM", 4, 6, 188, 44, false},
    {1026, K::Check, "OFF", 10, 25, 24, 14, false},
    {-1, K::Label, "音量", 40, 28, 14, 8, false},
    {-1, K::Label, "min", 58, 44, 14, 8, false},
    {1017, K::Trackbar, "", 55, 18, 131, 26, false},
    {-1, K::Label, "max", 172, 44, 14, 8, false},
    {-1, K::Group, "SE", 4, 54, 188, 44, false},
    {1028, K::Check, "OFF", 10, 73, 24, 14, false},
    {-1, K::Label, "音量", 40, 76, 14, 8, false},
    {-1, K::Label, "min", 58, 92, 14, 8, false},
    {1021, K::Trackbar, "", 55, 66, 131, 26, false},
    {-1, K::Label, "max", 172, 92, 14, 8, false},
    {1034, K::Check, "DirectSoundを使わない", 6, 102, 90, 12, false},
    {1037, K::Check, "DirectSound3Dを使わない", 6, 115, 90, 12, false},
    {1035, K::Check, "戦闘ボイスOFF", 6, 129, 54, 12, false},
    {1036, K::Check, "サウンドバッファにシステムメモリを使用する", 6, 143, 170, 12, false},
    {-1, K::Picture, "", 4, 163, 65, 33, false},
    {1030, K::Button, "初期状態に戻す", 132, 182, 57, 14, false},
};

// The tab area of 186 x 156 leaves room for the 177 x 141 keyboard, mouse and gamepad templates.
// The labels between the radio pairs do not separate them; the true flags on 1053, 1045 and 1051
// do.
const SRow kInput[] = {
    {1048, K::Tab, "", 4, 4, 186, 156, false},
    {-1, K::Picture, "", 4, 163, 65, 33, false},
    {-1, K::Label, "カメラ回転", 76, 165, 44, 8, false},
    {1053, K::Radio, "45度単位", 121, 164, 42, 10, true},
    {1054, K::Radio, "自由", 165, 164, 28, 10, false},
    {-1, K::Label, "ﾃﾞﾌｫﾙﾄの移動方法", 76, 175, 57, 8, false},
    {1045, K::Radio, "歩く", 134, 174, 28, 10, true},
    {1047, K::Radio, "走る", 165, 175, 28, 10, false},
    {-1, K::Label, "キャラ透過", 76, 186, 57, 8, false},
    {1051, K::Radio, "あり", 134, 185, 28, 10, true},
    {1052, K::Radio, "なし", 165, 185, 28, 10, false},
};

// Slot buttons (48 x 12) with their name fields (34 x 12) right of them.
#define SLOT(btn, field, caption, x, y) \
    {btn, K::Button, caption, x, y, 48, 12, false}, {field, K::NameField, "", (x) + 49, y, 34, 12, false}

// Each SLOT gives two rows, a button and its name field. SLOT(1061, 1076, "↑", 4, 2) puts the
// button at x 4 and the field at 53, ending at 87, clear of the second column at 92. That column
// ends at 175 of 177. Field ids have no fixed distance from button ids (1061 goes with 1076, 1062
// with 1089), so the pairing cannot be computed.
const SRow kKeyboard[] = {
    SLOT(1061, 1076, "↑", 4, 2),
    SLOT(1062, 1089, "↓", 92, 2),
    SLOT(1063, 1077, "←", 4, 16),
    SLOT(1064, 1091, "→", 92, 16),
    SLOT(1055, 1080, "決定/会話", 4, 30),
    SLOT(1056, 1082, "ｷｬﾝｾﾙ/ｷｬﾝﾌﾟ", 92, 30),
    SLOT(1059, 1095, "カメラ左回転", 4, 44),
    SLOT(1058, 1093, "カメラ右回転", 92, 44),
    SLOT(1057, 1084, "歩く/走る", 4, 58),
    SLOT(1065, 1088, "地名/ﾊﾟｰﾃｨ", 92, 58),
    SLOT(1067, 1098, "冒険手帳", 4, 72),
    SLOT(1068, 1100, "レシピ手帳", 92, 72),
    SLOT(1069, 1101, "宝珠/地図", 4, 86),
    SLOT(1070, 1102, "マップ拡大", 92, 86),
    {1060, K::Check, "DirectInputを使う", 4, 126, 65, 10, false},
    {1050, K::Button, "初期状態に戻す", 119, 123, 57, 14, false},
};

// Written out row by row because these buttons are 56 wide and SLOT fixes 48; the fields keep the
// gap of one unit (3 + 56 + 1 = 60).
const SRow kMouse[] = {
    {1019, K::Button, "決定/移動", 3, 4, 56, 12, false},
    {1075, K::NameField, "", 60, 4, 34, 12, false},
    {1015, K::Button, "ｷｬﾝｾﾙ/会話", 3, 20, 56, 12, false},
    {1079, K::NameField, "", 60, 20, 34, 12, false},
    {1044, K::Check, "ホイールを使用する", 103, 5, 70, 10, false},
    {1046, K::Check, "カメラ逆回転", 103, 20, 70, 10, false},
    {1049, K::Check, "DirectInputを使う", 4, 126, 65, 10, false},
    {1039, K::Button, "初期状態に戻す", 119, 123, 57, 14, false},
};

// The slots use the keyboard page's positions from y 30 down. 1109 starts with no text but has an
// id, so SetText can fill it. 1075 is a check box here and a name field on the mouse page.
const SRow kGamePad[] = {
    {-1, K::Group, "デバイス", 4, 1, 170, 26, false},
    {1072, K::Combo, "", 8, 11, 128, 56, false},
    {1073, K::Button, "更新", 138, 10, 32, 14, false},
    SLOT(1022, 1078, "決定/会話", 4, 30),
    SLOT(1023, 1081, "ｷｬﾝｾﾙ/ｷｬﾝﾌﾟ", 92, 30),
    SLOT(1035, 1087, "カメラ左回転", 4, 44),
    SLOT(1031, 1085, "カメラ右回転", 92, 44),
    SLOT(1029, 1083, "歩く/走る", 4, 58),
    SLOT(1036, 1090, "地名/ﾊﾟｰﾃｨ", 92, 58),
    SLOT(1038, 1092, "冒険手帳", 4, 72),
    SLOT(1040, 1094, "レシピ手帳", 92, 72),
    SLOT(1042, 1096, "宝珠/地図", 4, 86),
    SLOT(1043, 1099, "マップ拡大", 92, 86),
    {1075, K::Check, "アナログ", 62, 102, 40, 10, false},
    {1074, K::Check, "DirectInputを使う", 110, 102, 65, 10, false},
    {1110, K::Group, "入力感度", 2, 109, 98, 29, false},
    {1106, K::Trackbar, "", 5, 119, 70, 16, false},
    {1109, K::Label, "", 77, 122, 18, 11, false},
    {1071, K::Button, "初期状態に戻す", 119, 123, 57, 14, false},
};

#undef SLOT

}  // namespace

// Every call returns a fresh dialog owned by the caller. An unknown number gives null, which must
// not be passed to CreateDialogModel, as that uses the pointer at once.
std::unique_ptr<CDialogModel> BuildDialogTemplate(int nTemplate)
{
    switch (nTemplate) {
    case IDD_MAIN:
        return Build(nTemplate, 211, 309, "風の環記 Tertia 環境設定", kMain);
    case IDD_SPLASH:
        return Build(nTemplate, 146, 182, "", kSplash);
    case IDD_VIDEO: {
        auto d = Build(nTemplate, 195, 201, "", kVideo);
        // SRow has no column for tick styles, so they are set after Build. The result of Find is
        // not tested: the row with id 1086 must stay in kVideo, and renumbering it means changing
        // this line too.
        d->Find(1086)->bTicksBoth = true;
        return d;
    }
    case IDD_SOUND:
        return Build(nTemplate, 195, 201, "", kSound);
    case IDD_INPUT:
        return Build(nTemplate, 195, 201, "", kInput);
    case IDD_KEYBOARD:
        return Build(nTemplate, 177, 141, "", kKeyboard);
    case IDD_MOUSE:
        return Build(nTemplate, 177, 141, "", kMouse);
    case IDD_GAMEPAD: {
        auto d = Build(nTemplate, 177, 141, "", kGamePad);
        // Depends in the same way on row 1106 of kGamePad.
        d->Find(1106)->bNoTicks = true;
        return d;
    }
    default:
        return nullptr;
    }
}
