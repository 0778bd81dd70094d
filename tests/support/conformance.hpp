#pragma once

#include <filesystem>
#include <string>

namespace support {

// A folder of the external conformance corpora ("json/test_parsing" of JSONTestSuite, "png" of
// PngSuite) under the CMake cache path USER_CONTEXT_CONFORMANCE_DIR, or an empty path when it
// is not there: a test that needs it skips with missing_corpus(part).
std::filesystem::path conformance_corpus(const std::string& part);
std::string missing_corpus(const std::string& part);

}  // namespace support
