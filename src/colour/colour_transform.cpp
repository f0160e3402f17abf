// Deliberate behaviours, and choices that were ours to make:
// - The perceptual intent without black point compensation: what transicc and most viewers
//   do by default, and for matrix profiles the same as relative colorimetric.
// - A grey profile converts through a table of its 256 greys, read from the green channel
//   (the decoders expand grey to equal R, G and B).
// - Code points convert for the primaries and transfers SDR pictures use (BT.709, BT.601,
//   BT.2020, P3, sRGB, linear, gamma 2.2 and 2.8), and PQ and HLG through a profile whose
//   curves are the tone map (tone_map.h) sampled at kHdrCurvePoints: lcms2 then converts
//   HDR as any other picture, in one pass, cached, with the screen's profile folded in.
//   16-bit HDR samples are tone-mapped by a table into 8 bits on sRGB's curve first (as fine
//   as the 8 bits shown, and after the tone map) and then converted as 8-bit matrix/shaper
//   pixels, by Qt when the screen is sRGB: measured about 4 times as fast as lcms2's 16-bit
//   tables on a fitted picture.
// - 8-bit QRgb pixels through a matrix/TRC profile (most cameras' and phones') to an sRGB
//   screen go through Qt's QColorTransform, measured about 1.5 times as fast as lcms2's
//   optimised 8-bit path on a 24 MP picture (and 2.7 times as fast as a scalar table-and-matrix
//   loop of ours) and within 1 of it per channel. To a screen profile of pure gamma curves
//   Qt's dark colours strayed 3 levels from lcms2's, so screens with a profile of their own
//   go through lcms2. lcms2 remains the judge of every profile (Qt is handed only what lcms2
//   opened as a matrix-shaper) and does everything else: colour tables (LUT profiles), grey,
//   CMYK, 16-bit samples, RGBA bytes and code points.
// - Transforms and the reasons none could be made are kept for the last kCacheSize
//   (picture, screen, layout) triples; the cache is emptied when full.
#include "colour/colour_transform.h"

#include "colour/lcms_context.h"
#include "colour/tone_map.h"

#include <QColorSpace>
#include <QColorTransform>
#include <QLoggingCategory>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace orbelin::colour {

namespace lcms {
namespace {

thread_local std::string lastError;

void onError(cmsContext, cmsUInt32Number, const char* text) {
    try {
        lastError = text ? text : "lcms2 error";
    } catch (...) {
    }
}

} // namespace

Context NewContext() {
    Context context(cmsCreateContext(nullptr, nullptr));
    if (context) cmsSetLogErrorHandlerTHR(cmsContext(context.get()), onError);
    return context;
}

std::string TakeError() {
    std::string text = std::move(lastError);
    lastError.clear();
    return text;
}

Profile Open(cmsContext context, const void* bytes, std::size_t size, std::string* why) {
    TakeError();
    Profile profile(size == 0 ? cmsCreate_sRGBProfileTHR(context)
                              : cmsOpenProfileFromMemTHR(context, bytes, cmsUInt32Number(size)));
    std::string error = TakeError();
    if (!profile && why)
        *why = error.empty() ? std::string("unreadable profile") : "unreadable profile: " + error;
    return profile;
}

} // namespace lcms

namespace {

constexpr std::size_t kCacheSize = 32;
// Samples of an HDR transfer curve: linear between them, within 1 of 65535 of the tone map.
constexpr int kHdrCurvePoints = 4096;

struct Primaries {
    int code;
    double white[2], red[2], green[2], blue[2];
};
constexpr Primaries kPrimaries[] = {
    {1, {0.3127, 0.3290}, {0.640, 0.330}, {0.300, 0.600}, {0.150, 0.060}},
    {5, {0.3127, 0.3290}, {0.640, 0.330}, {0.290, 0.600}, {0.150, 0.060}},
    {6, {0.3127, 0.3290}, {0.630, 0.340}, {0.310, 0.595}, {0.155, 0.070}},
    {9, {0.3127, 0.3290}, {0.708, 0.292}, {0.170, 0.797}, {0.131, 0.046}},
    {11, {0.3140, 0.3510}, {0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}},
    {12, {0.3127, 0.3290}, {0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}},
};

bool isHdr(int transfer) {
    return transfer == 16 || transfer == 18;
}

// PQ or HLG decoded to display light and tone-mapped to the screen, relative to its white.
cmsToneCurve* hdrCurve(cmsContext c, int transfer, double peak) {
    std::vector<cmsUInt16Number> table(kHdrCurvePoints);
    for (int i = 0; i < kHdrCurvePoints; ++i) {
        const double signal = double(i) / (kHdrCurvePoints - 1);
        const double relative = transfer == 16 ? ToneMapped(PqToNits(signal), peak)
                                               : ToneMapped(HlgToNits(signal), kAssumedPeak);
        table[std::size_t(i)] = cmsUInt16Number(std::lround(relative * 65535));
    }
    return cmsBuildTabulatedToneCurve16(c, kHdrCurvePoints, table.data());
}

// Every 16-bit PQ or HLG sample tone-mapped and encoded by sRGB's curve in 8 bits.
std::vector<uchar> hdrTable(const Cicp& cicp) {
    std::vector<uchar> table(65536);
    for (std::size_t v = 0; v < table.size(); ++v) {
        const double signal = double(v) / 65535;
        const double relative = cicp.transfer == 16 ? ToneMapped(PqToNits(signal), cicp.peak)
                                                    : ToneMapped(HlgToNits(signal), kAssumedPeak);
        const double encoded =
            relative <= 0.0031308 ? 12.92 * relative : 1.055 * std::pow(relative, 1 / 2.4) - 0.055;
        table[v] = uchar(std::lround(std::clamp(encoded, 0.0, 1.0) * 255));
    }
    return table;
}

// The decoding curve of a transfer code point, as lcms2's parametric curve of type 4
// (Y = (aX + b)^g for X >= d, cX below) or a plain gamma (type 1).
cmsToneCurve* transferCurve(cmsContext c, int transfer, double peak) {
    if (isHdr(transfer)) return hdrCurve(c, transfer, peak);
    switch (transfer) {
    case 1:
    case 6:
    case 14:
    case 15: {
        const double bt709[5] = {1 / 0.45, 1 / 1.099, 0.099 / 1.099, 1 / 4.5, 0.081};
        return cmsBuildParametricToneCurve(c, 4, bt709);
    }
    case 13: {
        const double srgb[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
        return cmsBuildParametricToneCurve(c, 4, srgb);
    }
    case 4:
        return cmsBuildGamma(c, 2.2);
    case 5:
        return cmsBuildGamma(c, 2.8);
    case 8:
        return cmsBuildGamma(c, 1.0);
    default:
        return nullptr;
    }
}

// The primaries of a code point (2, unspecified, as 1); null for one we do not know.
const Primaries* primariesOf(int code) {
    for (const Primaries& known : kPrimaries)
        if (known.code == (code == 2 ? 1 : code)) return &known;
    return nullptr;
}

lcms::Profile cicpProfile(cmsContext c, const Cicp& cicp, std::string* why) {
    const int transfer = cicp.transfer == 2 ? 13 : cicp.transfer;
    const Primaries* p = primariesOf(cicp.primaries);
    cmsToneCurve* curve = transferCurve(c, transfer, cicp.peak);
    if (!p || !curve) {
        if (curve) cmsFreeToneCurve(curve);
        *why = "unsupported code points " + std::to_string(cicp.primaries) + "/" +
               std::to_string(cicp.transfer);
        return nullptr;
    }
    const cmsCIExyY white{p->white[0], p->white[1], 1.0};
    const cmsCIExyYTRIPLE rgb{{p->red[0], p->red[1], 1.0},
                              {p->green[0], p->green[1], 1.0},
                              {p->blue[0], p->blue[1], 1.0}};
    cmsToneCurve* curves[3] = {curve, curve, curve};
    lcms::Profile profile(cmsCreateRGBProfileTHR(c, &white, &rgb, curves));
    cmsFreeToneCurve(curve);
    if (!profile)
        *why = "code points " + std::to_string(cicp.primaries) + "/" +
               std::to_string(cicp.transfer) + " make no profile";
    return profile;
}

// Qt's ICC reader tells the log what it refuses; we have already judged the profile, and
// nothing of ours goes to stderr. Chained to any filter installed before.
QLoggingCategory::CategoryFilter earlierFilter = nullptr;

void quietIccReader(QLoggingCategory* category) {
    if (earlierFilter) earlierFilter(category);
    if (qstrcmp(category->categoryName(), "qt.gui.icc") != 0) return;
    for (QtMsgType type : {QtDebugMsg, QtInfoMsg, QtWarningMsg, QtCriticalMsg})
        category->setEnabled(type, false);
}

void quietQtsIccReader() {
    static std::once_flag once;
    std::call_once(once, [] { earlierFilter = QLoggingCategory::installFilter(quietIccReader); });
}

bool littleEndian() {
    return Q_BYTE_ORDER == Q_LITTLE_ENDIAN;
}

// lcms2's layouts for ours: what comes in, what goes out.
std::pair<cmsUInt32Number, cmsUInt32Number> formatsOf(Pixels pixels) {
    const cmsUInt32Number qrgb = littleEndian() ? TYPE_BGRA_8 : TYPE_ARGB_8;
    switch (pixels) {
    case Pixels::Rgb32:
        return {qrgb, qrgb};
    case Pixels::Rgb32Premultiplied: // unpremultiplied around lcms2's transform
        return {qrgb, qrgb};
    case Pixels::Rgba8888:
        return {TYPE_RGBA_8, TYPE_RGBA_8};
    case Pixels::Rgba64:
        return {TYPE_RGBA_16, TYPE_RGBA_8};
    case Pixels::Cmyk:
        return {TYPE_CMYK_8, qrgb};
    case Pixels::CmykInverted:
        return {TYPE_CMYK_8_REV, qrgb};
    }
    return {qrgb, qrgb};
}

bool isCmyk(Pixels pixels) {
    return pixels == Pixels::Cmyk || pixels == Pixels::CmykInverted;
}

} // namespace

struct Transform::Handle {
    lcms::Context context;
    cmsHTRANSFORM transform = nullptr;
    Pixels pixels = Pixels::Rgb32;
    bool grey = false;
    std::array<std::array<uchar, 3>, 256> greys{}; // a grey profile's greys in the target
    std::optional<QColorTransform> qt;             // instead of transform, for matrix/TRC profiles
    // HDR's 16-bit samples tone-mapped to 8 bits on sRGB's curve, which transform then takes.
    std::vector<uchar> toneMapped;

    ~Handle() {
        if (transform) cmsDeleteTransform(transform);
    }
};

Transform::Transform(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
Transform::~Transform() = default;

Pixels Transform::pixels() const {
    return handle_->pixels;
}

namespace {

// One row through a grey profile's table: the grey is the green sample.
void applyGrey(const Transform::Handle& h, const void* in, void* out, int count) {
    if (h.pixels == Pixels::Rgba64) {
        const auto* from = static_cast<const quint16*>(in);
        auto* to = static_cast<uchar*>(out);
        for (int i = 0; i < count; ++i, from += 4, to += 4) {
            const auto& rgb = h.greys[std::size_t((from[1] + 128) / 257)];
            to[0] = rgb[0];
            to[1] = rgb[1];
            to[2] = rgb[2];
            to[3] = uchar((from[3] + 128) / 257);
        }
        return;
    }
    const auto* from = static_cast<const uchar*>(in);
    auto* to = static_cast<uchar*>(out);
    const bool qrgb = h.pixels != Pixels::Rgba8888;
    const bool premultiplied = h.pixels == Pixels::Rgb32Premultiplied;
    for (int i = 0; i < count; ++i, from += 4, to += 4) {
        QRgb p = 0;
        if (qrgb) {
            std::memcpy(&p, from, 4);
        } else {
            p = qRgba(from[0], from[1], from[2], from[3]);
        }
        const int alpha = qAlpha(p);
        int grey = qGreen(p);
        if (premultiplied && alpha != 255)
            grey = alpha == 0 ? 0 : std::min(255, grey * 255 / alpha);
        const auto& rgb = h.greys[std::size_t(grey)];
        QRgb result = qRgba(rgb[0], rgb[1], rgb[2], alpha);
        if (premultiplied) result = qPremultiply(result);
        if (qrgb) {
            std::memcpy(to, &result, 4);
        } else {
            to[0] = uchar(qRed(result));
            to[1] = uchar(qGreen(result));
            to[2] = uchar(qBlue(result));
            to[3] = uchar(alpha);
        }
    }
}

} // namespace

void Transform::Apply(const void* in, void* out, int count) const {
    if (count <= 0) return;
    if (!handle_->toneMapped.empty()) {
        // A batch at a time through the table into 8-bit RGBA, then lcms2's 8-bit path.
        const auto* from = static_cast<const quint16*>(in);
        auto* to = static_cast<uchar*>(out);
        const uchar* table = handle_->toneMapped.data();
        if (handle_->qt) {
            QRgb batch[256];
            for (int done = 0; done < count;) {
                const int n = std::min(count - done, 256);
                const quint16* p = from + std::size_t(done) * 4;
                for (int i = 0; i < n; ++i, p += 4)
                    batch[i] = qRgba(table[p[0]], table[p[1]], table[p[2]], (p[3] + 128) / 257);
                QImage row(reinterpret_cast<uchar*>(batch), n, 1, qsizetype(n) * 4,
                           QImage::Format_ARGB32);
                row.applyColorTransform(*handle_->qt);
                uchar* q = to + std::size_t(done) * 4;
                for (int i = 0; i < n; ++i, q += 4) {
                    q[0] = uchar(qRed(batch[i]));
                    q[1] = uchar(qGreen(batch[i]));
                    q[2] = uchar(qBlue(batch[i]));
                    q[3] = uchar(qAlpha(batch[i]));
                }
                done += n;
            }
            return;
        }
        uchar batch[256 * 4];
        for (int done = 0; done < count;) {
            const int n = std::min(count - done, 256);
            const quint16* p = from + std::size_t(done) * 4;
            for (int i = 0; i < n; ++i, p += 4) {
                batch[i * 4] = table[p[0]];
                batch[i * 4 + 1] = table[p[1]];
                batch[i * 4 + 2] = table[p[2]];
                batch[i * 4 + 3] = uchar((p[3] + 128) / 257);
            }
            cmsDoTransform(handle_->transform, batch, to + std::size_t(done) * 4,
                           cmsUInt32Number(n));
            done += n;
        }
        return;
    }
    if (handle_->grey) {
        applyGrey(*handle_, in, out, count);
        return;
    }
    if (handle_->qt) {
        // Qt converts a picture in place: these rows, as one over our memory.
        if (in != out) std::memcpy(out, in, std::size_t(count) * 4);
        QImage row(static_cast<uchar*>(out), count, 1, qsizetype(count) * 4,
                   handle_->pixels == Pixels::Rgb32Premultiplied
                       ? QImage::Format_ARGB32_Premultiplied
                       : QImage::Format_ARGB32);
        row.applyColorTransform(*handle_->qt);
        return;
    }
    if (handle_->pixels == Pixels::Rgb32Premultiplied) {
        // lcms2 2.14's 8-bit fast paths skip its premultiplied layouts: a batch at a time,
        // unpremultiplied, converted, premultiplied again.
        const auto* from = static_cast<const QRgb*>(in);
        auto* to = static_cast<QRgb*>(out);
        QRgb batch[256];
        for (int done = 0; done < count;) {
            const int n = std::min(count - done, 256);
            for (int i = 0; i < n; ++i)
                batch[i] = qUnpremultiply(from[done + i]);
            cmsDoTransform(handle_->transform, batch, batch, cmsUInt32Number(n));
            for (int i = 0; i < n; ++i)
                to[done + i] = qPremultiply(batch[i]);
            done += n;
        }
        return;
    }
    cmsDoTransform(handle_->transform, in, out, cmsUInt32Number(count));
    if (isCmyk(handle_->pixels)) {
        auto* words = static_cast<QRgb*>(out);
        for (int i = 0; i < count; ++i)
            words[i] |= 0xFF000000u;
    }
}

namespace {

std::shared_ptr<const Transform> make(const PictureColour& picture, const QByteArray& targetIcc,
                                      Pixels pixels, std::string* why) {
    auto handle = std::make_unique<Transform::Handle>();
    handle->pixels = pixels;
    handle->context = lcms::NewContext();
    if (!handle->context) {
        *why = "out of memory";
        return nullptr;
    }
    const cmsContext c = cmsContext(handle->context.get());
    const bool hdr =
        picture.kind() == PictureColour::Kind::Cicp && isHdr(picture.CodePoints().transfer);
    lcms::Profile source;
    if (hdr && pixels == Pixels::Rgba64) {
        // 16-bit HDR: the tone map by a table of every sample value, into the code points'
        // primaries on sRGB's curve (8 bits there are as fine as the 8 bits shown), so lcms2
        // converts 8-bit matrix/shaper pixels, many times faster than its 16-bit tables.
        handle->toneMapped = hdrTable(picture.CodePoints());
        Cicp sdr = picture.CodePoints();
        sdr.transfer = 13;
        source = cicpProfile(c, sdr, why);
    } else if (picture.kind() == PictureColour::Kind::Cicp)
        source = cicpProfile(c, picture.CodePoints(), why);
    else
        source = lcms::Open(c, picture.Icc().constData(), std::size_t(picture.Icc().size()), why);
    if (!source) return nullptr;
    const lcms::Profile target =
        lcms::Open(c, targetIcc.constData(), std::size_t(targetIcc.size()), why);
    if (!target) return nullptr;
    const cmsColorSpaceSignature space = cmsGetColorSpace(cmsHPROFILE(source.get()));
    if ((space == cmsSigCmykData) != isCmyk(pixels) ||
        (space != cmsSigCmykData && space != cmsSigGrayData && space != cmsSigRgbData)) {
        *why = "the profile is for other pixels";
        return nullptr;
    }
    lcms::TakeError();
    if (space == cmsSigGrayData) {
        handle->grey = true;
        const cmsHTRANSFORM greys =
            cmsCreateTransformTHR(c, source.get(), TYPE_GRAY_8, target.get(), TYPE_RGB_8,
                                  INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
        if (!greys) {
            const std::string error = lcms::TakeError();
            *why = error.empty() ? "the profile cannot convert" : error;
            return nullptr;
        }
        std::array<uchar, 256> in;
        for (int i = 0; i < 256; ++i)
            in[std::size_t(i)] = uchar(i);
        cmsDoTransform(greys, in.data(), handle->greys.data(), 256);
        cmsDeleteTransform(greys);
        return std::make_shared<const Transform>(std::move(handle));
    }
    if (!handle->toneMapped.empty() && targetIcc.isEmpty()) {
        // The code points' primaries on sRGB's curve: a matrix/shaper space Qt converts.
        const Primaries* p = primariesOf(picture.CodePoints().primaries);
        quietQtsIccReader();
        const QColorSpace from(QPointF(p->white[0], p->white[1]), QPointF(p->red[0], p->red[1]),
                               QPointF(p->green[0], p->green[1]), QPointF(p->blue[0], p->blue[1]),
                               QColorSpace::TransferFunction::SRgb);
        const QColorSpace to = targetIcc.isEmpty() ? QColorSpace(QColorSpace::SRgb)
                                                   : QColorSpace::fromIccProfile(targetIcc);
        if (from.isValid() && to.isValid()) {
            handle->qt = from.transformationToColorSpace(to);
            return std::make_shared<const Transform>(std::move(handle));
        }
    }
    if ((pixels == Pixels::Rgb32 || pixels == Pixels::Rgb32Premultiplied) &&
        picture.kind() != PictureColour::Kind::Cicp && cmsIsMatrixShaper(source.get()) &&
        !cmsIsCLUT(source.get(), INTENT_PERCEPTUAL, LCMS_USED_AS_INPUT) && targetIcc.isEmpty()) {
        quietQtsIccReader();
        const QColorSpace from = picture.kind() == PictureColour::Kind::Srgb
                                     ? QColorSpace(QColorSpace::SRgb)
                                     : QColorSpace::fromIccProfile(picture.Icc());
        const QColorSpace to = targetIcc.isEmpty() ? QColorSpace(QColorSpace::SRgb)
                                                   : QColorSpace::fromIccProfile(targetIcc);
        if (from.isValid() && to.isValid()) {
            handle->qt = from.transformationToColorSpace(to);
            return std::make_shared<const Transform>(std::move(handle));
        }
    }
    const auto [inFormat, outFormat] =
        handle->toneMapped.empty()
            ? formatsOf(pixels)
            : std::pair<cmsUInt32Number, cmsUInt32Number>{TYPE_RGBA_8, TYPE_RGBA_8};
    const cmsUInt32Number flags = cmsFLAGS_NOCACHE | (isCmyk(pixels) ? 0 : cmsFLAGS_COPY_ALPHA);
    handle->transform = cmsCreateTransformTHR(c, source.get(), inFormat, target.get(), outFormat,
                                              INTENT_PERCEPTUAL, flags);
    if (!handle->transform) {
        const std::string error = lcms::TakeError();
        *why =
            error.empty() ? "the profile cannot convert" : "the profile cannot convert: " + error;
        return nullptr;
    }
    return std::make_shared<const Transform>(std::move(handle));
}

struct Made {
    std::shared_ptr<const Transform> transform;
    std::string why;
};

std::mutex cacheMutex;
std::map<QByteArray, Made>& cache() {
    static std::map<QByteArray, Made> made;
    return made;
}

QByteArray keyOf(const PictureColour& picture, const QByteArray& targetIcc, Pixels pixels) {
    QByteArray key;
    const Cicp& cicp = picture.CodePoints();
    key += QByteArray::number(int(pixels)) + ' ' + QByteArray::number(int(picture.kind())) + ' ' +
           QByteArray::number(cicp.primaries) + '/' + QByteArray::number(cicp.transfer) + '/' +
           QByteArray::number(cicp.peak) + ' ' + QByteArray::number(targetIcc.size()) + ' ';
    key += targetIcc;
    key += picture.Icc();
    return key;
}

struct DisplayState {
    std::mutex mutex;
    bool on = false;
    QByteArray icc;
    quint64 generation = 0;
    quint64 issued = 0; // the last generation given: none is given twice
};
DisplayState& display() {
    static DisplayState state;
    return state;
}

} // namespace

std::shared_ptr<const Transform> Between(const PictureColour& picture, const QByteArray& targetIcc,
                                         Pixels pixels, std::string* why) {
    // A profile we do not use leaves the picture sRGB, converted as such to another screen.
    if (picture.kind() == PictureColour::Kind::Ignored) {
        auto transform = Between(PictureColour::Srgb(), targetIcc, pixels);
        if (why) *why = picture.Reason();
        return transform;
    }
    if (picture.kind() == PictureColour::Kind::Srgb && targetIcc.isEmpty()) return nullptr;
    const PictureColour& source = picture; // sRGB's bytes are empty: lcms2 builds it
    const QByteArray key = keyOf(source, targetIcc, pixels);
    std::lock_guard lock(cacheMutex);
    auto& made = cache();
    if (const auto found = made.find(key); found != made.end()) {
        if (why) *why = found->second.why;
        return found->second.transform;
    }
    Made entry;
    entry.transform = make(source, targetIcc, pixels, &entry.why);
    if (made.size() >= kCacheSize) made.clear();
    made.emplace(key, entry);
    if (why) *why = entry.why;
    return entry.transform;
}

std::string SetDisplay(bool on, const QByteArray& icc) {
    std::string why;
    QByteArray use = icc;
    if (on && !icc.isEmpty()) {
        const PictureColour screen = PictureColour::FromIcc(icc, Space::Rgb);
        if (screen.kind() == PictureColour::Kind::Ignored) {
            why = screen.Reason();
            use.clear();
        } else if (!Between(PictureColour::Srgb(), use, Pixels::Rgb32, &why)) {
            use.clear();
        }
    }
    DisplayState& state = display();
    std::lock_guard lock(state.mutex);
    if (state.on != on || state.icc != use) state.generation = ++state.issued;
    state.on = on;
    state.icc = on ? use : QByteArray();
    return why;
}

bool DisplayOn() {
    std::lock_guard lock(display().mutex);
    return display().on;
}

QByteArray DisplayProfile() {
    std::lock_guard lock(display().mutex);
    return display().icc;
}

quint64 DisplayGeneration() {
    std::lock_guard lock(display().mutex);
    return display().generation;
}

PrintingInSrgb::PrintingInSrgb() {
    DisplayState& state = display();
    std::lock_guard lock(state.mutex);
    if (!state.on || state.icc.isEmpty()) return;
    changed_ = true;
    icc_ = std::exchange(state.icc, QByteArray());
    printing_ = ++state.issued;
    generation_ = std::exchange(state.generation, printing_);
}

PrintingInSrgb::~PrintingInSrgb() {
    if (!changed_) return;
    DisplayState& state = display();
    std::lock_guard lock(state.mutex);
    // Unless the screen's profile was set meanwhile, it is the one in force before, whose
    // generation the pictures converted for it still carry.
    if (state.generation != printing_) return;
    state.icc = icc_;
    state.generation = generation_;
}

std::shared_ptr<const Transform> ToDisplay(const PictureColour& picture, Pixels pixels) {
    QByteArray target;
    {
        std::lock_guard lock(display().mutex);
        if (!display().on) return nullptr;
        target = display().icc;
    }
    return Between(picture, target, pixels);
}

namespace {

// Runs rows [first, end) of a picture of size, a large one (shown at 100 %) in bands on every
// core.
template <typename Rows> void inBands(QSize size, const Rows& rows) {
    const int height = size.height();
    const qint64 pixelCount = qint64(size.width()) * height;
    const int bands = pixelCount < (qint64(1) << 20)
                          ? 1
                          : std::clamp(int(std::thread::hardware_concurrency()), 1, 16);
    if (bands == 1) {
        rows(0, height);
        return;
    }
    std::vector<std::thread> threads;
    for (int b = 1; b < bands; ++b)
        threads.emplace_back(rows, height * b / bands, height * (b + 1) / bands);
    rows(0, height / bands);
    for (std::thread& t : threads)
        t.join();
}

// A 16-bit picture through the transform at 16 bits, into 8-bit RGBA (RGBX when opaque).
bool convertWide(QImage& image, const PictureColour& picture, const QByteArray& targetIcc) {
    const auto transform = Between(picture, targetIcc, Pixels::Rgba64);
    if (!transform) return false;
    if (image.format() == QImage::Format_RGBA64_Premultiplied)
        image.convertTo(QImage::Format_RGBA64);
    QImage out(image.size(),
               image.hasAlphaChannel() ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888);
    if (image.isNull() || out.isNull()) return false;
    out.setDevicePixelRatio(image.devicePixelRatio());
    const QImage& in = image;
    uchar* const to = out.bits();
    const qsizetype outStride = out.bytesPerLine();
    inBands(image.size(), [&](int first, int end) {
        for (int y = first; y < end; ++y)
            transform->Apply(in.constScanLine(y), to + y * outStride, in.width());
    });
    image = std::move(out);
    return true;
}

} // namespace

bool ConvertImage(QImage& image, const PictureColour& picture, const QByteArray& targetIcc) {
    if (image.isNull()) return false;
    if (image.format() == QImage::Format_Indexed8) {
        const auto transform = Between(picture, targetIcc, Pixels::Rgb32);
        if (!transform) return false;
        QVector<QRgb> table = image.colorTable();
        transform->Apply(table.data(), table.data(), int(table.size()));
        image.setColorTable(table);
        return true;
    }
    if (image.format() == QImage::Format_RGBA64 || image.format() == QImage::Format_RGBX64 ||
        image.format() == QImage::Format_RGBA64_Premultiplied)
        return convertWide(image, picture, targetIcc);
    Pixels pixels = Pixels::Rgb32;
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
        break;
    case QImage::Format_ARGB32_Premultiplied:
        pixels = Pixels::Rgb32Premultiplied;
        break;
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBX8888:
        pixels = Pixels::Rgba8888;
        break;
    default:
        pixels = image.hasAlphaChannel() ? Pixels::Rgb32Premultiplied : Pixels::Rgb32;
        break;
    }
    const auto transform = Between(picture, targetIcc, pixels);
    if (!transform) return false;
    if (pixels == Pixels::Rgb32Premultiplied &&
        image.format() != QImage::Format_ARGB32_Premultiplied)
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
    else if (pixels == Pixels::Rgb32 && image.format() != QImage::Format_RGB32 &&
             image.format() != QImage::Format_ARGB32)
        image.convertTo(QImage::Format_RGB32);
    if (image.isNull()) return false;
    // Detached once here, so the bands share one copy.
    uchar* const base = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const int width = image.width();
    inBands(image.size(), [&](int first, int end) {
        for (int y = first; y < end; ++y)
            transform->Apply(base + y * stride, base + y * stride, width);
    });
    return true;
}

bool ConvertToDisplay(QImage& image, const PictureColour& picture) {
    QByteArray target;
    {
        std::lock_guard lock(display().mutex);
        if (!display().on) return false;
        target = display().icc;
    }
    return ConvertImage(image, picture, target);
}

QByteArray SrgbProfile() {
    static const QByteArray bytes = [] {
        lcms::Context context = lcms::NewContext();
        if (!context) return QByteArray();
        const lcms::Profile profile(cmsCreate_sRGBProfileTHR(cmsContext(context.get())));
        cmsUInt32Number size = 0;
        if (!profile || !cmsSaveProfileToMem(cmsHPROFILE(profile.get()), nullptr, &size))
            return QByteArray();
        QByteArray out(qsizetype(size), '\0');
        if (!cmsSaveProfileToMem(cmsHPROFILE(profile.get()), out.data(), &size))
            return QByteArray();
        return out;
    }();
    return bytes;
}

} // namespace orbelin::colour
