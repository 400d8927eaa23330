// The scenario script assembler of the tests.
#include "testkit/script_asm.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace testkit {

namespace {

// One row of the command table. The opcode is not stored, since it is the row's index.
struct SCommandInfo {
    const char* name;
    // Operands in stream order: b u8, w u16, h i16, d 32 bits, a actor,
    // t jump target, e expression, x text, N<n> name(n), L menu item lines;
    // SUB: the layout depends on a sub-operation; SPECIAL: its own method.
    const char* signature;
    // Read through IsQuery, so it decides which commands ScriptExpr::Query accepts.
    bool result;
};

// The order is part of the format: inserting or moving a row changes the opcode of the rows after
// it. The case numbers in SubSignature and the opcodes written directly by Switch (4), NopList
// (42) and Fork (69, 70) must match these positions.
const SCommandInfo kCommands[SCRIPT_COMMAND_COUNT] = {
    {"end_thread", "", false},
    {"return", "", false},
    {"if", "e t", false},
    {"goto", "t", false},
    {"switch", "SPECIAL", false},
    {"call", "b w", false},
    {"new_scene", "d b b b", false},
    {"halt", "", false},
    {"sleep", "d", false},
    {"set_sys_flags", "d", false},
    {"clear_sys_flags", "d", false},
    {"fade_out", "d d b", false},
    {"fade_in", "d d", false},
    {"wait_fade", "", false},
    {"fade_from_capture", "d", false},
    {"battle", "d d b w b", false},
    {"set_exit_enable", "b b", false},
    {"set_fog", "b b b d d d", false},
    {"fade_fog", "d d d", false},
    {"show_location", "w", false},
    {"blur_on", "d d d b d", false},
    {"blur_off", "d", false},
    {"minimap", "SUB", false},
    {"save_menu", "", false},
    {"item_list", "b b b", false},
    {"event_begin", "b", false},
    {"event_end", "b", false},
    {"set_exit_hook", "b b w", false},
    {"set_exit_hook2", "b b w", false},
    {"play_bgm", "b", false},
    {"play_map_bgm", "", false},
    {"bgm_volume", "b d", false},
    {"stop_bgm", "d", false},
    {"wait_bgm", "", false},
    {"play_se", "w b b", false},
    {"stop_se", "w", false},
    {"se_volume", "w b", false},
    {"play_se_3d", "w d d d d d b d", false},
    {"load_se", "w", false},
    {"test_mode", "", true},
    {"set_quest_bits", "SUB", false},
    {"test_quest_bits", "SUB", true},
    {"nop_list", "SPECIAL", false},
    {"add_quest_value", "w h", false},
    {"GFold", "w h", false},
    {"join_party", "b b b", false},
    {"leave_party", "b b", false},
    {"clear_party", "", false},
    {"reset_party_follow", "b", false},
    {"set_chr_status", "b b w", false},
    {"set_condition_bits", "b w", false},
    {"reSetCondition", "b w", false},
    {"add_art", "b h", false},
    {"add_craft", "b w", false},
    {"add_zcraft", "b w", false},
    {"set_slot_level", "SUB", false},
    {"add_kiral", "b w", false},
    {"sub_kiral", "b w", false},
    {"add_money", "w", false},
    {"sub_money", "w", false},
    {"add_points", "w", false},
    {"sub_points", "w", false},
    {"add_item", "w w", true},
    {"remove_item", "w w", true},
    {"get_item_count", "w b", true},
    {"equip", "b w b", false},
    {"party_position", "b", true},
    {"start_thread", "a b b w", false},
    {"stop_thread", "a b", false},
    {"fork_block", "SPECIAL", false},
    {"fork_block2", "SPECIAL", false},
    {"wait_thread", "a w", false},
    {"reserved_72", "", false},
    {"start_event", "b w", false},
    {"suspend_actor", "a b", false},
    {"resume_actor", "a b", false},
    {"reserved_76", "", false},
    {"set_work", "w e", false},
    {"reserved_78", "", false},
    {"set_system_work", "b e", false},
    {"reserved_80", "", false},
    {"set_actor_property", "a b e", false},
    {"talk_begin", "a", false},
    {"talk_end", "a", false},
    {"text", "x", false},
    {"reserved_85", "", false},
    {"text_wait", "b", false},
    {"text_at", "w w w x", false},
    {"wait_text", "", false},
    {"wait_text_close", "", false},
    {"set_text_window", "w w w w", false},
    {"talk", "a x", false},
    {"talk_name", "a N56 x", false},
    {"menu", "w w w b L", false},
    {"wait_menu", "w", false},
    {"close_menu", "w", false},
    {"set_name", "N56", false},
    {"set_name_chr", "w", false},
    {"emotion", "a d d b b d b", false},
    {"stop_emotion", "a", false},
    {"set_event_flags", "b w", false},
    {"clear_event_flags", "b w", false},
    {"camera_mode", "w", false},
    {"camera_move", "d d d d", false},
    {"camera_follow_actor", "a", false},
    {"camera_move_to_actor", "a d", false},
    {"camera_lock", "a", false},
    {"camera_distance", "d d", false},
    {"camera_rotate", "d d", false},
    {"camera_look_at", "d d d d", false},
    {"camera_fov", "d d", false},
    {"mapobj_frame", "w d", false},
    {"mapobj_play", "w d", false},
    {"mapobj_set_flags", "b d", false},
    {"mapobj_clear_flags", "b d", false},
    {"mapobj_wait", "w", false},
    {"mapobj_material_cell", "w d w", false},
    {"mapobj_material_mode", "b d b", false},
    {"mapobj_material_anim", "w d w d d d b b", false},
    {"scene_color", "b b b b d", false},
    {"set_ambient", "b b b", false},
    {"light_on", "b w", false},
    {"light_off", "b w", false},
    {"burn_map_light", "", false},
    {"camera_shake", "d d d d", false},
    {"chr_afterimage", "b a h h", false},
    {"set_light_dir", "h h h b d", false},
    {"load_effect", "b N255", false},
    {"play_effect", "b b a d d d w w w d d d a d d d d", false},
    {"play_effectF", "b b b N128 d d d w w w d d d d", false},
    {"stop_effect", "b b", false},
    {"wait_effect", "b b", false},
    {"free_effect", "b", false},
    {"restart_actor", "a", false},
    {"set_chr_chip", "a h", false},
    {"set_chr_frame", "a w", false},
    {"set_chr_pos", "a d d d w", false},
    {"set_chr_pos_ground", "a d d d w", false},
    {"turn_to_chr", "a a h", false},
    {"turn_to_pos", "a d d h", false},
    {"turn_chr", "a h h", false},
    {"walk_random", "a d d d d d", false},
    {"walk_to", "a d d d d b", false},
    {"walk_to_keep_dir", "a d d d d b", false},
    {"walk_by", "a d d d d b", false},
    {"walk_by_keep_dir", "a d d d d b", false},
    {"walk_to_chr", "a a d d b", false},
    {"walk_to_chr_keep_dir", "a a d d b", false},
    {"walk_dir", "b a w d d b", false},
    {"jump_by", "a d d d d d", false},
    {"jump_to", "a d d d d d", false},
    {"walk_around", "a d d d d w", false},
    {"chr_motion", "SUB", false},
    {"chr_anime", "a b b d", false},
    {"set_chr_flags", "a w", false},
    {"clear_chr_flags", "a w", false},
    {"set_actor_flags", "a w", false},
    {"clear_actor_flags", "a w", false},
    {"chr_sway", "a d d d d", false},
    {"chr_color", "a b b b b d", false},
    {"chr_color2", "a b b b d", false},
    {"bind_chr_object", "a w", false},
    {"set_flag", "w", false},
    {"clear_flag", "w", false},
    {"reserved_164", "w", false},
    {"wait_flag_clear", "w", false},
    {"wait_flag_set", "w", false},
    {"wait_work", "w w", false},
    {"reserved_168", "b b b b b", false},
    {"shop", "b", true},
    {"chr_flag_op", "b b w", false},
    {"backup_party", "b", false},
    {"set_flag2", "w", true},
    {"info_window", "d w w d", false},
    {"close_info_window", "d", false},
    {"shop_item", "b w", true},
    {"mapobj_anime", "h b", false},
    {"load_map_objects", "N32", false},
    {"set_event_box_flags", "b b w", false},
    {"movie", "b N32 w w", false},
    {"return_to_title", "b", false},
    {"monsters", "b", false},
    {"set_byte_table", "w b", false},
    {"strip_equipment", "b", false},
    {"item_special", "w w", false},
    {"has_art", "b h", true},
    {"has_slot", "b b", true},
    {"set_chr_data", "b b d", false},
    {"get_chr_data", "b b w", false},
    {"reload_party_chips", "", false},
    {"add_timed_effect", "b b h h h b d d d d d d", false},
    {"modify_timed_effect", "b b h h", false},
    {"system", "b d d d d d d d d", true},
    {"effect_param", "b b d", false},
    {"camp_menu_ctrl", "b b", false},
    {"wait_list_choice", "w", false},
    {"set_game_flags2", "b d", false},
    {"portrait", "b h h h h h h h h h h h h d b N32", false},
    {"portrait_move", "b b d d d", false},
    {"portrait_close", "b b b", false},
    {"place_name", "h h N64 b w", false},
    {"reserved_201", "w", false},
    {"mapobj_control", "b b d d", false},
    {"partner_slot", "SUB", true},
    {"MenuOpen", "SUB", false},
    {"test_talk_target", "w", true},
    {"set_global_work", "b e", false},
    {"attach_chr", "a b N128", false},
    {"camera_roll", "d d", false},
    {"chr_rotate", "a d d d d", false},
    {"load_chip", "d d b", false},
    {"release_chip", "b", false},
    {"get_chr_status", "b b", true},
    {"get_equip", "b b", true},
    {"stash_inventory", "b", false},
    {"spot_mode", "b d a", false},
    {"mapobj_restart_anim", "b w", false},
    {"cut_in", "SUB", false},
    {"close_text_at", "", false},
    {"set_map_flag", "b b", false},
    {"party_preset", "SUB", false},
    {"edit_parties", "b b b d d d d", false},
    {"set_flag_bits", "b b b", false},
    {"load_team_chr", "b b b", false},
    {"load_chr", "a b b", false},
    {"find_party_member", "b b", true},
    {"minigame05_event", "SUB", false},
    {"episode", "SUB", false},
    {"reserved_228", "d", false},
    {"mapobj_material_flags", "SUB", false},
    {"remote_chr", "SUB", false},
    {"effect_color", "b b b b b b d", false},
};

// Layouts are chosen before EmitArgs compares operand counts, so a missing selector has to be
// caught here and not read past the end of args.
int64_t IntArg(const std::vector<ScriptArg>& args, size_t i)
{
    if (i >= args.size() || !std::holds_alternative<int64_t>(args[i]))
        throw std::invalid_argument("script assembler: a sub-operation operand must be an integer");
    return std::get<int64_t>(args[i]);
}

// The layout of a command whose operands depend on a sub-operation.
std::string SubSignature(int op, const std::vector<ScriptArg>& args)
{
    // The cases are the opcodes of the rows marked SUB. The returned layout covers the whole
    // operand list, selector included: opcode 22 with a first operand of 2 takes five operands,
    // with another value just the selector.
    switch (op) {
    case 22: return IntArg(args, 0) == 2 ? "b d d d d" : "b";
    case 40: {
        // The selector is the second operand here, behind a 16-bit one. Operands (5, 3, 1) select
        // "w b b", four bytes after the opcode, while (5, 1, 1) select "w b w", five bytes.
        const int64_t o = IntArg(args, 1);
        return o == 1 || o == 2 ? "w b w" : o == 3 || o == 4 ? "w b b" : "w b";
    }
    case 41: return IntArg(args, 1) == 1 ? "w b w" : "w b b";
    case 55: {
        const int64_t s = IntArg(args, 1);
        // The values 127 to 135, both ends included, take one more byte than the others.
        return s >= 127 && s <= 135 ? "b b b" : "b b";
    }
    case 152: {
        const int64_t s = IntArg(args, 0);
        // Only the value 1 has no actor operand; it takes three 32-bit values instead.
        return s == 0 ? "b a" : s == 1 ? "b d d d" : "b a d b";
    }
    case 203: return IntArg(args, 0) == 0 ? "b b" : "b b b";
    case 204: {
        const int64_t s = IntArg(args, 0);
        return s == 0 ? "b b w w b" : s == 1 ? "b b N128" : s == 3 ? "b b b" : "b b";
    }
    case 217: return IntArg(args, 0) == 0 ? "b N32" : "b";
    case 220: return IntArg(args, 0) == 1 ? "b b b" : "b b";
    case 226: {
        const int64_t s = IntArg(args, 0);
        if (s == 5)
            return "b d b";
        if (s == 6)
            return "b w";
        return s == 0 || s == 2 || s == 3 || s == 4 || s == 9 || s == 11 ? "b b" : "b";
    }
    case 227: {
        const int64_t o = IntArg(args, 0);
        return o == 0 ? "b b d b" : o == 1 || o == 5 ? "b b" : o == 4 ? "b b b" : "b";
    }
    case 229: return IntArg(args, 0) <= 2 ? "b b b d" : "b b b";
    case 230: return IntArg(args, 0) <= 1 ? "b b" : "b";
    // Reached when a row is marked SUB in the table but has no case above.
    default: throw std::invalid_argument("script assembler: no sub-operation layout");
    }
}

// An empty signature gives no tokens, which matches an empty operand list. Operands must be
// separated by exactly one space, because a second space would add an empty token and upset the
// operand count.
std::vector<std::string> Tokens(const std::string& sig)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < sig.size()) {
        const size_t j = sig.find(' ', i);
        out.push_back(sig.substr(i, j == std::string::npos ? std::string::npos : j - i));
        if (j == std::string::npos)
            break;
        i = j + 1;
    }
    return out;
}

// A text operand: no zero inside it (a zero would end it early, also as a
// control code's argument), and no control code cut off by its end.
void CheckText(const std::string& s)
{
    for (size_t i = 0; i < s.size(); ++i) {
        const uint8_t b = static_cast<uint8_t>(s[i]);
        if (b == 0)
            throw std::invalid_argument("script assembler: a zero inside a text");
        if (b == 0x07 && i + 1 >= s.size())
            throw std::invalid_argument("script assembler: a colour code without its colour");
        // The code needs two bytes behind it. At i = size - 2 only one is left, so the text is
        // refused; at size - 3 it passes.
        if (b == 0x1F && i + 2 >= s.size())
            throw std::invalid_argument("script assembler: an item code without its item");
    }
}

// Both bounds are allowed values.
void CheckRange(int64_t v, int64_t lo, int64_t hi)
{
    if (v < lo || v > hi)
        throw std::invalid_argument("script assembler: an operand out of its range");
}

} // namespace

// ---- expressions ----

ScriptExpr& ScriptExpr::Push(int32_t v)
{
    // Operation byte 0, then the value with its low byte first: Push(258) appends 00 02 01 00 00.
    // The cast to unsigned gives negative values their two's complement bytes, so -1 becomes FF FF
    // FF FF.
    m_body.push_back(0);
    for (int i = 0; i < 4; ++i)
        m_body.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    return *this;
}

// Appends the operation byte unchecked. The value 1 is what Bytes() uses to close an expression,
// so it does not belong in the middle of one.
ScriptExpr& ScriptExpr::Apply(uint8_t op)
{
    m_body.push_back(op);
    return *this;
}

ScriptExpr& ScriptExpr::Flag(uint16_t flag)
{
    // The 16-bit operand goes low byte first, as in Work and Prop: Flag(0x1234) appends 30, 0x34,
    // 0x12.
    m_body.insert(m_body.end(), {30, static_cast<uint8_t>(flag), static_cast<uint8_t>(flag >> 8)});
    return *this;
}

ScriptExpr& ScriptExpr::Work(uint16_t index)
{
    m_body.insert(m_body.end(), {31, static_cast<uint8_t>(index), static_cast<uint8_t>(index >> 8)});
    return *this;
}

ScriptExpr& ScriptExpr::SysWork(uint8_t selector)
{
    m_body.insert(m_body.end(), {32, selector});
    return *this;
}

ScriptExpr& ScriptExpr::Prop(uint16_t actor, uint8_t property)
{
    m_body.insert(m_body.end(), {33, static_cast<uint8_t>(actor), static_cast<uint8_t>(actor >> 8), property});
    return *this;
}

ScriptExpr& ScriptExpr::Rand()
{
    m_body.push_back(34);
    return *this;
}

ScriptExpr& ScriptExpr::GlobalWork(uint8_t index)
{
    m_body.insert(m_body.end(), {35, index});
    return *this;
}

ScriptExpr& ScriptExpr::Query(std::string_view command, std::initializer_list<int64_t> operands)
{
    // An unknown name already throws in Opcode; this test refuses known commands whose table row
    // has no result.
    if (!ScriptAsm::IsQuery(ScriptAsm::Opcode(command)))
        throw std::invalid_argument("script assembler: Query takes a command with a result (Command takes any)");
    return Command(command, operands);
}

ScriptExpr& ScriptExpr::Command(std::string_view command, std::initializer_list<int64_t> operands)
{
    // Encoded before m_body is touched, so a bad name or operand throws and leaves the expression
    // as it was.
    const ScriptBytes b = ScriptAsm::Encode(command, operands);
    m_body.push_back(28);
    // The opcode and its operands follow the 28 directly, with no length or end mark; their extent
    // comes from the command's own layout.
    m_body.insert(m_body.end(), b.begin(), b.end());
    return *this;
}

ScriptExpr& ScriptExpr::Raw(uint8_t byte)
{
    m_body.push_back(byte);
    return *this;
}

// The closing 1 goes on a copy, so the expression can still be extended or used again afterwards.
// An empty expression gives the single byte 1.
ScriptBytes ScriptExpr::Bytes() const
{
    ScriptBytes b = m_body;
    b.push_back(1);
    return b;
}

// ---- commands ----

int ScriptAsm::Opcode(std::string_view name)
{
    // The match is exact and case-sensitive, and the first row with the name wins, so names in the
    // table have to be unique to be reachable.
    for (int i = 0; i < SCRIPT_COMMAND_COUNT; ++i)
        if (name == kCommands[i].name)
            return i;
    throw std::invalid_argument("script assembler: unknown command " + std::string(name));
}

// Name, Signature and Layout index the table without a check: the opcode must be at least 0 and
// below SCRIPT_COMMAND_COUNT.
const char* ScriptAsm::Name(int opcode) { return kCommands[opcode].name; }
const char* ScriptAsm::Signature(int opcode) { return kCommands[opcode].signature; }

// For a SUB command, leading needs to hold just the operands up to and including the selector. A
// command marked SPECIAL returns that word, not a list of operands.
std::string ScriptAsm::Layout(int opcode, const std::vector<ScriptArg>& leading)
{
    const std::string sig = kCommands[opcode].signature;
    return sig == "SUB" ? SubSignature(opcode, leading) : sig;
}
// The range is tested before the table is read, so a number outside it gives false.
bool ScriptAsm::IsQuery(int opcode) { return opcode >= 0 && opcode < SCRIPT_COMMAND_COUNT && kCommands[opcode].result; }

// Uses a scratch assembler and returns its bare code, without file header or function table.
// Operands are integers only, so a command that needs a text, name, menu or expression operand
// throws here.
ScriptBytes ScriptAsm::Encode(std::string_view name, std::initializer_list<int64_t> operands)
{
    ScriptAsm a;
    std::vector<ScriptArg> args(operands.begin(), operands.end());
    const int op = Opcode(name);
    a.Emit8(op);
    a.EmitArgs(op, args);
    return a.m_code;
}

// m_base is the file offset of the first code byte, behind the space for the header and scene
// records. It is fixed from here on, so the number of records has to be known before any code is
// written.
ScriptAsm::ScriptAsm(size_t sceneRecords) : m_base(SCENE_RECORD_AT + sceneRecords * sizeof(SSceneRecord)) {}

ScriptLabel ScriptAsm::NewLabel()
{
    // SIZE_MAX marks a label as not yet bound. Build refuses it only if a jump uses it; an unused
    // label may stay unbound.
    m_labels.push_back(SIZE_MAX);
    return ScriptLabel{static_cast<int>(m_labels.size() - 1)};
}

ScriptAsm& ScriptAsm::Bind(ScriptLabel label)
{
    // Jumps are resolved in Build, so a label may be bound before or after its uses. Binding it
    // again moves every jump to the last position. An id that NewLabel did not give out throws.
    m_labels.at(label.id) = Pos();
    return *this;
}

ScriptAsm& ScriptAsm::Function(int n)
{
    // Functions may be declared in any order and with gaps. If a number is declared twice, the
    // later position replaces the earlier one in the table.
    m_functions.emplace_back(n, Pos());
    return *this;
}

void ScriptAsm::Emit8(int64_t v)
{
    // Takes signed and unsigned values alike: -1 and 255 both become FF, while 256 and -129 throw.
    CheckRange(v, INT8_MIN, UINT8_MAX);
    m_code.push_back(static_cast<uint8_t>(v));
}

void ScriptAsm::Emit16(int64_t v)
{
    // Same rule for 16 bits, low byte first: 0x1234 becomes 34 12 and -2 becomes FE FF.
    CheckRange(v, INT16_MIN, UINT16_MAX);
    m_code.push_back(static_cast<uint8_t>(v));
    m_code.push_back(static_cast<uint8_t>(v >> 8));
}

void ScriptAsm::Emit32(int64_t v)
{
    CheckRange(v, INT32_MIN, UINT32_MAX);
    for (int i = 0; i < 4; ++i)
        m_code.push_back(static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i)));
}

// Walks the layout and the operands side by side. The caller has already written the opcode, so a
// throw from here leaves an incomplete command in m_code and the assembler should not be used
// further.
void ScriptAsm::EmitArgs(int op, const std::vector<ScriptArg>& args)
{
    std::string sig = kCommands[op].signature;
    if (sig == "SPECIAL")
        throw std::invalid_argument(std::string("script assembler: use the method for ") + kCommands[op].name);
    // The selector must be read from args first, since the expected number of operands depends on
    // it.
    if (sig == "SUB")
        sig = SubSignature(op, args);
    const std::vector<std::string> tokens = Tokens(sig);
    if (tokens.size() != args.size())
        throw std::invalid_argument(std::string("script assembler: wrong operand count for ") + kCommands[op].name);
    for (size_t i = 0; i < tokens.size(); ++i) {
        const std::string& k = tokens[i];
        const ScriptArg& a = args[i];
        if (k == "e") {
            const ScriptBytes b = std::get<ScriptExpr>(a).Bytes();
            m_code.insert(m_code.end(), b.begin(), b.end());
        } else if (k == "t") {
            if (std::holds_alternative<ScriptLabel>(a)) {
                // Remembers where the two placeholder bytes start, counted from the start of the
                // code, so this has to come before Emit16 lengthens m_code. Build fills them in.
                m_fixups.emplace_back(m_code.size(), std::get<ScriptLabel>(a).id);
                Emit16(0);
            } else {
                // An integer target is written as given and gets no fixup, so the caller supplies
                // the final offset.
                Emit16(std::get<int64_t>(a));
            }
        } else if (k == "x") {
            const std::string& s = std::get<std::string>(a);
            CheckText(s);
            m_code.insert(m_code.end(), s.begin(), s.end());
            m_code.push_back(0);
        } else if (k[0] == 'N') {
            const std::string& s = std::get<std::string>(a);
            const size_t n = std::stoul(k.substr(1));
            // The number in the token includes the closing zero: N32 takes at most 31 characters.
            // Only the characters used and one zero are written, with no padding to the full size.
            if (s.size() > n - 1 || s.find('\0') != std::string::npos)
                throw std::invalid_argument("script assembler: a name longer than its buffer");
            m_code.insert(m_code.end(), s.begin(), s.end());
            m_code.push_back(0);
        } else if (k == "L") {
            // All lines arrive as one block of bytes closed by a single zero. Control codes in it
            // are not checked the way CheckText does for texts.
            const std::string& s = std::get<ScriptMenuLines>(a).bytes;
            if (s.find('\0') != std::string::npos)
                throw std::invalid_argument("script assembler: a zero inside menu lines");
            m_code.insert(m_code.end(), s.begin(), s.end());
            m_code.push_back(0);
        } else {
            if (!std::holds_alternative<int64_t>(a))
                throw std::invalid_argument(std::string("script assembler: an integer operand expected for ") +
                                            kCommands[op].name);
            // The letters set only the width: w, h and a are all written as 16 bits with the same
            // accepted range, and what remains here is d with 32 bits.
            const int64_t v = std::get<int64_t>(a);
            if (k == "b")
                Emit8(v);
            else if (k == "w" || k == "h" || k == "a")
                Emit16(v);
            else
                Emit32(v);
        }
    }
}

ScriptAsm& ScriptAsm::Cmd(std::string_view name, std::initializer_list<ScriptArg> args)
{
    return Op(Opcode(name), args);
}

ScriptAsm& ScriptAsm::Op(int opcode, std::initializer_list<ScriptArg> args)
{
    return Op(opcode, std::vector<ScriptArg>(args));
}

ScriptAsm& ScriptAsm::Op(int opcode, const std::vector<ScriptArg>& args)
{
    // Checked before the table is indexed, because this opcode comes straight from the caller and
    // not from a name lookup.
    if (opcode < 0 || opcode >= SCRIPT_COMMAND_COUNT)
        throw std::invalid_argument("script assembler: no such opcode");
    Emit8(opcode);
    EmitArgs(opcode, args);
    return *this;
}

ScriptAsm& ScriptAsm::Switch(const ScriptExpr& e, const std::vector<std::pair<int, ScriptLabel>>& cases, ScriptLabel def)
{
    // Layout: opcode, expression, 16-bit case count, a value and a target per case, then the
    // default target. With Push(7) and two cases that is 1 + 6 + 2 + 8 + 2 = 19 bytes.
    Emit8(4);
    const ScriptBytes b = e.Bytes();
    m_code.insert(m_code.end(), b.begin(), b.end());
    Emit16(static_cast<int64_t>(cases.size()));
    for (const auto& c : cases) {
        Emit16(c.first);
        m_fixups.emplace_back(m_code.size(), c.second.id);
        Emit16(0);
    }
    // The default target stands behind the cases and is not included in the count.
    m_fixups.emplace_back(m_code.size(), def.id);
    Emit16(0);
    return *this;
}

ScriptAsm& ScriptAsm::Fork(uint16_t actor, uint16_t thread, const std::function<void(ScriptAsm&)>& body, bool bSecond,
                           const ScriptBytes& tail)
{
    Emit8(bSecond ? 70 : 69);
    Emit16(actor);
    Emit16(thread);
    // The block's length is known only after body has run, so a placeholder is written and patched
    // later. An index is kept because m_code may move in memory as it grows.
    const size_t nAt = m_code.size();
    Emit8(0);
    const size_t nStart = m_code.size();
    // The block is written into this same assembler, so labels and functions used inside it belong
    // to the whole file.
    body(*this);
    const size_t nLen = m_code.size() - nStart;
    // The length byte holds the length minus one, which is how 256 fits: 1 byte is stored as 0,
    // 256 bytes as 255. An empty block cannot be expressed.
    if (nLen == 0 || nLen > 256)
        throw std::invalid_argument("script assembler: a fork block of 1 to 256 bytes");
    m_code[nAt] = static_cast<uint8_t>(nLen - 1);
    if (bSecond) {
        // The three bytes come after the block and are not part of its stored length. For the
        // first form tail is ignored.
        if (tail.size() != 3)
            throw std::invalid_argument("script assembler: fork_block2 skips three bytes after its block");
        m_code.insert(m_code.end(), tail.begin(), tail.end());
    }
    return *this;
}

ScriptAsm& ScriptAsm::NopList(const std::vector<uint16_t>& values)
{
    // Neither a count nor an end mark is written, just the opcode and the values.
    Emit8(42);
    for (uint16_t v : values)
        Emit16(v);
    return *this;
}

ScriptAsm& ScriptAsm::Raw(const ScriptBytes& bytes)
{
    // Copied without any check or fixup, so offsets inside the bytes must already be final.
    m_code.insert(m_code.end(), bytes.begin(), bytes.end());
    return *this;
}

namespace {

// Overwrites two existing bytes, low byte first. It does not extend b: a position outside it
// throws.
void Put16(ScriptBytes& b, size_t at, uint32_t v)
{
    b.at(at) = static_cast<uint8_t>(v);
    b.at(at + 1) = static_cast<uint8_t>(v >> 8);
}

template <typename T>
size_t AppendRecords(ScriptBytes& b, const std::vector<T>& v)
{
    // Records are copied as raw memory, so T must be trivially copyable and laid out exactly as in
    // the file. The returned offset is where the first record lies; for an empty list it is the
    // current end, and nothing is added.
    const size_t at = b.size();
    const size_t n = v.size() * sizeof(T);
    b.resize(at + n);
    if (n)
        std::memcpy(b.data() + at, v.data(), n);
    return at;
}

} // namespace

// Patches a copy of the code, so it can be called repeatedly. The order is reserved space, code,
// function table and, with a scene, the sections and names; the header goes in last. Without a
// scene only the table offset is filled in at the front.
ScriptBytes ScriptAsm::Build(const SceneSpec* pScene) const
{
    // Zeros keep the place of the header and records, so positions in b are file offsets from the
    // start.
    ScriptBytes b(m_base, 0);
    b.insert(b.end(), m_code.begin(), m_code.end());
    for (const auto& f : m_fixups) {
        const size_t target = m_labels.at(f.second);
        if (target == SIZE_MAX)
            throw std::invalid_argument("script assembler: a label was never bound");
        Put16(b, m_base + f.first, static_cast<uint32_t>(target));
    }
    // The function table follows the code.
    int nFuncs = 0;
    // The table is sized by the highest number, not by how many functions exist: functions 0 and 3
    // give four entries, 8 bytes, with entries 1 and 2 left at 0.
    for (const auto& f : m_functions)
        nFuncs = std::max(nFuncs, f.first + 1);
    const size_t table = b.size();
    b.resize(table + 2 * nFuncs, 0);
    for (const auto& f : m_functions)
        Put16(b, table + 2 * f.first, static_cast<uint32_t>(f.second));
    // For a scene, the header copied in at the end carries the same offset in m_wFuncTable.
    Put16(b, SCRIPT_FUNC_TABLE_AT, static_cast<uint32_t>(table));
    if (!pScene) {
        if (b.size() > SCRIPT_SLOT_SIZE)
            throw std::invalid_argument("script assembler: the file is larger than a script slot");
        return b;
    }

    const SceneSpec& s = *pScene;
    // The code was placed behind the record count given to the constructor. A different count here
    // would shift the code away from the offsets already stored in labels and functions.
    if (s.records.size() * sizeof(SSceneRecord) + SCENE_RECORD_AT != m_base)
        throw std::invalid_argument("script assembler: the scene's record count differs from the assembler's");
    SSceneHeader h{};
    // One byte less than the field is copied into the zeroed header, so the text stays terminated.
    // A longer name is cut without an error.
    std::strncpy(h.m_szMapFolder, s.mapFolder.c_str(), sizeof(h.m_szMapFolder) - 1);
    std::strncpy(h.m_szMapFile, s.mapFile.c_str(), sizeof(h.m_szMapFile) - 1);
    h.m_wBgm = s.bgm;
    h.m_sItemSlot = s.itemSlot;
    h.m_wItemFunc = s.itemFunc;
    std::memcpy(h.m_nScriptId, s.scriptIds, sizeof(h.m_nScriptId));
    h.m_wFuncTable = static_cast<WORD>(table);
    auto section = [&](SSceneSection& sec, size_t at, size_t n) {
        sec.m_wOffset = static_cast<WORD>(at);
        sec.m_wCount = static_cast<WORD>(n);
    };
    // Each call appends at the current end of b, so the order of these lines is the order of the
    // sections in the file. An empty section still gets an offset, with a count of 0.
    section(h.m_Char, AppendRecords(b, s.chips), s.chips.size());
    section(h.m_Ptn, AppendRecords(b, s.patterns), s.patterns.size());
    section(h.m_Npc, AppendRecords(b, s.npcs), s.npcs.size());
    section(h.m_Monster, AppendRecords(b, s.monsters), s.monsters.size());
    section(h.m_Event, AppendRecords(b, s.boxes), s.boxes.size());
    section(h.m_Point, AppendRecords(b, s.points), s.points.size());
    h.m_wNpcNames = static_cast<WORD>(b.size());
    // This string comes first in the name list, so npcNames[0] is the second string there.
    const std::string head = "@FileName";
    b.insert(b.end(), head.begin(), head.end());
    b.push_back(0);
    for (const std::string& n : s.npcNames) {
        b.insert(b.end(), n.begin(), n.end());
        // The zero is the only separator, so an empty name still takes one byte and keeps the
        // later names in their places.
        b.push_back(0);
    }
    // Tested once everything has been appended, so names and sections count too. A file of exactly
    // the slot size is accepted.
    if (b.size() > SCRIPT_SLOT_SIZE)
        throw std::invalid_argument("script assembler: the file is larger than a script slot");
    // Written last because its offsets are known only after the sections are in place. It fills
    // space reserved at the start, so nothing moves.
    std::memcpy(b.data(), &h, sizeof(h));
    if (!s.records.empty())
        std::memcpy(b.data() + SCENE_RECORD_AT, s.records.data(), s.records.size() * sizeof(SSceneRecord));
    return b;
}

} // namespace testkit
