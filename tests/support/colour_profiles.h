#pragma once
// Profiles made by lcms2 for the tests, and lcms2's own transform of pixels as the reference
// the viewer's pixels are held to. Link lcms2 to use it.

#include <QByteArray>
#include <QImage>

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace orbelin::test {

// The profile's bytes; the profile is closed. lcms2 stamps the time a profile was made into
// its header: a fixed date instead, so the same profile made twice has the same bytes.
inline QByteArray savedAndClosed(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    QByteArray bytes(qsizetype(size), '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    // 2026-01-01 00:00:00: year, month, day, hours, minutes, seconds, 16 bits each.
    const unsigned char date[12] = {0x07, 0xEA, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};
    if (bytes.size() >= 36) std::memcpy(bytes.data() + 24, date, sizeof date);
    return bytes;
}

// A matrix profile with sRGB's curve and these primaries (CIE xy), described as description.
inline QByteArray MakeRgbProfile(const char* description, const double red[2],
                                 const double green[2], const double blue[2],
                                 double gamma = 0 /* 0: sRGB's curve */) {
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{
        {red[0], red[1], 1.0}, {green[0], green[1], 1.0}, {blue[0], blue[1], 1.0}};
    const double srgb[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    cmsToneCurve* curve =
        gamma > 0 ? cmsBuildGamma(nullptr, gamma) : cmsBuildParametricToneCurve(nullptr, 4, srgb);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(text, "en", "US", description);
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
    cmsMLUfree(text);
    return savedAndClosed(profile);
}

inline QByteArray MakeP3Profile() {
    const double r[2] = {0.680, 0.320}, g[2] = {0.265, 0.690}, b[2] = {0.150, 0.060};
    return MakeRgbProfile("Display P3", r, g, b);
}

inline QByteArray MakeAdobeRgbProfile() {
    const double r[2] = {0.640, 0.330}, g[2] = {0.210, 0.710}, b[2] = {0.150, 0.060};
    return MakeRgbProfile("Adobe RGB (1998)", r, g, b, 563.0 / 256.0);
}

// sRGB with its red and green primaries swapped: stored red shows green, beyond doubt.
inline QByteArray MakeSwappedProfile() {
    const double r[2] = {0.300, 0.600}, g[2] = {0.640, 0.330}, b[2] = {0.150, 0.060};
    return MakeRgbProfile("Swapped red and green", r, g, b);
}

// A grey profile of gamma 1.0 (linear light): mid grey shows much lighter in sRGB.
inline QByteArray MakeLinearGreyProfile() {
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 1.0);
    cmsCIExyY white{0.3127, 0.3290, 1.0};
    cmsHPROFILE profile = cmsCreateGrayProfile(&white, curve);
    cmsFreeToneCurve(curve);
    return savedAndClosed(profile);
}

// A printer's CMYK profile with its cyan and magenta inks swapped, so a conversion through it
// shows beyond doubt: cyan ink takes away green, magenta red, yellow blue, black all three; a
// table of 9 points a side from CMYK (ink amounts) to Lab.
inline QByteArray MakeCmykProfile() {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM toLab =
        cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsCloseProfile(srgb);
    cmsCloseProfile(lab);
    cmsStage* table = cmsStageAllocCLut16bit(nullptr, 9, 4, 3, nullptr);
    cmsStageSampleCLut16bit(
        table,
        [](const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) -> cmsInt32Number {
            const double k = 1 - in[3] / 65535.0;
            const double rgb[3] = {(1 - in[1] / 65535.0) * k, (1 - in[0] / 65535.0) * k,
                                   (1 - in[2] / 65535.0) * k};
            cmsCIELab colour;
            cmsDoTransform(cmsHTRANSFORM(cargo), rgb, &colour, 1);
            cmsFloat2LabEncoded(out, &colour);
            return TRUE;
        },
        toLab, 0);
    cmsDeleteTransform(toLab);
    // Curves, table, curves: the shape an AToB tag is written in.
    cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 4, 3);
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
    cmsPipelineInsertStage(pipeline, cmsAT_END, table);
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 4.3);
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetColorSpace(profile, cmsSigCmykData);
    cmsSetPCS(profile, cmsSigLabData);
    cmsWriteTag(profile, cmsSigAToB0Tag, pipeline);
    cmsPipelineFree(pipeline);
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(text, "en", "US", "CMYK, cyan and magenta swapped");
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
    cmsMLUfree(text);
    return savedAndClosed(profile);
}

// lcms2's own conversion of CMYK samples to sRGB through a CMYK profile, perceptual; inverted
// as Adobe stores them (255: no ink) when inverted.
inline std::array<int, 3> ReferenceCmykColour(const QByteArray& source, bool inverted,
                                              std::array<int, 4> cmyk) {
    cmsHPROFILE in = cmsOpenProfileFromMem(source.constData(), cmsUInt32Number(source.size()));
    cmsHPROFILE out = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t = cmsCreateTransform(in, inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8, out,
                                         TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
    unsigned char pixel[4] = {(unsigned char)cmyk[0], (unsigned char)cmyk[1],
                              (unsigned char)cmyk[2], (unsigned char)cmyk[3]};
    unsigned char result[3] = {};
    cmsDoTransform(t, pixel, result, 1);
    cmsDeleteTransform(t);
    cmsCloseProfile(in);
    cmsCloseProfile(out);
    return {result[0], result[1], result[2]};
}

// lcms2's own conversion of one 8-bit RGB colour from source to target (empty: sRGB),
// perceptual, as transicc does by default.
inline std::array<int, 3> ReferenceColour(const QByteArray& source, const QByteArray& target,
                                          std::array<int, 3> rgb) {
    cmsHPROFILE in = cmsOpenProfileFromMem(source.constData(), cmsUInt32Number(source.size()));
    cmsHPROFILE out = target.isEmpty() ? cmsCreate_sRGBProfile()
                                       : cmsOpenProfileFromMem(target.constData(),
                                                               cmsUInt32Number(target.size()));
    const cmsUInt32Number inFormat =
        cmsGetColorSpace(in) == cmsSigGrayData ? TYPE_GRAY_8 : TYPE_RGB_8;
    cmsHTRANSFORM t = cmsCreateTransform(in, inFormat, out, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
    unsigned char pixel[3] = {(unsigned char)rgb[0], (unsigned char)rgb[1], (unsigned char)rgb[2]};
    unsigned char result[3] = {};
    cmsDoTransform(t, pixel, result, 1);
    cmsDeleteTransform(t);
    cmsCloseProfile(in);
    cmsCloseProfile(out);
    return {result[0], result[1], result[2]};
}

// lcms2's own conversion of a whole RGB32 picture (a grey profile: of its green samples).
inline QImage ReferenceImage(const QByteArray& source, const QByteArray& target,
                             const QImage& stored) {
    const QImage in = stored.convertToFormat(QImage::Format_RGB32);
    QImage out(in.size(), QImage::Format_RGB32);
    cmsHPROFILE from = cmsOpenProfileFromMem(source.constData(), cmsUInt32Number(source.size()));
    cmsHPROFILE to = target.isEmpty() ? cmsCreate_sRGBProfile()
                                      : cmsOpenProfileFromMem(target.constData(),
                                                              cmsUInt32Number(target.size()));
    const bool grey = cmsGetColorSpace(from) == cmsSigGrayData;
    cmsHTRANSFORM t = cmsCreateTransform(from, grey ? TYPE_GRAY_8 : TYPE_RGB_8, to, TYPE_RGB_8,
                                         INTENT_PERCEPTUAL, 0);
    std::vector<unsigned char> row(std::size_t(in.width()) * 3), result(row.size());
    for (int y = 0; y < in.height(); ++y) {
        const auto* pixels = reinterpret_cast<const QRgb*>(in.constScanLine(y));
        for (int x = 0; x < in.width(); ++x) {
            if (grey) {
                row[std::size_t(x)] = (unsigned char)qGreen(pixels[x]);
                continue;
            }
            row[std::size_t(x) * 3] = (unsigned char)qRed(pixels[x]);
            row[std::size_t(x) * 3 + 1] = (unsigned char)qGreen(pixels[x]);
            row[std::size_t(x) * 3 + 2] = (unsigned char)qBlue(pixels[x]);
        }
        cmsDoTransform(t, row.data(), result.data(), cmsUInt32Number(in.width()));
        auto* shown = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < in.width(); ++x)
            shown[x] = qRgb(result[std::size_t(x) * 3], result[std::size_t(x) * 3 + 1],
                            result[std::size_t(x) * 3 + 2]);
    }
    cmsDeleteTransform(t);
    cmsCloseProfile(from);
    cmsCloseProfile(to);
    return out;
}

// The largest difference of a channel between a pixel and a colour.
inline int ChannelDistance(QRgb pixel, std::array<int, 3> rgb) {
    return std::max({std::abs(qRed(pixel) - rgb[0]), std::abs(qGreen(pixel) - rgb[1]),
                     std::abs(qBlue(pixel) - rgb[2])});
}

} // namespace orbelin::test
