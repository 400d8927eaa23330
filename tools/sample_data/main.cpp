// vrn_sample_data FOLDER: writes the sample program folder into FOLDER
// (made if missing). Everything in it is made here, in code; none of it is
// the game's own data.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <fstream>

#include "sample_data.h"
#include "sjis.h"
#include "testkit/archive_writer.h"

namespace sample {

// Gathers the sample in memory and writes its archives at the end. The parts called from main
// store bytes in a map from archive number to entry index, through Put at a fixed id or Append
// past the highest, and Write later turns that map into archives. Text passing through Sjis is
// recorded on the way, so the font check has to run after the parts that make text.
void CArchives::Put(uint32_t dwId, const std::string& name, std::vector<uint8_t> bytes, bool bRaw)
{
    m_items[static_cast<int>(dwId >> 16)][static_cast<int>(dwId & 0xFFFF)] = SItem{name, std::move(bytes), bRaw};
}

uint32_t CArchives::Append(int nArchive, const std::string& name, std::vector<uint8_t> bytes, bool bRaw)
{
    auto& items = m_items[nArchive];
    // Follows the highest index in use and leaves gaps below it alone: if 0x240001 is the last
    // entry, the next id is 0x240002. Ids therefore depend on the order of earlier calls.
    const int index = items.empty() ? 0 : items.rbegin()->first + 1;
    items[index] = SItem{name, std::move(bytes), bRaw};
    return static_cast<uint32_t>(nArchive) << 16 | static_cast<uint32_t>(index);
}

// Leaves out the empty entries that Write adds for gaps.
size_t CArchives::Count() const
{
    size_t n = 0;
    for (const auto& [a, items] : m_items)
        n += items.size();
    return n;
}

void CArchives::Write(const std::string& folder) const
{
    testkit::ArchiveWriter w;
    for (const auto& [archive, items] : m_items) {
        int next = 0;
        for (const auto& [index, item] : items) {
            // An entry's index is its position, so gaps need placeholders: with only 0 and 3
            // filled, empties go in at 1 and 2. This relies on the map's ascending order.
            for (; next < index; ++next)
                w.AddEmpty(archive, "EMPTY");
            if (item.bRaw)
                w.AddRaw(archive, item.name, item.bytes);
            else
                w.Add(archive, item.name, item.bytes);
            ++next;
        }
    }
    w.Write(folder);
}

namespace {
// Built on the first call, so Sjis also works while another file's globals are being initialised.
std::vector<std::string>& Texts()
{
    static std::vector<std::string> s_texts;
    return s_texts;
}
}  // namespace

std::string Sjis(const std::string& utf8)
{
    std::string sjis = VrnUtf8ToSjis(utf8);
    Texts().push_back(sjis);
    return sjis;
}

const std::vector<std::string>& SjisTexts() { return Texts(); }

}  // namespace sample

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    sample::SFolder f;
    f.dir = argv[1];
    if (f.dir.empty() || f.dir.back() != '/')
        f.dir += '/';
    ::mkdir(f.dir.c_str(), 0755);
    // mkdir also fails when the folder already exists, so its result is ignored and stat decides.
    struct stat st {};
    if (::stat(f.dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "sample data: cannot make the folder %s\n", f.dir.c_str());
        return 1;
    }

    sample::AddStartupPictures(f);
    sample::AddCampPictures(f);
    sample::AddCookingBookPictures(f);
    sample::AddFonts(f);
    sample::AddTitleAndLoading(f);
    // These ids go into AddTables, which must also precede AddBattles.
    const std::vector<uint32_t> faces = sample::AddFacesAndMarkers(f);
    const std::vector<uint32_t> sounds = sample::AddSounds(f);
    sample::AddTables(f, faces, sounds);
    sample::AddBattles(f);
    sample::AddEffects(f);
    sample::AddCasinoSheets(f);
    sample::AddDiceBoard(f);
    sample::AddLogoMovie(f);
    sample::AddShadersAndModels(f);
    sample::AddMap(f);
    sample::AddOpeningScene(f);
    sample::AddHall(f);
    // Stops before the archives are written, though loose files such as the logo movie may already
    // be there.
    if (!sample::CheckFontsCoverTexts(f))
        return 1;
    f.archives.Write(f.dir);

    std::ofstream readme(f.dir + "SAMPLE_DATA.txt");
    readme << "Sample data made by vrn_sample_data, not the game's own files.\n"
              "Everything here is generated in code; delete the folder to make it again.\n";
    std::ofstream left(f.dir + "left_out.txt");
    for (const std::string& s : f.leftOut)
        left << s << '\n';
    const double secs =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("sample data: %zu archive entries written to %s in %.1f s\n", f.archives.Count(), f.dir.c_str(), secs);
    return 0;
}
