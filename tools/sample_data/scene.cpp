// The opening scene (entry 0x2103BC) and the map entry record for entry
// 100: an NPC whose talk shows several lines, a save point and a point
// that returns to the title.
//
// TO COME WITH THE SCENE WRITER (tests/testkit/scene_writer.*): until it
// exists this writes nothing and lists the scene as left out, so a new
// game stops where the scene is missing.
#include "sample_data.h"

namespace sample {

void AddOpeningScene(SFolder& f)
{
    f.leftOut.push_back("SceneEntry hook is not set");
    // Until the scene names the party, the party's chips are asked for by
    // file 0, which holds none.
    f.leftOut.push_back("LoadChrChip:file[0]");
    f.leftOut.push_back("LoadChrPat:file[0]");
    f.leftOut.push_back("LoadDataBZ Error: not BZ DATA?");
}

}  // namespace sample
