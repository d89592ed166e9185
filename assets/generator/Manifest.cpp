/*
 * Turns the text manifest into lists of atlases, files and sounds, collecting faults as messages
 * instead of stopping at the first. readManifest cuts the label off each line, splits the rest
 * into words and passes it to the reader for its first word, which adds an entry only when the
 * line passes its checks. Line order matters for frames, because a frame joins the last atlas
 * read. checkManifest then tests what a single line cannot show, such as duplicate names and
 * uneven digit rows, and also the knife sizes. Success means that the error list did not grow.
 */
#include "Manifest.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

namespace assetgen {

namespace {

std::string trim(const std::string& s) {
    // The carriage return is included because getline leaves it at the end of a line in a file
    // with Windows line ends.
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

std::vector<std::string> words(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// w and h may be written even when the result is false, so they count only after true.
bool parseSize(const std::string& text, int& w, int& h) {
    size_t x = text.find('x');
    if (x == std::string::npos || x == 0 || x + 1 >= text.size()) return false;
    try {
        size_t used1 = 0, used2 = 0;
        w = std::stoi(text.substr(0, x), &used1);
        h = std::stoi(text.substr(x + 1), &used2);
        // stoi stops at the first character that is not a digit, so the used lengths must cover
        // both halves: in "64x32px" the second half uses 2 of 4 characters and is refused. Text
        // without a number, or one too big for int, throws and ends in the catch.
        if (used1 != x || used2 != text.size() - x - 1) return false;
    } catch (...) {
        return false;
    }
    return w > 0 && h > 0 && w <= 16384 && h <= 16384;
}

// Paths are written below the resource root: relative, plain characters, no "..".
bool safePath(const std::string& p) {
    // The trailing slash has to be caught here: getline below yields no empty part after a final
    // '/', so "a/" would look like plain "a".
    if (p.empty() || p.front() == '/' || p.back() == '/') return false;
    for (char c : p) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                  c == '-' || c == '.' || c == '/';
        if (!ok) return false;
    }
    std::istringstream parts(p);
    for (std::string part; std::getline(parts, part, '/');)
        if (part.empty() || part == "." || part == "..") return false;
    return true;
}

bool endsWith(const std::string& s, const std::string& tail) {
    // The length is tested first because the unsigned subtraction would wrap around for a string
    // shorter than the tail.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string unescapeLabel(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // Just \n and \t are turned into characters. A backslash before anything else, or at the
        // very end, stays in the label.
        if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == 'n' || s[i + 1] == 't')) {
            out += s[i + 1] == 'n' ? '\n' : '\t';
            ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

bool contains(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

// One line of the manifest split into words, its label apart, and where its faults go.
struct Line {
    // The words before the label; the first one is the line type.
    std::vector<std::string> w;
    std::string label;
    int number;
    std::string where;  // "<path>:<line>: "
    // Refers to the list given to readManifest, so fail() can add to it although the Line is
    // const. A Line must not outlive that list.
    std::vector<std::string>& errors;

    void fail(const std::string& what) const { errors.push_back(where + what); }
};

void readAtlas(const Line& line, Manifest& out) {
    const std::vector<std::string>& w = line.w;
    Atlas a;
    a.line = line.number;
    // The word count is tested first, so w[2] exists when parseSize reads it.
    if (w.size() != 3 || !parseSize(w[2], a.maxWidth, a.maxHeight))
        return line.fail("expected: atlas <plist path> <max W>x<max H>");
    a.plist = w[1];
    if (!safePath(a.plist) || !endsWith(a.plist, ".plist"))
        return line.fail("atlas path must be a relative path ending in .plist: " + a.plist);
    // Six characters are the length of ".plist", which was checked just above: "ui/game.plist"
    // gets the texture "ui/game.png".
    a.texture = a.plist.substr(0, a.plist.size() - 6) + ".png";
    out.atlases.push_back(a);
}

// The key=value words from the fifth on; false (with a message per bad one) unless all are known.
bool readOptions(const Line& line, const Vocabulary& vocabulary, Item& item) {
    bool good = true;
    // The first four words are the line type, name, size and kind. The loop goes on after a bad
    // word so that one run reports them all.
    for (size_t i = 4; i < line.w.size(); ++i) {
        const std::string& word = line.w[i];
        size_t eq = word.find('=');
        std::string key = eq == std::string::npos ? word : word.substr(0, eq);
        // A word without '=' or with nothing after it is refused. The split is at the first '=',
        // so a value may hold more of them; when a key is repeated, the last value stays.
        if (eq == std::string::npos || eq + 1 >= word.size() || !contains(vocabulary.optionKeys, key)) {
            line.fail("bad option '" + word + "' for " + item.name);
            good = false;
            continue;
        }
        item.options[key] = word.substr(eq + 1);
    }
    return good;
}

// A frame of the current sheet, or a separate image file or flag.
void readPicture(const Line& line, const Vocabulary& vocabulary, Manifest& out) {
    const std::vector<std::string>& w = line.w;
    const std::string& verb = w[0];
    // Filled in locally and copied into the manifest at the end, so a line that fails leaves no
    // half-read entry behind.
    Item item;
    item.line = line.number;
    item.label = line.label;
    if (w.size() < 4 || !parseSize(w[2], item.width, item.height))
        return line.fail("expected: " + verb + " <name> <W>x<H> <kind> [key=value ...] [| label]");
    item.name = w[1];
    item.kind = w[3];
    if (!contains(vocabulary.imageKinds, item.kind))
        return line.fail("unknown kind '" + item.kind + "' for " + item.name);
    // readOptions has already reported each bad option, so no further message is needed.
    if (!readOptions(line, vocabulary, item)) return;
    if (verb == "frame") {
        if (out.atlases.empty()) return line.fail("frame " + item.name + " comes before any atlas line");
        if (item.name.find('/') != std::string::npos || item.name.empty())
            return line.fail("frame name must not hold '/': " + item.name);
        out.atlases.back().frames.push_back(item);
        return;
    }
    if (!safePath(item.name) || !endsWith(item.name, ".png"))
        return line.fail(verb + " path must be a relative path ending in .png: " + item.name);
    // rfind from position 0 can match only at the start, which makes it a prefix test. The folder
    // is the one uikit::flagPath looks in, so a flag stored elsewhere would not be found.
    if (verb == "flag" && item.name.rfind("country/", 0) != 0)
        return line.fail("flag path must be country/<code>.png: " + item.name);
    out.files.push_back(item);
}

// A whole number of milliseconds; 0 for anything else.
int parseMilliseconds(const std::string& text) {
    try {
        size_t used = 0;
        int ms = std::stoi(text, &used);
        // "250" gives 250, but "250ms" uses 3 of 5 characters and gives 0. A negative number is
        // returned as it is; the range test in readSound refuses it along with 0.
        return used == text.size() ? ms : 0;
    } catch (...) {
        return 0;
    }
}

void readSound(const Line& line, const Vocabulary& vocabulary, Manifest& out) {
    const std::vector<std::string>& w = line.w;
    Sound s;
    s.line = line.number;
    if (w.size() != 4) return line.fail("expected: sound <path> <kind> <milliseconds>");
    s.path = w[1];
    s.kind = w[2];
    s.milliseconds = parseMilliseconds(w[3]);
    if (s.milliseconds <= 0 || s.milliseconds > 10000)
        return line.fail("sound length must be 1..10000 ms: " + w[3]);
    if (!safePath(s.path) || !(endsWith(s.path, ".wav") || endsWith(s.path, ".mp3")))
        return line.fail("sound path must be a relative path ending in .wav or .mp3: " + s.path);
    if (!contains(vocabulary.soundKinds, s.kind))
        return line.fail("unknown sound kind '" + s.kind + "' for " + s.path);
    // The two sides must agree, so this refuses both an .mp3 of another kind and a .wav of kind
    // silence.
    if (endsWith(s.path, ".mp3") != (s.kind == "silence"))
        return line.fail(".mp3 files can only be written silent (kind silence), and silence only as .mp3: " +
                         s.path);
    out.sounds.push_back(s);
}

}  // namespace

std::string lineRef(const std::string& path, int line) {
    return path + ":" + std::to_string(line) + ": ";
}

bool readManifest(const std::string& path, const Vocabulary& vocabulary, Manifest& out,
                  std::vector<std::string>& errors) {
    std::ifstream in(path);
    if (!in) {
        errors.push_back(path + ": cannot be read");
        return false;
    }
    // The list may already hold messages from earlier work, so success is judged by its growth and
    // not by its being empty.
    size_t before = errors.size();
    std::string raw;
    // The number goes up in the loop header, so skipped blank and comment lines count too and
    // messages point at the real line of the file.
    for (int lineNo = 1; std::getline(in, raw); ++lineNo) {
        std::string text = trim(raw);
        if (text.empty() || text[0] == '#') continue;
        std::string label;
        // The first bar with a blank on each side starts the label, and later ones belong to it:
        // "A | B" can be a label. A bar inside a word does not split the line.
        if (size_t bar = text.find(" | "); bar != std::string::npos) {
            // Trimmed before the escapes are replaced, so a \t written at either end of the label
            // is kept.
            label = unescapeLabel(trim(text.substr(bar + 3)));
            text = trim(text.substr(0, bar));
        }
        const Line line{words(text), label, lineNo, lineRef(path, lineNo), errors};
        const std::string& verb = line.w[0];
        if (verb == "atlas")
            readAtlas(line, out);
        else if (verb == "frame" || verb == "file" || verb == "flag")
            readPicture(line, vocabulary, out);
        else if (verb == "sound")
            readSound(line, vocabulary, out);
        else
            line.fail("unknown line type '" + verb + "'");
    }
    // Runs even after bad lines, so one run reports both sorts of fault. Refused lines are not in
    // `out`, so an atlas whose frames were all refused is also reported as having no frames.
    checkManifest(path, out, errors);
    return errors.size() == before;
}

// Gives no result of its own: the caller compares the size of `errors` before and after.
void checkManifest(const std::string& path, const Manifest& manifest, std::vector<std::string>& errors) {
    auto at = [&](int line) { return lineRef(path, line); };

    // One name space for frames (looked up by name across all sheets) and one for files.
    std::map<std::string, int> frameLines, fileLines;
    // emplace leaves an existing entry alone, so a third use of a name is also reported against
    // the line of the first.
    auto claim = [&](std::map<std::string, int>& seen, const std::string& name, int line) {
        auto [it, fresh] = seen.emplace(name, line);
        if (!fresh)
            errors.push_back(at(line) + "duplicate name " + name + " (first on line " +
                             std::to_string(it->second) + ")");
    };
    for (const Atlas& a : manifest.atlases) {
        claim(fileLines, a.plist, a.line);
        // The texture name is derived, yet it takes up a file name as well: with an atlas
        // "ui/game.plist", a file line for "ui/game.png" is a duplicate.
        claim(fileLines, a.texture, a.line);
        for (const Item& f : a.frames) claim(frameLines, f.name, f.line);
    }
    for (const Item& f : manifest.files) claim(fileLines, f.name, f.line);
    for (const Sound& s : manifest.sounds) claim(fileLines, s.path, s.line);

    // Every cell of a digit row shares the row's height, and belongs to the row by its name.
    std::map<std::string, std::pair<int, int>> rowHeights;  // prefix -> height, line
    for (const Atlas& a : manifest.atlases) {
        for (const Item& f : a.frames) {
            if (const std::string* row = f.option("row")) {
                if (f.name.rfind(*row, 0) != 0)
                    errors.push_back(at(f.line) + f.name + " does not start with its row prefix " + *row);
                // The first frame of a row sets the height for the others, across all sheets. With
                // heights 40, 40 and 42, the third is reported together with the line of the
                // first.
                auto [it, fresh] = rowHeights.emplace(*row, std::make_pair(f.height, f.line));
                if (!fresh && it->second.first != f.height)
                    errors.push_back(at(f.line) + f.name + " is " + std::to_string(f.height) +
                                     " high, but its row " + *row + " is " +
                                     std::to_string(it->second.first) + " high (line " +
                                     std::to_string(it->second.second) + ")");
            }
            // A picture exactly at the minimum passes; falling short in one direction is enough
            // for a message.
            if (f.kind == "knife" && (f.height < kKnifeMinHeight || f.width < kKnifeMinWidth))
                errors.push_back(at(f.line) + "knife picture " + f.name + " must be at least " +
                                 std::to_string(kKnifeMinWidth) + "x" + std::to_string(kKnifeMinHeight));
        }
    }
    // A loop of its own, so these messages follow those about names, rows and knives.
    for (const Atlas& a : manifest.atlases)
        if (a.frames.empty()) errors.push_back(at(a.line) + "atlas " + a.plist + " has no frames");
}

}  // namespace assetgen
