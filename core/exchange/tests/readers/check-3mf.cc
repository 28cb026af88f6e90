// Reads a 3MF file with the system's lib3mf and prints what it found, for readers.test.ts:
//   warnings <n>
//   material <name> <#RRGGBBAA>          (each base material, in order)
//   object <name> <vertices> <triangles> <closed and oriented: 0 or 1>
// Exits 1 with a message when the file cannot be read. Built by the test with g++ and pkg-config.
#include <Model/COM/NMR_DLLInterfaces.h>

#include <cstdio>
#include <string>

using namespace NMR;

namespace {

// Turns a lib3mf result into a bool, so each essential step in main can bail out on one line. The
// message goes to stderr, which keeps stdout to the lines the test parses.
bool ok(LIB3MFRESULT result, const char* what) {
    if (result == LIB3MF_OK) return true;
    std::fprintf(stderr, "lib3mf: %s failed (0x%x)\n", what, unsigned(result));
    return false;
}

// Asks lib3mf twice: first with no buffer, to learn the length, then with a buffer of that size.
// needed starts at 0, so if lib3mf reports no length the result is an empty string.
std::string objectName(PLib3MFModelObjectResource* object) {
    ULONG needed = 0;
    lib3mf_object_getnameutf8(object, nullptr, 0, &needed);
    // One extra byte leaves room for the terminator that lib3mf writes.
    std::string name(needed + 1, '\0');
    lib3mf_object_getnameutf8(object, name.data(), ULONG(name.size()), &needed);
    // Cuts the string back to the reported length, dropping the spare byte.
    name.resize(needed);
    return name;
}

}  // namespace

// Exit codes: 0 when everything was printed, 1 when a lib3mf step checked with ok fails, 2 for
// wrong usage.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: check-3mf FILE.3mf\n");
        return 2;
    }
    PLib3MFModel* model = nullptr;
    PLib3MFModelReader* reader = nullptr;
    if (!ok(lib3mf_createmodel(&model), "createmodel")) return 1;
    if (!ok(lib3mf_model_queryreader(model, "3mf", &reader), "queryreader")) return 1;
    // Must come before the read, because it decides how strictly the file is parsed.
    lib3mf_reader_setstrictmodeactive(reader, true);
    if (!ok(lib3mf_reader_readfromfileutf8(reader, argv[1]), "read")) return 1;
    DWORD warnings = 0;
    lib3mf_reader_getwarningcount(reader, &warnings);
    std::printf("warnings %u\n", unsigned(warnings));

    PLib3MFModelResourceIterator* groups = nullptr;
    if (!ok(lib3mf_model_getbasematerials(model, &groups), "getbasematerials")) return 1;
    BOOL more = false;
    // The iterator starts before the first group, so movenext has to run before getcurrent. A
    // failing movenext ends the loop just as the end of the list does.
    while (lib3mf_resourceiterator_movenext(groups, &more) == LIB3MF_OK && more) {
        PLib3MFModelResource* group = nullptr;
        if (!ok(lib3mf_resourceiterator_getcurrent(groups, &group), "getcurrent")) return 1;
        DWORD count = 0;
        lib3mf_basematerial_getcount(group, &count);
        for (DWORD i = 0; i < count; ++i) {
            // Zero-filled, so printf gets a valid empty string even if lib3mf writes no name.
            char name[256] = {};
            ULONG needed = 0;
            lib3mf_basematerial_getnameutf8(group, i, name, sizeof name, &needed);
            BYTE r = 0, g = 0, b = 0, a = 0;
            lib3mf_basematerial_getdisplaycolor(group, i, &r, &g, &b, &a);
            // Each channel takes two hex digits: 255, 128, 0, 255 prints as #FF8000FF.
            std::printf("material %s #%02X%02X%02X%02X\n", name, r, g, b, a);
        }
        // getcurrent hands out a reference that the caller owns, so each turn releases its own.
        lib3mf_release(group);
    }
    lib3mf_release(groups);

    PLib3MFModelResourceIterator* meshes = nullptr;
    if (!ok(lib3mf_model_getmeshobjects(model, &meshes), "getmeshobjects")) return 1;
    // more is false after the previous loop, but movenext sets it again before it is tested.
    while (lib3mf_resourceiterator_movenext(meshes, &more) == LIB3MF_OK && more) {
        PLib3MFModelResource* mesh = nullptr;
        if (!ok(lib3mf_resourceiterator_getcurrent(meshes, &mesh), "getcurrent")) return 1;
        DWORD vertices = 0, triangles = 0;
        BOOL closed = false;
        lib3mf_meshobject_getvertexcount(mesh, &vertices);
        lib3mf_meshobject_gettrianglecount(mesh, &triangles);
        lib3mf_meshobject_ismanifoldandoriented(mesh, &closed);
        // The temporary string from objectName lives until printf returns, so its c_str() stays
        // valid here.
        std::printf("object %s %u %u %d\n", objectName(mesh).c_str(), unsigned(vertices), unsigned(triangles),
                    closed ? 1 : 0);
        lib3mf_release(mesh);
    }
    lib3mf_release(meshes);
    lib3mf_release(reader);
    lib3mf_release(model);
    return 0;
}
