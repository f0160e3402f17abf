// Deliberate behaviours, and choices that were ours to make:
// - The screen's black is taken as 0 cd/m², as is the content's: no black lift.
// - A peak stated below the screen's white needs no compression: light shows as it is, and
//   anything above the screen's white (beyond what the metadata said) is clipped there.
// - Light beyond the stated peak is taken as the peak.
#include "colour/tone_map.h"

#include <algorithm>
#include <cmath>

namespace orbelin::colour {
namespace {

constexpr double kM1 = 2610.0 / 16384;
constexpr double kM2 = 2523.0 / 4096 * 128;
constexpr double kC1 = 3424.0 / 4096;
constexpr double kC2 = 2413.0 / 4096 * 32;
constexpr double kC3 = 2392.0 / 4096 * 32;

} // namespace

double PqToNits(double signal) {
    const double p = std::pow(std::clamp(signal, 0.0, 1.0), 1 / kM2);
    return 10000 * std::pow(std::max(p - kC1, 0.0) / (kC2 - kC3 * p), 1 / kM1);
}

double NitsToPq(double nits) {
    const double y = std::pow(std::clamp(nits / 10000, 0.0, 1.0), kM1);
    return std::pow((kC1 + kC2 * y) / (1 + kC3 * y), kM2);
}

double HlgToNits(double signal) {
    constexpr double a = 0.17883277, b = 1 - 4 * a;
    const double c = 0.5 - a * std::log(4 * a);
    const double e = std::clamp(signal, 0.0, 1.0);
    const double scene = e <= 0.5 ? e * e / 3 : (std::exp((e - c) / a) + b) / 12;
    return kAssumedPeak * std::pow(scene, 1.2);
}

double ToneMapped(double nits, double peak) {
    const double sourcePeak = std::clamp(peak > 0 ? peak : kAssumedPeak, 1.0, 10000.0);
    const double light = std::clamp(nits, 0.0, sourcePeak);
    if (sourcePeak <= kReferenceWhite) return std::min(light / kReferenceWhite, 1.0);
    // BT.2390 in the PQ domain, normalised to the source's range: below the knee KS the
    // signal is kept, above it a Hermite spline bends it to end at the screen's peak.
    const double top = NitsToPq(sourcePeak);
    const double e1 = NitsToPq(light) / top;
    const double maxLum = NitsToPq(kReferenceWhite) / top;
    const double knee = 1.5 * maxLum - 0.5;
    double e2 = e1;
    if (e1 > knee) {
        const double t = (e1 - knee) / (1 - knee);
        const double t2 = t * t, t3 = t2 * t;
        e2 = (2 * t3 - 3 * t2 + 1) * knee + (t3 - 2 * t2 + t) * (1 - knee) +
             (-2 * t3 + 3 * t2) * maxLum;
    }
    return std::clamp(PqToNits(e2 * top) / kReferenceWhite, 0.0, 1.0);
}

} // namespace orbelin::colour
