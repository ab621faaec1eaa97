/*
 * Implements Data's ownership rules. Copy construction and copy assignment duplicate the bytes
 * through copy. Moves take the pointer and leave the source null with size 0. The destructor,
 * clear, copy and fastSet free the old buffer with free.
 */
#include "engine/core/Data.h"

#include <cstdlib>
#include <cstring>

namespace e2d {

// Default-constructed, so isNull() is true for it.
const Data Data::Null;

Data::Data(const Data& other)
{
    copy(other._bytes, other._size);
}

Data::Data(Data&& other) noexcept : _bytes(other._bytes), _size(other._size)
{
    // Leaving the source null means its destructor frees nothing.
    other._bytes = nullptr;
    other._size = 0;
}

Data::~Data()
{
    clear();
}

Data& Data::operator=(const Data& other)
{
    if (this != &other) {
        copy(other._bytes, other._size);
    }
    return *this;
}

Data& Data::operator=(Data&& other) noexcept
{
    if (this != &other) {
        clear();
        _bytes = other._bytes;
        _size = other._size;
        other._bytes = nullptr;
        other._size = 0;
    }
    return *this;
}

void Data::copy(const unsigned char* bytes, ssize_t size)
{
    // Allocate before freeing: the source may be this Data's own buffer.
    unsigned char* fresh = nullptr;
    // A null source, or a size of 0 or less, allocates nothing, so the Data ends empty. If malloc
    // fails, the Data also ends null rather than keeping the old bytes.
    if (bytes && size > 0) {
        fresh = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(size)));
        if (fresh) {
            std::memcpy(fresh, bytes, static_cast<size_t>(size));
        }
    }
    clear();
    if (fresh) {
        _bytes = fresh;
        _size = size;
    }
}

void Data::fastSet(unsigned char* bytes, ssize_t size)
{
    // Adopting the buffer already held must not free it.
    if (_bytes != bytes) {
        std::free(_bytes);
    }
    _bytes = bytes;
    _size = size;
}

void Data::clear()
{
    std::free(_bytes);
    _bytes = nullptr;
    _size = 0;
}

} // namespace e2d
