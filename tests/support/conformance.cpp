/*
 * Finds a conformance corpus below the compiled-in CONFORMANCE_DIR and words the reason when it is
 * absent.
 */
#include "support/conformance.hpp"

namespace fs = std::filesystem;

namespace support {

fs::path conformance_corpus(const std::string& part) {
    const std::string root = CONFORMANCE_DIR;
    // An empty root is ruled out first, since joining it with the part would give a path relative
    // to the working directory.
    if (root.empty() || !fs::is_directory(fs::path(root) / part)) return {};
    return fs::path(root) / part;
}

std::string missing_corpus(const std::string& part) {
    const std::string root = CONFORMANCE_DIR;
    if (root.empty()) {
        return "no conformance corpus " + part +
               ": set the CMake cache path USER_CONTEXT_CONFORMANCE_DIR to the folder that "
               "holds it";
    }
    return "the conformance corpus " + (fs::path(root) / part).string() + " is missing";
}

}  // namespace support
