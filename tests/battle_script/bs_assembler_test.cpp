// The test assembler's table against the instruction lengths of the
// action-script encoding, the block image it writes, and the disassembler.
#include <gtest/gtest.h>

#include "testkit/bs_assembler.h"

using namespace testkit;

namespace {

// Instruction lengths with every string two bytes long ("ab"); 0 marks the
// variable forms checked on their own.
const int kLength[178] = {
    1,  3,  3,  4,  5,  7,  5,  1,  15, 15, 8,  5,  8,  19, 18, 5,  5,  20, 6,  3,  3,  3,  3,  3,  31, 33,
    4,  3,  2,  7,  5,  6,  13, 11, 6,  3,  5,  5,  5,  5,  9,  2,  8,  1,  6,  2,  14, 3,  0,  6,  3,  3,
    1,  18, 17, 17, 17, 9,  9,  9,  7,  17, 9,  2,  2,  2,  7,  10, 10, 6,  10, 2,  6,  4,  2,  9,  3,  1,
    1,  3,  3,  1,  2,  2,  2,  3,  1,  3,  2,  4,  7,  5,  6,  6,  2,  3,  2,  5,  7,  6,  3,  4,  3,  4,
    1,  1,  10, 1,  1,  5,  5,  3,  7,  2,  1,  2,  3,  3,  2,  2,  2,  2,  2,  3,  3,  6,  5,  18, 5,  5,
    1,  2,  13, 7,  12, 4,  3,  2,  3,  1,  1,  18, 0,  2,  2,  2,  21, 6,  9,  1,  7,  9,  11, 2,  5,  2,
    2,  2,  2,  6,  11, 6,  2,  3,  0,  12, 21, 4,  3,  5,  9,  0,  12, 7,  7,  19, 4,  4,
};

// Operands for an opcode's fixed kinds: 0 for numbers, "ab" for strings.
std::vector<uint8_t> Assemble(const BsOpInfo& o)
{
    // The one instruction is the whole code part of the image, so the caller gets its length by
    // subtracting the start of the code from the size of the image.
    BsAsm a;
    BsLabel l = a.Label();
    // Entry 0 is the only entry and its label is bound before anything is emitted, so the code
    // begins right after a table of one two-byte word.
    a.Entry(0, l).Bind(l);
    switch (o.kinds.size()) {
    case 0: a.Op(o.name); break;
    default: {
        std::vector<BsArg> args;
        for (BsKind k : o.kinds)
            args.push_back(k == BsKind::STR ? BsArg(std::string("ab")) : BsArg(int64_t(0)));
        // initializer_list from a vector: assemble one by one through a wrapper.
        switch (args.size()) {
        // The length of an initializer_list is fixed where it is written, so each operand count
        // needs its own case.
        case 1: a.Op(o.name, {args[0]}); break;
        case 2: a.Op(o.name, {args[0], args[1]}); break;
        case 3: a.Op(o.name, {args[0], args[1], args[2]}); break;
        case 4: a.Op(o.name, {args[0], args[1], args[2], args[3]}); break;
        case 5: a.Op(o.name, {args[0], args[1], args[2], args[3], args[4]}); break;
        case 6: a.Op(o.name, {args[0], args[1], args[2], args[3], args[4], args[5]}); break;
        case 7: a.Op(o.name, {args[0], args[1], args[2], args[3], args[4], args[5], args[6]}); break;
        case 8: a.Op(o.name, {args[0], args[1], args[2], args[3], args[4], args[5], args[6], args[7]}); break;
        // The counts handled jump from 8 to 14. An opcode with a count in between, or above 14,
        // lands in the default case and is reported by name, so a new form of that size needs a
        // case here.
        case 14:
            a.Op(o.name, {args[0], args[1], args[2], args[3], args[4], args[5], args[6], args[7], args[8], args[9],
                          args[10], args[11], args[12], args[13]});
            break;
        default: ADD_FAILURE() << o.name << " has " << args.size() << " operands";
        }
    }
    }
    return a.Image();
}

// Three sources have to agree for each opcode: the hand-written kLength, the bytes the assembler
// emits and the length BsLength reads back from them. Opcode 24, for example, has length 31 in all
// three.
TEST(BsAssembler, EveryFixedFormHasTheEncodedLength)
{
    const auto& table = BsOpTable();
    // kLength has 178 entries and is indexed by opcode below, so a table of another size ends the
    // test here.
    ASSERT_EQ(table.size(), 178u);
    for (const BsOpInfo& o : table) {
        SCOPED_TRACE(o.name);
        // If two rows shared a name, the lookup could return only one of their opcodes and the
        // other row would fail.
        EXPECT_EQ(BsOpcode(o.name), o.op);  // names are unique
        // A 0 cannot be a real length, since the opcode itself takes one byte.
        if (kLength[o.op] == 0)
            continue;
        const std::vector<uint8_t> img = Assemble(o);
        // The first header word, low byte first, is the offset of the entry table. Its single
        // entry takes two bytes, hence the + 2 for the start of the code.
        const int nCode = img[0] | (img[1] << 8);  // the table is empty but for entry 0
        const int nStart = nCode + 2;
        EXPECT_EQ(int(img.size()) - nStart, kLength[o.op]);
        EXPECT_EQ(BsLength(img.data() + nStart, img.size() - nStart), kLength[o.op]);
        // One byte short runs past the end.
        EXPECT_EQ(BsLength(img.data() + nStart, img.size() - nStart - 1), -1);
    }
}

// emit must append exactly one instruction, because length is compared with everything from the
// label to the end of the image. It counts the opcode byte too.
struct VarCase {
    const char* what;
    std::function<void(BsAsm&)> emit;
    int length;
};

// These forms have no single length: an early operand or a list decides how many bytes follow.
// balloon_random takes 3 bytes with no text; "x" and "yy" with their terminators add 2 + 3, which
// makes 8. For xfile, 99 has the same 19 bytes as 2.
TEST(BsAssembler, VariableFormsFollowTheirSubOperand)
{
    const VarCase cases[] = {
        {"balloon_random", [](BsAsm& a) { a.Op("balloon_random", {int64_t(2), std::vector<std::string>{"x", "yy"}}); }, 8},
        {"balloon_random, no text", [](BsAsm& a) { a.Op("balloon_random", {int64_t(0), std::vector<std::string>{}}); }, 3},
        {"member_loop 0", [](BsAsm& a) { a.Op("member_loop", {int64_t(0)}); }, 2},
        {"member_loop 2", [](BsAsm& a) { a.Op("member_loop", {int64_t(2), int64_t(100)}); }, 4},
        {"model_material_flags 1",
         [](BsAsm& a) { a.Op("model_material_flags", {int64_t(1), int64_t(255), int64_t(0), int64_t(0x10)}); }, 8},
        {"model_material_flags 2", [](BsAsm& a) { a.Op("model_material_flags", {int64_t(2), int64_t(255), int64_t(0)}); }, 4},
        {"xfile 1", [](BsAsm& a) { a.Op("xfile", {int64_t(1), int64_t(0), std::string("ab")}); }, 6},
        {"xfile 13",
         [](BsAsm& a) { a.Op("xfile", {int64_t(13), int64_t(1), int64_t(255), int64_t(1), int64_t(2), int64_t(3), int64_t(50)}); },
         23},
        {"xfile 2", [](BsAsm& a) { a.Op("xfile", {int64_t(2), int64_t(0), int64_t(5), int64_t(0), int64_t(0), int64_t(0)}); }, 19},
        {"xfile 99", [](BsAsm& a) { a.Op("xfile", {int64_t(99), int64_t(0), int64_t(0), int64_t(0), int64_t(0), int64_t(0)}); }, 19},
    };
    for (const VarCase& c : cases) {
        SCOPED_TRACE(c.what);
        BsAsm a;
        BsLabel l = a.Label();
        a.Entry(0, l).Bind(l);
        c.emit(a);
        const std::vector<uint8_t> img = a.Image();
        // The label was bound just before emit, so its offset is the first byte of the instruction
        // under test.
        const int nStart = a.At(l);
        EXPECT_EQ(int(img.size()) - nStart, c.length);
        EXPECT_EQ(BsLength(img.data() + nStart, img.size() - nStart), c.length);
    }
}

// Walks the image in the order it is laid out, each offset worked out from the one before: header,
// anchors, linked objects, entry table, code.
TEST(BsAssembler, TheImageHasHeaderAnchorsLinkedObjectEntriesAndCode)
{
    BsAsm a;
    BsLabel idle = a.Label(), walk = a.Label();
    a.Anchors({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}).Linked(12, {"Frame_a"});
    // Only entries 1 and 3 are given. The table still runs from 0 to 3, with 0xFFFF in the gaps,
    // so it takes four words or 8 bytes.
    a.Entry(1, idle).Entry(3, walk);
    // walk is bound first and jumps to idle, which has no position yet, so this also covers a
    // forward reference that is filled in later.
    a.Bind(walk).Op("jump", {idle}).Bind(idle).Op("wait_set", {Milli(1.5)}).Op("end");
    const std::vector<uint8_t> img = a.Image();
    auto word = [&](int at) { return img[size_t(at)] | (img[size_t(at) + 1] << 8); };
    // The header is three words holding the offsets of the entry table, the anchors and the linked
    // objects, which is why the anchors start at 6.
    const int e = word(0), an = word(2), li = word(4);
    EXPECT_EQ(an, 6);
    EXPECT_EQ(img[size_t(an) + 15], 16);
    EXPECT_EQ(li, an + 16);
    EXPECT_EQ(img[size_t(li)], 12);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&img[size_t(li) + 1])), "Frame_a");
    // One byte for the 12, eight for "Frame_a" with its terminator, and one more byte that closes
    // the list.
    EXPECT_EQ(e, li + 1 + 8 + 1);
    EXPECT_EQ(word(e), 0xFFFF);
    EXPECT_EQ(word(e + 2), a.At(idle));
    EXPECT_EQ(word(e + 4), 0xFFFF);
    EXPECT_EQ(word(e + 6), a.At(walk));
    EXPECT_EQ(a.CodeBase(), e + 8);
    // Milli(1.5) is stored as 1500. wait_set takes 5 bytes, an opcode and a four-byte number, so
    // end sits at idle + 5.
    EXPECT_EQ(BsDisassemble(img, a.At(walk)), std::to_string(a.At(walk)) + ": jump " + std::to_string(a.At(idle)) +
                                                  "\n" + std::to_string(a.At(idle)) + ": wait_set 1500\n" +
                                                  std::to_string(a.At(idle) + 5) + ": end\n");
}

TEST(BsAssembler, ChipListsComeBeforeTheAnchors)
{
    BsAsm a;
    a.Chips({{0x10002, 0x10003}}, {"model"});
    const std::vector<uint8_t> img = a.Image();
    // The anchors move to offset 25: 6 header bytes, 8 for the two chip numbers, 4 more, 6 for
    // "model" with its terminator, and 1 at the end.
    EXPECT_EQ(img[2] | (img[3] << 8), 6 + 8 + 4 + 6 + 1);
    // Offset 14 is 6 + 8, the first byte behind the two chip numbers.
    EXPECT_EQ(img[14], 0xFF);
}

// Wrong names and operand counts throw at the Op call. An unbound label or too much code shows
// only when Image() is called, since a label may be bound after its use.
TEST(BsAssembler, MistakesAreCaught)
{
    BsAsm a;
    EXPECT_THROW(a.Op("no_such_op"), std::logic_error);
    EXPECT_THROW(a.Op("jump"), std::logic_error);
    EXPECT_THROW(a.Op("nop", {int64_t(1)}), std::logic_error);
    EXPECT_THROW(a.Op("cutin", {int64_t(1)}), std::logic_error);
    BsAsm unbound;
    BsLabel l = unbound.Label();
    unbound.Op("jump", {l});
    EXPECT_THROW(unbound.Image(), std::logic_error);
    BsAsm big;
    for (int i = 0; i < 20000; ++i)
        big.Op("nop");
    // length_error derives from logic_error, so this asks for the narrower type: the size is at
    // fault, not the instructions.
    EXPECT_THROW(big.Image(), std::length_error);
}

// 200 is above the 178 opcodes, so its length is unknown and the listing ends there; the valid nop
// behind it is not printed. In the second case wait_set needs 5 bytes and has 3.
TEST(BsAssembler, TheDisassemblerStopsAtBadBytes)
{
    const std::vector<uint8_t> img = {104, 200, 104};
    EXPECT_EQ(BsDisassemble(img, 0), "0: nop\n1: byte 200\n");
    const std::vector<uint8_t> cut = {6, 1, 2};
    EXPECT_EQ(BsDisassemble(cut, 0), "0: wait_set <truncated>\n");
}

}  // namespace
