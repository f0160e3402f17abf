// Decoding the benchmark PCX files: ReadPCXBitmap against ImageMagick's Magick++ (in-process,
// from memory, one thread), netpbm's pcxtoppm (a whole process reading the file, its PPM going
// to /dev/null) and a memcpy of the output's size (the floor), into a buffer in use and into a
// new one. Times are CPU times, steadier than wall time on a shared machine. Prints the ratios
// of one run at the end.
#include "pcx/pcx_reader.h"

#include <Magick++.h>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace {

const std::string Inputs = ORBELIN_BENCH_INPUTS;
const char* const Files[] = {
    "pcx-8bit-4000x3000-rle.pcx",  "pcx-8bit-4000x3000-raw.pcx",  "pcx-8bit-art-4000x3000-rle.pcx",
    "pcx-24bit-4000x3000-rle.pcx", "pcx-24bit-4000x3000-raw.pcx",
};
// These strings must match the name prefixes registered in main, since the final table looks
// results up by them. Their order also fixes the meaning of t[0] to t[4] there.
const char* const Decoders[] = {"orbelin", "magick++", "pcxtoppm", "memcpy", "memcpy+new"};

// A file that cannot be opened gives an empty vector, not an error; main catches that by its size
// check.
std::vector<std::uint8_t> Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Orbelin(benchmark::State& state, const std::vector<std::uint8_t>& bytes) {
    // The picture is created and destroyed in each pass, so allocating and freeing its bitmap is
    // part of the measured time.
    for (auto _ : state) {
        const orbelin::PcxPicture p = orbelin::ReadPCXBitmap(std::span(bytes), 96);
        benchmark::DoNotOptimize(p.Bitmap.constBits());
    }
}

void MagickRead(benchmark::State& state, const std::vector<std::uint8_t>& bytes) {
    // The blob is built once before the loop, which keeps the copying of the input out of the
    // figure.
    const Magick::Blob blob(bytes.data(), bytes.size());
    for (auto _ : state) {
        Magick::Image image;
        // A blob carries no file name to take a format from, so the format is named before
        // reading.
        image.magick("PCX");
        image.read(blob);
        benchmark::DoNotOptimize(image.columns());
    }
}

double Seconds(const timeval& t) {
    return double(t.tv_sec) + double(t.tv_usec) * 1e-6;
}

// Timed by the child's CPU time (user + system), as the in-process decoders are by their own.
void PcxToPpm(benchmark::State& state, const std::string& path) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // argv needs writable char pointers, so the two strings are local copies that live as long as
    // the loop.
    std::string program = "pcxtoppm", file = path;
    char* argv[] = {program.data(), file.data(), nullptr};
    for (auto _ : state) {
        rusage before{}, after{};
        // RUSAGE_CHILDREN is a running total over all children already waited for, so one child's
        // cost is a difference: 1.20 s before and 1.25 s after make 0.05 s. The second reading has
        // to follow waitpid, as a child is added only once it is reaped.
        getrusage(RUSAGE_CHILDREN, &before);
        pid_t pid = 0;
        if (posix_spawnp(&pid, "pcxtoppm", &actions, nullptr, argv, environ) != 0) {
            // SkipWithError only marks the run as failed, so the break is needed to leave the
            // loop. RatioReporter then stores no time, and the table shows 0.
            state.SkipWithError("pcxtoppm not found");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // The exit status means something only if the child ended normally, so WIFEXITED is tested
        // first.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("pcxtoppm refuses this file");
            break;
        }
        getrusage(RUSAGE_CHILDREN, &after);
        // Takes effect through UseManualTime at registration; this process's own CPU time would
        // show little but the spawning.
        state.SetIterationTime(Seconds(after.ru_utime) + Seconds(after.ru_stime) -
                               Seconds(before.ru_utime) - Seconds(before.ru_stime));
    }
    posix_spawn_file_actions_destroy(&actions);
}

void Memcpy(benchmark::State& state, std::size_t outputBytes) {
    // Filling both vectors touches their pages before the loop starts, so the copy runs between
    // buffers already in use.
    std::vector<std::uint8_t> from(outputBytes, 1), to(outputBytes, 0);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), outputBytes);
        benchmark::ClobberMemory();
    }
}

// The same copy into memory fresh from the system, allocated as the reader allocates a large
// picture (2 MiB aligned, huge pages advised): the part of a decode that is memory alone.
void MemcpyFresh(benchmark::State& state, std::size_t outputBytes) {
    constexpr std::size_t HugePage = std::size_t(2) << 20;
    // aligned_alloc wants a size that is a multiple of the alignment. For 4000 x 3000 x 3 =
    // 36,000,000 bytes this rounds up to 18 blocks of 2,097,152, or 37,748,736.
    const std::size_t rounded = (outputBytes + HugePage - 1) & ~(HugePage - 1);
    std::vector<std::uint8_t> from(outputBytes, 1);
    for (auto _ : state) {
        void* to = std::aligned_alloc(HugePage, rounded);
        // The advice has to come before the memcpy, because the first write to a page is what
        // makes the system supply it.
        madvise(to, outputBytes, MADV_HUGEPAGE);
        std::memcpy(to, from.data(), outputBytes);
        benchmark::DoNotOptimize(to);
        benchmark::ClobberMemory();
        std::free(to);
    }
}

// Keeps every run's time so the ratios can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Aggregates such as means and failed runs are left out. function_name is the bare registered
    // name, without the suffix that manual timing adds to the printed one, so main can find it
    // again. With repetitions the last one stays.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                times[r.run_name.function_name] = r.run_name.time_type == "manual_time"
                                                      ? r.GetAdjustedRealTime()
                                                      : r.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
    // Milliseconds per iteration, following the unit set at registration, keyed by "decoder/file".
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv) {
    Magick::InitializeMagick(argv[0]);
    Magick::ResourceLimits::thread(1);
    // Takes the library's own flags out of argv; a filter given there leaves some decoders without
    // a time.
    benchmark::Initialize(&argc, argv);

    // The benchmarks hold references to these vectors through std::cref, so the map must stay
    // alive and unchanged until they have run.
    std::map<std::string, std::vector<std::uint8_t>> bytes;
    for (const char* f : Files) {
        bytes[f] = Load(Inputs + "/" + f);
        // A PCX header alone is 128 bytes, so anything shorter, including the empty result for an
        // absent file, cannot be a picture.
        if (bytes[f].size() < 128) {
            std::fprintf(stderr, "missing %s/%s: run bench/make-inputs.sh %s\n", Inputs.c_str(), f,
                         Inputs.c_str());
            return 0;
        }
    }
    for (const char* f : Files) {
        const std::vector<std::uint8_t>& b = bytes[f];
        const orbelin::PcxPicture p = orbelin::ReadPCXBitmap(std::span(b), 96);
        // Three bytes per pixel for 8-bit files too; both memcpy benchmarks copy this amount.
        const std::size_t out = std::size_t(p.Bitmap.width()) * std::size_t(p.Bitmap.height()) * 3;
        const std::string name(f);
        for (benchmark::internal::Benchmark* bm :
             {benchmark::RegisterBenchmark(("orbelin/" + name).c_str(), Orbelin, std::cref(b)),
              benchmark::RegisterBenchmark(("magick++/" + name).c_str(), MagickRead, std::cref(b)),
              benchmark::RegisterBenchmark(("pcxtoppm/" + name).c_str(), PcxToPpm,
                                           Inputs + "/" + name)
                  ->UseManualTime(),
              benchmark::RegisterBenchmark(("memcpy/" + name).c_str(), Memcpy, out),
              benchmark::RegisterBenchmark(("memcpy+new/" + name).c_str(), MemcpyFresh, out)})
            bm->Unit(benchmark::kMillisecond);
    }
    RatioReporter reporter;
    // Registration ran nothing yet; the decoding happens here and fills reporter.times, which the
    // table below reads.
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf(
        "\nCPU time per decode (ms; pcxtoppm: the child's user + system time) and ratios\n");
    std::printf("%-31s %8s %9s %9s %7s %10s %9s %9s %11s %11s\n", "file", "orbelin", "magick++",
                "pcxtoppm", "memcpy", "memcpy+new", "magick/us", "netpbm/us", "us/memcpy",
                "us/memcpy+new");
    for (const char* f : Files) {
        double t[5] = {};
        for (int d = 0; d < 5; ++d) {
            const auto it = reporter.times.find(std::string(Decoders[d]) + "/" + f);
            t[d] = it == reporter.times.end() ? 0 : it->second;
        }
        // Without our own time the ratios have no base, so a file whose orbelin run was filtered
        // out or failed gets no row.
        if (t[0] <= 0) continue;
        // Gives 0 when either time is absent, which also avoids dividing by zero. The columns
        // point different ways: 60 ms for magick++ against 20 ms for orbelin prints 3.0 in our
        // favour, while 20 ms against a 5 ms memcpy prints 4.0 times the floor.
        auto ratio = [](double a, double b) { return a > 0 && b > 0 ? a / b : 0.0; };
        std::printf("%-31s %8.2f %9.2f %9.2f %7.2f %10.2f %9.1f %9.1f %9.1f %11.1f\n", f, t[0],
                    t[1], t[2], t[3], t[4], ratio(t[1], t[0]), ratio(t[2], t[0]), ratio(t[0], t[3]),
                    ratio(t[0], t[4]));
    }
    std::printf("(0: the peer refuses the file; pcxtoppm reads RLE files only)\n");
    benchmark::Shutdown();
    return 0;
}
