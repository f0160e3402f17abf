#pragma once
// Where tests find pictures from outside the repository, and our own generator of malformed
// ones. The corpus is optional: the tests that need it skip without it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace orbelin::testfiles {

// The corpus folder (the one holding gif/, jpeg/, pcx/, bmp/, ico/, wmf-emf/): the CMake
// setting, or when that is empty the environment at run time, so a built tree can be pointed
// at a corpus without reconfiguring. Empty when neither names one.
inline std::string CorpusDir() {
    std::string dir = ORBELIN_CORPUS_DIR;
    if (dir.empty()) {
        if (const char* env = std::getenv("ORBELIN_CORPUS_DIR")) dir = env;
    }
    return dir;
}

// tools/make-hostile.py: writes the malformed and extreme files into the folder it is given.
inline std::string HostileGenerator() {
    return ORBELIN_SOURCE_DIR "/tools/make-hostile.py";
}

} // namespace orbelin::testfiles

// A named corpus that is not there is a mistake in the setting, not a reason to skip.
#define ORBELIN_SKIP_WITHOUT_CORPUS()                                                              \
    do {                                                                                           \
        const std::string corpus_ = orbelin::testfiles::CorpusDir();                               \
        if (corpus_.empty())                                                                       \
            GTEST_SKIP() << "no picture corpus: set ORBELIN_CORPUS_DIR (CMake or environment) "    \
                            "to the corpus folder";                                                \
        if (!std::filesystem::is_directory(corpus_))                                               \
            FAIL() << "ORBELIN_CORPUS_DIR names no folder: " << corpus_;                           \
    } while (false)
