#pragma once
// The graphics layer's error vocabulary. Readers raise these with fixed English texts;
// only the viewing layer turns them into the user's localised message.

#include <stdexcept>
#include <string>

namespace orbelin {

// A picture file that cannot be read: bad data, unsupported kind, or a size beyond our limits.
class PictureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An operation the picture container cannot perform, such as an unknown file extension.
class PictureFormatError : public PictureError {
public:
    using PictureError::PictureError;
};

} // namespace orbelin
