// The casino's sheets: the cards, the table, the shared parts, the result
// banners and the duel's round list, drawn as numbered coloured cells.
#include "sample_data.h"
#include "testkit/sheet_writer.h"

namespace sample {

void AddCasinoSheets(SFolder& f)
{
    for (const std::string& s : testkit::CasinoSheetNames())
        f.archives.Append(SHEET_ARCHIVE, s + "._DS", testkit::SheetFile(s.c_str()));
}

}  // namespace sample
