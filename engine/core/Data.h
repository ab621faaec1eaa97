#pragma once
// Data: an owned byte buffer and its size, the unit in which whole-file
// contents travel between the file utilities, the image loader and the font
// code. The bytes come from malloc and are released with free. A plain value
// type: copying copies the bytes, moving hands the buffer over.
// One thread at a time; a loader thread builds its own and hands it over.

#include <sys/types.h>

namespace e2d {

class Data {
public:
    // Null bytes, size 0.
    static const Data Null;

    Data() = default;
    Data(const Data& other);
    Data(Data&& other) noexcept;
    ~Data();

    Data& operator=(const Data& other);
    Data& operator=(Data&& other) noexcept;

    unsigned char* getBytes() const { return _bytes; }
    ssize_t getSize() const { return _size; }

    // Replaces the contents with a copy of `size` bytes; a size of 0 or less
    // leaves the Data null. `bytes` may point into this Data's own buffer.
    void copy(const unsigned char* bytes, ssize_t size);
    // Adopts a malloc'd buffer without copying; this Data frees it later.
    // A buffer held before is freed first.
    void fastSet(unsigned char* bytes, ssize_t size);
    // Frees the bytes; afterwards null with size 0.
    void clear();
    // True when there are no bytes or the size is 0.
    bool isNull() const { return _bytes == nullptr || _size == 0; }

private:
    unsigned char* _bytes = nullptr;
    ssize_t _size = 0;
};

} // namespace e2d
