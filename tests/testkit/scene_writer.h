// Scene files and map entry files for tests and the sample data: a scene
// file is the script assembler's code after the scene's header and records
// with its sections; an entry file is a record count and the entry records.
// Both go into data archives or, for entry files, a loose data folder.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "script/script.h"
#include "testkit/archive_writer.h"
#include "testkit/script_asm.h"

namespace testkit {

// A scene record: the party at (x, y, z) facing dir, a camera looking at it
// from behind and above, no init or reinit function.
SSceneRecord SceneRecordAt(float x, float y, float z, int dir = 0);
// An NPC at (x, y, z), facing dir, with a chip number and its functions
// (slot -1: none).
SSceneNpc SceneNpcAt(float x, float y, float z, int dir = 0, int chip = 0, int initSlot = -1, int initFunc = -1,
                     int talkSlot = -1, int talkFunc = -1);
// A monster symbol at (x, y, z) with its battle set.
SSceneMonster SceneMonsterAt(float x, float y, float z, uint16_t btlSet = 0, int initSlot = -1, int initFunc = -1);
// An event box in thousandths (corners in any order) with flags and function.
SSceneEventBox SceneBox(const int (&minXyz)[3], const int (&maxXyz)[3], uint16_t flags, int slot, int func);

// The scene file: code(a) writes the functions with the assembler, which
// starts after the scene's records (at least one record is written: an
// empty list gets SceneRecordAt(0, 0, 0)). Names missing for NPCs are empty.
ScriptBytes BuildSceneFile(SceneSpec scene, const std::function<void(ScriptAsm&)>& code);

// A map entry record: the box, the start point, the exit direction, and
// where the exit leads (target scene id and entry record).
SMapEntry MapEntryBox(const float (&boxMin)[3], const float (&boxMax)[3], const float (&start)[3], uint16_t dir = 0,
                      int32_t targetScene = -1, int32_t targetEntry = 0, uint16_t flags = 0);
// The entry file; count < 0 writes the number of records.
std::vector<uint8_t> BuildEntryFile(const std::vector<SMapEntry>& entries, int count = -1);

// A file added to archive 'archive' under 'name'; its entry id.
uint32_t AddSceneFile(ArchiveWriter& archives, int archive, const std::string& name, const ScriptBytes& file);
// The packed entry file "<mapBase>._en" of archive 50.
void AddEntryFile(ArchiveWriter& archives, const std::string& mapBase, const std::vector<SMapEntry>& entries);
// The loose entry file "<dataFolder>/<mapBase>Entry2/<mapBase>.ent" (a Linux path).
void WriteLooseEntryFile(const std::string& dataFolder, const std::string& mapBase,
                         const std::vector<SMapEntry>& entries);

} // namespace testkit
