/*
 * Resolves file names against a resource root and reads whole files into memory, through one
 * shared instance made on first use. Reads go through fullPathForFilename, so a missing file, a
 * folder and an empty file all give an empty result; a caller that must tell them apart asks
 * fullPathForFilename first. The writable folder takes no part in lookups.
 */
#include "engine/FileUtils.h"

#include <fstream>
#include <iterator>

#include <sys/stat.h>

namespace engine {

namespace {
FileUtils* g_files = nullptr;

// Lets a folder and a name be joined directly: "res" becomes "res/". An empty folder stays empty,
// which leaves names relative to the working folder.
std::string withSlash(std::string dir) {
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

bool isRegularFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
}  // namespace

FileUtils::FileUtils() {
    // The application names its own folder (setWritablePath); until then, the working folder.
    _writablePath = "./";
    _resourceRoot = "./";
}

FileUtils* FileUtils::getInstance() {
    if (!g_files) g_files = new FileUtils();
    return g_files;
}

void FileUtils::destroyInstance() {
    delete g_files;
    g_files = nullptr;
}

std::string FileUtils::getWritablePath() const {
    return _writablePath;
}

void FileUtils::setWritablePath(const std::string& dir) {
    _writablePath = withSlash(dir);
}

void FileUtils::setResourceRoot(const std::string& dir) {
    _resourceRoot = withSlash(dir);
}

std::string FileUtils::fullPathForFilename(const std::string& path) const {
    if (path.empty()) return {};
    std::string full = path[0] == '/' ? path : _resourceRoot + path;
    return isRegularFile(full) ? full : std::string();
}

std::vector<char> FileUtils::getDataFromFile(const std::string& path) const {
    std::string full = fullPathForFilename(path);
    if (full.empty()) return {};
    std::ifstream in(full, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string FileUtils::getStringFromFile(const std::string& path) const {
    std::vector<char> data = getDataFromFile(path);
    return std::string(data.begin(), data.end());
}

}  // namespace engine
