// Internal model of a parsed ".x" file, shared by the file interface and the
// D3DX mesh loader.
#pragma once

#include "dxfile.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vrn::xfile {

enum class Prim : uint8_t { None, Word, Dword, Float, Double, Char, Uchar, Sword, Sdword, String };

struct Dim {
    uint32_t count = 0;
    std::string ref; // member of the same template holding the count
};

struct Member {
    Prim prim = Prim::None; // None: a nested template named typeName
    std::string typeName;
    std::string name;
    std::vector<Dim> dims; // empty: not an array
};

struct Template {
    std::string name;
    GUID guid{};
    std::vector<Member> members;
    bool open = false;
};

using TemplateMap = std::map<std::string, std::shared_ptr<const Template>>;

struct Object;
struct Child {
    Object* obj = nullptr; // data object, or null for a reference
    std::string refName;
    GUID refGuid{};
    bool refHasGuid = false;
};

struct MemberSpan {
    std::string name;
    uint32_t offset = 0;
    uint32_t size = 0;
};

struct Object {
    std::shared_ptr<const Template> tmpl;
    std::string name;
    GUID guid{};
    bool hasGuid = false;
    std::vector<uint8_t> data;
    std::deque<std::string> strings; // targets of the string pointers in data
    std::vector<MemberSpan> spans;
    std::vector<Child> children;
};

struct Document {
    std::deque<Object> objects; // every object, stable addresses
    std::vector<Object*> top;
    // Exact name first, then ignoring case. Valid after BuildIndex.
    const Object* FindByName(const std::string& name) const;
    const Object* FindByGuid(const GUID& g) const;
    void BuildIndex();

private:
    std::map<std::string, const Object*> byName_, byLower_;
};

// Parses a whole file image (any form). On failure returns a DXFILEERR_*
// code and logs why. Templates defined in the file are added to templates.
HRESULT Parse(const uint8_t* p, size_t n, TemplateMap& templates, Document& doc);

} // namespace vrn::xfile
