// Starts a picture viewer on an X server and watches the screen until the picture is on it.
//
//   screen-probe [--key KEYSYM] [--timeout MS] -- VIEWER ARGS...
//
// The benchmark's pictures are drawn in two colour families no viewer uses for itself:
// magenta (red and blue well above green) for the first picture, cyan (green and blue well
// above red) for the next one. The probe samples rows of the root window (no compositor, so
// they are what is shown) every few milliseconds and counts the pixels of each family. A
// picture is on screen at the first sample that reaches 90 % of the count its family settles
// at; "settled" is the same count (within 1 %) for 600 ms. With --key, the key is pressed
// (xdotool, the pointer over the screen's centre) once the first picture has settled, and the
// next picture is timed from that moment. Prints one JSON line: first_ms, next_ms (or null),
// peak_kib (the viewer's VmHWM), timed_out, and colour: a pixel of the first picture as
// shown ("#rrggbb"; for a picture of one colour, what the viewer made of it).
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Counts {
    long magenta = 0;
    long cyan = 0;
    int magentaX = -1, magentaY = -1; // a magenta pixel: where the viewer's window is
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1; // around the magenta pixels
};

class ScreenSampler {
public:
    ScreenSampler() {
        connection_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection_)) {
            std::fprintf(stderr, "screen-probe: cannot reach the X server\n");
            std::exit(2);
        }
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    }
    ~ScreenSampler() { xcb_disconnect(connection_); }

    int width() const { return screen_->width_in_pixels; }
    int height() const { return screen_->height_in_pixels; }

    // Every fourth pixel of 48 rows spread over the screen: enough to see a picture of any size
    // a viewer shows, cheap enough to sample every few milliseconds.
    Counts sample() {
        constexpr int Rows = 48;
        std::vector<xcb_get_image_cookie_t> cookies;
        std::vector<int> rows;
        for (int i = 0; i < Rows; ++i) {
            const int y = (height() * (2 * i + 1)) / (2 * Rows);
            rows.push_back(y);
            cookies.push_back(xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, screen_->root,
                                            0, std::int16_t(y), screen_->width_in_pixels, 1, ~0u));
        }
        Counts counts;
        for (std::size_t row = 0; row < cookies.size(); ++row) {
            xcb_get_image_reply_t* reply = xcb_get_image_reply(connection_, cookies[row], nullptr);
            if (!reply) continue;
            const std::uint8_t* data = xcb_get_image_data(reply);
            const int length = xcb_get_image_data_length(reply);
            for (int at = 0; at + 3 < length; at += 16) { // 32 bits a pixel: B, G, R, pad
                const int b = data[at], g = data[at + 1], r = data[at + 2];
                if (r > g + 60 && b > g + 60) {
                    if (counts.magenta++ == 0) {
                        counts.magentaX = at / 4;
                        counts.magentaY = rows[row];
                    }
                    counts.left = std::min(counts.left, at / 4);
                    counts.right = std::max(counts.right, at / 4);
                    counts.top = std::min(counts.top, rows[row]);
                    counts.bottom = std::max(counts.bottom, rows[row]);
                } else if (g > r + 60 && b > r + 60)
                    ++counts.cyan;
            }
            std::free(reply);
        }
        return counts;
    }

    // The colour shown at (x, y), as 0xRRGGBB.
    unsigned pixel(int x, int y) {
        const auto cookie = xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, screen_->root,
                                          std::int16_t(x), std::int16_t(y), 1, 1, ~0u);
        xcb_get_image_reply_t* reply = xcb_get_image_reply(connection_, cookie, nullptr);
        if (!reply) return 0;
        const std::uint8_t* data = xcb_get_image_data(reply);
        const unsigned rgb = unsigned(data[2]) << 16 | unsigned(data[1]) << 8 | data[0];
        std::free(reply);
        return rgb;
    }

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
};

// Samples until the family's count has settled; returns the time (from `start`) of the first
// sample at 90 % of the settled count, or a negative value at the timeout.
// `baseline` is what the screen showed of the family before: a viewer's own accent colour (a
// list's selection, say) may fall in it.
double timeToScreen(ScreenSampler& sampler, Clock::time_point start, bool cyan, long baseline,
                    double timeoutMs) {
    struct Sample {
        double ms;
        long count;
    };
    std::vector<Sample> samples;
    double stableSince = -1;
    long stableCount = -1;
    for (;;) {
        const double now = millisecondsSince(start);
        const Counts c = sampler.sample();
        const long count = std::max(0L, (cyan ? c.cyan : c.magenta) - baseline);
        samples.push_back({now, count});
        if (count > 0 && stableCount >= 0 && std::labs(count - stableCount) * 100 <= stableCount) {
            if (now - stableSince >= 600) break;
        } else {
            stableCount = count;
            stableSince = now;
        }
        if (now > timeoutMs) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (const Sample& s : samples)
        if (s.count * 10 >= stableCount * 9) return s.ms;
    return -1;
}

long peakKib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

pid_t spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

void run(const std::vector<std::string>& args) {
    const pid_t pid = spawn(args);
    if (pid > 0) waitpid(pid, nullptr, 0);
}

} // namespace

int main(int argc, char** argv) {
    std::string key;
    double timeoutMs = 20000;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--key" && i + 1 < argc)
            key = argv[++i];
        else if (a == "--timeout" && i + 1 < argc)
            timeoutMs = std::atof(argv[++i]);
        else if (a == "--") {
            ++i;
            break;
        } else {
            std::fprintf(stderr,
                         "usage: screen-probe [--key KEYSYM] [--timeout MS] -- VIEWER ARGS...\n");
            return 2;
        }
    }
    if (i >= argc) return 2;
    std::vector<std::string> viewer(argv + i, argv + argc);

    ScreenSampler sampler;
    // The viewer before may take a moment to leave the screen.
    for (int waited = 0;; waited += 20) {
        const Counts c = sampler.sample();
        if (c.magenta + c.cyan == 0) break;
        if (waited > 5000) {
            std::fprintf(stderr, "screen-probe: the screen still shows a benchmark colour\n");
            return 2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    run({"xdotool", "mousemove", std::to_string(sampler.width() / 2),
         std::to_string(sampler.height() / 2)});

    const Clock::time_point start = Clock::now();
    const pid_t pid = spawn(viewer);
    if (pid < 0) {
        std::fprintf(stderr, "screen-probe: cannot start %s\n", viewer[0].c_str());
        return 2;
    }
    const double first = timeToScreen(sampler, start, false, 0, timeoutMs);
    double next = -1;
    const Counts shown = first >= 0 ? sampler.sample() : Counts{};
    char colour[16] = "null";
    if (shown.magentaX >= 0)
        std::snprintf(
            colour, sizeof colour, "\"#%06x\"",
            sampler.pixel((shown.left + shown.right) / 2, (shown.top + shown.bottom) / 2));
    if (first >= 0 && !key.empty()) {
        // Keys go to the window under the pointer when no window manager gives the focus.
        if (shown.magentaX >= 0)
            run({"xdotool", "mousemove", std::to_string(shown.magentaX),
                 std::to_string(shown.magentaY)});
        const long before = sampler.sample().cyan;
        const Clock::time_point pressed = Clock::now();
        run({"xdotool", "key", key});
        next = timeToScreen(sampler, pressed, true, before, timeoutMs);
    }
    const long peak = peakKib(pid);
    kill(pid, SIGTERM);
    for (int waited = 0; waited < 200; ++waited) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (waited == 199) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    const bool timedOut = first < 0 || (!key.empty() && next < 0);
    std::printf("{\"first_ms\": %s, \"next_ms\": %s, \"peak_kib\": %ld, \"timed_out\": %s, "
                "\"colour\": %s}\n",
                first >= 0 ? std::to_string(first).c_str() : "null",
                next >= 0 ? std::to_string(next).c_str() : "null", peak,
                timedOut ? "true" : "false", colour);
    return 0;
}
