// An arbitrary book table (T_BOOK00) and book text table through the look-up
// of a book's text and the book window's layout into its own buffer (the
// typing needs no device: without a surface it only walks the text).
#include <cstdint>
#include <cstring>
#include <vector>

#include "byte_reader.h"
#include "menu/book_reader.h"
#include "script/data_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzByteReader r{data, size};
    const size_t nRows = r.Byte() % 64;
    const size_t nRowBytes = nRows * BOOK_RECORD_SIZE < r.n ? nRows * BOOK_RECORD_SIZE : r.n;
    const std::vector<BYTE> rows(r.p, r.p + nRowBytes);
    r.p += nRowBytes;
    r.n -= nRowBytes;
    const std::vector<BYTE> texts(r.p, r.p + r.n);
    SetTextTable(T_BOOK00, rows.data(), static_cast<DWORD>(rows.size()));
    STableView t{texts.data(), static_cast<DWORD>(texts.size())};
    for (size_t off = 0; off + BOOK_RECORD_SIZE <= rows.size(); off += BOOK_RECORD_SIZE) {
        const DWORD id = ReadDword(rows.data() + off);
        if (!GetBookData(id))
            continue;
        const WORD w = ReadWord(rows.data() + off + 8);
        const char* psz = t.Has(2u * w, 2) ? t.Text(t.Word(2u * w)) : nullptr;
        if (!psz)
            continue;
        CMessageText& m = g_BookWindow.m_Text;
        m.SetBuffer(g_BookWindow.m_byBook, BOOK_BUFFER_SIZE, true);
        SMessageSize s{50, 14, 400, 280};
        m.LayoutText(psz, nullptr, true, &s, reinterpret_cast<const char*>(texts.data() + texts.size()));
        m.RestartTyping(0);
        for (int page = 0; page < 64 && !(m.m_wMsgState & MSG_FINISHED); ++page) {
            m.PrintText(0x1F0, true);
            m.m_wMsgState &= static_cast<WORD>(~MSG_WAITING);
        }
        m.SetBuffer(nullptr, 0, false);
    }
    ClearTextTables();
    return 0;
}
