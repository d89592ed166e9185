// The desktop's device identity: a device token, an account id and an account name, made once and
// kept in the writable folder, so that one machine is one device to the web API. The file is the
// host's own ("desktop_identity" in the writable folder, readable by its owner only); its values
// are never printed. Games started together on one folder agree on one identity: the file is
// written to a temporary file of each process's own and published whole with link(), which never
// replaces, so the first to publish wins and the others read its file.
#pragma once

#include <optional>
#include <string>

namespace desktop {

struct DeviceIdentity {
    std::string token;
    std::string accountId;
    std::string accountName;

    static constexpr const char* kFileName = "desktop_identity";

    // Reads the identity kept in dir, or makes and keeps a new one. A file that cannot be read as
    // an identity is replaced (with a line in warning), under a lock on the folder so that
    // processes that found it bad together make one. nullopt, with a line in error, when the
    // folder cannot be written.
    static std::optional<DeviceIdentity> loadOrCreate(const std::string& dir, std::string& error,
                                                      std::string* warning = nullptr);
};

}  // namespace desktop
