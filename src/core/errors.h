#pragma once
// The graphics layer's error vocabulary. Readers raise these with fixed English texts;
// only the viewing layer turns them into the user's localised message.

#include <stdexcept>
#include <string>

namespace orbelin {

// A picture file that cannot be read: bad data, unsupported kind, or a size beyond our limits.
// The text is the reader's own; the kind is what the viewer tells the user, so no code needs
// to read the text.
class PictureError : public std::runtime_error {
public:
    enum class Kind {
        Damaged,     // anything else wrong with the data, or beyond our limits
        WrongFormat, // the file's start is not that of the format its extension names
        Truncated,   // the data end before the picture does
        UnknownType, // no reader for the file's extension
    };
    explicit PictureError(const std::string& text, Kind kind = Kind::Damaged)
        : std::runtime_error(text), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

class WrongFormatError : public PictureError {
public:
    explicit WrongFormatError(const std::string& text) : PictureError(text, Kind::WrongFormat) {}
};

// rowsRead of rows were decoded before the data ran out; both are -1 when the reader cannot
// tell.
class TruncatedPictureError : public PictureError {
public:
    explicit TruncatedPictureError(const std::string& text, int rowsRead = -1, int rows = -1)
        : PictureError(text, Kind::Truncated), rowsRead_(rowsRead), rows_(rows) {}
    int rowsRead() const { return rowsRead_; }
    int rows() const { return rows_; }

private:
    int rowsRead_;
    int rows_;
};

// An operation the picture container cannot perform, such as an unknown file extension.
class PictureFormatError : public PictureError {
public:
    explicit PictureFormatError(const std::string& text) : PictureError(text, Kind::UnknownType) {}
};

} // namespace orbelin
