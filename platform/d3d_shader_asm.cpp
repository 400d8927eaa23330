// Assembler of vs.1.x and ps.1.x text into Direct3D 8 token streams, and the
// D3DX buffer object it returns them in.
#include <atomic>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "d3d_shader.h"
#include "d3dx8shader.h"

using namespace vrn::shader;

namespace {

// A reference-counted byte block. It is born with one reference, which belongs to whoever receives
// the pointer, and the private destructor leaves Release as the way to free it, so it cannot be
// placed on the stack.
class CD3DXBuffer final : public ID3DXBuffer {
public:
    explicit CD3DXBuffer(size_t n) : m_bytes(n, 0) {}
    HRESULT QueryInterface(REFIID, void** ppv) override
    {
        // The out pointer is cleared even though every interface request is refused, so the caller
        // is not left with a stale value.
        if (ppv)
            *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        // The new count is kept in a local because m_refs no longer exists once the object has
        // deleted itself.
        ULONG n = --m_refs;
        if (n == 0)
            delete this;
        return n;
    }
    // A buffer of zero bytes has no storage to point at and answers null.
    LPVOID GetBufferPointer() override { return m_bytes.empty() ? nullptr : m_bytes.data(); }
    DWORD GetBufferSize() override { return static_cast<DWORD>(m_bytes.size()); }

private:
    ~CD3DXBuffer() override = default;
    std::atomic<ULONG> m_refs{1};
    std::vector<uint8_t> m_bytes;
};

// Copies the bytes, so the source may be destroyed afterwards. The caller owns the one reference.
// With n = 0 the copy is skipped, since the buffer pointer is then null.
LPD3DXBUFFER MakeBuffer(const void* data, size_t n)
{
    auto* b = new CD3DXBuffer(n);
    if (n)
        std::memcpy(b->GetBufferPointer(), data, n);
    return b;
}

std::string Lower(std::string_view s)
{
    std::string r(s);
    // The cast to unsigned char matters: std::tolower is undefined for negative values, which
    // bytes above 0x7F become where char is signed.
    for (char& ch : r)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return r;
}

bool IsIdentStart(char ch) { return std::isalpha(static_cast<unsigned char>(ch)) || ch == '_'; }
bool IsIdentChar(char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_'; }

// Returns a view into the caller's text and copies nothing, so the underlying string must outlive
// the result.
std::string_view Trim(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

// Removes ; and // comments to the end of the line and /* */ comments,
// keeping every newline so that line numbers stay right.
std::string StripComments(std::string_view src, int& unterminatedLine)
{
    std::string out;
    out.reserve(src.size());
    // Lines count from 1, so 0 can stand for "every comment was closed".
    unterminatedLine = 0;
    int line = 1;
    for (size_t i = 0; i < src.size();) {
        char ch = src[i];
        if (ch == ';' || (ch == '/' && i + 1 < src.size() && src[i + 1] == '/')) {
            // Stops in front of the newline without consuming it; the next turn of the outer loop
            // copies it and counts the line.
            while (i < src.size() && src[i] != '\n')
                ++i;
            continue;
        }
        if (ch == '/' && i + 1 < src.size() && src[i + 1] == '*') {
            // Remembers where the comment opened, because by the time the end of the text is
            // reached line has moved on.
            int start = line;
            i += 2;
            while (i < src.size() && !(src[i] == '*' && i + 1 < src.size() && src[i + 1] == '/')) {
                if (src[i] == '\n') {
                    out += '\n';
                    ++line;
                }
                ++i;
            }
            if (i >= src.size()) {
                unterminatedLine = start;
                break;
            }
            i += 2;
            out += ' ';
            continue;
        }
        if (ch == '\n')
            ++line;
        // Carriage returns and other control bytes (a DOS end-of-file mark)
        // separate like spaces.
        bool control = static_cast<unsigned char>(ch) < 0x20 && ch != '\n';
        out += control ? ' ' : ch;
        ++i;
    }
    return out;
}

// A register as the token format names it: file, number and whether a0.x is added. For a relative
// constant, num is the fixed offset.
struct RegRef {
    uint8_t type = 0;
    uint16_t num = 0;
    bool rel = false;
};

// Turns source text into tokens in one pass, line by line. Run strips comments, sends # lines to
// Directive and the rest through Expand to Statement, which appends tokens. Errors accumulate in
// m_errors instead of stopping the pass, so one run can report several lines; the tokens are only
// meaningful when Run returns true. State is not reset between runs, so each text needs its own
// object.
class Assembler {
public:
    explicit Assembler(DWORD flags) : m_flags(flags) {}

    bool Run(std::string_view text);

    std::vector<DWORD> m_tokens;
    // For each vertex def, a D3DVSD_CONST token followed by four float bit patterns, five DWORDs
    // in all.
    std::vector<DWORD> m_constants;  // vs def constants as declaration tokens
    std::string m_errors;

private:
    void Error(const std::string& what) { m_errors += Fmt("(%d): error: %s\n", m_line, what.c_str()); }
    bool Directive(std::string_view line);
    std::string Expand(std::string_view line);
    void Statement(std::string_view stmt);
    bool Version(const std::string& word);
    bool ParseRegister(std::string_view s, bool dst, RegRef& r);
    bool ParseDst(std::string_view s, uint16_t op, DWORD& tok, bool& isA0);
    bool ParseSrc(std::string_view s, DWORD& tok);
    bool ParseFloat(std::string_view s, float& f);

    DWORD m_flags;
    // The source line being handled, counted from 1; Error puts it in front of its message, so it
    // must be set before an error is reported.
    int m_line = 0;
    bool m_haveVersion = false;
    // Chosen by the version statement. Register limits, allowed modifiers and operand shapes all
    // depend on it, which is why the version must come first.
    bool m_pixel = false;
    // One source line for each instruction in m_tokens. The version token has no entry, so both
    // must grow together in Statement.
    std::vector<int> m_lines;
    // Bodies are stored as written and expanded at the point of use. Names are case sensitive,
    // because expansion happens before Statement lowers the text.
    std::map<std::string, std::string> m_macros;
    // #if nesting: each level is (taking this branch, some branch taken, parent active)
    struct Cond {
        bool active;
        // Once set, a later #else of the same level stays inactive.
        bool taken;
        // Copied when the level opens, so that #else inside a skipped region cannot switch its
        // lines back on.
        bool parent;
        bool sawElse;
    };
    std::vector<Cond> m_conds;
    bool Active() const { return m_conds.empty() || m_conds.back().active; }
};

bool Assembler::Run(std::string_view text)
{
    int unterminated = 0;
    // The views taken below point into clean, so it must live until the loop ends.
    std::string clean = StripComments(text, unterminated);
    std::string_view rest = clean;
    m_line = 0;
    // The m_line test lets an empty text through once, so that later messages have a line to name.
    while (!rest.empty() || m_line == 0) {
        ++m_line;
        size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
        std::string_view t = Trim(line);
        // Directives are handled before the Active test: #else and #endif must be seen in skipped
        // regions too, or the nesting would be lost. They also reach Directive without macro
        // expansion.
        if (!t.empty() && t.front() == '#') {
            Directive(t.substr(1));
            continue;
        }
        if (!Active() || t.empty())
            continue;
        std::string expanded = Expand(t);
        // A line made only of macros with empty bodies expands to nothing and is dropped.
        // Statement reads the first character unchecked, so it must never get an empty view.
        if (!Trim(expanded).empty())
            Statement(Trim(expanded));
        if (rest.empty())
            break;
    }
    if (unterminated) {
        // Points the message at the line where the comment opened, not at the end of the text.
        m_line = unterminated;
        Error("the /* comment is not closed");
    }
    if (!m_conds.empty())
        Error("#if without #endif");
    // Reported only when nothing else went wrong, since an earlier error may be the reason no
    // version was accepted.
    if (!m_haveVersion && m_errors.empty()) {
        m_line = 1;
        Error("no version statement (vs.1.1 or ps.1.1)");
    }
    if (!m_errors.empty())
        return false;
    m_tokens.push_back(TOKEN_END);
    m_lines.push_back(m_line);  // faults of the whole program point at its last line

    Program prog;
    std::string err;
    // Decoding the finished stream checks the assembler's own output, so a failure here is
    // labelled internal and has no source line. It runs even when validation is skipped, and it
    // fills the Program that Validate needs.
    if (!Decode(m_tokens.data(), m_tokens.size(), prog, err)) {
        m_errors += "(0): error: internal: " + err + "\n";
        return false;
    }
    // Validate receives the line table and builds its own message, so err is appended without
    // going through Error.
    if (!(m_flags & D3DXASM_SKIPVALIDATION) && !Validate(prog, &m_lines, err)) {
        m_errors += err;
        return false;
    }
    return true;
}

// Handles one directive, with the # already removed. The conditional ones act in skipped regions
// as well; all others take effect only where Active is true. Failures are recorded with Error, and
// Run does not look at the result.
bool Assembler::Directive(std::string_view d)
{
    d = Trim(d);
    size_t n = 0;
    while (n < d.size() && IsIdentChar(d[n]))
        ++n;
    std::string name(d.substr(0, n));
    std::string_view arg = Trim(d.substr(n));
    // Accepts any number of leading !, then either defined NAME, defined(NAME) or a single integer
    // after macro expansion. There are no operators such as && or ==. It returns false when the
    // text cannot be evaluated, and value then has no meaning.
    auto evalCond = [&](std::string_view e, bool& value) -> bool {
        e = Trim(e);
        bool negate = false;
        while (!e.empty() && e.front() == '!') {
            negate = !negate;
            e = Trim(e.substr(1));
        }
        if (e.substr(0, 7) == "defined") {
            std::string_view x = Trim(e.substr(7));
            bool paren = !x.empty() && x.front() == '(';
            if (paren) {
                if (x.back() != ')')
                    return false;
                x = Trim(x.substr(1, x.size() - 2));
            }
            value = m_macros.count(std::string(x)) != 0;
        } else {
            // Expand returns a temporary string, so it is kept in ex while Trim's view of it is
            // copied.
            std::string ex = Expand(e);
            std::string v(Trim(ex));
            char* end = nullptr;
            // Base 0 takes decimal, 0x hexadecimal and leading-zero octal. The whole text must be
            // consumed, so an undefined name left unexpanded is an error here, where a C
            // preprocessor would read it as 0.
            long k = std::strtol(v.c_str(), &end, 0);
            if (v.empty() || *end)
                return false;
            value = k != 0;
        }
        // For truth values, != is exclusive or: it flips value exactly when an odd number of ! was
        // read.
        value = value != negate;
        return true;
    };
    if (name == "ifdef" || name == "ifndef" || name == "if") {
        bool parent = Active();
        bool value = false;
        if (name == "if") {
            // Under an inactive parent the condition is not evaluated, so a bad expression in a
            // skipped region causes no error.
            if (parent && !evalCond(arg, value)) {
                Error(Fmt("#if: cannot evaluate \"%.*s\"", static_cast<int>(arg.size()), arg.data()));
                value = false;
            }
        } else {
            value = m_macros.count(std::string(arg)) != 0;
            if (name == "ifndef")
                value = !value;
        }
        // The level is pushed even when the condition failed or the parent is inactive, because
        // its #endif will pop one.
        m_conds.push_back({parent && value, value, parent, false});
        return true;
    }
    if (name == "else") {
        if (m_conds.empty() || m_conds.back().sawElse) {
            Error("#else without #if");
            return false;
        }
        Cond& c = m_conds.back();
        c.sawElse = true;
        // Must be computed before taken is set below. For "#if 0" taken is false, so the #else
        // part runs if the parent does; for "#if 1" it is skipped.
        c.active = c.parent && !c.taken;
        c.taken = true;
        return true;
    }
    if (name == "endif") {
        if (m_conds.empty()) {
            Error("#endif without #if");
            return false;
        }
        m_conds.pop_back();
        return true;
    }
    // From here on a skipped region ignores everything, including unknown directives and #include.
    if (!Active())
        return true;
    if (name == "define") {
        size_t k = 0;
        while (k < arg.size() && IsIdentChar(arg[k]))
            ++k;
        if (k == 0 || !IsIdentStart(arg[0])) {
            Error("#define needs a name");
            return false;
        }
        // Only a parenthesis directly after the name marks a macro with parameters; in "#define A
        // (1)" the space makes "(1)" the body.
        if (k < arg.size() && arg[k] == '(') {
            Error("#define: macros with parameters are not supported");
            return false;
        }
        // Defining a name again replaces its body silently, and a missing body is stored as empty
        // text, which still counts as defined.
        m_macros[std::string(arg.substr(0, k))] = std::string(Trim(arg.substr(k)));
        return true;
    }
    if (name == "undef") {
        m_macros.erase(std::string(arg));
        return true;
    }
    if (name == "include") {
        Error("#include is not supported: the shader text must be complete");
        return false;
    }
    Error(Fmt("unknown directive #%s", name.c_str()));
    return false;
}

// Replaces macro names (whole identifiers) until nothing changes. Macros
// that double at each step are cut off by the length limit.
constexpr size_t kMaxExpandedLine = 4096;

// Each pass rewrites the whole line once, and inserted text is looked at again only in the next
// pass. The last pass must find nothing to replace, so 32 passes allow a chain of 31 macros. On
// failure it records an error and returns an empty string, which Run then skips.
std::string Assembler::Expand(std::string_view line)
{
    std::string cur(line);
    if (m_macros.empty())
        return cur;
    for (int depth = 0; depth < 32; ++depth) {
        std::string out;
        bool changed = false;
        for (size_t i = 0; i < cur.size();) {
            // An identifier must not follow another identifier character, so with a macro named x
            // the x in "2x" is left alone.
            if (IsIdentStart(cur[i]) && (i == 0 || !IsIdentChar(cur[i - 1]))) {
                size_t j = i;
                while (j < cur.size() && IsIdentChar(cur[j]))
                    ++j;
                // Register suffixes after a dot (".xyz") are never macro names.
                bool afterDot = i > 0 && cur[i - 1] == '.';
                auto it = afterDot ? m_macros.end() : m_macros.find(cur.substr(i, j - i));
                if (it != m_macros.end()) {
                    out += it->second;
                    changed = true;
                } else {
                    out.append(cur, i, j - i);
                }
                i = j;
            } else {
                out += cur[i++];
            }
        }
        cur = std::move(out);
        if (!changed)
            return cur;
        if (cur.size() > kMaxExpandedLine) {
            Error("macro expansion makes the line too long");
            return std::string();
        }
    }
    Error("macro expansion does not end (a macro refers to itself)");
    return std::string();
}

// Returns true when the word was a version statement of any kind, even one that caused an error,
// so that Statement does not go on to treat it as a mnemonic. The word must already be in lower
// case.
bool Assembler::Version(const std::string& w)
{
    if (w == "vs.1.0" || w == "vs.1.1" || w == "ps.1.0" || w == "ps.1.1") {
        if (m_haveVersion) {
            Error("a second version statement");
            return true;
        }
        m_haveVersion = true;
        m_pixel = w[0] == 'p';
        // In "vs.1.1" the character at index 5 is the minor version digit.
        DWORD minor = static_cast<DWORD>(w[5] - '0');
        m_tokens.push_back(m_pixel ? D3DPS_VERSION(1, minor) : D3DVS_VERSION(1, minor));
        return true;
    }
    if ((w.rfind("vs.", 0) == 0 || w.rfind("ps.", 0) == 0 || w.rfind("vs_", 0) == 0 || w.rfind("ps_", 0) == 0)) {
        Error(Fmt("%s is not supported (vs.1.0, vs.1.1, ps.1.0 and ps.1.1 are)", w.c_str()));
        return true;
    }
    return false;
}

// Reads a register name without swizzle or modifier, ignoring case. It checks that the number
// exists in the current shader kind but not whether the register may be read or written; ParseDst
// and ParseSrc decide that. On failure the error is already recorded.
bool Assembler::ParseRegister(std::string_view s, bool dst, RegRef& r)
{
    std::string l = Lower(s);
    auto number = [&](size_t from, uint16_t& out) -> bool {
        if (from >= l.size())
            return false;
        unsigned v = 0;
        for (size_t i = from; i < l.size(); ++i) {
            if (!std::isdigit(static_cast<unsigned char>(l[i])))
                return false;
            v = v * 10 + static_cast<unsigned>(l[i] - '0');
            // The cap keeps v small enough for the uint16_t result; smaller numbers that are still
            // too large are left to range, which gives a clearer message.
            if (v > 9999)
                return false;
        }
        out = static_cast<uint16_t>(v);
        return true;
    };
    auto bad = [&]() {
        Error(Fmt("\"%.*s\" is not a register", static_cast<int>(s.size()), s.data()));
        return false;
    };
    auto range = [&](const char* file, int limit) {
        if (r.num >= limit) {
            Error(Fmt("%s%u does not exist (%s0 to %s%d)", file, r.num, file, file, limit - 1));
            return false;
        }
        return true;
    };
    if (l.empty())
        return bad();
    // Output names are tested before the general letter-and-number form, since they have longer
    // prefixes. In a pixel shader they fall through and end as unknown registers.
    if (!m_pixel && l[0] == 'o') {
        if (l == "opos") {
            r = {REG_RASTOUT, RAST_POS};
            return true;
        }
        if (l == "ofog") {
            r = {REG_RASTOUT, RAST_FOG};
            return true;
        }
        if (l == "opts") {
            r = {REG_RASTOUT, RAST_PTS};
            return true;
        }
        if (l.rfind("od", 0) == 0 && number(2, r.num)) {
            r.type = REG_ATTROUT;
            return range("oD", 2);
        }
        if (l.rfind("ot", 0) == 0 && number(2, r.num)) {
            r.type = REG_TEXCRDOUT;
            return range("oT", VS_TEXCOORDS);
        }
        return bad();
    }
    if (!m_pixel && l == "a0") {
        r = {REG_ADDR, 0};
        return true;
    }
    if (l[0] == 'c' && l.size() > 1 && l[1] == '[') {
        if (l.back() != ']')
            return bad();
        // Takes the text between the brackets: "c[a0.x+3]" has 9 characters, and the 6 from index
        // 2 are "a0.x+3".
        std::string inner = l.substr(2, l.size() - 3);
        // terms joined by + (or - before a number): integers and at most one a0.x
        bool rel = false;
        long sum = 0;
        size_t i = 0;
        int sign = 1;
        bool any = false;
        while (i < inner.size()) {
            if (inner[i] == '+' || inner[i] == '-') {
                // A minus flips the pending sign, so "c[5-2]" gives 5 - 2 = 3. The sign returns to
                // plus after each term.
                sign = inner[i] == '-' ? -sign : sign;
                ++i;
                continue;
            }
            if (inner.compare(i, 4, "a0.x") == 0) {
                // Refuses a second a0.x, a subtracted one and any in a pixel shader, which has no
                // address register.
                if (rel || sign < 0 || m_pixel) {
                    Error("bad relative address: only c[a0.x + n] is allowed");
                    return false;
                }
                rel = true;
                i += 4;
            } else if (std::isdigit(static_cast<unsigned char>(inner[i]))) {
                long v = 0;
                while (i < inner.size() && std::isdigit(static_cast<unsigned char>(inner[i]))) {
                    v = v * 10 + (inner[i] - '0');
                    if (v > 100000)
                        break;
                    ++i;
                }
                sum += sign * v;
            } else {
                Error(Fmt("bad constant index \"%s\"", inner.c_str()));
                return false;
            }
            sign = 1;
            any = true;
        }
        // Only the fixed part is checked. With a0.x the final index is known only when the shader
        // runs. Empty brackets leave any false and are refused as well.
        if (!any || sum < 0 || sum >= (m_pixel ? PS_CONSTS : VS_CONSTS)) {
            Error(Fmt("constant index \"%s\" is out of range (0 to %d)", inner.c_str(),
                      (m_pixel ? PS_CONSTS : VS_CONSTS) - 1));
            return false;
        }
        r = {REG_CONST, static_cast<uint16_t>(sum), rel};
        return true;
    }
    // What remains is one letter followed by digits only, so "r", "r1x" and "c-1" all fail here.
    if (!number(1, r.num))
        return bad();
    switch (l[0]) {
    case 'r': r.type = REG_TEMP; return range("r", m_pixel ? PS_TEMPS : VS_TEMPS);
    case 'v': r.type = REG_INPUT; return range("v", m_pixel ? PS_INPUTS : VS_INPUTS);
    case 'c': r.type = REG_CONST; return range("c", m_pixel ? PS_CONSTS : VS_CONSTS);
    case 't':
        if (!m_pixel)
            return bad();
        r.type = REG_TEXTURE;
        return range("t", PS_TEXTURES);
    }
    return bad();
}

// Colour and position letters are interchangeable. The -1 for any other character is relied on by
// callers to detect errors.
int ComponentIndex(char ch)
{
    switch (ch) {
    case 'x':
    case 'r': return 0;
    case 'y':
    case 'g': return 1;
    case 'z':
    case 'b': return 2;
    case 'w':
    case 'a': return 3;
    }
    return -1;
}

// Builds a destination token from text such as "r1.xz", which gives mask 5 and the token
// 0x80050001. Saturate and shift bits are added later by Statement, because they come from the
// mnemonic.
bool Assembler::ParseDst(std::string_view s, uint16_t op, DWORD& tok, bool& isA0)
{
    std::string l = Lower(s);
    size_t dot = l.find('.');
    std::string regText = l.substr(0, dot);
    RegRef r;
    if (!ParseRegister(std::string_view(s).substr(0, dot), true, r))
        return false;
    if (r.rel) {
        Error("a destination cannot be relatively addressed");
        return false;
    }
    // File 3 is a0 in a vertex shader and t# in a pixel shader; both may be written. Inputs never
    // may, and constants only by def.
    bool writable = r.type == REG_TEMP || r.type == REG_RASTOUT || r.type == REG_ATTROUT ||
                    r.type == REG_TEXCRDOUT || r.type == 3 || (op == OP_DEF && r.type == REG_CONST);
    if (!writable) {
        Error(Fmt("%s cannot be written", regText.c_str()));
        return false;
    }
    isA0 = !m_pixel && r.type == REG_ADDR;
    uint8_t mask = 0xF;
    // Without an explicit mask the one-component registers oFog, oPts and a0 get x only.
    if (r.type == REG_RASTOUT && r.num != RAST_POS)
        mask = 0x1;
    if (isA0)
        mask = 0x1;
    // The matrix macros with three or two rows write that many components by default, xyz or xy;
    // an explicit mask below replaces this.
    switch (op) {
    case OP_M4x3:
    case OP_M3x3: mask = 0x7; break;
    case OP_M3x2: mask = 0x3; break;
    }
    if (dot != std::string::npos) {
        std::string m = l.substr(dot + 1);
        mask = 0;
        int last = -1;
        for (char ch : m) {
            int k = ComponentIndex(ch);
            // Starting last at -1 makes one test cover three faults: an unknown letter (k is -1),
            // a repeat, and a wrong order such as ".yx", where 0 follows 1.
            if (k <= last) {
                Error(Fmt("bad write mask \".%s\" (components in x, y, z, w order, each once)", m.c_str()));
                return false;
            }
            last = k;
            mask |= static_cast<uint8_t>(1u << k);
        }
        if (m.empty() || m.size() > 4) {
            Error(Fmt("bad write mask \".%s\"", m.c_str()));
            return false;
        }
    }
    tok = PARAM_BIT | (static_cast<DWORD>(r.type) << REGTYPE_SHIFT) | r.num |
          (static_cast<DWORD>(mask) << WRITEMASK_SHIFT);
    return true;
}

// Builds a source token. Prefixes and suffixes are peeled off first so that a plain register and
// swizzle remain: "c[a0.x+3]" becomes 0xA0E42003, made of the constant file, the unchanged swizzle
// 0xE4, the relative bit 0x2000 and the number 3.
bool Assembler::ParseSrc(std::string_view s, DWORD& tok)
{
    std::string l = Lower(s);
    bool neg = false, comp = false;
    size_t i = 0;
    if (i < l.size() && l[i] == '-') {
        neg = true;
        ++i;
    }
    // Statement has removed all spaces, so "1 - r0" arrives here as "1-r0".
    if (l.compare(i, 2, "1-") == 0) {
        comp = true;
        i += 2;
    }
    std::string body = l.substr(i);
    // optional _bias/_bx2 before or after the swizzle
    int mod = SRC_NONE;
    auto takeSuffix = [&](std::string& text) {
        for (const char* suf : {"_bias", "_bx2"}) {
            size_t n = std::strlen(suf);
            size_t at = text.find(suf);
            if (at != std::string::npos) {
                if (mod != SRC_NONE) {
                    return false;
                }
                mod = std::strcmp(suf, "_bias") == 0 ? SRC_BIAS : SRC_SIGN;
                // Erasing the suffix where it stands lets "r0_bx2.a" and "r0.a_bx2" both reduce to
                // "r0.a".
                text.erase(at, n);
            }
        }
        return true;
    };
    if (!takeSuffix(body)) {
        Error(Fmt("\"%s\": two source modifiers", l.c_str()));
        return false;
    }
    if (mod != SRC_NONE && !m_pixel) {
        Error(Fmt("\"%s\": _bias and _bx2 are pixel shader modifiers", l.c_str()));
        return false;
    }
    if (comp) {
        if (!m_pixel) {
            Error(Fmt("\"%s\": 1- is a pixel shader modifier", l.c_str()));
            return false;
        }
        // A source has a single modifier field, and no value in it stands for a complement joined
        // with negation, bias or _bx2.
        if (neg || mod != SRC_NONE) {
            Error(Fmt("\"%s\": 1- cannot be combined with another modifier", l.c_str()));
            return false;
        }
        mod = SRC_COMP;
    } else if (neg) {
        // Negation does have combined codes: "-r0_bias" becomes SRC_BIASNEG and "-r0_bx2"
        // SRC_SIGNNEG.
        mod = mod == SRC_NONE ? SRC_NEG : mod == SRC_BIAS ? SRC_BIASNEG : SRC_SIGNNEG;
    }
    // the swizzle is after the last dot that is not inside brackets
    size_t close = body.rfind(']');
    // Searching from the closing bracket skips the dot of a0.x; in "c[a0.x+3].y" the swizzle is
    // "y".
    size_t dot = body.find('.', close == std::string::npos ? 0 : close);
    std::string regText = body.substr(0, dot);
    RegRef r;
    if (!ParseRegister(regText, false, r))
        return false;
    // File 3 is refused for vertex shaders only, where it is a0; the same number in a pixel shader
    // is a readable t#.
    if (r.type == REG_RASTOUT || r.type == REG_ATTROUT || r.type == REG_TEXCRDOUT || (!m_pixel && r.type == REG_ADDR)) {
        Error(Fmt("%s cannot be read", regText.c_str()));
        return false;
    }
    DWORD swz = NOSWIZZLE;
    if (dot != std::string::npos) {
        std::string sw = body.substr(dot + 1);
        if (sw.empty() || sw.size() > 4) {
            Error(Fmt("bad swizzle \".%s\"", sw.c_str()));
            return false;
        }
        int comps[4];
        for (size_t k = 0; k < 4; ++k) {
            // A short swizzle repeats its last letter: ".xy" means x, y, y, y.
            char ch = sw[k < sw.size() ? k : sw.size() - 1];
            comps[k] = ComponentIndex(ch);
            if (comps[k] < 0) {
                Error(Fmt("bad swizzle \".%s\"", sw.c_str()));
                return false;
            }
        }
        // Two bits per component, the first one lowest. ".xy" gives 0 + 4 + 16 + 64 = 0x54, and
        // the full "xyzw" gives 0xE4, the same as no swizzle.
        swz = static_cast<DWORD>(comps[0] | (comps[1] << 2) | (comps[2] << 4) | (comps[3] << 6));
    }
    tok = PARAM_BIT | (static_cast<DWORD>(r.type) << REGTYPE_SHIFT) | r.num | (swz << SWIZZLE_SHIFT) |
          (static_cast<DWORD>(mod) << SRCMOD_SHIFT) | (r.rel ? ADDRMODE_RELATIVE : 0);
    return true;
}

bool Assembler::ParseFloat(std::string_view s, float& f)
{
    std::string t(Trim(s));
    // Drops one C-style suffix, so "0.5f" reads as 0.5; a lone "f" becomes empty and is refused
    // below.
    if (!t.empty() && (t.back() == 'f' || t.back() == 'F'))
        t.pop_back();
    char* end = nullptr;
    f = std::strtof(t.c_str(), &end);
    if (t.empty() || *end) {
        Error(Fmt("\"%s\" is not a number", t.c_str()));
        return false;
    }
    return true;
}

// Assembles one trimmed, non-empty line: an optional +, then a version statement or a mnemonic
// with modifiers and comma-separated operands. Any error returns before the shared vectors change
// for that instruction, so a bad line leaves no partial instruction behind.
void Assembler::Statement(std::string_view stmt)
{
    bool coissue = false;
    if (stmt.front() == '+') {
        coissue = true;
        stmt = Trim(stmt.substr(1));
    }
    size_t sp = 0;
    while (sp < stmt.size() && !std::isspace(static_cast<unsigned char>(stmt[sp])))
        ++sp;
    std::string word = Lower(stmt.substr(0, sp));
    std::string_view args = Trim(stmt.substr(sp));

    if (Version(word)) {
        if (!args.empty())
            Error(Fmt("unexpected text after %s", word.c_str()));
        return;
    }
    if (!m_haveVersion) {
        Error(Fmt("\"%s\" before the version statement (vs.1.1 or ps.1.1)", word.c_str()));
        // Pretends that vs.1.1 was given, so that the following lines are still examined without
        // repeating this message. The recorded error already makes Run fail.
        m_haveVersion = true;  // report the rest once
        m_pixel = false;
        m_tokens.push_back(D3DVS_VERSION(1, 1));
        return;
    }

    // mnemonic and instruction modifiers
    std::string mnem = word;
    bool sat = false;
    int shift = 0;
    // Everything after the first underscore is a list of modifiers: "mul_x2_sat" splits into mul,
    // x2 and sat. Each kind is accepted once, in either order, so a second shift or _sat ends in
    // the error below.
    size_t us = word.find('_');
    if (us != std::string::npos) {
        mnem = word.substr(0, us);
        std::string mods = word.substr(us);
        while (!mods.empty()) {
            size_t next = mods.find('_', 1);
            std::string m = mods.substr(1, next == std::string::npos ? std::string::npos : next - 1);
            mods = next == std::string::npos ? std::string() : mods.substr(next);
            if (!m_pixel) {
                Error(Fmt("\"%s\": vertex shader instructions take no modifiers", word.c_str()));
                return;
            }
            if (m == "sat" && !sat)
                sat = true;
            else if ((m == "x2" || m == "x4" || m == "d2") && shift == 0)
                shift = m == "x2" ? 1 : m == "x4" ? 2 : 0xF;
            else {
                Error(Fmt("\"%s\": unknown instruction modifier _%s", word.c_str(), m.c_str()));
                return;
            }
        }
    }
    uint16_t op = 0xFFFF;
    // Finds the opcode by comparing names. The range covers the highest instruction opcode, def at
    // 81, and leaves out the comment and end markers, which lie far above it.
    for (uint16_t k = 0; k < 128; ++k) {
        const char* n = OpcodeName(k);
        if (n && mnem == n) {
            op = k;
            break;
        }
    }
    bool hasDst = false;
    int nsrc = 0;
    if (op == 0xFFFF) {
        // These names get a message saying they are unsupported, so they are not mistaken for
        // typing errors.
        static const char* kPixelOnly[] = {"texbem", "texbeml", "texreg2ar", "texreg2gb", "texm3x2pad",
                                           "texm3x2tex", "texm3x3pad", "texm3x3tex", "texm3x3spec", "texm3x3vspec"};
        for (const char* n : kPixelOnly)
            if (mnem == n) {
                Error(Fmt("%s is not supported", mnem.c_str()));
                return;
            }
        Error(Fmt("unknown instruction \"%s\"", mnem.c_str()));
        return;
    }
    if (!OpcodeShape(op, m_pixel, hasDst, nsrc)) {
        Error(Fmt("%s is not a %s instruction", mnem.c_str(), m_pixel ? "pixel shader" : "vertex shader"));
        return;
    }
    if (coissue && !m_pixel) {
        Error("co-issue (+) is for pixel shaders only");
        return;
    }
    if ((sat || shift) && (op == OP_TEX || op == OP_TEXCOORD || op == OP_TEXKILL || op == OP_DEF)) {
        Error(Fmt("%s takes no instruction modifiers", mnem.c_str()));
        return;
    }

    // operands, split at commas
    std::vector<std::string> ops;
    if (!args.empty()) {
        std::string cur;
        for (char ch : args) {
            if (ch == ',') {
                ops.push_back(cur);
                // Spaces inside an operand vanish, so "c[ a0.x + 3 ]" reaches the parsers as
                // "c[a0.x+3]".
                cur.clear();
            } else if (!std::isspace(static_cast<unsigned char>(ch))) {
                cur += ch;
            }
        }
        // The last operand has no comma after it and is added here. A trailing comma adds an empty
        // one: "mov r0," passes the count of two and is caught by the empty test.
        ops.push_back(cur);
    }
    // The four extra operands of def are its float values, which are not counted as sources.
    size_t want = (hasDst ? 1 : 0) + static_cast<size_t>(nsrc) + (op == OP_DEF ? 4 : 0);
    if (ops.size() != want) {
        Error(Fmt("%s takes %zu operands, %zu given", mnem.c_str(), want, ops.size()));
        return;
    }
    for (const std::string& o : ops)
        if (o.empty()) {
            Error(Fmt("%s: an operand is empty", mnem.c_str()));
            return;
        }

    // The instruction is collected here and joins m_tokens only when every operand has parsed.
    std::vector<DWORD> toks;
    toks.push_back(static_cast<DWORD>(op) | (coissue ? INSTR_COISSUE : 0));
    size_t k = 0;
    if (hasDst) {
        DWORD d = 0;
        bool isA0 = false;
        if (!ParseDst(ops[k++], op, d, isA0))
            return;
        // ParseDst lets def name any writable register, so "def r0" has to be refused here.
        if (op == OP_DEF && ((d & REGTYPE_MASK) >> REGTYPE_SHIFT) != REG_CONST) {
            Error("def writes a constant register");
            return;
        }
        if (op != OP_DEF && ((d & REGTYPE_MASK) >> REGTYPE_SHIFT) == REG_CONST) {
            Error("constant registers cannot be written");
            return;
        }
        // The shift field is four bits wide, so the 0xF chosen for _d2 reads back as -1, the value
        // Dst::shift uses for it.
        d |= (sat ? DSTMOD_SATURATE : 0) | (static_cast<DWORD>(shift) << DSTSHIFT_SHIFT);
        toks.push_back(d);
    }
    if (op == OP_DEF) {
        float v[4];
        for (int j = 0; j < 4; ++j)
            if (!ParseFloat(ops[k++], v[j]))
                return;
        for (float f : v) {
            DWORD bits;
            // The token stream carries the float's bit pattern, not its converted integer value.
            std::memcpy(&bits, &f, 4);
            toks.push_back(bits);
        }
        if (!m_pixel) {
            // toks[1] is the destination token, and its low bits give the register number. The def
            // also stays in the instruction stream; this second copy is in the form a vertex
            // declaration uses to load constants.
            m_constants.push_back(D3DVSD_CONST(toks[1] & REGNUM_MASK, 1));
            m_constants.insert(m_constants.end(), toks.end() - 4, toks.end());
        }
    }
    for (int j = 0; j < nsrc; ++j) {
        DWORD s = 0;
        if (!ParseSrc(ops[k++], s))
            return;
        toks.push_back(s);
    }
    // Tokens and the line entry are added together, which keeps m_lines in step with the
    // instructions.
    m_tokens.insert(m_tokens.end(), toks.begin(), toks.end());
    m_lines.push_back(m_line);
}

}  // namespace

// The new buffer is zero-filled and holds one reference, which the caller must release.
HRESULT D3DXCreateBuffer(DWORD NumBytes, LPD3DXBUFFER* ppBuffer)
{
    if (!ppBuffer)
        return D3DERR_INVALIDCALL;
    *ppBuffer = new CD3DXBuffer(NumBytes);
    return S_OK;
}

// All three outputs are optional and are cleared first, so after any return each one is either
// null or a buffer the caller must release. Errors are delivered only on failure, tokens and
// constants only on success.
HRESULT D3DXAssembleShader(LPCVOID pSrcData, UINT SrcDataLen, DWORD Flags, LPD3DXBUFFER* ppConstants,
                           LPD3DXBUFFER* ppCompiledShader, LPD3DXBUFFER* ppCompilationErrors)
{
    if (ppConstants)
        *ppConstants = nullptr;
    if (ppCompiledShader)
        *ppCompiledShader = nullptr;
    if (ppCompilationErrors)
        *ppCompilationErrors = nullptr;
    // Null text with length 0 is allowed through; it assembles as an empty text and fails with the
    // missing version message.
    if (!pSrcData && SrcDataLen)
        return D3DERR_INVALIDCALL;
    const char* text = static_cast<const char*>(pSrcData);
    // The length may include a terminator or padding, so the text ends at the first zero byte if
    // one comes earlier.
    size_t len = text ? ::strnlen(text, SrcDataLen) : 0;

    Assembler as(Flags);
    if (!as.Run(std::string_view(text ? text : "", len))) {
        // The extra byte copies the terminating zero, so the buffer can be used as a C string.
        if (ppCompilationErrors)
            *ppCompilationErrors = MakeBuffer(as.m_errors.c_str(), as.m_errors.size() + 1);
        return D3DXERR_INVALIDDATA;
    }
    if (ppCompiledShader)
        *ppCompiledShader = MakeBuffer(as.m_tokens.data(), as.m_tokens.size() * sizeof(DWORD));
    // Stays null for pixel shaders and for vertex shaders without def, so callers must test it
    // before use.
    if (ppConstants && !as.m_constants.empty())
        *ppConstants = MakeBuffer(as.m_constants.data(), as.m_constants.size() * sizeof(DWORD));
    return S_OK;
}
