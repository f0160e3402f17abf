#pragma once
// Small BMP files of every kind our reader takes, made from a recipe: the header version, the
// depth, the coding, the row order, masks and a colour table as short as wanted. The pixels
// are a fixed pseudo-random pattern with runs in it, so RLE files have both kinds of runs.

#include <QByteArray>
#include <QImage>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace orbelin::test {

enum BmpCoding : std::uint32_t {
    kRgb = 0,
    kRle8 = 1,
    kRle4 = 2,
    kBitfields = 3,
    kAlphaBitfields = 6,
};

struct BmpRecipe {
    int width = 5;
    int height = 3;
    int bits = 24;
    std::uint32_t coding = kRgb;
    int headerSize = 40; // 12, 40, 52, 56, 64, 108 or 124
    bool topDown = false;
    std::array<std::uint32_t, 4> masks{}; // red, green, blue, alpha
    int colours = 0;                      // table entries written: 0 for 2^bits
    std::uint32_t seed = 1;

    std::string Name() const;
};

// The stored indices (1 to 8 bits) or pixel values (16 to 32 bits) of row `row` of the file,
// in storage order.
std::vector<std::uint32_t> RecipeRow(const BmpRecipe& r, int row);

QByteArray MakeBmp(const BmpRecipe& r);

// Every depth, coding and header version the reader takes, top-down and bottom-up, odd widths
// for the row padding, full and short colour tables.
std::vector<BmpRecipe> AllBmpRecipes();

// What a V5 bitmap says of its colours (bV5CSType and what follows it).
inline constexpr std::uint32_t kSrgbType = 0x73524742, kWindowsType = 0x57696E20,
                               kLinkedType = 0x4C494E4B, kEmbeddedType = 0x4D424544;
struct BmpColours {
    BmpColours(std::uint32_t type_ = kSrgbType, QByteArray profile_ = {}, qint64 profileData_ = -1,
               qint64 profileSize_ = -1, std::array<std::uint32_t, 12> calibrated_ = {})
        : type(type_), profile(std::move(profile_)), profileData(profileData_),
          profileSize(profileSize_), calibrated(calibrated_) {}
    std::uint32_t type;
    QByteArray profile;                       // written after the pixels, as writers put it
    qint64 profileData;                       // as the header gives it; -1: where the profile lies
    qint64 profileSize;                       // -1: the profile's size
    std::array<std::uint32_t, 12> calibrated; // XYZ of red, green, blue (2.30), gammas (16.16)
};

// The picture as a bottom-up V5 bitmap: 24-bit, or 8-bit with its colours in a table.
QByteArray MakeV5Bmp(const QImage& picture, const BmpColours& colours, bool indexed = false);

// Compares a and b as premultiplied ARGB, alpha included; empty when they are equal, else the
// first difference.
std::string PremultipliedDifference(const QImage& a, const QImage& b);

} // namespace orbelin::test
