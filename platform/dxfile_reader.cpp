// Reader of ".x" files: text, binary and MSZIP-compressed forms, into a tree
// of data objects laid out by their templates.
#include "dxfile_reader.h"
#include "com_ptr.h"
#include "win_file.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <strings.h>

namespace vrn::xfile {
namespace {

// ParseObject calls itself for each nested object, so this bounds its stack use. Top-level objects
// are depth 0, so depth 64 still passes and 65 fails.
constexpr int kMaxObjectDepth = 64;
// A template can name itself as a member type, directly or through others; this is what ends that
// recursion in ReadTemplateData and PrimCount.
constexpr int kMaxTemplateDepth = 16;
// The limit also keeps the 32-bit offsets and sizes stored in the spans from overflowing.
constexpr size_t kMaxDataBytes = size_t(256) << 20; // per object
// Applied both to a file read from disk and to the total size that a compressed file declares.
constexpr size_t kMaxFileBytes = size_t(512) << 20; // decompressed image

// The lexers do not emit End; it is only the default kind of a fresh Token. The parser sees the
// end of input when its position reaches the size of the token list.
enum class Tok : uint8_t { Name, String, Int, Float, Guid, Punct, End };

// Numbers fill both i and f, so the parser can store "1" into a FLOAT member or "3.0" into a DWORD
// without caring how it was written.
struct Token {
    Tok kind = Tok::End;
    char punct = 0;
    uint32_t text = 0; // index into the string pool (Name, String) or the GUIDs
    int64_t i = 0;
    double f = 0;
};
// Kept small: a text file has a token per number.
static_assert(sizeof(Token) <= 24);

// What both lexers produce. Text and binary files end up as the same token stream, so a single
// parser serves the two.
struct Lexed {
    std::vector<Token> toks;
    std::vector<std::string> pool;
    std::vector<GUID> guids;
};

void Log(const char* what) { std::fprintf(stderr, "xfile: %s\n", what); }

// The dot is listed here, but LexText treats it apart, because it can also belong to a number or a
// name.
bool IsPunct(char c)
{
    return c == '{' || c == '}' || c == '(' || c == ')' || c == '[' || c == ']' || c == '<' || c == '>' ||
           c == ',' || c == ';' || c == '.';
}

int HexVal(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "3D82AB43-62DA-11cf-AB39-0020AF71E433"
bool ParseGuidText(const std::string& s, GUID& g)
{
    // Settling the length and the dashes first means the fixed indices below cannot leave the
    // string.
    if (s.size() != 36 || s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-')
        return false;
    uint8_t b[16];
    // Index of the first hex digit of each byte, stepping over the dashes: the dash at 8 puts byte
    // 4 at index 9.
    static const int pos[16] = {0, 2, 4, 6, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 32, 34};
    for (int k = 0; k < 16; ++k) {
        int hi = HexVal(s[pos[k]]), lo = HexVal(s[pos[k] + 1]);
        if (hi < 0 || lo < 0)
            return false;
        b[k] = uint8_t(hi * 16 + lo);
    }
    // The first three fields are numbers written high digit first, so they are put together by
    // shifts: "3D82AB43" gives 0x3D82AB43. The last eight bytes are kept in the order written.
    g.Data1 = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    g.Data2 = uint16_t(b[4] << 8 | b[5]);
    g.Data3 = uint16_t(b[6] << 8 | b[7]);
    std::memcpy(g.Data4, b + 8, 8);
    return true;
}

// Returns an index and not a pointer, because the pool may move its strings as it grows. Equal
// texts are stored again, not shared.
uint32_t AddText(Lexed& lx, std::string s)
{
    lx.pool.push_back(std::move(s));
    return uint32_t(lx.pool.size() - 1);
}

// Cuts the text into tokens without checking their order or nesting, which is the parser's work.
// The order of the tests matters: a GUID is tried before its '<' can count as punctuation, and a
// number before a name.
HRESULT LexText(const uint8_t* p, size_t n, Lexed& lx)
{
    size_t i = 0;
    while (i < n) {
        char c = char(p[i]);
        // NUL counts as blank, so a terminator or padding after the text makes no token.
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0' || c == '\f' || c == '\v') {
            ++i;
            continue;
        }
        // Comments are recognised only where a token would start. A '#' inside a word stays part
        // of it, which the number forms such as "-1.#IND00" depend on.
        if (c == '#' || (c == '/' && i + 1 < n && p[i + 1] == '/')) {
            while (i < n && p[i] != '\n')
                ++i;
            continue;
        }
        Token t;
        // The search for '>' gives up after 64 characters. If no valid GUID is found, nothing has
        // been consumed and the '<' is handled as plain punctuation below.
        if (c == '<') {
            size_t e = i + 1;
            while (e < n && p[e] != '>' && e - i < 64)
                ++e;
            std::string s(reinterpret_cast<const char*>(p) + i + 1, e - i - 1);
            // Spaces and tabs inside the brackets are dropped before the strict 36-character
            // check, so "< 3D82... >" is accepted too.
            s.erase(std::remove_if(s.begin(), s.end(), [](char ch) { return ch == ' ' || ch == '\t'; }),
                    s.end());
            GUID g{};
            if (e < n && p[e] == '>' && ParseGuidText(s, g)) {
                t.kind = Tok::Guid;
                t.text = uint32_t(lx.guids.size());
                lx.guids.push_back(g);
                lx.toks.push_back(t);
                i = e + 1;
                continue;
            }
        }
        // A dot directly before a digit starts a number such as ".5"; any other dot found here is
        // punctuation, so "..." gives three tokens.
        if (IsPunct(c) && !(c == '.' && i + 1 < n && p[i + 1] >= '0' && p[i + 1] <= '9')) {
            t.kind = Tok::Punct;
            t.punct = c;
            lx.toks.push_back(t);
            ++i;
            continue;
        }
        // A string runs to the next quote with no escape sequences, so a backslash in a path is
        // kept as it is, and the text may span lines.
        if (c == '"') {
            size_t e = i + 1;
            while (e < n && p[e] != '"')
                ++e;
            if (e >= n) {
                Log("unterminated string");
                return DXFILEERR_PARSEERROR;
            }
            t.kind = Tok::String;
            t.text = AddText(lx, std::string(reinterpret_cast<const char*>(p) + i + 1, e - i - 1));
            lx.toks.push_back(t);
            i = e + 1;
            continue;
        }
        size_t e = i;
        while (e < n) {
            char d = char(p[e]);
            if (d == ' ' || d == '\t' || d == '\r' || d == '\n' || d == '\0' || d == '"' || d == '\f' ||
                d == '\v')
                break;
            // The dot does not end a word, which keeps "1.5" in one piece; the other punctuation
            // does, so "1.5;" ends before the semicolon.
            if (IsPunct(d) && d != '.')
                break;
            ++e;
        }
        std::string s(reinterpret_cast<const char*>(p) + i, e - i);
        i = e;
        // The first character only suggests a number. The conversions below decide, and a word
        // they do not accept can still become a name.
        bool numeric = !s.empty() && (std::isdigit(uint8_t(s[0])) || s[0] == '-' || s[0] == '+' || s[0] == '.');
        if (numeric) {
            char* end = nullptr;
            bool isFloat = s.find_first_of(".eE") != std::string::npos;
            if (!isFloat) {
                long long v = std::strtoll(s.c_str(), &end, 10);
                // The whole word must be digits. For "2nd", strtoll stops at the 'n', so the word
                // falls through and becomes a name.
                if (end && *end == '\0') {
                    t.kind = Tok::Int;
                    t.i = v;
                    t.f = double(v);
                    lx.toks.push_back(t);
                    continue;
                }
            } else {
                double v = std::strtod(s.c_str(), &end);
                if (end && end != s.c_str()) {
                    // Exporters write NaN forms like "-1.#IND00"; the number part stands.
                    t.kind = Tok::Float;
                    t.f = std::isfinite(v) ? v : 0.0;
                    // Converting a double outside the int64 range is undefined in C++, so the
                    // integer view of such a value is set to 0.
                    t.i = (std::isfinite(v) && std::fabs(v) < 9e18) ? int64_t(v) : 0;
                    lx.toks.push_back(t);
                    // For "-1.#IND00", strtod reads -1 and leaves "#IND00", whose characters are
                    // all in the accepted set. For "1.5x" the leftover 'x' is not, and the file is
                    // refused.
                    if (*end != '\0' && std::strspn(end, "#INDQNAFinf0123456789") != std::strlen(end)) {
                        Log("malformed number");
                        return DXFILEERR_PARSEERROR;
                    }
                    continue;
                }
            }
        }
        // A run of dots is punctuation (open template restriction "...").
        if (s.find_first_not_of('.') == std::string::npos) {
            for (size_t k = 0; k < s.size(); ++k) {
                t.kind = Tok::Punct;
                t.punct = '.';
                lx.toks.push_back(t);
            }
            continue;
        }
        t.kind = Tok::Name;
        t.text = AddText(lx, std::move(s));
        lx.toks.push_back(t);
    }
    return S_OK;
}

// Turns 16-bit token codes and their payloads into the same tokens LexText makes. The flag doubles
// comes from the file header and sets the width of the values in float lists. Values are copied
// out byte by byte, since nothing in the stream is aligned.
HRESULT LexBinary(const uint8_t* p, size_t n, bool doubles, Lexed& lx)
{
    size_t i = 0;
    // Written as a subtraction because i never exceeds n, so a huge length from the file cannot
    // overflow the sum. rd16 and rd32 do no checking themselves; each use needs this test first.
    auto need = [&](size_t k) { return n - i >= k; };
    auto rd16 = [&]() { uint16_t v; std::memcpy(&v, p + i, 2); i += 2; return v; };
    auto rd32 = [&]() { uint32_t v; std::memcpy(&v, p + i, 4); i += 4; return v; };
    while (i < n) {
        if (!need(2)) {
            Log("truncated binary token");
            return DXFILEERR_PARSEERROR;
        }
        uint16_t code = rd16();
        Token t;
        switch (code) {
        case 1:   // name
        case 2: { // string
            if (!need(4))
                return DXFILEERR_PARSEERROR;
            uint32_t len = rd32();
            if (!need(len)) {
                Log("binary name or string runs past the end");
                return DXFILEERR_PARSEERROR;
            }
            t.kind = code == 1 ? Tok::Name : Tok::String;
            t.text = AddText(lx, std::string(reinterpret_cast<const char*>(p) + i, len));
            i += len;
            lx.toks.push_back(t);
            if (code == 2) { // followed by its terminator token
                if (!need(2))
                    return DXFILEERR_PARSEERROR;
                // If the code after the string is no separator, it belongs to the next token, and
                // the position steps back so that the main loop reads it.
                uint16_t term = rd16();
                if (term == 19 || term == 20) {
                    t = Token{};
                    t.kind = Tok::Punct;
                    t.punct = term == 19 ? ',' : ';';
                    lx.toks.push_back(t);
                } else {
                    i -= 2;
                }
            }
            break;
        }
        case 3:
            if (!need(4))
                return DXFILEERR_PARSEERROR;
            t.kind = Tok::Int;
            // Read as unsigned, so the bytes FF FF FF FF give 4294967295. Storing it into an
            // SDWORD member keeps only the low four bytes, which read as -1 again.
            t.i = rd32();
            t.f = double(t.i);
            lx.toks.push_back(t);
            break;
        case 5:
            // One test covers the reads below: 4 + 2 + 2 + 8 bytes.
            if (!need(16))
                return DXFILEERR_PARSEERROR;
            t.kind = Tok::Guid;
            GUID g;
            g.Data1 = rd32();
            g.Data2 = rd16();
            g.Data3 = rd16();
            std::memcpy(g.Data4, p + i, 8);
            i += 8;
            t.text = uint32_t(lx.guids.size());
            lx.guids.push_back(g);
            lx.toks.push_back(t);
            break;
        case 6:
        case 7: {
            if (!need(4))
                return DXFILEERR_PARSEERROR;
            uint32_t count = rd32();
            size_t each = code == 6 ? 4 : (doubles ? 8 : 4);
            // Dividing the bytes left avoids an overflowing product and limits the reserve below
            // to what the data can hold: 100 doubles need 800 bytes after the count.
            if (count > (n - i) / each) {
                Log("binary list runs past the end");
                return DXFILEERR_PARSEERROR;
            }
            lx.toks.reserve(lx.toks.size() + count);
            // Each list element becomes a token of its own with no separators between them. The
            // parser accepts that because it treats separators as optional before a value.
            for (uint32_t k = 0; k < count; ++k) {
                Token v;
                if (code == 6) {
                    v.kind = Tok::Int;
                    v.i = rd32();
                    v.f = double(v.i);
                } else {
                    v.kind = Tok::Float;
                    if (doubles) {
                        double d;
                        std::memcpy(&d, p + i, 8);
                        i += 8;
                        v.f = d;
                    } else {
                        float f;
                        std::memcpy(&f, p + i, 4);
                        i += 4;
                        v.f = f;
                    }
                    // A NaN or infinity becomes 0, as for text, so the parser and the integer
                    // conversion below see finite values only.
                    if (!std::isfinite(v.f))
                        v.f = 0;
                    v.i = std::fabs(v.f) < 9e18 ? int64_t(v.f) : 0;
                }
                lx.toks.push_back(v);
            }
            break;
        }
        default: {
            static const struct { uint16_t code; char c; } puncts[] = {
                {10, '{'}, {11, '}'}, {12, '('}, {13, ')'}, {14, '['}, {15, ']'}, {16, '<'},
                {17, '>'}, {18, '.'}, {19, ','}, {20, ';'}};
            // Keywords become ordinary names, so the parser compares "template" or "DWORD" in the
            // same way for both file forms.
            static const struct { uint16_t code; const char* s; } words[] = {
                {31, "template"}, {40, "WORD"},   {41, "DWORD"},  {42, "FLOAT"},   {43, "DOUBLE"},
                {44, "CHAR"},     {45, "UCHAR"},  {46, "SWORD"},  {47, "SDWORD"},  {48, "void"},
                {49, "LPSTR"},    {50, "unicode"}, {51, "cstring"}, {52, "array"}};
            bool done = false;
            for (auto& pc : puncts)
                if (pc.code == code) {
                    t.kind = Tok::Punct;
                    t.punct = pc.c;
                    done = true;
                }
            for (auto& w : words)
                if (w.code == code) {
                    t.kind = Tok::Name;
                    t.text = AddText(lx, w.s);
                    done = true;
                }
            if (!done) {
                Log("unknown binary token");
                return DXFILEERR_PARSEERROR;
            }
            lx.toks.push_back(t);
        }
        }
    }
    return S_OK;
}

// MSZIP: u32 total size (with the 16-byte header), then blocks of
// u16 unpacked size, u16 packed size, "CK" + raw deflate; each block may
// refer back into the previous block's output.
HRESULT Inflate(const uint8_t* p, size_t n, std::vector<uint8_t>& out)
{
    if (n < 4)
        return DXFILEERR_BADFILE;
    uint32_t total;
    std::memcpy(&total, p, 4);
    // The lower limit keeps the subtraction of the header size from wrapping below zero.
    if (total < 16 || total > kMaxFileBytes) {
        Log("compressed file declares a bad size");
        return DXFILEERR_BADFILE;
    }
    size_t want = total - 16;
    out.clear();
    // The declared size is only a claim, so at most 64 MB is set aside at first; beyond that the
    // buffer grows as blocks really arrive.
    out.reserve(std::min<size_t>(want, size_t(64) << 20));
    size_t i = 4;
    size_t prevStart = 0;
    while (out.size() < want) {
        if (n - i < 4) {
            Log("compressed file is truncated");
            return DXFILEERR_BADFILE;
        }
        uint16_t unpacked, packed;
        std::memcpy(&unpacked, p + i, 2);
        std::memcpy(&packed, p + i + 2, 2);
        i += 4;
        // The packed size includes the two "CK" bytes, hence the minimum of 2. The order of the
        // tests matters: the length is checked before p[i] and p[i + 1] are read. Refusing an
        // unpacked size of 0 makes each accepted block add output.
        if (packed < 2 || n - i < packed || p[i] != 'C' || p[i + 1] != 'K' || unpacked == 0) {
            Log("bad compressed block");
            return DXFILEERR_BADFILE;
        }
        size_t start = out.size();
        out.resize(start + unpacked);
        z_stream zs{};
        // Negative window bits tell zlib to expect raw deflate data, without its own header and
        // checksum.
        if (inflateInit2(&zs, -15) != Z_OK)
            return DXFILEERR_BADALLOC;
        if (start > 0) {
            // Each block is a separate deflate stream, so the previous block's output is handed
            // over as its dictionary. After a first block of 32768 bytes, start is 32768 and
            // prevStart 0, which gives the full 32768. The pointer is taken after the resize,
            // which may have moved the buffer.
            size_t dictLen = std::min<size_t>(start - prevStart, 32768);
            inflateSetDictionary(&zs, out.data() + start - dictLen, uInt(dictLen));
        }
        zs.next_in = const_cast<Bytef*>(p + i + 2);
        zs.avail_in = packed - 2;
        zs.next_out = out.data() + start;
        zs.avail_out = unpacked;
        int rc = inflate(&zs, Z_FINISH);
        size_t got = unpacked - zs.avail_out;
        inflateEnd(&zs);
        // Z_BUF_ERROR and Z_OK can simply mean that the output filled up before the end marker was
        // read, so they pass. The byte count is the real test.
        if ((rc != Z_STREAM_END && rc != Z_BUF_ERROR && rc != Z_OK) || got != unpacked) {
            Log("compressed block does not inflate");
            return DXFILEERR_BADFILE;
        }
        prevStart = start;
        i += packed;
    }
    // The loop stops at or beyond the wanted size, so this catches a last block that overshoots
    // it.
    if (out.size() != want) {
        Log("compressed blocks exceed the declared size");
        return DXFILEERR_BADFILE;
    }
    return S_OK;
}

// Compares without regard to case. Prim::None tells the caller to take the name as that of another
// template.
Prim PrimOf(const std::string& s)
{
    static const struct { const char* n; Prim p; } table[] = {
        {"WORD", Prim::Word},     {"DWORD", Prim::Dword},   {"FLOAT", Prim::Float},   {"DOUBLE", Prim::Double},
        {"CHAR", Prim::Char},     {"UCHAR", Prim::Uchar},   {"BYTE", Prim::Uchar},    {"SWORD", Prim::Sword},
        {"SDWORD", Prim::Sdword}, {"STRING", Prim::String}, {"LPSTR", Prim::String},  {"unicode", Prim::String},
        {"cstring", Prim::String}, {"ULONGLONG", Prim::None}};
    for (auto& e : table)
        if (strcasecmp(e.n, s.c_str()) == 0)
            return e.p;
    return Prim::None;
}

// The size of a value inside an object's data block. A string is stored there as a pointer, so the
// offsets of members after it depend on the platform's pointer size. The default covers the
// four-byte types.
uint32_t PrimSize(Prim p)
{
    switch (p) {
    case Prim::Word:
    case Prim::Sword:
        return 2;
    case Prim::Char:
    case Prim::Uchar:
        return 1;
    case Prim::Double:
        return 8;
    case Prim::String:
        return uint32_t(sizeof(char*));
    default:
        return 4;
    }
}

// Recursive descent over the token list, with pos_ as the one cursor its methods share. Templates
// go into the map and objects into the document, and an object can only use templates known by the
// time it is read. A failure leaves both partly filled, so callers pass copies they can throw
// away.
class Parser {
public:
    Parser(const Lexed& lx, TemplateMap& tm, Document& doc) : lx_(lx), tm_(tm), doc_(doc) {}

    HRESULT Run()
    {
        while (pos_ < lx_.toks.size()) {
            const Token& t = lx_.toks[pos_];
            if (t.kind == Tok::Punct && (t.punct == ';' || t.punct == ',')) {
                ++pos_;
                continue;
            }
            // ParseObject reads the current token as a name without testing its kind, so that has
            // to be settled here.
            if (t.kind != Tok::Name)
                return Fail("expected a template or a data object");
            if (Text(t) == "template") {
                ++pos_;
                HRESULT hr = ParseTemplate();
                if (FAILED(hr))
                    return hr;
                continue;
            }
            Object* o = nullptr;
            HRESULT hr = ParseObject(0, o);
            if (FAILED(hr))
                return hr;
            doc_.top.push_back(o);
        }
        return S_OK;
    }

private:
    const Lexed& lx_;
    TemplateMap& tm_;
    Document& doc_;
    size_t pos_ = 0;
    // Bounds the template expansion work (templates can refer to each other
    // without consuming data).
    size_t work_ = 0;
    // Grows with the input, plus a fixed part so that small files can use large templates: 1000
    // tokens allow 108000 steps. The initialiser reads lx_, which must therefore stay declared
    // before it.
    size_t workLimit_ = lx_.toks.size() * 8 + 100000;

    // Valid for Name and String tokens only; in a Guid token the same field indexes the GUID list.
    const std::string& Text(const Token& t) const { return lx_.pool[t.text]; }
    const Token* Peek() const { return pos_ < lx_.toks.size() ? &lx_.toks[pos_] : nullptr; }
    bool IsP(char c) const
    {
        const Token* t = Peek();
        return t && t->kind == Tok::Punct && t->punct == c;
    }
    // Moves the cursor only on a match, so it serves both for optional punctuation and, with Fail,
    // for required punctuation.
    bool Eat(char c)
    {
        if (!IsP(c))
            return false;
        ++pos_;
        return true;
    }
    HRESULT Fail(const char* why)
    {
        char buf[160];
        std::snprintf(buf, sizeof buf, "parse error at token %zu: %s", pos_, why);
        Log(buf);
        return DXFILEERR_PARSEERROR;
    }
    // Separators carry no meaning for the data: the templates say how many values follow, so runs
    // such as ";;," are skipped whole.
    void SkipSeparators()
    {
        while (IsP(',') || IsP(';'))
            ++pos_;
    }

    // Tries the exact spelling first and then scans the map ignoring case. The shared pointer
    // keeps a template alive for its user even if a later definition replaces it in the map.
    std::shared_ptr<const Template> Find(const std::string& name) const
    {
        auto it = tm_.find(name);
        if (it != tm_.end())
            return it->second;
        for (auto& [k, v] : tm_)
            if (strcasecmp(k.c_str(), name.c_str()) == 0)
                return v;
        return nullptr;
    }

    // Starts just after the word "template". Member types are stored by name and not looked up
    // here, so a template may mention one that is defined later, as long as it exists when data is
    // read.
    HRESULT ParseTemplate()
    {
        const Token* t = Peek();
        if (!t || t->kind != Tok::Name)
            return Fail("template without a name");
        auto tp = std::make_shared<Template>();
        tp->name = Text(*t);
        ++pos_;
        if (!Eat('{'))
            return Fail("template without '{'");
        if ((t = Peek()) && t->kind == Tok::Guid) {
            tp->guid = lx_.guids[t->text];
            ++pos_;
        }
        for (;;) {
            t = Peek();
            if (!t)
                return Fail("template not closed");
            if (t->kind == Tok::Punct && t->punct == '}') {
                ++pos_;
                break;
            }
            // Of a restriction list only the dots are recorded, as the open flag. Type names and
            // GUIDs, as in "[Animation <...>]", are passed over.
            if (t->kind == Tok::Punct && t->punct == '[') {
                ++pos_;
                while (!IsP(']')) {
                    const Token* r = Peek();
                    if (!r)
                        return Fail("restriction not closed");
                    if (r->kind == Tok::Punct && r->punct == '.')
                        tp->open = true;
                    ++pos_;
                }
                ++pos_;
                continue;
            }
            if (t->kind == Tok::Punct && (t->punct == ';' || t->punct == ',')) {
                ++pos_;
                continue;
            }
            if (t->kind != Tok::Name)
                return Fail("bad template member");
            Member m;
            bool isArray = Text(*t) == "array";
            if (isArray)
                ++pos_;
            t = Peek();
            if (!t || t->kind != Tok::Name)
                return Fail("template member without a type");
            m.typeName = Text(*t);
            m.prim = PrimOf(m.typeName);
            ++pos_;
            if ((t = Peek()) && t->kind == Tok::Name) {
                m.name = Text(*t);
                ++pos_;
            }
            // One round per dimension. A name in the brackets refers to a member whose value is
            // known only in the data, so it is kept as text and resolved by ReadTemplateData.
            while (isArray && Eat('[')) {
                Dim d;
                t = Peek();
                if (!t)
                    return Fail("array dimension missing");
                if (t->kind == Tok::Int) {
                    if (t->i < 0 || t->i > 0x7fffffff)
                        return Fail("bad array dimension");
                    d.count = uint32_t(t->i);
                } else if (t->kind == Tok::Name) {
                    d.ref = Text(*t);
                } else {
                    return Fail("bad array dimension");
                }
                ++pos_;
                if (!Eat(']'))
                    return Fail("array dimension not closed");
                m.dims.push_back(std::move(d));
            }
            if (isArray && m.dims.empty())
                return Fail("array without a dimension");
            if (!Eat(';'))
                return Fail("template member without ';'");
            tp->members.push_back(std::move(m));
        }
        // A template of the same name is replaced, while objects already read keep the definition
        // they were laid out with.
        tm_[tp->name] = tp;
        return S_OK;
    }

    // Takes one value from the tokens and appends it to the object's data. Values are packed
    // without padding: a DWORD after a single WORD sits at offset 2.
    HRESULT ReadPrim(Prim p, Object& o)
    {
        SkipSeparators();
        const Token* t = Peek();
        if (!t)
            return Fail("data ends early");
        uint8_t buf[8];
        uint32_t size = PrimSize(p);
        if (p == Prim::String) {
            if (t->kind != Tok::String && t->kind != Tok::Name)
                return Fail("expected a string");
            // The object keeps its own copy of the text and the data block holds a pointer to it.
            // The container must therefore not move its strings when more are added, or earlier
            // pointers would dangle.
            o.strings.push_back(Text(*t));
            const char* s = o.strings.back().c_str();
            std::memcpy(buf, &s, sizeof s);
        } else if (t->kind == Tok::Int || t->kind == Tok::Float) {
            switch (p) {
            case Prim::Float: {
                float f = float(t->f);
                // A double such as 1e300 does not fit a float, and the overflow is stored as 0 and
                // not as infinity.
                if (!std::isfinite(f))
                    f = 0;
                std::memcpy(buf, &f, 4);
                break;
            }
            case Prim::Double:
                std::memcpy(buf, &t->f, 8);
                break;
            default: {
                // Keeps the low bytes: -1 as a WORD gives FF FF, and 70000 gives 4464. A number
                // written as 3.7 is stored as 3, through the token's integer view.
                uint64_t v = uint64_t(t->i);
                std::memcpy(buf, &v, size); // little-endian truncation
            }
            }
        } else {
            return Fail("expected a number");
        }
        ++pos_;
        if (o.data.size() + size > kMaxDataBytes)
            return Fail("data object too large");
        o.data.insert(o.data.end(), buf, buf + size);
        return S_OK;
    }

    // Number of primitive values one instance of a member type holds (to
    // bound array counts by what the file can still supply).
    size_t PrimCount(const Member& m, int depth)
    {
        // An unknown type, too great a depth or spent work also counts as 1; ReadTemplateData
        // meets the same condition later and reports it properly.
        if (m.prim != Prim::None)
            return 1;
        auto t = Find(m.typeName);
        if (!t || depth > kMaxTemplateDepth || ++work_ > workLimit_)
            return 1;
        size_t n = 0;
        // Arrays inside the type are left out because they may be empty, so the result is a lower
        // limit: 3 for a type of three FLOATs, 1 for a count followed by the array it sizes.
        for (auto& sub : t->members)
            if (sub.dims.empty())
                n += PrimCount(sub, depth + 1);
        return n;
    }

    // Reads a value for each member in template order and calls itself for members that are
    // templates. With top set, each member's place in the data is recorded; nested members get no
    // span of their own and are reached through the outer one.
    HRESULT ReadTemplateData(const Template& t, Object& o, int depth, bool top)
    {
        if (depth > kMaxTemplateDepth)
            return Fail("templates nest too deeply");
        if (++work_ > workLimit_)
            return Fail("templates expand too far");
        // Integer members read so far, for arrays sized by them (few per template).
        std::vector<std::pair<const std::string*, int64_t>> scalars;
        for (const Member& m : t.members) {
            uint32_t start = uint32_t(o.data.size());
            uint64_t count = 1;
            for (const Dim& d : m.dims) {
                uint64_t c = d.count;
                if (!d.ref.empty()) {
                    // Searches backwards, so the latest of several members with the same name
                    // gives the size. The list belongs to this call, so an array cannot be sized
                    // by a member of an enclosing or nested template.
                    auto it = std::find_if(scalars.rbegin(), scalars.rend(),
                                           [&](const auto& e) { return *e.first == d.ref; });
                    if (it == scalars.rend())
                        return Fail("array sized by an unknown member");
                    if (it->second < 0)
                        return Fail("negative array size");
                    c = uint64_t(it->second);
                }
                // Dimensions multiply, so [2][3] reads 6 values. Both factors fit in 32 bits, so
                // the product cannot overflow 64 bits before the limit below is tested.
                count *= c;
                if (count > 0xffffffffu)
                    return Fail("array too large");
            }
            size_t per = PrimCount(m, depth);
            size_t left = lx_.toks.size() - pos_;
            // Each value needs at least one token, so 300 tokens left allow at most 100 elements
            // of three values. Elements that need no values at all would pass any such test and
            // get a fixed limit. The check also runs for plain members, whose count is 1.
            if (per > 0 ? count > left / per : count > 65536) {
                char why[96];
                std::snprintf(why, sizeof why, "array of %llu exceeds the data left",
                              static_cast<unsigned long long>(count));
                return Fail(why);
            }
            for (uint64_t k = 0; k < count; ++k) {
                if (m.prim != Prim::None) {
                    HRESULT hr = ReadPrim(m.prim, o);
                    if (FAILED(hr))
                        return hr;
                    // Only single integer members are remembered as possible array sizes; arrays,
                    // strings and floats are not.
                    if (m.dims.empty() && m.prim != Prim::String && m.prim != Prim::Float &&
                        m.prim != Prim::Double) {
                        int64_t v = 0;
                        uint32_t sz = PrimSize(m.prim);
                        // Reads the value back from the stored bytes, so that an array size agrees
                        // with what the data block holds. A WORD written as 70000 counts as 4464.
                        std::memcpy(&v, o.data.data() + o.data.size() - sz, sz);
                        // The copy leaves the upper bytes zero, so signed types need their sign
                        // restored. FF FF FF FF stays 4294967295 for a DWORD but becomes -1 for an
                        // SDWORD, which is then refused as an array size.
                        if (m.prim == Prim::Sword)
                            v = int16_t(v);
                        else if (m.prim == Prim::Sdword)
                            v = int32_t(v);
                        else if (m.prim == Prim::Char)
                            v = int8_t(v);
                        // Stores a pointer to the member's name and no copy; the caller's shared
                        // pointer keeps the template alive for the whole call.
                        scalars.emplace_back(&m.name, v);
                    }
                } else {
                    // Looked up when the data needs it, so a missing member type is an error only
                    // for files that use it, and not for an array with no elements.
                    auto sub = Find(m.typeName);
                    if (!sub) {
                        char why[128];
                        std::snprintf(why, sizeof why, "unknown member type '%.60s'", m.typeName.c_str());
                        Log(why);
                        return DXFILEERR_NOTEMPLATE;
                    }
                    HRESULT hr = ReadTemplateData(*sub, o, depth + 1, false);
                    if (FAILED(hr))
                        return hr;
                }
            }
            // An empty array is recorded too, with size 0, so GetData can still find it by name.
            if (top)
                o.spans.push_back({m.name, start, uint32_t(o.data.size() - start)});
        }
        return S_OK;
    }

    // Expects the cursor on a Name token. The order is fixed: type, optional name, '{', optional
    // GUID, the members' data, then children up to '}'. The result is assigned only on success.
    HRESULT ParseObject(int depth, Object*& out)
    {
        if (depth > kMaxObjectDepth)
            return Fail("data objects nest too deeply");
        const Token* t = Peek();
        // The type name is copied before the cursor moves on, and it is also needed for the
        // message below.
        std::string tname = Text(*t);
        ++pos_;
        auto tp = Find(tname);
        if (!tp) {
            char why[128];
            std::snprintf(why, sizeof why, "no template '%.60s'", tname.c_str());
            Log(why);
            return DXFILEERR_NOTEMPLATE;
        }
        doc_.objects.emplace_back();
        // This reference is used after nested objects have been appended, and parents keep
        // pointers to their children. The container must therefore keep its elements at fixed
        // addresses.
        Object& o = doc_.objects.back();
        o.tmpl = tp;
        if ((t = Peek()) && t->kind == Tok::Name) {
            o.name = Text(*t);
            ++pos_;
        }
        if (!Eat('{'))
            return Fail("data object without '{'");
        if ((t = Peek()) && t->kind == Tok::Guid) {
            o.guid = lx_.guids[t->text];
            o.hasGuid = true;
            ++pos_;
        }
        HRESULT hr = ReadTemplateData(*tp, o, 0, true);
        if (FAILED(hr))
            return hr;
        for (;;) {
            SkipSeparators();
            t = Peek();
            if (!t)
                return Fail("data object not closed");
            if (t->kind == Tok::Punct && t->punct == '}') {
                ++pos_;
                break;
            }
            // Braces with a name, a GUID or both refer to another object. The target is not looked
            // up here, so it may come later in the file, and a missing one shows only in
            // DataRef::Resolve.
            if (t->kind == Tok::Punct && t->punct == '{') {
                ++pos_;
                Child c;
                if ((t = Peek()) && t->kind == Tok::Name) {
                    c.refName = Text(*t);
                    ++pos_;
                }
                if ((t = Peek()) && t->kind == Tok::Guid) {
                    c.refGuid = lx_.guids[t->text];
                    c.refHasGuid = true;
                    ++pos_;
                }
                if (!Eat('}'))
                    return Fail("reference not closed");
                if (c.refName.empty() && !c.refHasGuid)
                    return Fail("empty reference");
                o.children.push_back(std::move(c));
                continue;
            }
            // A name here is the type of a nested object. It is stored in the document's object
            // list like the others, but linked only from its parent and not from top.
            if (t->kind == Tok::Name) {
                Child c;
                hr = ParseObject(depth + 1, c.obj);
                if (FAILED(hr))
                    return hr;
                o.children.push_back(std::move(c));
                continue;
            }
            return Fail("unexpected token in a data object");
        }
        out = &o;
        return S_OK;
    }
};

} // namespace

namespace {
// Changes ASCII letters only, so the result does not depend on the locale.
std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

} // namespace

// The maps hold pointers into objects, so this runs after parsing is complete, and the objects
// must stay in place from then on. Unnamed objects are left out.
void Document::BuildIndex()
{
    for (const Object& o : objects)
        if (!o.name.empty()) {
            byName_.emplace(o.name, &o);
            byLower_.emplace(Lower(o.name), &o);
        }
}

// The exact spelling wins, so "Box" and "box" can both be reached; the lower-case map is only the
// fallback. Null means that neither matched.
const Object* Document::FindByName(const std::string& name) const
{
    auto it = byName_.find(name);
    if (it != byName_.end())
        return it->second;
    it = byLower_.find(Lower(name));
    return it != byLower_.end() ? it->second : nullptr;
}

// Objects without a GUID of their own are passed over. The first match in the list is returned,
// after a scan of the objects.
const Object* Document::FindByGuid(const GUID& g) const
{
    for (const Object& o : objects)
        if (o.hasGuid && o.guid == g)
            return &o;
    return nullptr;
}

// Checks the 16-byte header, unpacks the body if needed, then runs lexer and parser. In "xof
// 0302txt 0032" the version is at byte 4, the format at 8 and the float size at 12. The templates
// passed in are usable at once, and those the data defines are added to them.
HRESULT Parse(const uint8_t* p, size_t n, TemplateMap& templates, Document& doc)
{
    if (!p || n < 16 || std::memcmp(p, "xof ", 4) != 0) {
        Log("not a DirectX file (no \"xof \" header)");
        return DXFILEERR_BADFILETYPE;
    }
    // The version only has to be four digits; its value is not compared with anything.
    if (!std::isdigit(p[4]) || !std::isdigit(p[5]) || !std::isdigit(p[6]) || !std::isdigit(p[7])) {
        Log("bad file version");
        return DXFILEERR_BADFILEVERSION;
    }
    bool doubles;
    if (std::memcmp(p + 12, "0032", 4) == 0)
        doubles = false;
    else if (std::memcmp(p + 12, "0064", 4) == 0)
        doubles = true;
    else {
        Log("bad float size");
        return DXFILEERR_BADFILEFLOATSIZE;
    }
    // Declared out here because body points into it until the lexer has finished.
    std::vector<uint8_t> unpacked;
    const uint8_t* body = p + 16;
    size_t bodyLen = n - 16;
    bool text;
    if (std::memcmp(p + 8, "txt ", 4) == 0 || std::memcmp(p + 8, "bin ", 4) == 0) {
        // The first letter alone tells text from binary, for the plain and the compressed forms
        // alike.
        text = p[8] == 't';
    } else if (std::memcmp(p + 8, "tzip", 4) == 0 || std::memcmp(p + 8, "bzip", 4) == 0) {
        text = p[8] == 't';
        HRESULT hr = Inflate(body, bodyLen, unpacked);
        if (FAILED(hr))
            return hr;
        body = unpacked.data();
        bodyLen = unpacked.size();
    } else {
        Log("unknown file format");
        return DXFILEERR_BADFILECOMPRESSIONTYPE;
    }
    Lexed lx;
    HRESULT hr = text ? LexText(body, bodyLen, lx) : LexBinary(body, bodyLen, doubles, lx);
    if (FAILED(hr))
        return hr;
    hr = Parser(lx, templates, doc).Run();
    // The index is built on success only, so name lookups are not available in a document whose
    // parse failed.
    if (SUCCEEDED(hr))
        doc.BuildIndex();
    return hr;
}

// ---- COM objects --------------------------------------------------------

namespace {

// Holds everything read from one file. The enumerator, data and reference objects share ownership
// of it, so their plain pointers into the document stay valid after the enumerator is released.
struct Shared {
    TemplateMap templates;
    Document doc;
};

template <class I>
using Com = ComObject<I>;

HRESULT CopyName(const std::string& name, LPSTR buf, LPDWORD len)
{
    if (!len)
        return E_POINTER;
    DWORD need = DWORD(name.size() + 1);
    // With no buffer, only the needed size is reported, terminator included: "Cube" needs 5, and
    // an unnamed object needs 1.
    if (!buf) {
        *len = need;
        return S_OK;
    }
    // A buffer that is too small is left untouched, and the caller learns the size it needs.
    if (*len < need) {
        *len = need;
        return DXFILEERR_BADVALUE;
    }
    std::memcpy(buf, name.c_str(), need);
    *len = need;
    return S_OK;
}

class DataRef;

// A read-only view of one parsed object with its own cursor over the children. Two Data for the
// same object therefore step through them independently.
class Data final : public Com<IDirectXFileData> {
public:
    Data(std::shared_ptr<Shared> s, const Object* o) : s_(std::move(s)), o_(o) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IDirectXFileData || riid == IID_IDirectXFileObject) {
            AddRef();
            *ppv = static_cast<IDirectXFileData*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT GetName(LPSTR buf, LPDWORD len) override { return CopyName(o_->name, buf, len); }
    // An object without a GUID succeeds as well and gives a cleared one.
    HRESULT GetId(GUID* g) override
    {
        if (!g)
            return E_POINTER;
        *g = o_->hasGuid ? o_->guid : GUID{};
        return S_OK;
    }
    // Hands out a pointer into the document and no copy. It lives as long as some object from this
    // file does, and a write through it is seen by other views of the same object. A null member
    // gives the whole block. String members yield the stored char pointer, not the characters.
    HRESULT GetData(LPCSTR member, DWORD* size, void** data) override
    {
        if (!size || !data)
            return E_POINTER;
        if (!member) {
            *size = DWORD(o_->data.size());
            *data = const_cast<uint8_t*>(o_->data.data());
            return S_OK;
        }
        // Member names are compared exactly, case included, and only the object's own template
        // members are listed.
        for (const MemberSpan& sp : o_->spans)
            if (sp.name == member) {
                *size = sp.size;
                *data = const_cast<uint8_t*>(o_->data.data()) + sp.offset;
                return S_OK;
            }
        return DXFILEERR_BADDATAREFERENCE;
    }
    // The GUID returned is that of the template the object was laid out with, and it lives inside
    // that template.
    HRESULT GetType(const GUID** g) override
    {
        if (!g)
            return E_POINTER;
        *g = &o_->tmpl->guid;
        return S_OK;
    }
    // Defined further down, because it creates DataRef objects and needs that class complete.
    HRESULT GetNextObject(LPDIRECTXFILEOBJECT* out) override;
    // The document is for reading only, so the calls that would extend it decline.
    HRESULT AddDataObject(LPDIRECTXFILEDATA) override { return E_NOTIMPL; }
    HRESULT AddDataReference(LPCSTR, const GUID*) override { return E_NOTIMPL; }
    HRESULT AddBinaryObject(LPCSTR, const GUID*, LPCSTR, LPVOID, DWORD) override { return E_NOTIMPL; }

private:
    std::shared_ptr<Shared> s_;
    const Object* o_;
    size_t next_ = 0;
};

// Stands for a child written as a reference in braces. It points into the parent's list of
// children, which no longer changes once parsing is done.
class DataRef final : public Com<IDirectXFileDataReference> {
public:
    DataRef(std::shared_ptr<Shared> s, const Child* c) : s_(std::move(s)), c_(c) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IDirectXFileDataReference || riid == IID_IDirectXFileObject) {
            AddRef();
            *ppv = static_cast<IDirectXFileDataReference*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT GetName(LPSTR buf, LPDWORD len) override { return CopyName(c_->refName, buf, len); }
    HRESULT GetId(GUID* g) override
    {
        if (!g)
            return E_POINTER;
        *g = c_->refHasGuid ? c_->refGuid : GUID{};
        return S_OK;
    }
    HRESULT Resolve(LPDIRECTXFILEDATA* out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        const Object* o = nullptr;
        // The GUID is tried first; a reference that has both falls back to its name when no object
        // carries that GUID. The new Data starts at its target's first child.
        if (c_->refHasGuid)
            o = s_->doc.FindByGuid(c_->refGuid);
        if (!o && !c_->refName.empty())
            o = s_->doc.FindByName(c_->refName);
        if (!o)
            return DXFILEERR_BADDATAREFERENCE;
        *out = new Data(s_, o);
        return S_OK;
    }

private:
    std::shared_ptr<Shared> s_;
    const Child* c_;
};

// Gives nested objects and references in file order, one per call. The caller tells the two apart
// through QueryInterface.
HRESULT Data::GetNextObject(LPDIRECTXFILEOBJECT* out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (next_ >= o_->children.size())
        return DXFILEERR_NOMOREOBJECTS;
    // The cursor only moves forward; a fresh Data for the object starts again from the first
    // child.
    const Child& c = o_->children[next_++];
    if (c.obj)
        *out = new Data(s_, c.obj);
    else
        *out = new DataRef(s_, &c);
    return S_OK;
}

// Steps through the top-level objects of one file. Lookups by GUID or name search nested objects
// too and leave the enumeration cursor where it is.
class EnumObj final : public Com<IDirectXFileEnumObject> {
public:
    explicit EnumObj(std::shared_ptr<Shared> s) : s_(std::move(s)) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IDirectXFileEnumObject) {
            AddRef();
            *ppv = this;
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT GetNextDataObject(LPDIRECTXFILEDATA* out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (next_ >= s_->doc.top.size())
            return DXFILEERR_NOMOREOBJECTS;
        *out = new Data(s_, s_->doc.top[next_++]);
        return S_OK;
    }
    HRESULT GetDataObjectById(REFGUID g, LPDIRECTXFILEDATA* out) override
    {
        if (!out)
            return E_POINTER;
        // On a miss the output is set to null as well as the error returned.
        const Object* o = s_->doc.FindByGuid(g);
        *out = o ? new Data(s_, o) : nullptr;
        return o ? S_OK : DXFILEERR_NOTFOUND;
    }
    HRESULT GetDataObjectByName(LPCSTR name, LPDIRECTXFILEDATA* out) override
    {
        if (!out || !name)
            return E_POINTER;
        const Object* o = s_->doc.FindByName(name);
        *out = o ? new Data(s_, o) : nullptr;
        return o ? S_OK : DXFILEERR_NOTFOUND;
    }

private:
    std::shared_ptr<Shared> s_;
    size_t next_ = 0;
};

// Reads in pieces until nothing more comes, so the size need not be known beforehand. An empty
// file succeeds with no bytes and is refused later by Parse, while one above the limit fails here.
bool ReadWholeFile(const char* path, std::vector<uint8_t>& out)
{
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    out.clear();
    uint8_t buf[65536];
    size_t got;
    bool ok = true;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) {
        if (out.size() + got > kMaxFileBytes) {
            ok = false;
            break;
        }
        out.insert(out.end(), buf, buf + got);
    }
    std::fclose(f);
    return ok;
}

// Holds the templates registered so far and opens files with them. Each file works on its own
// copy, so templates defined inside one file are not seen by the next.
class XFile final : public Com<IDirectXFile> {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IDirectXFile) {
            AddRef();
            *ppv = this;
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT CreateEnumObject(LPVOID src, DXFILELOADOPTIONS opts, LPDIRECTXFILEENUMOBJECT* out) override
    {
        if (!out || !src)
            return E_POINTER;
        *out = nullptr;
        std::vector<uint8_t> bytes;
        const uint8_t* p;
        size_t n;
        // The low four bits of the options choose the source; the other bits are ignored here.
        if ((opts & 0xf) == DXFILELOAD_FROMFILE) {
            // Windows paths (any case, backslashes) go through the file
            // layer's lookup; a Linux path is taken as it stands.
            std::string path = VrnResolvePath(static_cast<const char*>(src));
            if (!ReadWholeFile(path.c_str(), bytes)) {
                // The second attempt uses the path exactly as the caller gave it, for files the
                // lookup did not lead to.
                path = static_cast<const char*>(src);
                if (!ReadWholeFile(path.c_str(), bytes)) {
                    std::fprintf(stderr, "xfile: cannot read '%s'\n", static_cast<const char*>(src));
                    return DXFILEERR_FILENOTFOUND;
                }
            }
            p = bytes.data();
            n = bytes.size();
        } else if ((opts & 0xf) == DXFILELOAD_FROMMEMORY) {
            // The caller's memory is needed only during this call, because parsing copies names,
            // strings and values into the document.
            auto* m = static_cast<const DXFILELOADMEMORY*>(src);
            p = static_cast<const uint8_t*>(m->lpMemory);
            n = m->dSize;
        } else {
            return DXFILEERR_BADVALUE;
        }
        auto s = std::make_shared<Shared>();
        // Copied and not shared, so a later RegisterTemplates does not affect files that are
        // already open.
        s->templates = templates_;
        HRESULT hr = Parse(p, n, s->templates, s->doc);
        if (FAILED(hr))
            return hr;
        *out = new EnumObj(std::move(s));
        return S_OK;
    }
    HRESULT CreateSaveObject(LPCSTR, DWORD, void** out) override
    {
        if (out)
            *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT RegisterTemplates(LPVOID data, DWORD size) override
    {
        if (!data)
            return E_POINTER;
        // Parses into a copy and swaps it in at the end, so a failure halfway leaves the
        // registered templates as they were. Since the copy starts with the present set, repeated
        // calls add up, and a name that comes again takes the new definition.
        TemplateMap tm = templates_;
        Document doc;
        HRESULT hr = Parse(static_cast<const uint8_t*>(data), size, tm, doc);
        if (FAILED(hr))
            return hr;
        // Data objects have no place in a template registration, so a single one makes the whole
        // call fail.
        if (!doc.top.empty()) {
            Log("template data holds data objects");
            return DXFILEERR_BADVALUE;
        }
        templates_ = std::move(tm);
        return S_OK;
    }

private:
    TemplateMap templates_;
};

} // namespace

} // namespace vrn::xfile

// The new object knows no templates. The caller registers them first, for instance from
// D3DRM_XTEMPLATES, unless the files to be opened define all those they use.
HRESULT DirectXFileCreate(LPDIRECTXFILE* out)
{
    if (!out)
        return E_POINTER;
    *out = new vrn::xfile::XFile();
    return S_OK;
}

// The text begins right after the opening parenthesis because Parse expects "xof " at byte 0; a
// line break there would make it fail. Definitions may stand in any order, since member types are
// looked up only when data is read.
const char D3DRM_XTEMPLATES[] = R"(xof 0302txt 0032
template Header { <3D82AB43-62DA-11cf-AB39-0020AF71E433> WORD major; WORD minor; DWORD flags; }
template Vector { <3D82AB5E-62DA-11cf-AB39-0020AF71E433> FLOAT x; FLOAT y; FLOAT z; }
template Coords2d { <F6F23F44-7686-11cf-8F52-0040333594A3> FLOAT u; FLOAT v; }
template Matrix4x4 { <F6F23F45-7686-11cf-8F52-0040333594A3> array FLOAT matrix[16]; }
template ColorRGBA { <35FF44E0-6C7C-11cf-8F52-0040333594A3> FLOAT red; FLOAT green; FLOAT blue; FLOAT alpha; }
template ColorRGB { <D3E16E81-7835-11cf-8F52-0040333594A3> FLOAT red; FLOAT green; FLOAT blue; }
template IndexedColor { <1630B820-7842-11cf-8F52-0040333594A3> DWORD index; ColorRGBA indexColor; }
template Boolean { <537DA6A0-CA37-11d0-941C-0080C80CFA7B> DWORD truefalse; }
template Boolean2d { <4885AE63-78E8-11cf-8F52-0040333594A3> Boolean u; Boolean v; }
template MaterialWrap { <4885AE60-78E8-11cf-8F52-0040333594A3> Boolean u; Boolean v; }
template TextureFilename { <A42790E1-7810-11cf-8F52-0040333594A3> STRING filename; }
template Material { <3D82AB4D-62DA-11cf-AB39-0020AF71E433> ColorRGBA faceColor; FLOAT power; ColorRGB specularColor; ColorRGB emissiveColor; [...] }
template MeshFace { <3D82AB5F-62DA-11cf-AB39-0020AF71E433> DWORD nFaceVertexIndices; array DWORD faceVertexIndices[nFaceVertexIndices]; }
template MeshFaceWraps { <ED1EC5C0-C0A8-11d0-941C-0080C80CFA7B> DWORD nFaceWrapValues; array Boolean2d faceWrapValues[nFaceWrapValues]; }
template MeshTextureCoords { <F6F23F40-7686-11cf-8F52-0040333594A3> DWORD nTextureCoords; array Coords2d textureCoords[nTextureCoords]; }
template MeshMaterialList { <F6F23F42-7686-11cf-8F52-0040333594A3> DWORD nMaterials; DWORD nFaceIndexes; array DWORD faceIndexes[nFaceIndexes]; [Material <3D82AB4D-62DA-11cf-AB39-0020AF71E433>] }
template MeshNormals { <F6F23F43-7686-11cf-8F52-0040333594A3> DWORD nNormals; array Vector normals[nNormals]; DWORD nFaceNormals; array MeshFace faceNormals[nFaceNormals]; }
template MeshVertexColors { <1630B821-7842-11cf-8F52-0040333594A3> DWORD nVertexColors; array IndexedColor vertexColors[nVertexColors]; }
template Mesh { <3D82AB44-62DA-11cf-AB39-0020AF71E433> DWORD nVertices; array Vector vertices[nVertices]; DWORD nFaces; array MeshFace faces[nFaces]; [...] }
template FrameTransformMatrix { <F6F23F41-7686-11cf-8F52-0040333594A3> Matrix4x4 frameMatrix; }
template Frame { <3D82AB46-62DA-11cf-AB39-0020AF71E433> [...] }
template FloatKeys { <10DD46A9-775B-11cf-8F52-0040333594A3> DWORD nValues; array FLOAT values[nValues]; }
template TimedFloatKeys { <F406B180-7B3B-11cf-8F52-0040333594A3> DWORD time; FloatKeys tfkeys; }
template AnimationKey { <10DD46A8-775B-11cf-8F52-0040333594A3> DWORD keyType; DWORD nKeys; array TimedFloatKeys keys[nKeys]; }
template AnimationOptions { <E2BF56C0-840F-11cf-8F52-0040333594A3> DWORD openclosed; DWORD positionquality; }
template Animation { <3D82AB4F-62DA-11cf-AB39-0020AF71E433> [...] }
template AnimationSet { <3D82AB50-62DA-11cf-AB39-0020AF71E433> [Animation <3D82AB4F-62DA-11cf-AB39-0020AF71E433>] }
template XSkinMeshHeader { <3CF169CE-FF7C-44ab-93C0-F78F62D172E2> WORD nMaxSkinWeightsPerVertex; WORD nMaxSkinWeightsPerFace; WORD nBones; }
template VertexDuplicationIndices { <B8D65549-D7C9-4995-89CF-53A9A8B031E3> DWORD nIndices; DWORD nOriginalVertices; array DWORD indices[nIndices]; }
template SkinWeights { <6F0D123B-BAD2-4167-A0D0-80224F25FABB> STRING transformNodeName; DWORD nWeights; array DWORD vertexIndices[nWeights]; array FLOAT weights[nWeights]; Matrix4x4 matrixOffset; }
template AnimTicksPerSecond { <9E415A43-7BA6-4a73-8743-B73D47E88476> DWORD AnimTicksPerSecond; }
template FVFData { <B6E70A0E-8EF9-4e83-94AD-ECC8B0C04897> DWORD dwFVF; DWORD nDWords; array DWORD data[nDWords]; }
template VertexElement { <F752461C-1E23-48f6-B9F8-8350850F336F> DWORD Type; DWORD Method; DWORD Usage; DWORD UsageIndex; }
template DeclData { <BF22E553-292C-4781-9FEA-62BD554BDD93> DWORD nElements; array VertexElement Elements[nElements]; DWORD nDWords; array DWORD data[nDWords]; }
template EffectFloats { <F1CFE2B3-0DE3-4e28-AFA1-155A750A282D> DWORD nFloats; array FLOAT Floats[nFloats]; }
template EffectString { <D55B097E-BDB6-4c52-B03D-6051C89D0E42> STRING Value; }
template EffectDWord { <622C0ED0-956E-4da9-908A-2AF94F3CE716> DWORD Value; }
template EffectParamFloats { <3014B9A0-62F5-478c-9B86-E4AC9F4E418B> STRING ParamName; DWORD nFloats; array FLOAT Floats[nFloats]; }
template EffectParamString { <1DBC4C88-94C1-46ee-9076-2C28818C9481> STRING ParamName; STRING Value; }
template EffectParamDWord { <E13963BC-AE51-4c5d-B00F-CFA3A9D97CE5> STRING ParamName; DWORD Value; }
template EffectInstance { <E331F7E4-0559-4cc2-8E99-1CEC1657928F> STRING EffectFilename; [...] }
)";
// Leaves out the terminating NUL that sizeof counts. This is the size to pass to RegisterTemplates
// along with the text.
const DWORD D3DRM_XTEMPLATE_BYTES = sizeof(D3DRM_XTEMPLATES) - 1;
