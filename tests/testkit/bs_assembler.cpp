/*
 * Assembles battle action scripts from named instructions into a binary image and turns such
 * images back into text. One opcode table, parsed once from short operand strings, drives both
 * directions. BsAsm collects code, labels, entries and optional sections; Image lays them out and
 * only then turns labels into offsets from the start of the image. Walk is the one operand reader
 * behind BsLength and BsDisassemble, and Op repeats its rules for variable operands, so the two
 * must change together. Bad assembler input throws, while unreadable bytes end decoding with -1 or
 * a marked line.
 */
#include "bs_assembler.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "bytes.h"

namespace testkit {

namespace {

using K = BsKind;

// Splits at single spaces, so "sel u8 s16" gives three kinds and an empty string gives none. A
// double space makes an empty token, which throws like an unknown kind.
std::vector<BsKind> Parse(const char* psz)
{
    static const std::pair<std::string_view, BsKind> kNames[] = {
        {"u8", K::U8},   {"s8", K::S8},   {"u16", K::U16}, {"s16", K::S16}, {"u32", K::U32},     {"s32", K::S32},
        {"sel", K::SEL}, {"pos", K::POS}, {"fx", K::FX},   {"h", K::H},     {"off", K::OFF},     {"str", K::STR},
        {"texts", K::TEXTS}, {"loop", K::LOOP}, {"mat", K::MAT}, {"xfile", K::XFILE},
    };
    std::vector<BsKind> out;
    std::string_view s(psz);
    while (!s.empty()) {
        const size_t sp = s.find(' ');
        const std::string_view tok = s.substr(0, sp);
        bool bFound = false;
        for (const auto& [n, k] : kNames)
            if (n == tok) {
                out.push_back(k);
                bFound = true;
            }
        if (!bFound)
            throw std::logic_error("bad operand kind " + std::string(tok));
        s = sp == std::string_view::npos ? std::string_view() : s.substr(sp + 1);
    }
    return out;
}

// One opcode in text form: its name, then its operand kinds in stream order. A row put in the
// middle of the table renumbers all rows after it.
struct SRow {
    const char* name;
    const char* kinds;
};

// Index = opcode.
const SRow kRows[178] = {
    {"end", ""},
    {"jump", "off"},
    {"set_disp_var", "sel u8"},
    {"deg", "sel u16"},
    {"set_angle", "sel u8 s16"},
    {"face_dir", "sel u8 s32"},
    {"wait_set", "u32"},
    {"wait", ""},
    {"set_pos", "sel pos s32 s32 s32"},
    {"set_pos_base", "sel pos s32 s32 s32"},
    {"set_pos_mode", "sel u8 sel s32"},
    {"turn_to", "sel pos u16"},
    {"turn_to_ex", "sel pos s16 s16 u8"},
    {"leap_to", "sel pos s32 s32 s32 s16 s16"},
    {"leap_by", "sel s32 s32 s32 s16 s16"},
    {"leap_to_target", "s16 s16"},
    {"leap_back", "s16 s16"},
    {"move_lerp", "sel pos s32 s32 s32 u32 u8"},
    {"effect_load", "fx str"},
    {"effect_release", "fx"},
    {"effect_wait_data", "fx"},
    {"effect_wait", "sel h"},
    {"effect_end_now", "sel h"},
    {"effect_let_finish", "sel h"},
    {"effect_put", "u8 u8 u8 fx s32 s32 s32 s16 s16 s16 s16 s16 s16 h"},
    {"effect_put_frame", "u8 u8 str fx s32 s32 s32 s16 s16 s16 s16 s16 s16 h"},
    {"effect_preroll", "h u16"},
    {"set_disp_pattern", "sel u8"},
    {"apply_result", "sel"},
    {"damage_anime", "sel u8 u32"},
    {"walk_to_target", "u32"},
    {"leap_to_safe", "s16 s16 u8"},
    {"move_to", "u8 sel u8 u8 s32 s32"},
    {"move_dir", "u8 sel s32 s32"},
    {"thread_start", "sel u8 off u8"},
    {"thread_wait", "sel u8"},
    {"disp_flag_set", "u8 sel u16"},
    {"disp_flag_clear", "u8 sel u16"},
    {"obj_flag_set", "u8 sel u16"},
    {"obj_flag_clear", "u8 sel u16"},
    {"balloon", "sel str u32"},
    {"balloon_wait", "u8"},
    {"caption", "str u32"},
    {"caption_wait", ""},
    {"afterimage_set", "sel s16 s16"},
    {"afterimage_clear", "sel"},
    {"set_disp_offset", "sel s32 s32 s32"},
    {"thread_stop", "sel u8"},
    {"balloon_random", "u8 texts"},
    {"camera", "u8 u32"},
    {"set_param_a", "u8 u8"},
    {"set_param_b", "u8 u8"},
    {"camera_stop", ""},
    {"camera_target_to", "pos s32 s32 s32 u32"},
    {"camera_target_by", "s32 s32 s32 u32"},
    {"camera_eye_to", "s32 s32 s32 u32"},
    {"camera_eye_by", "s32 s32 s32 u32"},
    {"camera_yaw_to", "s32 u32"},
    {"camera_yaw_by", "s32 u32"},
    {"camera_dist_to", "s32 u32"},
    {"camera_roll_to", "s16 u32"},
    {"camera_shake", "s32 s32 s32 u32"},
    {"camera_fov_to", "s32 u32"},
    {"camera_wait", "u8"},
    {"camera_eye_mode", "u8"},
    {"camera_follow", "u8"},
    {"camera_look", "sel u32 u8"},
    {"screen_fade_out", "u8 s32 u32"},
    {"screen_fade_in", "u8 s32 s32"},
    {"model_anime_frame", "sel u32"},
    {"model_anime_play", "sel u32 u32"},
    {"model_anime_wait", "sel"},
    {"model_anime_reset", "sel u32"},
    {"control_set", "sel s16"},
    {"chr_wait", "u8"},
    {"test_jump", "u8 u8 u32 off"},
    {"target_end_jump", "off"},
    {"target_first", ""},
    {"target_next", ""},
    {"wait_chr_state", "sel u8"},
    {"call_sub", "off"},
    {"return_sub", ""},
    {"counter_set", "u8"},
    {"counter_sub", "u8"},
    {"push_mark", "u8"},
    {"magic_script", "u16"},
    {"magic_wait", ""},
    {"copy_targets", "sel sel"},
    {"set_battle_byte", "u8"},
    {"system_work", "u8 u16"},
    {"scene_dim", "u8 u8 u32"},
    {"scene_undim", "u32"},
    {"chr_fade_in", "sel u32"},
    {"chr_fade_out", "sel u32"},
    {"chr_fade_wait", "sel"},
    {"show_obj", "u8 u8"},
    {"hide_obj", "u8"},
    {"set_time_scale", "u32"},
    {"set_disp_part", "sel u8 u8 u8 u16"},
    {"obj_fade", "u8 u32"},
    {"se", "u16"},
    {"se_ex", "u16 u8"},
    {"se_stop", "u16"},
    {"cutin", "str"},
    {"nop", ""},
    {"cutin_close", ""},
    {"zcraft_chip", "u8 u32 u32"},
    {"zcraft_chip_reset", ""},
    {"die", ""},
    {"battle_flag_set", "u32"},
    {"battle_flag_clear", "u32"},
    {"add_at_delay", "u8 u8"},
    {"force_command", "u8 u8 u16 u16"},
    {"wait_battle_mode", "u8"},
    {"wait_phase_run", ""},
    {"battle_end", "u8"},
    {"battle_finish", "u8 u8"},
    {"set_battle_word", "u16"},
    {"set_battle_byte2", "u8"},
    {"letterbox", "u8"},
    {"frame_timer", "u8"},
    {"scp_test", "u8"},
    {"craft_end", "u8"},
    {"set_battle_word2", "s16"},
    {"walk_to_safe", "sel u8"},
    {"set_mode_value", "u8 u32"},
    {"walk_to_cell", "u32"},
    {"blur_start", "u32 u32 u32 u8 u32"},
    {"blur_stop", "u32"},
    {"disp_flag2", "u8 sel u16"},
    {"make_target_list", ""},
    {"sort", "u8"},
    {"model_rotate_to", "sel s16 s16 s16 u32 u8"},
    {"set_obj_dword", "sel u8 u32"},
    {"light_dir", "s16 s16 s16 u8 u32"},
    {"set_at_by_id", "s16 u8"},
    {"se_battle", "s16"},
    {"save_pos", "sel"},
    {"obj_reinit", "u8 u8"},
    {"item_script", ""},
    {"item_wait", ""},
    {"callc", "u8 u32 u32 u32 u32"},
    {"xfile", "xfile"},
    {"popup_wait", "u8"},
    {"chain_voice", "u8"},
    {"approach_target", "u8"},
    {"circle_move", "sel u8 s32 s32 s32 s16 s32"},
    {"bind_frame", "sel u8 str"},
    {"camera_frame_target", "sel str u32"},
    {"camera_clear_targets", ""},
    {"camera_look_frame", "u8 str s16"},
    {"camera_fit", "u32 s16 s16"},
    {"cas_chr_draw_option_reset", "sel u8 u32 u32"},
    {"disp_mark", "sel"},
    {"set_battle_dword", "u32"},
    {"wait_idle_state", "sel"},
    {"action_end", "sel"},
    {"restore_draw_option", "sel"},
    {"cas_load_timer", "u8"},
    {"global_flag", "u8 u32"},
    {"condition_effect", "sel u32 fx str"},
    {"cas_load_chr", "u8 u32"},
    {"release_chr", "u8"},
    {"reset_idle", "sel u8"},
    {"member_loop", "u8 loop"},
    {"effect_scale", "sel h s32 u32 u8"},
    {"effect", "sel h u8 s32 s32 s32 u32 u8"},
    {"effect_stop_data", "u8 fx"},
    {"counter_attack", "u8 u8"},
    {"skip4", "u32"},
    {"camera_clip", "s32 s32"},
    {"model_material_flags", "u8 sel u8 mat"},
    {"effect_fade_to", "sel h u32 s32 u8"},
    {"model_material_flags_all", "u8 u8 u32"},
    {"camera_pitch_to", "s16 u32"},
    {"mapobj_flags", "u8 u8 s32 s32 s32 u32"},
    {"battle_bgm", "u8 u16"},
    {"scenario_flag", "u8 u16"},
};

// Kinds of variable length answer 0. Walk and Op handle those in cases of their own, so their
// width is never used to step through code.
int Width(BsKind k)
{
    switch (k) {
    case K::U8: case K::S8: case K::SEL: case K::POS: case K::H: return 1;
    case K::U16: case K::S16: case K::FX: case K::OFF: return 2;
    case K::U32: case K::S32: return 4;
    default: return 0;
    }
}

// The fixed kinds that follow the variable tail of opcode 142, by sub.
std::vector<BsKind> XfileTail(int nSub)
{
    // Counting the opcode and the two leading bytes, sub 13 makes an instruction of 23 bytes, and
    // a sub other than 1 or 13 one of 19.
    if (nSub == 1)
        return {K::STR};
    if (nSub == 13)
        return {K::S32, K::S32, K::S32, K::S32, K::U32};
    return {K::U32, K::U32, K::U32, K::U32};
}

// Reads n bytes, lowest first, and widens them to 64 bits. The signed word FE FF gives -2, the
// same bytes unsigned 65534.
int64_t ReadInt(const uint8_t* p, int n, bool bSigned)
{
    uint64_t v = 0;
    for (int i = 0; i < n; ++i)
        v |= uint64_t(p[i]) << (8 * i);
    // Fills the bits above the value when its top bit is set. The n < 8 test keeps the shift below
    // 64, where it would be undefined.
    if (bSigned && n < 8 && (v >> (8 * n - 1)) & 1)
        v |= ~uint64_t(0) << (8 * n);
    return static_cast<int64_t>(v);
}

bool IsSigned(BsKind k) { return k == K::S8 || k == K::S16 || k == K::S32; }

// Walks the operands of the instruction at p; calls f(kind, p, width) for
// fixed operands and f(STR, p, length with zero) for strings. Answers the
// length, or -1 when the bytes run out.
template <class F>
int Walk(const uint8_t* p, size_t n, F&& f)
{
    // An empty input and an unknown opcode also answer -1, since without a table row the length
    // cannot be known.
    if (n == 0 || p[0] >= 178)
        return -1;
    size_t pos = 1;
    auto fixed = [&](BsKind k) -> bool {
        const int w = Width(k);
        // The bounds are checked before the callback, so f never sees a cut operand. Operands
        // before the cut have been reported by then.
        if (pos + w > n)
            return false;
        f(k, p + pos, w);
        pos += w;
        return true;
    };
    auto str = [&]() -> bool {
        size_t e = pos;
        while (e < n && p[e] != 0)
            ++e;
        if (e >= n)
            return false;
        // The length passed on counts the closing zero, so "ab" is reported as 3.
        f(K::STR, p + pos, int(e - pos + 1));
        pos = e + 1;
        return true;
    };
    for (BsKind k : BsOpTable()[p[0]].kinds) {
        switch (k) {
        case K::STR:
            if (!str())
                return -1;
            break;
        case K::TEXTS:
            for (;;) {
                if (pos >= n)
                    return -1;
                // An empty string closes the list and is itself passed to f. No text inside a list
                // may therefore be empty, as it would read as the end.
                const bool bLast = p[pos] == 0;
                if (!str())
                    return -1;
                if (bLast)
                    break;
            }
            break;
        case K::LOOP:
            // p[1] is the instruction's first operand, a byte already walked and so within bounds.
            // Only the value 2 is followed by an offset.
            if (p[1] == 2 && !fixed(K::OFF))
                return -1;
            break;
        case K::MAT:
            // Here too the first operand decides: 0 and 1 carry a 32-bit value, larger ones
            // nothing.
            if (p[1] <= 1 && !fixed(K::U32))
                return -1;
            break;
        case K::XFILE: {
            // Both bytes are read before p[1] is used, because the first of them is the sub that
            // selects the tail.
            if (!fixed(K::U8) || !fixed(K::U8))
                return -1;
            for (BsKind t : XfileTail(p[1]))
                if (t == K::STR ? !str() : !fixed(t))
                    return -1;
            break;
        }
        default:
            if (!fixed(k))
                return -1;
        }
    }
    return int(pos);
}

}  // namespace

const std::vector<BsOpInfo>& BsOpTable()
{
    // Built at the first call and kept, so a bad kind string throws from whichever function needs
    // the table first.
    static const std::vector<BsOpInfo> table = [] {
        std::vector<BsOpInfo> t;
        for (int i = 0; i < 178; ++i)
            t.push_back({i, kRows[i].name, Parse(kRows[i].kinds)});
        return t;
    }();
    return table;
}

// Compares names exactly and answers -1 for an unknown one, which Op turns into an exception.
int BsOpcode(std::string_view name)
{
    for (const BsOpInfo& o : BsOpTable())
        if (name == o.name)
            return o.op;
    return -1;
}

int BsLength(const uint8_t* p, size_t n)
{
    return Walk(p, n, [](BsKind, const uint8_t*, int) {});
}

// Lists at most count instructions from offset start, each led by its decimal offset in the image.
// Offset operands count from the same origin, so a jump's operand matches the number before its
// target line.
std::string BsDisassemble(const std::vector<uint8_t>& image, int start, int count)
{
    std::string out;
    size_t at = static_cast<size_t>(start);
    for (int i = 0; i < count && at < image.size(); ++i) {
        const uint8_t* p = image.data() + at;
        std::string line = std::to_string(at) + ": ";
        // The length of an unknown opcode cannot be told, so the listing shows the byte and stops
        // instead of guessing where the next instruction begins.
        if (p[0] >= 178) {
            out += line + "byte " + std::to_string(p[0]) + "\n";
            break;
        }
        line += BsOpTable()[p[0]].name;
        bool bFirst = true;
        const int len = Walk(p, image.size() - at, [&](BsKind k, const uint8_t* q, int w) {
            line += bFirst ? " " : ", ";
            bFirst = false;
            // The reported width includes the closing zero, which is left out of the quoted text.
            if (k == K::STR)
                line += "\"" + std::string(reinterpret_cast<const char*>(q), size_t(w - 1)) + "\"";
            else
                line += std::to_string(ReadInt(q, w, IsSigned(k)));
        });
        // The line already holds the operands read before the bytes ran out, and the mark goes
        // after them.
        if (len < 0) {
            out += line + " <truncated>\n";
            break;
        }
        out += line + "\n";
        // Stops after the first end opcode even if more code follows. Another entry needs its own
        // call with that entry's offset.
        if (p[0] == 0)
            break;
        at += size_t(len);
    }
    return out;
}

BsLabel BsAsm::Label()
{
    // -1 marks a label not yet bound, so it can be used in a jump before its place is known. The
    // id is the label's index in this assembler.
    m_labels.push_back(-1);
    return BsLabel{int(m_labels.size()) - 1};
}

BsAsm& BsAsm::Bind(BsLabel l)
{
    // Stores a position within the code alone; the sections placed before it are added in Image.
    // Binding again moves the label for all its uses.
    m_labels.at(size_t(l.id)) = int(m_code.size());
    return *this;
}

void BsAsm::PutInt(int64_t v, int nBytes)
{
    // Writes the low bytes, lowest first, and drops the rest without a check: 0x1234 as a word
    // gives 34 12, and 300 as a byte gives 44.
    for (int i = 0; i < nBytes; ++i)
        m_code.push_back(uint8_t(uint64_t(v) >> (8 * i)));
}

// Appends one operand after matching the argument's type to the kind. An offset takes a label or a
// plain integer, and the integer is written as it stands.
void BsAsm::Put(BsKind k, const BsArg& a)
{
    if (k == K::STR) {
        const std::string* s = std::get_if<std::string>(&a);
        if (!s)
            throw std::logic_error("string operand expected");
        m_code.insert(m_code.end(), s->begin(), s->end());
        m_code.push_back(0);
        return;
    }
    if (const BsLabel* l = std::get_if<BsLabel>(&a)) {
        if (k != K::OFF)
            throw std::logic_error("label given for a non-offset operand");
        // The code's place in the image is unknown until all entries are counted, so the position
        // is noted and two zero bytes hold the space for Image to fill.
        m_fixups.emplace_back(m_code.size(), l->id);
        PutInt(0, 2);
        return;
    }
    const int64_t* v = std::get_if<int64_t>(&a);
    if (!v)
        throw std::logic_error("integer operand expected");
    PutInt(*v, Width(k));
}

// Appends the opcode and then one argument for each operand, with variable operands decided by the
// first argument. A text list is one argument however many texts it holds.
BsAsm& BsAsm::Op(std::string_view name, std::initializer_list<BsArg> args)
{
    const int op = BsOpcode(name);
    if (op < 0)
        throw std::logic_error("unknown opcode " + std::string(name));
    m_code.push_back(uint8_t(op));
    const BsArg* it = args.begin();
    auto next = [&]() -> const BsArg& {
        if (it == args.end())
            throw std::logic_error("too few operands for " + std::string(name));
        return *it++;
    };
    // Called only after next() has taken the first argument, so the list is not empty at this
    // point.
    auto firstInt = [&]() {
        const int64_t* v = std::get_if<int64_t>(args.begin());
        return v ? *v : -1;
    };
    for (BsKind k : BsOpTable()[size_t(op)].kinds) {
        switch (k) {
        case K::TEXTS: {
            const auto* texts = std::get_if<std::vector<std::string>>(&next());
            if (!texts)
                throw std::logic_error("text list expected");
            for (const std::string& s : *texts)
                Put(K::STR, s);
            m_code.push_back(0);
            break;
        }
        case K::LOOP:
            // This tests the whole integer while Walk tests the stored byte, so the first argument
            // must lie in 0 to 255: 258 would be stored as 2 but written without its offset.
            if (firstInt() == 2)
                Put(K::OFF, next());
            break;
        case K::MAT:
            if (firstInt() >= 0 && firstInt() <= 1)
                Put(K::U32, next());
            break;
        case K::XFILE: {
            Put(K::U8, next());
            Put(K::U8, next());
            for (BsKind t : XfileTail(int(firstInt())))
                Put(t, next());
            break;
        }
        default:
            Put(k, next());
        }
    }
    // Also catches an operand given to a form that takes none, such as a label after member_loop
    // with a first value other than 2.
    if (it != args.end())
        throw std::logic_error("too many operands for " + std::string(name));
    return *this;
}

BsAsm& BsAsm::Raw(std::initializer_list<uint8_t> bytes)
{
    // The bytes skip the opcode table and its checks, but they count in the position of every
    // label bound later.
    m_code.insert(m_code.end(), bytes.begin(), bytes.end());
    return *this;
}

BsAsm& BsAsm::Entry(int n, BsLabel l)
{
    // Only records the pair. The label may still be unbound here, and if a number is given twice
    // the later entry wins in Image.
    m_entries.emplace_back(n, l);
    return *this;
}

BsAsm& BsAsm::EntryRaw(int n, int value)
{
    // The value goes into the table unchanged, without the code base added, so it must already be
    // an offset in the image or a special value.
    m_entries.emplace_back(n, value);
    return *this;
}

BsAsm& BsAsm::Anchors(const std::array<uint8_t, 16>& xy)
{
    m_anchors = xy;
    return *this;
}

BsAsm& BsAsm::Linked(int obj, std::vector<std::string> frames)
{
    // An object number of 0 or more turns the linked section on; Image skips it for a negative
    // one.
    m_nLinked = obj;
    m_frames = std::move(frames);
    return *this;
}

BsAsm& BsAsm::Chips(std::vector<std::pair<uint32_t, uint32_t>> chips, std::vector<std::string> models)
{
    // The flag is separate from the lists so that an empty chip section can be told from none at
    // all.
    m_bChips = true;
    m_chips = std::move(chips);
    m_models = std::move(models);
    return *this;
}

// Lays out a six-byte header, the optional chip section, the 16 anchor bytes, the optional linked
// section, the entry table and the code. The header's three words give the offsets of the table,
// the anchors and the linked section.
std::vector<uint8_t> BsAsm::Image()
{
    std::vector<uint8_t> img(6, 0);
    if (m_bChips) {
        for (const auto& [chip, pat] : m_chips) {
            Put32(img, chip);
            Put32(img, pat);
        }
        // This value ends the chip pairs, so no pair may begin with it. The model names after it
        // are closed by an empty name.
        Put32(img, 0xFFFFFFFF);
        for (const std::string& s : m_models) {
            img.insert(img.end(), s.begin(), s.end());
            img.push_back(0);
        }
        img.push_back(0);
    }
    const size_t nAnchors = img.size();
    img.insert(img.end(), m_anchors.begin(), m_anchors.end());
    // 0 tells the reader there is no linked section; it cannot be a real offset, since the header
    // fills the first six bytes.
    size_t nLinked = 0;
    if (m_nLinked >= 0) {
        nLinked = img.size();
        img.push_back(uint8_t(m_nLinked));
        for (const std::string& s : m_frames) {
            img.insert(img.end(), s.begin(), s.end());
            img.push_back(0);
        }
        img.push_back(0);
    }
    const size_t nTable = img.size();
    int nEntries = 0;
    // The table reaches to the largest number used: entries 0 and 3 alone make four words.
    for (const auto& e : m_entries)
        nEntries = std::max(nEntries, e.first + 1);
    // Must be set before labelAt runs. With neither optional section and 40 entries the table
    // starts at 22 and the code at 22 + 80 = 102.
    m_nCodeBase = int(nTable) + 2 * nEntries;
    auto labelAt = [&](int id) {
        const int pos = m_labels.at(size_t(id));
        if (pos < 0)
            throw std::logic_error("unbound label");
        return m_nCodeBase + pos;
    };
    // Numbers without an entry keep 0xFFFF, which no label can yield within the size limit below.
    std::vector<int> table(size_t(nEntries), 0xFFFF);
    for (const auto& [n, v] : m_entries)
        table[size_t(n)] = std::holds_alternative<int>(v) ? std::get<int>(v) : labelAt(std::get<BsLabel>(v).id);
    for (int v : table)
        Put16(img, uint16_t(v));
    // Patches a copy and leaves the zero bytes in m_code, so Image can be called again after more
    // code or entries have moved the base.
    std::vector<uint8_t> code = m_code;
    for (const auto& [pos, id] : m_fixups) {
        const int v = labelAt(id);
        code[pos] = uint8_t(v);
        code[pos + 1] = uint8_t(v >> 8);
    }
    img.insert(img.end(), code.begin(), code.end());
    img[0] = uint8_t(nTable);
    img[1] = uint8_t(nTable >> 8);
    img[2] = uint8_t(nAnchors);
    img[3] = uint8_t(nAnchors >> 8);
    img[4] = uint8_t(nLinked);
    img[5] = uint8_t(nLinked >> 8);
    // The limit also keeps every label offset well inside the 16 bits that the header, table and
    // jumps give it.
    if (img.size() > 20000)
        throw std::length_error("action-script image exceeds 20,000 bytes");
    return img;
}

// Gives a label's offset in the image, using the base left by the last Image call. Call Image
// first, and again after adding entries or sections, because they shift the code.
int BsAsm::At(BsLabel l) const
{
    const int pos = m_labels.at(size_t(l.id));
    if (pos < 0)
        throw std::logic_error("unbound label");
    return m_nCodeBase + pos;
}

}  // namespace testkit
