// orbelin-decode on GIF files: the JSON line, the exit codes and the frame files.
#include "gif/gif_builder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>

using namespace orbelin::testing;
namespace fs = std::filesystem;

namespace {

// Runs the command named by ORBELIN_DECODE through a shell on GIFs built byte by byte, and
// compares its standard output, exit code and frame files with exact expected values. The fixture
// gives the test a directory of its own, Write stores a GIF there and returns its path, and Decode
// turns an argument string into a ToolRun. Frame files are read back from the same directory,
// which TearDown then removes.
struct ToolRun {
    int exit;
    std::string out;
};

ToolRun Decode(const std::string& args) {
    // The exit code starts at -1 and stays there if the pipe cannot be opened, so such a run
    // matches none of the codes 0, 1 and 2 expected below.
    ToolRun r{-1, ""};
    FILE* p = popen((std::string(ORBELIN_DECODE) + " " + args + " 2>/dev/null").c_str(), "r");
    if (p == nullptr) return r;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, p))
        r.out += buf;
    const int status = pclose(p);
    r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

class DecodeTool : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run side by side out of each other's files.
        dir = fs::temp_directory_path() / ("orbelin-decode-gif-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string Write(const std::string& name, const Bytes& bytes) {
        const fs::path path = dir / name;
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path reaches the tool.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }
    fs::path dir;
};

TEST_F(DecodeTool, PrintsTheStructureAndWritesFrames) {
    // Two frames: a 2x2 one with transparent index 1, then a 1x1 one at (1, 1), interlaced.
    const std::string file = Write("two.gif", GifBuilder()
                                                  .Header(2, 2)
                                                  .Loop(3)
                                                  .Control(2, 7, 1)
                                                  .Image(2, 2, {0, 1, 2, 3})
                                                  .Descriptor(1, 1, 1, 1, 0x40)
                                                  .Raw(LzwEncode({3}, 2))
                                                  .Raw({0x99})
                                                  .out);
    const ToolRun r = Decode(file + " --out " + (dir / "f").string());
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(
        r.out,
        "{\"format\": \"gif\", \"width\": 2, \"height\": 2, \"frames\": 2, \"loop_count\": 3, "
        "\"profile\": \"srgb\", \"frame_info\": [{\"left\": 0, \"top\": 0, \"width\": 2, "
        "\"height\": 2, \"interlaced\": "
        "false, "
        "\"delay\": 7, \"disposal\": 2, \"transparent\": 1}, {\"left\": 1, \"top\": 1, \"width\": "
        "1, "
        "\"height\": 1, \"interlaced\": true, \"delay\": 0, \"disposal\": 0, \"transparent\": "
        "null}], "
        "\"warnings\": [\"Unknown GIF block type\", \"Invalid Image trailer\"]}\n");
    // Frame 0 in the grey table of the builder: index i is (i, i, i), index 1 transparent.
    std::ifstream pam(dir / "f-000.pam", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(pam)), std::istreambuf_iterator<char>());
    const std::string header =
        "P7\nWIDTH 2\nHEIGHT 2\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    // An ASSERT, because substr below throws when the text is shorter than the header.
    ASSERT_EQ(text.substr(0, header.size()), header);
    // The explicit length is needed because the bytes begin with NUL: 4 pixels of 4 bytes make 16.
    // Pixel 1 keeps its colour (1, 1, 1) and only its alpha is 0.
    EXPECT_EQ(text.substr(header.size()),
              std::string("\0\0\0\xFF\1\1\1\0\2\2\2\xFF\3\3\3\xFF", 16));
    EXPECT_TRUE(fs::exists(dir / "f-001.pam"));

    ASSERT_EQ(Decode(file + " --indices --out " + (dir / "i").string()).exit, 0);
    std::ifstream pgm(dir / "i-000.pgm", std::ios::binary);
    const std::string grey((std::istreambuf_iterator<char>(pgm)), std::istreambuf_iterator<char>());
    // 15 is 11 header bytes plus one byte for each of the 4 indices.
    EXPECT_EQ(grey, std::string("P5\n2 2\n255\n\0\1\2\3", 15));
}

TEST_F(DecodeTool, ErrorsAndUsage) {
    // 0x21 opens an extension, but 0xF8 is none of the labels GIF89a defines. The error is still a
    // JSON line on standard output, with exit code 1; wrong usage gives 2.
    const ToolRun bad = Decode(Write("bad.gif", GifBuilder().Header(2, 2).Raw({0x21, 0xF8}).out));
    EXPECT_EQ(bad.exit, 1);
    EXPECT_EQ(bad.out, "{\"error\": \"Unknown extension type\"}\n");
    EXPECT_EQ(Decode("").exit, 2);
    EXPECT_EQ(Decode("--bogus x.gif").exit, 2);
}

} // namespace
