#include "core/path_name.h"

#include <gtest/gtest.h>

namespace {

struct SPathCase {
    const char* pszPath;
    const char* pszWithout;
    const char* pszStem;
};

TEST(PathName, ExtensionAndStemOfTheFileNameOnly)
{
    const SPathCase cases[] = {
        {"map\\town01.x", "map\\town01", "town01"},
        {"map/town01.x", "map/town01", "town01"},
        {"town01.x", "town01", "town01"},
        {"town01", "town01", "town01"},
        // A dot in a folder name is not an extension.
        {"data.old\\town01", "data.old\\town01", "town01"},
        {"data.old\\town01.x", "data.old\\town01", "town01"},
        // The extension starts at the first dot of the file name.
        {"chr\\hero.lod.x", "chr\\hero", "hero"},
        {"a\\b/c.d", "a\\b/c", "c"},
        {"map\\", "map\\", ""},
        {"", "", ""},
    };
    for (const SPathCase& c : cases) {
        EXPECT_EQ(PathWithoutExtension(c.pszPath), c.pszWithout) << c.pszPath;
        EXPECT_EQ(PathStem(c.pszPath), c.pszStem) << c.pszPath;
    }
}

}  // namespace
