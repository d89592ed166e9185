// quillet_assetgen: draws the game's placeholder art from assets/manifest.txt.
//
//   quillet_assetgen --manifest FILE --check
//       reads and checks the manifest and packs the sheets, writing nothing;
//   quillet_assetgen --manifest FILE --out DIR [--font FILE]
//       also writes the resource root DIR: image/<sheet>.plist and .png, the separate image
//       files, the flags and the sounds.
//
// Any fault in the manifest is reported as "<manifest>:<line>: <what>" and the exit status is 1.

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "Canvas.h"
#include "Manifest.h"
#include "Packer.h"
#include "Painter.h"
#include "Sound.h"

namespace fs = std::filesystem;
using namespace assetgen;

namespace {

// Used when --font is not given. main looks for the file only after a --check run has already
// returned, so checking a manifest needs no font.
constexpr const char* kDefaultFont = "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc";
// Lists what the last run wrote, so that a name dropped from the manifest loses its file.
constexpr const char* kRecordFile = ".quillet-assets-files";

// Prints the fault; false, so that the step that met it can return it.
bool fail(const std::string& message) {
    std::fprintf(stderr, "quillet_assetgen: %s\n", message.c_str());
    return false;
}

// Works on single bytes in one pass, so an ampersand it has just written is never escaped again.
// UTF-8 names pass through whole, since the bytes of a multi-byte character are all above 0x7F and
// match no case.
std::string escapeXml(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Frame i of the atlas is described by rectangle i of the packing, so both lists must keep the
// same order and length; writeSheet pairs them the same way when it draws.
std::string plistText(const Atlas& atlas, const Packing& packing) {
    // Only the last part of the path goes into the plist: image/a.png is recorded as a.png.
    std::string textureName = fs::path(atlas.texture).filename().string();
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n"
        "<dict>\n"
        "    <key>frames</key>\n"
        "    <dict>\n";
    for (size_t i = 0; i < atlas.frames.size(); ++i) {
        const Item& f = atlas.frames[i];
        const Rect& r = packing.rects[i];
        std::string w = std::to_string(r.w), h = std::to_string(r.h);
        out += "        <key>" + escapeXml(f.name) + "</key>\n";
        out += "        <dict>\n";
        // A 64x32 frame packed at 10,20 is written as {{10,20},{64,32}}: the corner first, then
        // the size.
        out += "            <key>frame</key><string>{{" + std::to_string(r.x) + "," + std::to_string(r.y) +
               "},{" + w + "," + h + "}}</string>\n";
        // writeSheet copies each picture whole and upright, so there is no trimmed border to make
        // up for: the offset is zero, nothing is rotated, and the source rectangle covers the full
        // source size.
        out += "            <key>offset</key><string>{0,0}</string>\n";
        out += "            <key>rotated</key><false/>\n";
        out += "            <key>sourceColorRect</key><string>{{0,0},{" + w + "," + h + "}}</string>\n";
        out += "            <key>sourceSize</key><string>{" + w + "," + h + "}</string>\n";
        out += "        </dict>\n";
    }
    out += "    </dict>\n";
    out += "    <key>metadata</key>\n";
    out += "    <dict>\n";
    out += "        <key>format</key><integer>2</integer>\n";
    out += "        <key>realTextureFileName</key><string>" + escapeXml(textureName) + "</string>\n";
    out += "        <key>size</key><string>{" + std::to_string(packing.width) + "," +
           std::to_string(packing.height) + "}</string>\n";
    out += "        <key>textureFileName</key><string>" + escapeXml(textureName) + "</string>\n";
    out += "    </dict>\n";
    out += "</dict>\n";
    out += "</plist>\n";
    return out;
}

// Appends to the name instead of replacing the extension, so a.png and a.plist get different
// temporaries, a.png.tmp and a.plist.tmp. The temporary is in the target's own directory, which
// keeps the later rename within one file system.
fs::path temporaryFor(const fs::path& path) {
    fs::path tmp = path;
    tmp += ".tmp";
    return tmp;
}

// Moves a finished temporary file to its place.
bool moveInPlace(const fs::path& tmp, const fs::path& path, std::string& error) {
    // With an error_code the rename reports a failure here instead of throwing, and the caller
    // gets it as text in error.
    std::error_code ec;
    fs::rename(tmp, path, ec);
    if (ec) error = "cannot rename " + tmp.string() + ": " + ec.message();
    return !ec;
}

// Writes through a temporary name, so an interrupted run never leaves a half file in place.
bool writeBytes(const fs::path& path, const void* data, size_t size, std::string& error) {
    const fs::path tmp = temporaryFor(path);
    {
        // The stream lives only inside this block, so it is closed, and what it still buffers is
        // flushed, before moveInPlace renames the file.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) {
            error = "cannot write " + tmp.string();
            return false;
        }
    }
    return moveInPlace(tmp, path, error);
}

// IMG_SavePNG writes PNG data whatever the name ends in, so the .tmp ending does no harm. The
// surface stays the caller's to free.
bool savePng(SDL_Surface* s, const fs::path& path, std::string& error) {
    const fs::path tmp = temporaryFor(path);
    if (IMG_SavePNG(s, tmp.string().c_str()) != 0) {
        error = "cannot write " + path.string() + ": " + IMG_GetError();
        return false;
    }
    return moveInPlace(tmp, path, error);
}

// create_directories makes every missing level, and returns false without an error when the
// directory is already there. That is why the error code is tested and not the return value.
bool ensureParent(const fs::path& path, std::string& error) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) error = "cannot create " + path.parent_path().string() + ": " + ec.message();
    return !ec;
}

struct Options {
    std::string manifest;
    std::string out;
    std::string font = kDefaultFont;
    // Takes precedence over out: with both given, main still returns before it writes anything.
    bool check = false;
};

bool parseArgs(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument as the option's value. It advances the loop's own i, so the loop
        // does not read the value again as an option; false when the arguments have run out.
        auto value = [&](std::string& dst) {
            if (i + 1 >= argc) return false;
            dst = argv[++i];
            return true;
        };
        if (a == "--manifest") {
            if (!value(o.manifest)) return false;
        } else if (a == "--out") {
            if (!value(o.out)) return false;
        } else if (a == "--font") {
            if (!value(o.font)) return false;
        } else if (a == "--check") {
            o.check = true;
        } else {
            return false;
        }
    }
    // A manifest is needed in both modes, an output directory only when files are to be written.
    return !o.manifest.empty() && (o.check || !o.out.empty());
}

// Checks that every frame fits its sheet and packs each sheet; one message per fault.
std::vector<Packing> packSheets(const std::string& manifestPath, const Manifest& manifest,
                                std::vector<std::string>& errors) {
    // One packing per atlas, at the same index. A sheet with a fault keeps its default packing, so
    // the result may be used only while errors is empty, which main checks first.
    std::vector<Packing> packings(manifest.atlases.size());
    for (size_t a = 0; a < manifest.atlases.size(); ++a) {
        const Atlas& atlas = manifest.atlases[a];
        const std::string sheetSize = std::to_string(atlas.maxWidth) + "x" + std::to_string(atlas.maxHeight);
        std::vector<Rect> sizes;
        bool each = true;
        for (const Item& f : atlas.frames) {
            sizes.push_back({0, 0, f.width, f.height});
            // A frame exactly as large as the sheet is accepted; only a larger width or height is
            // a fault.
            if (f.width > atlas.maxWidth || f.height > atlas.maxHeight) {
                errors.push_back(lineRef(manifestPath, f.line) + "frame " + f.name + " (" +
                                 std::to_string(f.width) + "x" + std::to_string(f.height) +
                                 ") does not fit in its sheet " + atlas.plist + " (" + sheetSize + ")");
                each = false;
            }
        }
        // Packing is tried only when each frame fits on its own. Otherwise the same oversized
        // frame would be reported a second time, as a sheet that is too full.
        if (each && !pack(sizes, atlas.maxWidth, atlas.maxHeight, packings[a]))
            errors.push_back(lineRef(manifestPath, atlas.line) + "the frames of " + atlas.plist +
                             " do not fit in " + sheetSize + "; move some to another sheet");
    }
    return packings;
}

void printSummary(const Manifest& manifest, const std::vector<Packing>& packings) {
    size_t frames = 0;
    for (size_t a = 0; a < manifest.atlases.size(); ++a) {
        frames += manifest.atlases[a].frames.size();
        std::printf("%s: %zu frames on %dx%d\n", manifest.atlases[a].plist.c_str(),
                    manifest.atlases[a].frames.size(), packings[a].width, packings[a].height);
    }
    std::printf("%zu frames, %zu image files, %zu sounds\n", frames, manifest.files.size(),
                manifest.sounds.size());
}

// The resource root being written, and the files written there so far (relative to it).
struct Output {
    std::string manifest;  // for messages
    fs::path root;
    // Holds the paths as the manifest gives them, without the root. The set keeps them unique and
    // sorted, and recordWritten looks up the old names in it.
    std::set<std::string> written;
};

// One item drawn onto a new surface that the caller frees; null once the fault is reported.
SDL_Surface* drawItem(Painter& painter, const Item& item, const Output& out) {
    Canvas canvas(item.width, item.height);
    std::string error;
    if (!painter.paint(item, canvas, error)) {
        fail(lineRef(out.manifest, item.line) + item.name + ": " + error);
        return nullptr;
    }
    SDL_Surface* picture = canvas.toSurface();
    if (!picture) fail(std::string("SDL: ") + SDL_GetError());
    return picture;
}

// Draws a sheet's frames at their packed places, then writes its texture and its plist.
bool writeSheet(Painter& painter, const Atlas& atlas, const Packing& packing, Output& out) {
    SDL_Surface* sheet =
        SDL_CreateRGBSurfaceWithFormat(0, packing.width, packing.height, 32, SDL_PIXELFORMAT_RGBA32);
    if (!sheet) return fail(std::string("SDL: ") + SDL_GetError());
    // The gaps the packing leaves between frames stay fully transparent.
    SDL_FillRect(sheet, nullptr, SDL_MapRGBA(sheet->format, 0, 0, 0, 0));
    bool ok = true;
    for (size_t i = 0; i < atlas.frames.size(); ++i) {
        const Item& f = atlas.frames[i];
        SDL_Surface* picture = drawItem(painter, f, out);
        if (!picture) {
            ok = false;
            break;
        }
        // SDL blends surfaces that have an alpha channel by default. Blended onto the clear sheet,
        // a white pixel at alpha 128 would end up about half as bright at the same alpha,
        // darkening soft edges. Without blending, all four channels are copied as they are.
        SDL_SetSurfaceBlendMode(picture, SDL_BLENDMODE_NONE);
        SDL_Rect dst{packing.rects[i].x, packing.rects[i].y, f.width, f.height};
        SDL_BlitSurface(picture, nullptr, sheet, &dst);
        SDL_FreeSurface(picture);
    }
    if (ok) {
        std::string plist = plistText(atlas, packing);
        std::string error;
        // Each step runs only if the one before it succeeded, so a new plist is put in place only
        // after its texture. The first failure leaves its reason in error, and fail prints it and
        // makes ok false.
        ok = (ensureParent(out.root / atlas.texture, error) &&
              savePng(sheet, out.root / atlas.texture, error) &&
              writeBytes(out.root / atlas.plist, plist.data(), plist.size(), error)) ||
             fail(error);
        // Added even when a step failed, which has no effect then: the run stops and recordWritten
        // is not reached.
        out.written.insert(atlas.texture);
        out.written.insert(atlas.plist);
    }
    SDL_FreeSurface(sheet);
    return ok;
}

bool writeImageFile(Painter& painter, const Item& f, Output& out) {
    SDL_Surface* picture = drawItem(painter, f, out);
    if (!picture) return false;
    std::string error;
    bool ok = ensureParent(out.root / f.name, error) && savePng(picture, out.root / f.name, error);
    SDL_FreeSurface(picture);
    out.written.insert(f.name);
    return ok || fail(error);
}

// Every sheet and image file, with the label font open meanwhile.
bool writePictures(const Manifest& manifest, const std::vector<Packing>& packings, const std::string& font,
                   Output& out) {
    // Painter keeps a reference to the fonts, so they are declared first and destroyed last. Both
    // are gone when this returns, before main calls TTF_Quit.
    Fonts fonts(font);
    Painter painter(fonts);
    for (size_t a = 0; a < manifest.atlases.size(); ++a)
        if (!writeSheet(painter, manifest.atlases[a], packings[a], out)) return false;
    for (const Item& f : manifest.files)
        if (!writeImageFile(painter, f, out)) return false;
    return true;
}

bool writeSounds(const Manifest& manifest, Output& out) {
    for (const Sound& s : manifest.sounds) {
        // synthesize gives no samples for silence, so that kind takes the MPEG path. For 100 ms,
        // silentMp3File rounds 4410 samples up to 4 frames, 1668 bytes, while a WAV of that length
        // holds 44 + 8820 = 8864 bytes.
        std::vector<unsigned char> bytes =
            s.kind == "silence" ? silentMp3File(s.milliseconds) : wavFile(synthesize(s.kind, s.milliseconds));
        std::string error;
        if (!ensureParent(out.root / s.path, error) ||
            !writeBytes(out.root / s.path, bytes.data(), bytes.size(), error))
            return fail(error);
        out.written.insert(s.path);
    }
    return true;
}

// Removes what an earlier run wrote and the manifest no longer names, then records this run's
// files for the next.
bool recordWritten(const Output& out) {
    // On a first run there is no record: the stream fails to open and the loop below does not run.
    std::ifstream old(out.root / kRecordFile);
    for (std::string line; std::getline(old, line);) {
        // Names written in this run are kept. Names that contain ".." or start with a slash are
        // passed over, because they could lead out of the root; joining an absolute path to the
        // root would even replace the root.
        if (line.empty() || out.written.count(line) || line.find("..") != std::string::npos || line[0] == '/')
            continue;
        // The error is ignored on purpose of going on: a file that is already gone does not stop
        // the run.
        std::error_code ec;
        fs::remove(out.root / line, ec);
    }
    // The old record is closed before writeBytes renames the new one over it.
    old.close();
    std::string record;
    // One path per line in the set's sorted order, so the same manifest gives the same record.
    for (const std::string& w : out.written) record += w + "\n";
    std::string error;
    return writeBytes(out.root / kRecordFile, record.data(), record.size(), error) || fail(error);
}

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    if (!parseArgs(argc, argv, opt)) {
        fail("usage: quillet_assetgen --manifest FILE (--check | --out DIR [--font FILE])");
        return 1;
    }

    // The names a manifest may use come from the tables the painter and the synthesizer work by,
    // so a kind added there becomes known here without another list to update.
    Vocabulary vocabulary{Painter::kinds(), soundKinds(), Painter::optionKeys()};
    Manifest manifest;
    std::vector<std::string> errors;
    // Reading and packing add to the same list, and packing runs even after reading faults, so one
    // run can show the faults of both.
    readManifest(opt.manifest, vocabulary, manifest, errors);
    std::vector<Packing> packings = packSheets(opt.manifest, manifest, errors);
    if (!errors.empty()) {
        for (const std::string& e : errors) std::fprintf(stderr, "%s\n", e.c_str());
        fail(std::to_string(errors.size()) + " fault(s) in the manifest");
        return 1;
    }
    printSummary(manifest, packings);
    if (opt.check) return 0;

    if (!fs::exists(opt.font)) {
        fail("font not found: " + opt.font + " (set QUILLET_ASSETS_FONT)");
        return 1;
    }
    if (TTF_Init() != 0) {
        fail(std::string("SDL_ttf: ") + TTF_GetError());
        return 1;
    }
    // IMG_Init returns a mask of the formats that are ready, so the PNG bit itself is tested.
    if ((IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG) == 0) {
        fail(std::string("SDL_image: ") + IMG_GetError());
        return 1;
    }

    Output out{opt.manifest, fs::path(opt.out), {}};
    // recordWritten must come last and only after full success. After a failure the written set is
    // incomplete, and cleaning up by it would delete earlier files that the manifest still names.
    // Skipping it also leaves the old record for the next run.
    bool ok =
        writePictures(manifest, packings, opt.font, out) && writeSounds(manifest, out) && recordWritten(out);
    IMG_Quit();
    TTF_Quit();
    if (ok) std::printf("wrote the placeholder art to %s\n", out.root.string().c_str());
    return ok ? 0 : 1;
}
