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

// A file whose start is not that of the format its extension names. The text stays the
// reader's own; the type lets the viewer say so in a few words.
class WrongFormatError : public PictureError {
public:
    using PictureError::PictureError;
};

// A file whose data end before the picture does. rowsRead of rows were decoded before the
// data ran out; both are -1 when the reader cannot tell.
class TruncatedPictureError : public PictureError {
public:
    explicit TruncatedPictureError(const std::string& text, int rowsRead = -1, int rows = -1)
        : PictureError(text), rowsRead_(rowsRead), rows_(rows) {}
    int rowsRead() const { return rowsRead_; }
    int rows() const { return rows_; }

private:
    int rowsRead_;
    int rows_;
};

// An operation the picture container cannot perform, such as an unknown file extension.
class PictureFormatError : public PictureError {
public:
    using PictureError::PictureError;
};

} // namespace orbelin
