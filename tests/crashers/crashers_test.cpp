// Replays every input that ever crashed or hung a fuzz target, through that target's own code
// (see CMakeLists.txt): each must now end as the target expects, under the sanitizers. A file
// is sent to the target its name begins with ("jpeg-3f2a...", as scripts/fuzz names them), or
// else by its extension.
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

extern "C" {
int replay_gif(const std::uint8_t*, std::size_t);
int replay_gif_display(const std::uint8_t*, std::size_t);
int replay_pcx(const std::uint8_t*, std::size_t);
int replay_metafile(const std::uint8_t*, std::size_t);
int replay_jpeg(const std::uint8_t*, std::size_t);
int replay_bmp(const std::uint8_t*, std::size_t);
int replay_text(const std::uint8_t*, std::size_t);
int replay_orientation(const std::uint8_t*, std::size_t);
int replay_sniff(const std::uint8_t*, std::size_t);
int replay_colour(const std::uint8_t*, std::size_t);
int replay_library(const std::uint8_t*, std::size_t);
}

// Qt's font database keeps fontconfig's answers for the life of the process; LeakSanitizer,
// when built in, would take each face name a metafile asks for as a leak.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

namespace {

using Replay = int (*)(const std::uint8_t*, std::size_t);

const std::map<std::string, Replay>& byTarget() {
    static const std::map<std::string, Replay> targets{
        {"gif", replay_gif},
        {"gif_display", replay_gif_display},
        {"pcx", replay_pcx},
        {"metafile", replay_metafile},
        {"meta", replay_metafile},
        {"jpeg", replay_jpeg},
        {"bmp", replay_bmp},
        {"text", replay_text},
        {"orientation", replay_orientation},
        {"sniff", replay_sniff},
        {"colour", replay_colour},
        {"library", replay_library},
    };
    return targets;
}

const std::map<std::string, Replay>& byExtension() {
    static const std::map<std::string, Replay> extensions{
        {".gif", replay_gif},      {".pcx", replay_pcx}, {".wmf", replay_metafile},
        {".emf", replay_metafile}, {".bmp", replay_bmp},
    };
    return extensions;
}

Replay replayFor(const fs::path& file) {
    const std::string name = file.filename().string();
    const std::size_t dash = name.find('-');
    if (dash != std::string::npos)
        if (const auto it = byTarget().find(name.substr(0, dash)); it != byTarget().end())
            return it->second;
    if (const auto it = byExtension().find(file.extension().string()); it != byExtension().end())
        return it->second;
    return nullptr;
}

TEST(Crashers, EveryInputReplaysThroughItsOwnTarget) {
    int argc = 1;
    char name[] = "crashers_test";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv); // the metafile player draws text
    const fs::path dir = fs::path(ORBELIN_SOURCE_DIR) / "tests" / "crashers";
    int replayed = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string file = entry.path().filename().string();
        if (!entry.is_regular_file() || file == "CMakeLists.txt" || file == "README.md" ||
            entry.path().extension() == ".cpp")
            continue;
        SCOPED_TRACE(file);
        const Replay replay = replayFor(entry.path());
        ASSERT_NE(replay, nullptr) << "no fuzz target named by the file's name or extension";
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)),
                                             std::istreambuf_iterator<char>());
        EXPECT_EQ(replay(data.data(), data.size()), 0);
        ++replayed;
    }
    RecordProperty("replayed", replayed);
}

TEST(Crashers, NamesLeadToTheirTargets) {
    EXPECT_EQ(replayFor("jpeg-3f2a9c.bin"), replay_jpeg);
    EXPECT_EQ(replayFor("gif_display-77aa"), replay_gif_display);
    EXPECT_EQ(replayFor("meta-sheared-text-glyph-cache.emf"), replay_metafile);
    EXPECT_EQ(replayFor("some-old-file.gif"), replay_gif);
    EXPECT_EQ(replayFor("library-19ff59e7d808"), replay_library);
    EXPECT_EQ(replayFor("unnamed"), nullptr);
}

} // namespace
