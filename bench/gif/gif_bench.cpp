// gif_bench [INPUT_DIR]: decodes the same in-memory GIFs with our reader and with giflib
// (DGifSlurp, which also puts interlaced rows in place), stb_image and Qt's GIF reader, and
// prints each peer's time as a multiple of ours (above 1: we are faster). Each figure is the
// best of 5 runs in a child process.
//
// What each produces: ours and giflib the colour indices of every frame; stb_image and Qt
// composed 32-bit pixels (that is their interface).
#include "gif/gif_image.h"

#include <gif_lib.h>
#include <stb_image.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImageReader>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Returns a number derived from the result so the work cannot be skipped.
using Decoder = std::function<std::size_t(const Bytes&)>;

std::size_t Ours(const Bytes& data) {
    orbelin::GifImage image;
    image.LoadFromData(data.data(), data.size());
    std::size_t sum = 0;
    for (int i = 0; i < image.FrameList.Count(); ++i)
        sum += image.FrameList[i]->PixelDataSize;
    return sum;
}

struct MemoryReader {
    const Bytes* data;
    std::size_t pos;
};

int ReadFromMemory(GifFileType* gif, GifByteType* out, int n) {
    auto* m = static_cast<MemoryReader*>(gif->UserData);
    const std::size_t k =
        std::min<std::size_t>(static_cast<std::size_t>(n), m->data->size() - m->pos);
    std::memcpy(out, m->data->data() + m->pos, k);
    m->pos += k;
    return static_cast<int>(k);
}

std::size_t Giflib(const Bytes& data) {
    MemoryReader reader{&data, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, ReadFromMemory, &error);
    if (gif == nullptr) return 0;
    std::size_t sum = 0;
    if (DGifSlurp(gif) == GIF_OK)
        for (int i = 0; i < gif->ImageCount; ++i)
            sum += std::size_t(gif->SavedImages[i].ImageDesc.Width) *
                   gif->SavedImages[i].ImageDesc.Height;
    DGifCloseFile(gif, &error);
    return sum;
}

std::size_t Stb(const Bytes& data) {
    int* delays = nullptr;
    int w = 0, h = 0, frames = 0, channels = 0;
    stbi_uc* pixels = stbi_load_gif_from_memory(data.data(), static_cast<int>(data.size()), &delays,
                                                &w, &h, &frames, &channels, 4);
    stbi_image_free(pixels);
    stbi_image_free(delays);
    return std::size_t(w) * h * frames;
}

std::size_t QtReader(const Bytes& data) {
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data.data()),
                                               static_cast<qsizetype>(data.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "gif");
    std::size_t sum = 0;
    QImage frame;
    while (reader.read(&frame))
        sum += std::size_t(frame.width()) * frame.height();
    return sum;
}

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Best of several runs, in milliseconds, measured in a child process so that a peer that
// crashes on an input costs only its own figure (negative then).
double Time(const Decoder& decode, const Bytes& data, int runs) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        double best = 1e300;
        std::size_t check = 0;
        for (int i = 0; i < runs; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            check += decode(data);
            const auto t1 = std::chrono::steady_clock::now();
            best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
        }
        if (check == 0) best = -2; // decoded nothing
        if (write(fds[1], &best, sizeof best) != sizeof best) _exit(1);
        _exit(0);
    }
    close(fds[1]);
    double best = -1;
    if (read(fds[0], &best, sizeof best) != sizeof best) best = -1;
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return best;
}

void Print(double ms, double ours) {
    if (ms == -1)
        std::printf(" %10s %7s", "crashed", "-");
    else if (ms < 0)
        std::printf(" %10s %7s", "failed", "-");
    else
        std::printf(" %10.1f %6.2fx", ms, ms / ours);
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv); // Qt's image plugins need an application object
    const std::string dir = argc > 1 ? argv[1] : ORBELIN_BENCH_INPUTS;
    const char* inputs[] = {"gif-photo-4000x3000.gif", "gif-interlaced-4000x3000.gif",
                            "gif-anim-500x400x200.gif", "gif-art-4000x3000.gif"};
    const std::pair<const char*, Decoder> peers[] = {
        {"giflib", Giflib}, {"stb_image", Stb}, {"Qt", QtReader}};
    const int runs = 5;
    std::printf("%-30s %10s", "input (best of 5, ms)", "ours");
    for (const auto& peer : peers)
        std::printf(" %10s %7s", peer.first, "ratio");
    std::printf("\n");
    for (const char* name : inputs) {
        const Bytes data = ReadFile(dir + "/" + name);
        if (data.empty()) {
            std::fprintf(stderr, "missing %s/%s (bench/make-inputs.sh %s)\n", dir.c_str(), name,
                         dir.c_str());
            return 1;
        }
        const double ours = Time(Ours, data, runs);
        std::printf("%-30s %10.1f", name, ours);
        for (const auto& peer : peers)
            Print(Time(peer.second, data, runs), ours);
        std::printf("\n");
        std::fflush(stdout);
    }
    return 0;
}
