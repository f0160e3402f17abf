#pragma once
// A little-endian reader over one record (or one file). Every read is checked against the
// span it was given; a read past its end throws BadRecord, which ends the playback.

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>

namespace orbelin::metafile {

// A record that lies about its contents: a count or an offset beyond the record.
struct BadRecord : std::exception {
    const char* what() const noexcept override { return "bad metafile record"; }
};

class Reader {
public:
    Reader() = default;
    Reader(const uchar* data, std::size_t size) : data_(data), size_(size) {}

    std::size_t Size() const { return size_; }
    std::size_t Pos() const { return pos_; }
    std::size_t Remaining() const { return size_ - pos_; }
    const uchar* Data() const { return data_; }

    void Seek(std::uint64_t pos) {
        if (pos > size_) throw BadRecord();
        pos_ = static_cast<std::size_t>(pos);
    }
    void Skip(std::uint64_t n) { Seek(pos_ + Need(n)); }
    // True when n more bytes (n computed in 64 bits by the caller) are there.
    bool Has(std::uint64_t n) const { return n <= Remaining(); }

    std::uint8_t U8() { return *Take(1); }
    std::uint16_t U16() {
        const uchar* p = Take(2);
        return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
    }
    std::int16_t S16() { return static_cast<std::int16_t>(U16()); }
    std::uint32_t U32() {
        const uchar* p = Take(4);
        return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
               (std::uint32_t(p[3]) << 24);
    }
    std::int32_t S32() { return static_cast<std::int32_t>(U32()); }
    float F32() {
        const std::uint32_t bits = U32();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    const uchar* Bytes(std::uint64_t n) { return Take(n); }

    // A reader over [offset, offset + length) of this span, checked in 64 bits.
    Reader Sub(std::uint64_t offset, std::uint64_t length) const {
        if (offset > size_ || length > size_ - offset) throw BadRecord();
        return Reader(data_ + offset, static_cast<std::size_t>(length));
    }
    // The rest of the span from the current position.
    Reader Rest() const { return Reader(data_ + pos_, size_ - pos_); }

private:
    std::uint64_t Need(std::uint64_t n) const {
        if (n > Remaining()) throw BadRecord();
        return n;
    }
    const uchar* Take(std::uint64_t n) {
        Need(n);
        const uchar* p = data_ + pos_;
        pos_ += static_cast<std::size_t>(n);
        return p;
    }

    const uchar* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t pos_ = 0;
};

} // namespace orbelin::metafile
