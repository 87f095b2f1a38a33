// The public corpus beside the tree (VEX_CORPUS_DIR, ../shared/corpus) is an extra to the
// repository's own songs (tests/songs): a test that uses it runs on the repository's songs alone
// where it is missing, and says so. CI sets VEX_REQUIRE_CORPUS=1, under which a missing corpus
// is a failure instead, so that a run meant to cover it cannot pass without it.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace vex::test {

inline bool corpus_required() {
    const char* v = std::getenv("VEX_REQUIRE_CORPUS");
    return v && *v && std::strcmp(v, "0") != 0;
}

// True when dir holds a file; otherwise a failure under VEX_REQUIRE_CORPUS, or a note.
inline bool corpus_present(const std::filesystem::path& dir) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
        if (entry.is_regular_file()) return true;
    if (corpus_required()) {
        ADD_FAILURE() << "no corpus at " << dir.string() << ", and VEX_REQUIRE_CORPUS is set";
    } else {
        std::printf("[ corpus   ] none at %s: the repository's songs only "
                    "(VEX_REQUIRE_CORPUS=1 makes that a failure)\n",
                    dir.string().c_str());
        ::testing::Test::RecordProperty("corpus", "absent");
    }
    return false;
}

} // namespace vex::test
