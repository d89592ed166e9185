// The art manifest (assets/manifest.txt): every sheet, frame, image file, flag and sound the game
// names, with the size and the look of each. Its line format is described at the top of the file.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace assetgen {

struct Item {
    std::string name;  // frame name, or the path of a file below the resource root
    int width = 0;
    int height = 0;
    std::string kind;
    std::map<std::string, std::string> options;
    std::string label;  // "\n" and "\t" already turned into line and column breaks
    int line = 0;       // line in the manifest, for messages

    const std::string* option(const std::string& key) const {
        auto it = options.find(key);
        return it == options.end() ? nullptr : &it->second;
    }
};

struct Atlas {
    std::string plist;    // e.g. "image/zw_image-0001-default.plist"
    std::string texture;  // the same with ".png", next to it
    int maxWidth = 0;
    int maxHeight = 0;
    int line = 0;
    std::vector<Item> frames;
};

struct Sound {
    std::string path;
    std::string kind;
    int milliseconds = 0;
    int line = 0;
};

struct Manifest {
    std::vector<Atlas> atlases;
    std::vector<Item> files;  // separate images and flags
    std::vector<Sound> sounds;
};

// What the drawing and sound code accept; the manifest reader refuses anything else.
struct Vocabulary {
    std::vector<std::string> imageKinds;
    std::vector<std::string> soundKinds;
    std::vector<std::string> optionKeys;
};

// "<path>:<line>: ", the start of every message about a line of a manifest.
std::string lineRef(const std::string& path, int line);

// Reads and checks a manifest. On failure returns false with one message per fault, each
// starting with "<file>:<line>: ".
bool readManifest(const std::string& path, const Vocabulary& vocabulary, Manifest& out,
                  std::vector<std::string>& errors);

// Checks that hold across lines: unique names, digit rows of one height, knife pictures large
// enough to give their lower end. Appends a message per fault.
void checkManifest(const std::string& path, const Manifest& manifest, std::vector<std::string>& errors);

// The game cuts the bottom 70 rows of a knife picture and places its anchor 99 rows below the top.
constexpr int kKnifeLowerEndRows = 70;
constexpr int kKnifeMinHeight = 100;
// A knife's physics boxes are 36 - hitTrim pixels narrower than the picture, hitTrim >= 0.
constexpr int kKnifeMinWidth = 37;

}  // namespace assetgen
