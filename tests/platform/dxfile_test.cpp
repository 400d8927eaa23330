// The ".x" reader: text, binary and compressed forms, templates, nested and
// referenced data objects, and refusal of damaged files.
#include "dxfile.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <string>
#include <vector>

#include "com_ptr.h"

namespace {

// Registers the standard D3DRM templates, because an object can be parsed only if its template is
// known; the tests rely on this for Header, Material, Frame and Mesh.
ComPtr<IDirectXFile> MakeFile()
{
    IDirectXFile* f = nullptr;
    EXPECT_EQ(DirectXFileCreate(&f), S_OK);
    EXPECT_EQ(f->RegisterTemplates((void*)D3DRM_XTEMPLATES, D3DRM_XTEMPLATE_BYTES), S_OK);
    return ComPtr<IDirectXFile>(f);
}

// Passes the bytes by address and length. A caller may hand in a temporary string, as the first
// test does with kText, so the enumerator must not depend on them after this call. On failure the
// caller gets the error code and whatever pointer was set, which the tests expect to be null.
HRESULT OpenMemory(IDirectXFile* f, const std::string& bytes, ComPtr<IDirectXFileEnumObject>& out)
{
    DXFILELOADMEMORY m{(void*)bytes.data(), DWORD(bytes.size())};
    IDirectXFileEnumObject* e = nullptr;
    HRESULT hr = f->CreateEnumObject(&m, DXFILELOAD_FROMMEMORY, &e);
    out.reset(e);
    return hr;
}

std::string NameOf(IDirectXFileObject* o)
{
    char buf[256];
    // Tells GetName how large the buffer is.
    DWORD n = sizeof buf;
    EXPECT_EQ(o->GetName(buf, &n), S_OK);
    return buf;
}

// Holds one template and three data objects. The template defines a type and is not enumerated, so
// Header, Red and Root come out at indices 0 to 2. The closing [...] makes Custom an open
// template.
const char kText[] = R"(xof 0302txt 0032
template Custom { <01020304-0506-0708-090A-0B0C0D0E0F10> DWORD n; array WORD v[n]; STRING s; [...] }
Header { 1; 0; 1; }
Material Red { 1.0; 0.0; 0.0; 1.0;; 5.0; 0.0; 0.0; 0.0;; 0.0; 0.0; 0.0;;
  TextureFilename { "red.bmp"; } }
Frame Root {
  FrameTransformMatrix { 1.0,0.0,0.0,0.0, 0.0,1.0,0.0,0.0, 0.0,0.0,1.0,0.0, 2.0,3.0,4.0,1.0;; }
  Mesh Tri {
    3; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;;
    1; 3;0,1,2;;
    MeshMaterialList { 1; 1; 0;; { Red } }
  }
  Frame Child { Custom { 3; 7, 8, 9; "hello"; } }
}
)";

// Walks the file in its written order. GetNextObject hands out one child per call until
// DXFILEERR_NOMOREOBJECTS, and QueryInterface tells whether that child is data or a reference.
// Each returned pointer goes into a ComPtr before o is used again.
TEST(DxFile, TextObjectsDataChildrenAndReferences)
{
    auto f = MakeFile();
    ComPtr<IDirectXFileEnumObject> e;
    ASSERT_EQ(OpenMemory(f.get(), kText, e), S_OK);
    std::vector<std::string> names;
    std::vector<ComPtr<IDirectXFileData>> top;
    for (;;) {
        IDirectXFileData* d = nullptr;
        HRESULT hr = e->GetNextDataObject(&d);
        // The end of the list has its own code, so a real error fails the assertion below instead
        // of ending the loop.
        if (hr == DXFILEERR_NOMOREOBJECTS)
            break;
        ASSERT_EQ(hr, S_OK);
        top.emplace_back(d);
    }
    ASSERT_EQ(top.size(), 3u);
    const GUID* type = nullptr;
    top[2]->GetType(&type);
    EXPECT_EQ(*type, TID_D3DRMFrame);
    EXPECT_EQ(NameOf(top[2].get()), "Root");

    // Material data: 4 + 1 + 3 + 3 floats, packed.
    DWORD size = 0;
    void* data = nullptr;
    ASSERT_EQ(top[1]->GetData(nullptr, &size, &data), S_OK);
    ASSERT_EQ(size, 11u * 4);
    // Indices 0 to 3 are the first colour, which makes index 4 the member that the lookup by name
    // finds as "power".
    EXPECT_FLOAT_EQ(static_cast<float*>(data)[4], 5.0f);
    ASSERT_EQ(top[1]->GetData("power", &size, &data), S_OK);
    EXPECT_EQ(size, 4u);
    EXPECT_FLOAT_EQ(*static_cast<float*>(data), 5.0f);
    EXPECT_EQ(top[1]->GetData("nothing", &size, &data), DXFILEERR_BADDATAREFERENCE);

    // Frame children: matrix, mesh, child frame.
    IDirectXFileObject* o = nullptr;
    ASSERT_EQ(top[2]->GetNextObject(&o), S_OK);
    ComPtr<IDirectXFileObject> mat(o);
    IDirectXFileData* md = nullptr;
    ASSERT_EQ(mat->QueryInterface(IID_IDirectXFileData, (void**)&md), S_OK);
    ComPtr<IDirectXFileData> matData(md);
    ASSERT_EQ(md->GetData(nullptr, &size, &data), S_OK);
    ASSERT_EQ(size, 64u);
    // Sixteen floats in rows of four: index 13 is the second value of the last row, the 3.0 of the
    // translation.
    EXPECT_FLOAT_EQ(static_cast<float*>(data)[13], 3.0f);

    ASSERT_EQ(top[2]->GetNextObject(&o), S_OK);
    ComPtr<IDirectXFileObject> meshObj(o);
    IDirectXFileData* mesh = nullptr;
    ASSERT_EQ(o->QueryInterface(IID_IDirectXFileData, (void**)&mesh), S_OK);
    ComPtr<IDirectXFileData> meshData(mesh);
    // Comes to 60 bytes. MeshMaterialList is a child object and adds nothing to the mesh's own
    // data.
    ASSERT_EQ(mesh->GetData(nullptr, &size, &data), S_OK);
    // nVertices, 3 vectors, nFaces, face (count + 3 indices).
    EXPECT_EQ(size, 4u + 36 + 4 + 16);
    ASSERT_EQ(mesh->GetNextObject(&o), S_OK);
    ComPtr<IDirectXFileObject> list(o);
    IDirectXFileData* ld = nullptr;
    ASSERT_EQ(o->QueryInterface(IID_IDirectXFileData, (void**)&ld), S_OK);
    ComPtr<IDirectXFileData> listData(ld);
    ASSERT_EQ(ld->GetNextObject(&o), S_OK);
    ComPtr<IDirectXFileObject> ref(o);
    IDirectXFileDataReference* r = nullptr;
    // The braces around Red make a reference, not a copy: the child answers to the reference
    // interface, and Resolve finds the material defined earlier at the top level.
    ASSERT_EQ(o->QueryInterface(IID_IDirectXFileDataReference, (void**)&r), S_OK);
    ComPtr<IDirectXFileDataReference> refp(r);
    IDirectXFileData* resolved = nullptr;
    ASSERT_EQ(r->Resolve(&resolved), S_OK);
    ComPtr<IDirectXFileData> res(resolved);
    EXPECT_EQ(NameOf(resolved), "Red");
    EXPECT_EQ(ld->GetNextObject(&o), DXFILEERR_NOMOREOBJECTS);

    ASSERT_EQ(top[2]->GetNextObject(&o), S_OK);
    ComPtr<IDirectXFileObject> child(o);
    EXPECT_EQ(NameOf(o), "Child");
    IDirectXFileData* cd = nullptr;
    ASSERT_EQ(o->QueryInterface(IID_IDirectXFileData, (void**)&cd), S_OK);
    ComPtr<IDirectXFileData> childData(cd);
    ASSERT_EQ(cd->GetNextObject(&o), S_OK);
    ComPtr<IDirectXFileObject> custom(o);
    IDirectXFileData* cu = nullptr;
    ASSERT_EQ(o->QueryInterface(IID_IDirectXFileData, (void**)&cu), S_OK);
    ComPtr<IDirectXFileData> customData(cu);
    // Array sized by an earlier member; a string as a pointer.
    ASSERT_EQ(cu->GetData("v", &size, &data), S_OK);
    ASSERT_EQ(size, 6u);
    EXPECT_EQ(static_cast<uint16_t*>(data)[2], 9);
    ASSERT_EQ(cu->GetData("s", &size, &data), S_OK);
    ASSERT_EQ(size, sizeof(char*));
    // Packed data: the pointer need not be aligned.
    const char* str = nullptr;
    // The DWORD takes 4 bytes and the three WORDs take 6, so the pointer begins at offset 10.
    std::memcpy(&str, data, sizeof str);
    EXPECT_STREQ(str, "hello");
    EXPECT_EQ(top[2]->GetNextObject(&o), DXFILEERR_NOMOREOBJECTS);
}

// Deflates data into MSZIP blocks of at most blockSize bytes; each block
// may refer back into the previous one.
std::string Compress(const std::string& body, size_t blockSize)
{
    std::string out = "xof 0302bzip0032";
    // The total is the size of the unpacked file, including the 16 bytes of header that are not
    // compressed.
    uint32_t total = uint32_t(16 + body.size());
    out.append(reinterpret_cast<const char*>(&total), 4);
    for (size_t at = 0; at < body.size(); at += blockSize) {
        size_t len = std::min(blockSize, body.size() - at);
        z_stream zs{};
        // Negative window bits select raw deflate, without the zlib header and checksum.
        EXPECT_EQ(deflateInit2(&zs, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
        // Blocks are separate deflate streams, so the previous block has to be supplied as the
        // dictionary. Blocks before the last are full, which is why the previous one begins
        // blockSize bytes back.
        if (at > 0)
            deflateSetDictionary(&zs, reinterpret_cast<const Bytef*>(body.data() + at - blockSize),
                                 uInt(blockSize));
        // The extra 1024 bytes leave room for data that does not shrink, so a single deflate call
        // can finish the stream.
        std::vector<uint8_t> buf(len + 1024);
        zs.next_in = (Bytef*)(body.data() + at);
        zs.avail_in = uInt(len);
        zs.next_out = buf.data();
        zs.avail_out = uInt(buf.size());
        EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
        size_t packed = buf.size() - zs.avail_out;
        deflateEnd(&zs);
        // Unpacked length first, then packed length including the two bytes of "CK". Both are 16
        // bits wide, which limits blockSize.
        uint16_t sizes[2] = {uint16_t(len), uint16_t(packed + 2)};
        out.append(reinterpret_cast<const char*>(sizes), 4);
        out += "CK";
        out.append(reinterpret_cast<const char*>(buf.data()), packed);
    }
    return out;
}

// Returns the packed bytes of the top-level objects so that two forms of a file can be compared
// directly. This suits templates made of numbers, such as Mesh; a string member is stored as a
// pointer and would differ from load to load.
std::vector<std::string> AllData(IDirectXFile* f, const std::string& bytes)
{
    ComPtr<IDirectXFileEnumObject> e;
    EXPECT_EQ(OpenMemory(f, bytes, e), S_OK);
    std::vector<std::string> out;
    if (!e)
        return out;
    IDirectXFileData* d = nullptr;
    // An error ends the loop just as the end of the file does, so the caller has to check the
    // number of objects.
    while (SUCCEEDED(e->GetNextDataObject(&d))) {
        ComPtr<IDirectXFileData> h(d);
        DWORD size = 0;
        void* data = nullptr;
        d->GetData(nullptr, &size, &data);
        out.emplace_back(static_cast<char*>(data), size);
    }
    return out;
}

TEST(DxFile, TextBinaryAndCompressedFormsAgree)
{
    // Mesh data repeated so that the compressed blocks refer back across
    // block boundaries.
    std::string text = "xof 0302txt 0032\n";
    std::string bin = "xof 0302bin 0032";
    auto tok = [&](uint16_t t) { bin.append(reinterpret_cast<const char*>(&t), 2); };
    auto u32 = [&](uint32_t v) { bin.append(reinterpret_cast<const char*>(&v), 4); };
    for (int i = 0; i < 200; ++i) {
        text += "Mesh { 3; 0.5;1.0;2.0;, 1.0;0.0;0.0;, 0.0;1.0;" + std::to_string(i) + ".0;; 1; 3;0,1,2;; }\n";
        // Mirrors the text line piece by piece: token 1 introduces a counted name, 10 and 11 are
        // the braces, 6 is a counted list of integers and 7 one of floats.
        tok(1), u32(4), bin += "Mesh";
        tok(10);
        tok(6), u32(1), u32(3);
        // The last coordinate is the object's number, so lost or reordered objects do not compare
        // equal. The nine floats go into one list although they fill three vectors.
        float v[9] = {0.5f, 1, 2, 1, 0, 0, 0, 1, float(i)};
        tok(7), u32(9), bin.append(reinterpret_cast<const char*>(v), sizeof v);
        tok(6), u32(5), u32(1), u32(3), u32(0), u32(1), u32(2);
        tok(11);
    }
    auto f = MakeFile();
    auto fromText = AllData(f.get(), text);
    ASSERT_EQ(fromText.size(), 200u);
    EXPECT_EQ(AllData(f.get(), bin), fromText);
    // Compress writes its own header, so the 16 bytes of the old one are cut off. An object takes
    // 92 bytes in binary form, so blocks of 1000 end in the middle of objects.
    EXPECT_EQ(AllData(f.get(), Compress(bin.substr(16), 1000)), fromText);
    std::string tzip = Compress(text.substr(16), 700);
    // Bytes 8 to 11 of the header name the format, and Compress writes "bzip" there.
    tzip.replace(8, 4, "tzip");
    EXPECT_EQ(AllData(f.get(), tzip), fromText);
}

TEST(DxFile, DamagedFilesAreRefused)
{
    // The errors are expected from CreateEnumObject itself, before an object is asked for. Strings
    // with zero bytes inside are given an explicit length, as they would otherwise end at the
    // first one. The 4000000000 vertices would need 48000000000 bytes, which does not fit in 32
    // bits, and template A holds three members of its own type, so laying it out would not end.
    const struct {
        const char* what;
        std::string bytes;
        HRESULT expect;
    } cases[] = {
        {"empty", "", DXFILEERR_BADFILETYPE},
        {"no magic", "xyz 0302txt 0032Header{1;0;1;}", DXFILEERR_BADFILETYPE},
        {"bad float size", "xof 0302txt 0016", DXFILEERR_BADFILEFLOATSIZE},
        {"bad format", "xof 0302abc 0032", DXFILEERR_BADFILECOMPRESSIONTYPE},
        {"unknown template", "xof 0302txt 0032 Nope { 1; }", DXFILEERR_NOTEMPLATE},
        {"unclosed object", "xof 0302txt 0032 Header { 1; 0; 1;", DXFILEERR_PARSEERROR},
        {"short data", "xof 0302txt 0032 Header { 1; }", DXFILEERR_PARSEERROR},
        {"array past the end", "xof 0302txt 0032 Mesh { 4000000000; 1;2;3;; 0;; }", DXFILEERR_PARSEERROR},
        {"unterminated string", "xof 0302txt 0032 TextureFilename { \"abc }", DXFILEERR_PARSEERROR},
        {"self-nesting template",
         "xof 0302txt 0032 template A { <01020304-0506-0708-090A-0B0C0D0E0F10> A a; A b; A c; } A { }",
         DXFILEERR_PARSEERROR},
        {"binary name past the end", std::string("xof 0302bin 0032\x01\x00\xff\xff\x00\x00", 22),
         DXFILEERR_PARSEERROR},
        {"binary list past the end", std::string("xof 0302bin 0032\x06\x00\xff\xff\xff\x0f\x01\x00", 24),
         DXFILEERR_PARSEERROR},
        {"compressed, truncated", std::string("xof 0302bzip0032\x40\x00\x00\x00\x10\x00", 22),
         DXFILEERR_BADFILE},
        {"compressed, no CK", std::string("xof 0302bzip0032\x20\x00\x00\x00\x10\x00\x04\x00XX\x00\x00", 28),
         DXFILEERR_BADFILE},
    };
    // One reader serves the whole table, so a refused file must leave it fit for the next one.
    auto f = MakeFile();
    for (const auto& c : cases) {
        ComPtr<IDirectXFileEnumObject> e;
        EXPECT_EQ(OpenMemory(f.get(), c.bytes, e), c.expect) << c.what;
        EXPECT_EQ(e.get(), nullptr) << c.what;
    }
}

// The braces balance and Frame is a known template, so the refusal comes from a limit on depth.
// Code that recurses per level, such as CountTree, relies on nesting being bounded.
TEST(DxFile, DeepNestingIsBounded)
{
    std::string s = "xof 0302txt 0032 ";
    for (int i = 0; i < 5000; ++i)
        s += "Frame {";
    for (int i = 0; i < 5000; ++i)
        s += "}";
    auto f = MakeFile();
    ComPtr<IDirectXFileEnumObject> e;
    EXPECT_EQ(OpenMemory(f.get(), s, e), DXFILEERR_PARSEERROR);
}

TEST(DxFile, MissingFileIsReported)
{
    auto f = MakeFile();
    IDirectXFileEnumObject* e = nullptr;
    // With DXFILELOAD_FROMFILE the source pointer is the path itself, not a structure as in
    // OpenMemory.
    EXPECT_EQ(f->CreateEnumObject((void*)"no/such/file.x", DXFILELOAD_FROMFILE, &e), DXFILEERR_FILENOTFOUND);
    EXPECT_EQ(e, nullptr);
}

// Counts all data objects of a file, walking children and resolving
// references (each must resolve).
int CountTree(IDirectXFileData* d, int depth = 0)
{
    // Starts with d itself. A referenced object is resolved and released but not counted or
    // entered, since it is counted where it is defined.
    int n = 1;
    IDirectXFileObject* o = nullptr;
    while (SUCCEEDED(d->GetNextObject(&o))) {
        ComPtr<IDirectXFileObject> hold(o);
        IDirectXFileData* cd = nullptr;
        IDirectXFileDataReference* r = nullptr;
        if (SUCCEEDED(o->QueryInterface(IID_IDirectXFileData, (void**)&cd))) {
            ComPtr<IDirectXFileData> h(cd);
            n += CountTree(cd, depth + 1);
        } else if (SUCCEEDED(o->QueryInterface(IID_IDirectXFileDataReference, (void**)&r))) {
            ComPtr<IDirectXFileDataReference> h(r);
            IDirectXFileData* res = nullptr;
            EXPECT_EQ(r->Resolve(&res), S_OK) << "reference " << NameOf(r);
            if (res)
                res->Release();
        }
    }
    return n;
}

// Files in the second directory are expected to fail; the test recognises them by "/invalid/" in
// the path.
const char* kModelDirs[] = {"/usr/share/assimp/models/X", "/usr/share/assimp/models/invalid"};

TEST(DxFile, PackagedModelsAreReadOrRefused)
{
    int seen = 0;
    auto f = MakeFile();
    for (const char* dir : kModelDirs) {
        // With an error code a missing directory gives an empty range instead of an exception, so
        // the loop is simply passed over.
        std::error_code ec;
        for (auto& ent : std::filesystem::directory_iterator(dir, ec)) {
            std::string path = ent.path().string();
            std::string ext = ent.path().extension().string();
            if (ext != ".x" && ext != ".X")
                continue;
            ++seen;
            IDirectXFileEnumObject* e = nullptr;
            HRESULT hr = f->CreateEnumObject((void*)path.c_str(), DXFILELOAD_FROMFILE, &e);
            bool invalid = path.find("/invalid/") != std::string::npos;
            if (invalid) {
                EXPECT_TRUE(FAILED(hr)) << path;
                EXPECT_EQ(e, nullptr);
                continue;
            }
            ASSERT_EQ(hr, S_OK) << path;
            ComPtr<IDirectXFileEnumObject> hold(e);
            int objects = 0;
            IDirectXFileData* d = nullptr;
            while (SUCCEEDED(e->GetNextDataObject(&d))) {
                ComPtr<IDirectXFileData> h(d);
                objects += CountTree(d);
            }
            // CountTree returns at least 1 per top-level object, so this asks for a second object
            // somewhere in the file.
            EXPECT_GT(objects, 1) << path;
        }
    }
    // Reports the test as skipped, so a run that found no models does not look like a pass.
    if (seen == 0)
        GTEST_SKIP() << "model package not installed";
}

} // namespace
