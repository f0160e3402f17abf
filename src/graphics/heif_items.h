#pragma once
// What libheif does not tell before it decodes: the size a derived primary picture (a grid of
// tiles, an overlay) is composed at, which its own item data give and libheif allocates
// whatever its 'ispe' says. Read from the file's boxes (meta: pitm, iinf, iloc, idat).

#include <QByteArray>

#include <cstdint>
#include <optional>

namespace orbelin {

struct ComposedSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
};

// The size the primary item is composed at when it is a grid or an overlay; empty for a coded
// picture, and for boxes too damaged to say (libheif then reports them as it does).
std::optional<ComposedSize> PrimaryComposedSize(const QByteArray& data);

// Before decoding a primary picture of width x height (its 'ispe'): raises PictureError when
// it is composed at a size beyond kMaxPicturePixels, or at another size than that, or when it
// is a grid or an overlay whose sizes cannot be read from within their box.
void CheckComposedSize(const QByteArray& data, std::int64_t width, std::int64_t height);

// Whether the file's top-level boxes stop before its end: a box says it is longer than what
// is left, as in a cut file.
bool BoxesEndEarly(const QByteArray& data);

} // namespace orbelin
