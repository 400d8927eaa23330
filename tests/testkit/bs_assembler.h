// An action-script assembler and disassembler for tests, both built on one
// table of opcode, name and operand kinds. A block image has the 6-byte
// header, the chip anchors, the linked-object byte with its frame names,
// the entry table and the code; labels give forward references for every
// block-relative offset.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace testkit {

// Operand kinds. LOOP, MAT and XFILE stand for the variable tails of
// opcodes 164, 171 and 142; TEXTS for the text list of opcode 48.
enum class BsKind : uint8_t { U8, S8, U16, S16, U32, S32, SEL, POS, FX, H, OFF, STR, TEXTS, LOOP, MAT, XFILE };

struct BsOpInfo {
    int op;
    const char* name;
    std::vector<BsKind> kinds;
};

// The 178 opcodes in order (index = opcode).
const std::vector<BsOpInfo>& BsOpTable();
// The opcode of a name; -1 when unknown.
int BsOpcode(std::string_view name);

// Length of the instruction at p (opcode byte included) within n bytes;
// -1 when it is no opcode or runs past the end.
int BsLength(const uint8_t* p, size_t n);
// One line per instruction from offset `start` of the image until `count`
// instructions, an `end` or a bad byte: "offset: name a, b, ...".
std::string BsDisassemble(const std::vector<uint8_t>& image, int start, int count = 1000);

struct BsLabel {
    int id = -1;
};

// Integers (also raw offsets), strings, labels (offsets), text lists.
using BsArg = std::variant<int64_t, std::string, BsLabel, std::vector<std::string>>;

// Thousandths: Milli(1.5) == 1500.
inline int64_t Milli(double v) { return static_cast<int64_t>(v * 1000.0 + (v < 0 ? -0.5 : 0.5)); }

// Selector bytes.
namespace sel {
constexpr int64_t acting = 255, target = 254, every_target = 252, none = 253, member = 234;
}

class BsAsm {
public:
    BsLabel Label();
    // Binds the label to the next code byte.
    BsAsm& Bind(BsLabel l);
    // One instruction by name with its operands checked against the table.
    BsAsm& Op(std::string_view name, std::initializer_list<BsArg> args = {});
    BsAsm& Raw(std::initializer_list<uint8_t> bytes);

    // Entry n starts at the label; entries not given are 0xFFFF.
    BsAsm& Entry(int n, BsLabel l);
    // Entry n holds a raw value (e.g. 0xFFFF or an offset past the block).
    BsAsm& EntryRaw(int n, int value);
    BsAsm& Anchors(const std::array<uint8_t, 16>& xy);
    BsAsm& Linked(int obj, std::vector<std::string> frames = {});
    // The chip list of object blocks (read by the loader only).
    BsAsm& Chips(std::vector<std::pair<uint32_t, uint32_t>> chips, std::vector<std::string> models = {});

    // The block image (throws when it exceeds 20,000 bytes or a label is
    // unbound). Offsets of labels are valid after Image().
    std::vector<uint8_t> Image();
    int At(BsLabel l) const;
    // Offset of the first code byte in the last image.
    int CodeBase() const { return m_nCodeBase; }

private:
    std::vector<uint8_t> m_code;
    std::vector<int> m_labels;                        // code position, -1 unbound
    std::vector<std::pair<size_t, int>> m_fixups;     // code position, label
    std::vector<std::pair<int, std::variant<int, BsLabel>>> m_entries;
    std::array<uint8_t, 16> m_anchors{};
    int m_nLinked = -1;
    std::vector<std::string> m_frames;
    bool m_bChips = false;
    std::vector<std::pair<uint32_t, uint32_t>> m_chips;
    std::vector<std::string> m_models;
    int m_nCodeBase = 0;

    void Put(BsKind k, const BsArg& a);
    void PutInt(int64_t v, int nBytes);
};

}  // namespace testkit
