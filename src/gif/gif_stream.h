#pragma once
// A bounds-checked reader over bytes already in memory. It behaves like the seekable stream the
// GIF reader was designed for (size, position, step back, short reads at the end), and lets the
// LZW decoder look at sub-block bytes in place.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace orbelin {

class GifStream {
public:
    GifStream(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::size_t Size() const { return size_; }
    std::size_t Position() const { return pos_; }
    std::size_t Remaining() const { return size_ - pos_; }
    // Positions beyond the end are clamped: nothing can be read there anyway.
    void Seek(std::size_t pos) { pos_ = pos < size_ ? pos : size_; }
    void Skip(std::size_t n) { pos_ = n < Remaining() ? pos_ + n : size_; }
    void StepBack() {
        if (pos_ > 0) --pos_;
    }

    // Reads up to n bytes; returns how many arrived.
    std::size_t Read(void* buffer, std::size_t n) {
        if (n > Remaining()) n = Remaining();
        if (n > 0) std::memcpy(buffer, data_ + pos_, n);
        pos_ += n;
        return n;
    }
    bool ReadByte(std::uint8_t& b) {
        if (pos_ >= size_) return false;
        b = data_[pos_++];
        return true;
    }
    // The unread bytes, for callers that consume in place.
    const std::uint8_t* Current() const { return data_ + pos_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

} // namespace orbelin
