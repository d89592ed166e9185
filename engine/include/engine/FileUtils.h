// Files: the writable folder (save files), the resource root (atlases, images, sounds, flags).
#pragma once

#include <string>
#include <vector>

namespace engine {

class FileUtils {
  public:
    static FileUtils* getInstance();
    static void destroyInstance();

    // The application's writable folder, ending with '/'. The host sets it; "./" until then.
    std::string getWritablePath() const;
    void setWritablePath(const std::string& dir);

    // Where the game's resources live ("image/...", "sound/...", "country/...").
    const std::string& getResourceRoot() const { return _resourceRoot; }
    void setResourceRoot(const std::string& dir);

    // The full path of a resource (absolute paths as they are), or "" when it does not exist.
    std::string fullPathForFilename(const std::string& path) const;
    bool isFileExist(const std::string& path) const { return !fullPathForFilename(path).empty(); }
    // The whole file; empty when it cannot be read.
    std::vector<char> getDataFromFile(const std::string& path) const;
    std::string getStringFromFile(const std::string& path) const;

  private:
    FileUtils();
    std::string _writablePath;
    std::string _resourceRoot;
};

}  // namespace engine
