// The command table, and the operand skipping of the commands whose
// handlers come with the scene, text and staging code: until then each of
// them moves pc past exactly its operands and logs its name once.

#include "core/debug_log.h"
#include "script/cmd_handlers.h"

namespace {

// Operand bytes of the commands still to be built (-1: depends on the
// operands; 0 for the built ones, which read their own).
constexpr signed char kOperandBytes[SCRIPT_COMMAND_COUNT] = {
    0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 0, 9, 8, 0, 4, 12, 0, 15, 12, 2,
    17, 4, -1, 0, 3, 0, 0, 0, 0, 1, 0, 5, 4, 0, 4, 2, 3, 27, 2, 0,
    0, 0, 0, 0, 0, 3, 2, 0, 1, 4, 3, 3, 3, 3, 3, -1, 3, 3, 2, 2,
    2, 2, 4, 4, 0, 4, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 2, 2, -1, 0, 1, -1, 0, 0, 8, -1, -1, -1, 2, 2, -1, 2, 17, 2,
    0, 0, 2, 16, 2, 6, 2, 8, 8, 16, 8, 6, 6, 5, 5, 2, 8, 6, 22, 8,
    3, 3, 3, 0, 16, 7, 11, -1, 52, -1, 2, 2, 1, 2, 4, 4, 16, 16, 6, 12,
    6, 22, 19, 19, 19, 19, 13, 13, 14, 22, 22, 20, -1, 8, 4, 4, 4, 4, 18, 10,
    9, 4, 0, 0, 0, 0, 0, 0, 0, 1, 4, 1, 0, 12, 4, 3, 3, -1, 0, -1,
    1, 1, 0, 1, 4, 3, 2, 6, 4, 0, 33, 6, 33, 6, 2, 2, 0, -1, 14, 3,
    -1, 0, 10, -1, -1, 2, 0, -1, 8, 18, 9, 1, 2, 2, 1, 7, 3, -1, 0, 0,
    -1, 19, 0, 3, 4, 2, -1, -1, 0, -1, -1, 10,
};

// Passes a sub-operation byte and the operands that belong to it. Sub-operation 5 takes 1 + 5 = 6
// bytes in all, sub-operation 1 only its own byte.
void SkipMinigameEvent(CScriptReader& r)
{
    static constexpr signed char kSubBytes[12] = {1, 0, 1, 1, 1, 5, 2, 0, 0, 1, 0, 1};
    const BYTE bySub = r.U8();
    // Numbers from 12 on have no entry, so only the byte already read is passed.
    if (bySub < 12)
        r.Skip(kSubBytes[bySub]);
}

} // namespace

// Moves the reader past the operands of one command without acting on them. pc is not touched: the
// caller does that afterwards, as Cmd_minigame05_event does with CmdGo. The reader must stand on
// the first operand byte, because several commands choose their length by it.
void SkipCommandOperands(BYTE byOp, CScriptReader& r)
{
    // A byte can be larger than the last command number, and using it as an index would read
    // beyond the length table.
    if (byOp >= SCRIPT_COMMAND_COUNT)
        return;
    // A fixed length settles it at once. Command 6, new_scene, has 7, which is the 4-byte file
    // number and three single bytes its handler reads; a 0 skips nothing.
    if (kOperandBytes[byOp] >= 0) {
        r.Skip(static_cast<DWORD>(kOperandBytes[byOp]));
        return;
    }
    // Only commands marked -1 arrive here. A case must pass the operands in the order the script
    // stores them, since names and texts have no length known beforehand and a byte too few or too
    // many would make the next command start in the wrong place.
    switch (byOp) {
    // One byte in all, or 1 + 16 = 17 for mode 2.
    case 22:  // minimap: mode 2 adds four values
        if (r.U8() == 2)
            r.Skip(16);
        break;
    case 55: {  // set_slot_level: a level for slot 127 and 128..135
        // This byte only has to be passed; the one after it decides. Slot 130 makes three bytes in
        // all, slot 5 makes two.
        r.U8();
        const BYTE bySlot = r.U8();
        if (bySlot >= 127 && bySlot <= 135)
            r.Skip(1);
        break;
    }
    // The text begins with the first operand byte, so nothing is skipped before it.
    case 84: r.SkipText(); break;
    // The six fixed bytes must be passed first, or SkipText would take them for the beginning of
    // the text.
    case 87: r.Skip(6); r.SkipText(); break;
    // As above, with two fixed bytes before the text.
    case 91: r.Skip(2); r.SkipText(); break;
    // Here a name stands between the fixed bytes and the text. Name is called only because it
    // moves the reader, and its result is dropped.
    case 92: r.Skip(2); r.Name(); r.SkipText(); break;
    // Seven fixed bytes, then a list whose length SkipItemLines has to find for itself.
    case 93: r.Skip(7); r.SkipItemLines(); break;
    // Both commands consist of a single name; 177 is load_map_objects, whose handler reads nothing
    // else.
    case 96:
    case 177: r.Name(); break;
    // The slot byte and the file name, as Cmd_load_effect reads them.
    case 127: r.Skip(1); r.Name(); break;
    // Follows Cmd_play_effectF: data, work and object are 3 bytes, then comes the frame name. The
    // 34 bytes after it are two vectors of 12, the angles with 6 and the pre-roll time with 4.
    case 129: r.Skip(3); r.Name(); r.Skip(34); break;
    case 152: {  // chr_motion
        const BYTE bySub = r.U8();
        // The length depends on the first byte: 0 makes 1 + 2 = 3 bytes in all, 1 makes 13 and
        // other values make 8.
        r.Skip(bySub == 0 ? 2 : bySub == 1 ? 12 : 7);
        break;
    }
    // The operation byte, the name and two 16-bit values, the layout Cmd_movie reads. The name is
    // present for both operations, so the operation need not be looked at.
    case 179: r.Skip(1); r.Name(); r.Skip(4); break;
    // Here the name comes last, after 30 fixed bytes.
    case 197: r.Skip(30); r.Name(); break;
    // The name stands in the middle, so the fixed bytes are skipped in two parts around it.
    case 200: r.Skip(4); r.Name(); r.Skip(3); break;
    case 203:  // partner_slot: a character for ops other than 0
        // Two bytes in all for operation 0, three for others.
        if (r.U8() != 0)
            r.Skip(2);
        else
            r.Skip(1);
        break;
    case 204: {  // MenuOpen
        // The sub-operation is kept in a variable because another byte, common to all of them, has
        // to be passed before it is used.
        const BYTE bySub = r.U8();
        r.Skip(1);
        // Sub-operation 0 makes 2 + 5 = 7 bytes in all and 3 makes 2 + 1 = 3. For 1 a name
        // follows, and for 2 or numbers above 3 nothing does.
        if (bySub == 0)
            r.Skip(5);
        else if (bySub == 1)
            r.Name();
        else if (bySub == 3)
            r.Skip(1);
        break;
    }
    // Three fixed bytes, then a name.
    case 207: r.Skip(3); r.Name(); break;
    case 217:
        // The name is there only if the first byte is 0; otherwise that byte is the whole operand.
        if (r.U8() == 0)
            r.Name();
        break;
    case 220:
        // Three bytes in all for operation 1, two for others.
        if (r.U8() == 1)
            r.Skip(2);
        else
            r.Skip(1);
        break;
    // Cmd_minigame05_event comes here through kMiniGameEventOp when its game is not running, so
    // this length must agree with what the game itself would read.
    case 226: SkipMinigameEvent(r); break;
    case 227: {  // episode
        // Bytes that follow the operation byte, indexed by operation: 0 takes six more, 2 and 3
        // none.
        static constexpr signed char kOpBytes[6] = {6, 1, 0, 0, 2, 1};
        const BYTE byOp2 = r.U8();
        // An operation outside the table is taken as having no further operands, which also keeps
        // the index in range.
        if (byOp2 < 6)
            r.Skip(kOpBytes[byOp2]);
        break;
    }
    case 229:
        // Must agree with Cmd_mapobj_material_flags: object and material are 2 bytes, and
        // operations 0 to 2 add a 4-byte value, which makes 6. Changing the operands there means
        // changing this case as well.
        if (r.U8() <= 2)
            r.Skip(6);
        else
            r.Skip(2);
        break;
    case 230:
        // Operations 0 and 1 have one more byte, others end with the operation itself.
        if (r.U8() <= 1)
            r.Skip(1);
        break;
    // Each -1 in the length table has its case above. If a new -1 were added without one, it would
    // end up here with its operands unread, and the script would go on in the middle of them.
    default: break;
    }
}

// The position in this list is the command's number in the script, so entries must not be
// inserted, removed or reordered; the reserved ones hold their places for that reason. Command
// 226, for example, must stay minigame05_event to match kMiniGameEventOp and the case above. The
// array has 256 places so that a command byte is always a valid index, but those after the named
// commands have a null handler, which must be tested before a call. In cmd_system.cpp, the
// handlers that write m_nResult are the ones with true in the last field.
const SScriptCommand g_ScriptCommand[256] = {
    {"end_thread", Cmd_end_thread, false},
    {"return", Cmd_return, false},
    {"if", Cmd_if, false},
    {"goto", Cmd_goto, false},
    {"switch", Cmd_switch, false},
    {"call", Cmd_call, false},
    {"new_scene", Cmd_new_scene, false},
    {"halt", Cmd_halt, false},
    {"sleep", Cmd_sleep, false},
    {"set_sys_flags", Cmd_set_sys_flags, false},
    {"clear_sys_flags", Cmd_clear_sys_flags, false},
    {"fade_out", Cmd_fade_out, false},
    {"fade_in", Cmd_fade_in, false},
    {"wait_fade", Cmd_wait_fade, false},
    {"fade_from_capture", Cmd_fade_from_capture, false},
    {"battle", Cmd_battle, false},
    {"set_exit_enable", Cmd_set_exit_enable, false},
    {"set_fog", Cmd_set_fog, false},
    {"fade_fog", Cmd_fade_fog, false},
    {"show_location", Cmd_show_location, false},
    {"blur_on", Cmd_blur_on, false},
    {"blur_off", Cmd_blur_off, false},
    {"minimap", Cmd_minimap, false},
    {"save_menu", Cmd_save_menu, false},
    {"item_list", Cmd_item_list, false},
    {"event_begin", Cmd_event_begin, false},
    {"event_end", Cmd_event_end, false},
    {"set_exit_hook", Cmd_set_exit_hook, false},
    {"set_exit_hook2", Cmd_set_exit_hook2, false},
    {"play_bgm", Cmd_play_bgm, false},
    {"play_map_bgm", Cmd_play_map_bgm, false},
    {"bgm_volume", Cmd_bgm_volume, false},
    {"stop_bgm", Cmd_stop_bgm, false},
    {"wait_bgm", Cmd_wait_bgm, false},
    {"play_se", Cmd_play_se, false},
    {"stop_se", Cmd_stop_se, false},
    {"se_volume", Cmd_se_volume, false},
    {"play_se_3d", Cmd_play_se_3d, false},
    {"load_se", Cmd_load_se, false},
    {"test_mode", Cmd_test_mode, true},
    {"set_quest_bits", Cmd_set_quest_bits, false},
    {"test_quest_bits", Cmd_test_quest_bits, true},
    {"nop_list", Cmd_nop_list, false},
    {"add_quest_value", Cmd_add_quest_value, false},
    {"GFold", Cmd_GFold, false},
    {"join_party", Cmd_join_party, false},
    {"leave_party", Cmd_leave_party, false},
    {"clear_party", Cmd_clear_party, false},
    {"reset_party_follow", Cmd_reset_party_follow, false},
    {"set_chr_status", Cmd_set_chr_status, false},
    {"set_condition_bits", Cmd_set_condition_bits, false},
    {"reSetCondition", Cmd_reSetCondition, false},
    {"add_art", Cmd_add_art, false},
    {"add_craft", Cmd_add_craft, false},
    {"add_zcraft", Cmd_add_zcraft, false},
    {"set_slot_level", Cmd_set_slot_level, false},
    {"add_kiral", Cmd_add_kiral, false},
    {"sub_kiral", Cmd_sub_kiral, false},
    {"add_money", Cmd_add_money, false},
    {"sub_money", Cmd_sub_money, false},
    {"add_points", Cmd_add_points, false},
    {"sub_points", Cmd_sub_points, false},
    {"add_item", Cmd_add_item, true},
    {"remove_item", Cmd_remove_item, true},
    {"get_item_count", Cmd_get_item_count, true},
    {"equip", Cmd_equip, false},
    {"party_position", Cmd_party_position, true},
    {"start_thread", Cmd_start_thread, false},
    {"stop_thread", Cmd_stop_thread, false},
    {"fork_block", Cmd_fork_block, false},
    {"fork_block2", Cmd_fork_block2, false},
    {"wait_thread", Cmd_wait_thread, false},
    {"reserved_72", Cmd_reserved_stop, false},
    {"start_event", Cmd_start_event, false},
    {"suspend_actor", Cmd_suspend_actor, false},
    {"resume_actor", Cmd_resume_actor, false},
    {"reserved_76", Cmd_reserved_go, false},
    {"set_work", Cmd_set_work, false},
    {"reserved_78", Cmd_reserved_go, false},
    {"set_system_work", Cmd_set_system_work, false},
    {"reserved_80", Cmd_reserved_go, false},
    {"set_actor_property", Cmd_set_actor_property, false},
    {"talk_begin", Cmd_talk_begin, false},
    {"talk_end", Cmd_talk_end, false},
    {"text", Cmd_text, false},
    {"reserved_85", Cmd_reserved_stop, false},
    {"text_wait", Cmd_text_wait, false},
    {"text_at", Cmd_text_at, false},
    {"wait_text", Cmd_wait_text, false},
    {"wait_text_close", Cmd_wait_text_close, false},
    {"set_text_window", Cmd_set_text_window, false},
    {"talk", Cmd_talk, false},
    {"talk_name", Cmd_talk_name, false},
    {"menu", Cmd_menu, false},
    {"wait_menu", Cmd_wait_menu, false},
    {"close_menu", Cmd_close_menu, false},
    {"set_name", Cmd_set_name, false},
    {"set_name_chr", Cmd_set_name_chr, false},
    {"emotion", Cmd_emotion, false},
    {"stop_emotion", Cmd_stop_emotion, false},
    {"set_event_flags", Cmd_set_event_flags, false},
    {"clear_event_flags", Cmd_clear_event_flags, false},
    {"camera_mode", Cmd_camera_mode, false},
    {"camera_move", Cmd_camera_move, false},
    {"camera_follow_actor", Cmd_camera_follow_actor, false},
    {"camera_move_to_actor", Cmd_camera_move_to_actor, false},
    {"camera_lock", Cmd_camera_lock, false},
    {"camera_distance", Cmd_camera_distance, false},
    {"camera_rotate", Cmd_camera_rotate, false},
    {"camera_look_at", Cmd_camera_look_at, false},
    {"camera_fov", Cmd_camera_fov, false},
    {"mapobj_frame", Cmd_mapobj_frame, false},
    {"mapobj_play", Cmd_mapobj_play, false},
    {"mapobj_set_flags", Cmd_mapobj_set_flags, false},
    {"mapobj_clear_flags", Cmd_mapobj_clear_flags, false},
    {"mapobj_wait", Cmd_mapobj_wait, false},
    {"mapobj_material_cell", Cmd_mapobj_material_cell, false},
    {"mapobj_material_mode", Cmd_mapobj_material_mode, false},
    {"mapobj_material_anim", Cmd_mapobj_material_anim, false},
    {"scene_color", Cmd_scene_color, false},
    {"set_ambient", Cmd_set_ambient, false},
    {"light_on", Cmd_light_on, false},
    {"light_off", Cmd_light_off, false},
    {"burn_map_light", Cmd_burn_map_light, false},
    {"camera_shake", Cmd_camera_shake, false},
    {"chr_afterimage", Cmd_chr_afterimage, false},
    {"set_light_dir", Cmd_set_light_dir, false},
    {"load_effect", Cmd_load_effect, false},
    {"play_effect", Cmd_play_effect, false},
    {"play_effectF", Cmd_play_effectF, false},
    {"stop_effect", Cmd_stop_effect, false},
    {"wait_effect", Cmd_wait_effect, false},
    {"free_effect", Cmd_free_effect, false},
    {"restart_actor", Cmd_restart_actor, false},
    {"set_chr_chip", Cmd_set_chr_chip, false},
    {"set_chr_frame", Cmd_set_chr_frame, false},
    {"set_chr_pos", Cmd_set_chr_pos, false},
    {"set_chr_pos_ground", Cmd_set_chr_pos_ground, false},
    {"turn_to_chr", Cmd_turn_to_chr, false},
    {"turn_to_pos", Cmd_turn_to_pos, false},
    {"turn_chr", Cmd_turn_chr, false},
    {"walk_random", Cmd_walk_random, false},
    {"walk_to", Cmd_walk_to, false},
    {"walk_to_keep_dir", Cmd_walk_to_keep_dir, false},
    {"walk_by", Cmd_walk_by, false},
    {"walk_by_keep_dir", Cmd_walk_by_keep_dir, false},
    {"walk_to_chr", Cmd_walk_to_chr, false},
    {"walk_to_chr_keep_dir", Cmd_walk_to_chr_keep_dir, false},
    {"walk_dir", Cmd_walk_dir, false},
    {"jump_by", Cmd_jump_by, false},
    {"jump_to", Cmd_jump_to, false},
    {"walk_around", Cmd_walk_around, false},
    {"chr_motion", Cmd_chr_motion, false},
    {"chr_anime", Cmd_chr_anime, false},
    {"set_chr_flags", Cmd_set_chr_flags, false},
    {"clear_chr_flags", Cmd_clear_chr_flags, false},
    {"set_actor_flags", Cmd_set_actor_flags, false},
    {"clear_actor_flags", Cmd_clear_actor_flags, false},
    {"chr_sway", Cmd_chr_sway, false},
    {"chr_color", Cmd_chr_color, false},
    {"chr_color2", Cmd_chr_color2, false},
    {"bind_chr_object", Cmd_bind_chr_object, false},
    {"set_flag", Cmd_set_flag, false},
    {"clear_flag", Cmd_clear_flag, false},
    {"reserved_164", Cmd_reserved_2, false},
    {"wait_flag_clear", Cmd_wait_flag_clear, false},
    {"wait_flag_set", Cmd_wait_flag_set, false},
    {"wait_work", Cmd_wait_work, false},
    {"reserved_168", Cmd_reserved_168, false},
    {"shop", Cmd_shop, true},
    {"chr_flag_op", Cmd_chr_flag_op, false},
    {"backup_party", Cmd_backup_party, false},
    {"set_flag2", Cmd_set_flag2, true},
    {"info_window", Cmd_info_window, false},
    {"close_info_window", Cmd_close_info_window, false},
    {"shop_item", Cmd_shop_item, true},
    {"mapobj_anime", Cmd_mapobj_anime, false},
    {"load_map_objects", Cmd_load_map_objects, false},
    {"set_event_box_flags", Cmd_set_event_box_flags, false},
    {"movie", Cmd_movie, false},
    {"return_to_title", Cmd_return_to_title, false},
    {"monsters", Cmd_monsters, false},
    {"set_byte_table", Cmd_set_byte_table, false},
    {"strip_equipment", Cmd_strip_equipment, false},
    {"item_special", Cmd_item_special, false},
    {"has_art", Cmd_has_art, true},
    {"has_slot", Cmd_has_slot, true},
    {"set_chr_data", Cmd_set_chr_data, false},
    {"get_chr_data", Cmd_get_chr_data, false},
    {"reload_party_chips", Cmd_reload_party_chips, false},
    {"add_timed_effect", Cmd_add_timed_effect, false},
    {"modify_timed_effect", Cmd_modify_timed_effect, false},
    {"system", Cmd_system, true},
    {"effect_param", Cmd_effect_param, false},
    {"camp_menu_ctrl", Cmd_camp_menu_ctrl, false},
    {"wait_list_choice", Cmd_wait_list_choice, false},
    {"set_game_flags2", Cmd_set_game_flags2, false},
    {"portrait", Cmd_portrait, false},
    {"portrait_move", Cmd_portrait_move, false},
    {"portrait_close", Cmd_portrait_close, false},
    {"place_name", Cmd_place_name, false},
    {"reserved_201", Cmd_reserved_2, false},
    {"mapobj_control", Cmd_mapobj_control, false},
    {"partner_slot", Cmd_partner_slot, true},
    {"MenuOpen", Cmd_MenuOpen, false},
    {"test_talk_target", Cmd_test_talk_target, true},
    {"set_global_work", Cmd_set_global_work, false},
    {"attach_chr", Cmd_attach_chr, false},
    {"camera_roll", Cmd_camera_roll, false},
    {"chr_rotate", Cmd_chr_rotate, false},
    {"load_chip", Cmd_load_chip, false},
    {"release_chip", Cmd_release_chip, false},
    {"get_chr_status", Cmd_get_chr_status, true},
    {"get_equip", Cmd_get_equip, true},
    {"stash_inventory", Cmd_stash_inventory, false},
    {"spot_mode", Cmd_spot_mode, false},
    {"mapobj_restart_anim", Cmd_mapobj_restart_anim, false},
    {"cut_in", Cmd_cut_in, false},
    {"close_text_at", Cmd_close_text_at, false},
    {"set_map_flag", Cmd_set_map_flag, false},
    {"party_preset", Cmd_party_preset, false},
    {"edit_parties", Cmd_edit_parties, false},
    {"set_flag_bits", Cmd_set_flag_bits, false},
    {"load_team_chr", Cmd_load_team_chr, false},
    {"load_chr", Cmd_load_chr, false},
    {"find_party_member", Cmd_find_party_member, true},
    {"minigame05_event", Cmd_minigame05_event, false},
    {"episode", Cmd_episode, true},
    {"reserved_228", Cmd_reserved_228, false},
    {"mapobj_material_flags", Cmd_mapobj_material_flags, false},
    {"remote_chr", Cmd_remote_chr, false},
    {"effect_color", Cmd_effect_color, false},
    {"", nullptr, false},
};
