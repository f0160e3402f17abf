// Writes a Display P3 ICC profile (P3 primaries, D65 white, the sRGB curve) to the path given:
// the profile the colour rows' pictures carry, as phones and recent cameras write them. Given
// a P3 colour too, prints it in sRGB as lcms2 converts it ("#rrggbb"): what a viewer that
// manages colour shows on an sRGB screen.
#include <lcms2.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 2 && argc != 5) {
        std::fprintf(stderr, "usage: display-p3 OUT.icc [R G B]\n");
        return 2;
    }
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
    const double srgb[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, srgb);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsMLU* name = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(name, "en", "US", "Display P3");
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, name);
    const bool saved = profile && cmsSaveProfileToFile(profile, argv[1]);
    if (saved && argc == 5) {
        cmsHPROFILE srgbProfile = cmsCreate_sRGBProfile();
        cmsHTRANSFORM toSrgb =
            cmsCreateTransform(profile, TYPE_RGB_8, srgbProfile, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
        unsigned char in[3], out[3];
        for (int i = 0; i < 3; ++i)
            in[i] = static_cast<unsigned char>(std::atoi(argv[2 + i]));
        cmsDoTransform(toSrgb, in, out, 1);
        std::printf("#%02x%02x%02x\n", out[0], out[1], out[2]);
        cmsDeleteTransform(toSrgb);
        cmsCloseProfile(srgbProfile);
    }
    cmsMLUfree(name);
    cmsCloseProfile(profile);
    cmsFreeToneCurve(curve);
    return saved ? 0 : 1;
}
