// A scenario script assembler for tests: every command by name with its
// operands checked against the command's layout, inline expressions,
// labels, function tables, text and name operands, fork blocks, and scene
// files with their header, scene records and sections. It writes the bytes
// of a script file, which is also what a script slot holds.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "script/script.h"

namespace testkit {

using ScriptBytes = std::vector<uint8_t>;

struct ScriptLabel {
    int id = -1;
};

// An inline expression in reverse-Polish order; Bytes() adds the end.
class ScriptExpr {
public:
    enum Op : uint8_t {
        EQ = 2, NE, LT, GT, LE, GE, NOT, LAND, AND, OR, ADD, SUB, NEG, XOR, MUL, DIV, MOD, NOP,
        MUL_A = 20, DIV_A, MOD_A, ADD_A, SUB_A, AND_A, XOR_A, OR_A, BITNOT = 29,
    };

    ScriptExpr& Push(int32_t v);
    ScriptExpr& Apply(uint8_t op);           // an operator without operand
    ScriptExpr& Flag(uint16_t flag);         // 30
    ScriptExpr& Work(uint16_t index);        // 31
    ScriptExpr& SysWork(uint8_t selector);   // 32
    ScriptExpr& Prop(uint16_t actor, uint8_t property);  // 33
    ScriptExpr& Rand();                      // 34
    ScriptExpr& GlobalWork(uint8_t index);   // 35
    // Operator 28 with a whole command that answers in the result register.
    ScriptExpr& Query(std::string_view command, std::initializer_list<int64_t> operands);
    // Operator 28 with any whole command: its handler runs and the result
    // register is pushed as it stands.
    ScriptExpr& Command(std::string_view command, std::initializer_list<int64_t> operands);
    ScriptExpr& Raw(uint8_t byte);           // any byte (e.g. an unknown operator)
    ScriptBytes Bytes() const;
    const ScriptBytes& Body() const { return m_body; }

private:
    ScriptBytes m_body;
};

// Item lines of a choice menu: its bytes up to (not including) the ending 0.
struct ScriptMenuLines {
    std::string bytes;
};

using ScriptArg = std::variant<int64_t, std::string, ScriptExpr, ScriptLabel, ScriptMenuLines>;

// What a scene file holds besides its code. Event boxes are in thousandths.
struct SceneSpec {
    std::string mapFolder = "map";
    std::string mapFile = "t0000";
    uint16_t bgm = 0;
    int16_t itemSlot = -1;
    uint16_t itemFunc = 0xFFFF;
    int32_t scriptIds[SCRIPT_SLOT_COUNT] = {-1, -1, -1, -1, -1, -1, -1, -1};
    std::vector<SSceneRecord> records;
    std::vector<uint32_t> chips, patterns;
    std::vector<SSceneNpc> npcs;
    std::vector<SSceneMonster> monsters;
    std::vector<SSceneEventBox> boxes;
    std::vector<SScenePointRecord> points;
    std::vector<std::string> npcNames;
};

class ScriptAsm {
public:
    // The code starts after the 100-byte header and that many scene records.
    explicit ScriptAsm(size_t sceneRecords = 0);

    ScriptLabel NewLabel();
    ScriptAsm& Bind(ScriptLabel label);
    // Function n of the file's table starts at the next byte.
    ScriptAsm& Function(int n);
    // A command by name (or by opcode) with its operands in stream order:
    // integers, texts and names as strings, expressions, labels for jump
    // targets, menu item lines. Throws std::invalid_argument when they do
    // not fit the command's layout.
    ScriptAsm& Cmd(std::string_view name, std::initializer_list<ScriptArg> args = {});
    ScriptAsm& Op(int opcode, std::initializer_list<ScriptArg> args = {});
    ScriptAsm& Op(int opcode, const std::vector<ScriptArg>& args);
    // switch: the expression, (value, target) cases, the default target.
    ScriptAsm& Switch(const ScriptExpr& e, const std::vector<std::pair<int, ScriptLabel>>& cases, ScriptLabel def);
    // fork_block (or fork_block2 with bSecond): the body runs on the actor's
    // thread; n is the body's length - 1. fork_block2 puts the three bytes
    // that the parent also skips after the block.
    ScriptAsm& Fork(uint16_t actor, uint16_t thread, const std::function<void(ScriptAsm&)>& body, bool bSecond = false,
                    const ScriptBytes& tail = {0x07, 0x07, 0x07});
    // nop_list: the values as written (end them with 0xFFFF to stop early).
    ScriptAsm& NopList(const std::vector<uint16_t>& values);
    ScriptAsm& Raw(const ScriptBytes& bytes);

    // File offset of the next byte.
    size_t Pos() const { return m_base + m_code.size(); }
    // The file: header, scene records, code, function table, sections.
    ScriptBytes Build(const SceneSpec* pScene = nullptr) const;

    static int Opcode(std::string_view name);
    static const char* Name(int opcode);
    // The operand layout (see the table in the source); SUB and SPECIAL
    // name commands with their own rules.
    static const char* Signature(int opcode);
    // The layout with sub-operations resolved from the leading operands.
    static std::string Layout(int opcode, const std::vector<ScriptArg>& leading);
    // Whether a command writes the result register.
    static bool IsQuery(int opcode);
    // One command's bytes (no labels).
    static ScriptBytes Encode(std::string_view name, std::initializer_list<int64_t> operands);

private:
    void Emit8(int64_t v);
    void Emit16(int64_t v);
    void Emit32(int64_t v);
    void EmitArgs(int opcode, const std::vector<ScriptArg>& args);

    size_t m_base;
    ScriptBytes m_code;
    std::vector<size_t> m_labels;                       // file offset, or SIZE_MAX
    std::vector<std::pair<size_t, int>> m_fixups;       // code index, label
    std::vector<std::pair<int, size_t>> m_functions;    // number, file offset
};

} // namespace testkit
