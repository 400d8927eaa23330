// The handlers of the command table that are built so far.
#pragma once

#include "script/cmd_table.h"

// Declares the handlers that carry out script commands. They share one signature, so a table can
// hold them all as the same kind of function pointer: s is the script with its result value, t the
// thread being run, and r the reader standing on the first operand, just behind the opcode. A
// handler must consume exactly the operands its command has and store the new position in the
// thread, unless it jumps, waits or ends the thread. True means the thread may run its next
// command at once, false that its turn is over.
bool Cmd_end_thread(CScript& s, SScriptThread& t, CScriptReader& r);
bool Cmd_return(CScript& s, SScriptThread& t, CScriptReader& r);
// Falls through when the expression is not 0 and jumps to the target when it is.
bool Cmd_if(CScript& s, SScriptThread& t, CScriptReader& r);
bool Cmd_goto(CScript& s, SScriptThread& t, CScriptReader& r);
bool Cmd_switch(CScript& s, SScriptThread& t, CScriptReader& r);
bool Cmd_call(CScript& s, SScriptThread& t, CScriptReader& r);
bool Cmd_halt(CScript& s, SScriptThread& t, CScriptReader& r);
bool Cmd_sleep(CScript& s, SScriptThread& t, CScriptReader& r);
bool Cmd_start_thread(CScript& s, SScriptThread& t, CScriptReader& r);
bool Cmd_stop_thread(CScript& s, SScriptThread& t, CScriptReader& r);
// The two fork commands share one body and differ only in how far the parent jumps: 7 bytes plus
// the block length here, 10 plus the length in the second.
bool Cmd_fork_block(CScript& s, SScriptThread& t, CScriptReader& r);
bool Cmd_fork_block2(CScript& s, SScriptThread& t, CScriptReader& r);
bool Cmd_wait_thread(CScript& s, SScriptThread& t, CScriptReader& r);
bool Cmd_start_event(CScript& s, SScriptThread& t, CScriptReader& r);
bool Cmd_suspend_actor(CScript& s, SScriptThread& t, CScriptReader& r);
bool Cmd_resume_actor(CScript& s, SScriptThread& t, CScriptReader& r);
bool Cmd_set_work(CScript& s, SScriptThread& t, CScriptReader& r);
bool Cmd_set_system_work(CScript& s, SScriptThread& t, CScriptReader& r);
bool Cmd_set_actor_property(CScript& s, SScriptThread& t, CScriptReader& r);
bool Cmd_set_global_work(CScript& s, SScriptThread& t, CScriptReader& r);
bool Cmd_test_mode(CScript& s, SScriptThread& t, CScriptReader& r);
bool Cmd_set_sys_flags(CScript& s, SScriptThread& t, CScriptReader& r);
bool Cmd_clear_sys_flags(CScript& s, SScriptThread& t, CScriptReader& r);
bool Cmd_set_game_flags2(CScript& s, SScriptThread& t, CScriptReader& r);
bool Cmd_set_flag(CScript& s, SScriptThread& t, CScriptReader& r);
bool Cmd_clear_flag(CScript& s, SScriptThread& t, CScriptReader& r);
// The three waits that follow poll a condition once per turn; nothing wakes them, so another
// thread or system has to change the flag or work value.
bool Cmd_wait_flag_clear(CScript& s, SScriptThread& t, CScriptReader& r);
bool Cmd_wait_flag_set(CScript& s, SScriptThread& t, CScriptReader& r);
bool Cmd_wait_work(CScript& s, SScriptThread& t, CScriptReader& r);
bool Cmd_set_flag2(CScript& s, SScriptThread& t, CScriptReader& r);
bool Cmd_set_flag_bits(CScript& s, SScriptThread& t, CScriptReader& r);
bool Cmd_set_map_flag(CScript& s, SScriptThread& t, CScriptReader& r);
bool Cmd_set_byte_table(CScript& s, SScriptThread& t, CScriptReader& r);
bool Cmd_set_event_flags(CScript& s, SScriptThread& t, CScriptReader& r);
bool Cmd_clear_event_flags(CScript& s, SScriptThread& t, CScriptReader& r);
bool Cmd_set_event_box_flags(CScript& s, SScriptThread& t, CScriptReader& r);
bool Cmd_set_exit_enable(CScript& s, SScriptThread& t, CScriptReader& r);
bool Cmd_set_exit_hook(CScript& s, SScriptThread& t, CScriptReader& r);
bool Cmd_set_exit_hook2(CScript& s, SScriptThread& t, CScriptReader& r);
bool Cmd_set_quest_bits(CScript& s, SScriptThread& t, CScriptReader& r);
bool Cmd_test_quest_bits(CScript& s, SScriptThread& t, CScriptReader& r);
bool Cmd_nop_list(CScript& s, SScriptThread& t, CScriptReader& r);
// Adds to the first counter of a quest, Cmd_GFold to the second.
bool Cmd_add_quest_value(CScript& s, SScriptThread& t, CScriptReader& r);
bool Cmd_GFold(CScript& s, SScriptThread& t, CScriptReader& r);
bool Cmd_reserved_stop(CScript& s, SScriptThread& t, CScriptReader& r);
bool Cmd_reserved_go(CScript& s, SScriptThread& t, CScriptReader& r);
bool Cmd_reserved_2(CScript& s, SScriptThread& t, CScriptReader& r);
bool Cmd_reserved_168(CScript& s, SScriptThread& t, CScriptReader& r);
bool Cmd_reserved_228(CScript& s, SScriptThread& t, CScriptReader& r);
bool Cmd_event_begin(CScript& s, SScriptThread& t, CScriptReader& r);
// May need many turns to finish, unlike Cmd_event_begin, which completes in one.
bool Cmd_event_end(CScript& s, SScriptThread& t, CScriptReader& r);
bool Cmd_get_item_count(CScript& s, SScriptThread& t, CScriptReader& r);
