#pragma once
// e2d::Vector: an ordered sequence of pointers to Ref-derived objects that
// holds one reference to each element. Taking an element (pushBack, insert,
// replace, copying) retains it; dropping one (popBack, erase, replace, clear,
// assignment, destruction) releases it. Every release happens after the
// vector is consistent again, so a destructor that the release runs may look
// at the vector. Null elements are refused with a log line. Indexed access
// (at, operator[]) has no range check; the operations that remove or replace
// by index check theirs and log and ignore an index outside the vector.
// Main thread only.

#include "engine/core/Log.h"
#include "engine/core/Ref.h"
#include "engine/core/geArray.h"

#include <algorithm>
#include <initializer_list>
#include <type_traits>
#include <utility>
#include <vector>

namespace e2d {

template <class T>
class Vector {
public:
    using iterator = typename std::vector<T>::iterator;
    using const_iterator = typename std::vector<T>::const_iterator;
    using reverse_iterator = typename std::vector<T>::reverse_iterator;
    using const_reverse_iterator = typename std::vector<T>::const_reverse_iterator;

    Vector() = default;
    explicit Vector(ssize_t capacity) { reserve(capacity); }
    Vector(std::initializer_list<T> list)
    {
        reserve(static_cast<ssize_t>(list.size()));
        for (T object : list) {
            pushBack(object);
        }
    }
    // Checked here rather than on the class, so that a class may hold a
    // vector of its own (still incomplete) type.
    ~Vector()
    {
        static_assert(std::is_pointer<T>::value
                          && std::is_base_of<Ref, typename std::remove_cv<typename std::remove_pointer<T>::type>::type>::value,
                      "e2d::Vector holds pointers to Ref-derived objects");
        clear();
    }

    // Retains every copied element.
    Vector(const Vector& other) : _data(other._data) { retainAll(); }
    Vector(Vector&& other) noexcept : _data(std::move(other._data)) { other._data.clear(); }

    // Retains the new elements, then releases the old ones (self-assignment and
    // shared elements are safe).
    Vector& operator=(const Vector& other)
    {
        if (this != &other) {
            for (T object : other._data) {
                object->retain();
            }
            std::vector<T> old(other._data);
            old.swap(_data);
            releaseAll(old);
        }
        return *this;
    }
    Vector& operator=(Vector&& other) noexcept
    {
        if (this != &other) {
            std::vector<T> old(std::move(other._data));
            other._data.clear();
            old.swap(_data);
            releaseAll(old);
        }
        return *this;
    }

    iterator begin() { return _data.begin(); }
    const_iterator begin() const { return _data.begin(); }
    iterator end() { return _data.end(); }
    const_iterator end() const { return _data.end(); }
    const_iterator cbegin() const { return _data.cbegin(); }
    const_iterator cend() const { return _data.cend(); }
    reverse_iterator rbegin() { return _data.rbegin(); }
    const_reverse_iterator rbegin() const { return _data.rbegin(); }
    reverse_iterator rend() { return _data.rend(); }
    const_reverse_iterator rend() const { return _data.rend(); }

    void reserve(ssize_t capacity)
    {
        if (capacity > 0) {
            _data.reserve(static_cast<size_t>(capacity));
        }
    }
    ssize_t capacity() const { return static_cast<ssize_t>(_data.capacity()); }
    ssize_t size() const { return static_cast<ssize_t>(_data.size()); }
    bool empty() const { return _data.empty(); }
    void shrinkToFit() { _data.shrink_to_fit(); }

    // E2D_INVALID_INDEX when the object is not held.
    ssize_t getIndex(T object) const
    {
        auto it = std::find(_data.begin(), _data.end(), object);
        return it == _data.end() ? E2D_INVALID_INDEX : static_cast<ssize_t>(it - _data.begin());
    }
    const_iterator find(T object) const { return std::find(_data.begin(), _data.end(), object); }
    iterator find(T object) { return std::find(_data.begin(), _data.end(), object); }
    bool contains(T object) const { return find(object) != _data.end(); }

    // No range check.
    T at(ssize_t index) const { return _data[static_cast<size_t>(index)]; }
    T operator[](ssize_t index) const { return at(index); }
    T front() const { return _data.front(); }
    T back() const { return _data.back(); }

    bool equals(const Vector& other) const { return _data == other._data; }

    // Appends and retains.
    void pushBack(T object)
    {
        if (!acceptable(object, "pushBack")) {
            return;
        }
        _data.push_back(object);
        object->retain();
    }
    // Appends (and retains) every element of `other`; appending a vector to
    // itself doubles it.
    void pushBack(const Vector& other)
    {
        std::vector<T> copy(other._data);
        _data.reserve(_data.size() + copy.size());
        for (T object : copy) {
            _data.push_back(object);
            object->retain();
        }
    }
    // Inserts before `index` (0 ... size) and retains.
    void insert(ssize_t index, T object)
    {
        if (!acceptable(object, "insert")) {
            return;
        }
        if (index < 0 || index > size()) {
            log("Vector::insert: index %zd outside a vector of %zd", index, size());
            return;
        }
        _data.insert(_data.begin() + index, object);
        object->retain();
    }

    // Removes the last element, then releases it. Nothing on an empty vector.
    void popBack()
    {
        if (_data.empty()) {
            return;
        }
        T last = _data.back();
        _data.pop_back();
        last->release();
    }
    // Removes the first occurrence (or every occurrence) of the object,
    // releasing once per removed entry.
    void eraseObject(T object, bool removeAll = false)
    {
        if (removeAll) {
            ssize_t removed = static_cast<ssize_t>(std::count(_data.begin(), _data.end(), object));
            _data.erase(std::remove(_data.begin(), _data.end(), object), _data.end());
            for (ssize_t i = 0; i < removed; ++i) {
                object->release();
            }
            return;
        }
        auto it = find(object);
        if (it != _data.end()) {
            erase(it);
        }
    }
    // Returns the position after the removed element.
    iterator erase(iterator position)
    {
        T object = *position;
        iterator next = _data.erase(position);
        object->release();
        return next;
    }
    iterator erase(iterator first, iterator last)
    {
        std::vector<T> removed(first, last);
        iterator next = _data.erase(first, last);
        releaseAll(removed);
        return next;
    }
    // end() when the index lies outside the vector.
    iterator erase(ssize_t index)
    {
        if (!validIndex(index, "erase")) {
            return _data.end();
        }
        return erase(_data.begin() + index);
    }
    // Releases every element, first to last, after the vector is emptied.
    void clear()
    {
        std::vector<T> old;
        old.swap(_data);
        releaseAll(old);
    }

    void swap(T object1, T object2)
    {
        ssize_t index1 = getIndex(object1);
        ssize_t index2 = getIndex(object2);
        if (index1 != E2D_INVALID_INDEX && index2 != E2D_INVALID_INDEX) {
            std::swap(_data[static_cast<size_t>(index1)], _data[static_cast<size_t>(index2)]);
        }
    }
    void swap(ssize_t index1, ssize_t index2)
    {
        if (validIndex(index1, "swap") && validIndex(index2, "swap")) {
            std::swap(_data[static_cast<size_t>(index1)], _data[static_cast<size_t>(index2)]);
        }
    }
    // Stores the object at `index` (retained) and releases the element it
    // replaces; replacing an element with itself keeps it alive.
    void replace(ssize_t index, T object)
    {
        if (!acceptable(object, "replace") || !validIndex(index, "replace")) {
            return;
        }
        object->retain();
        T old = _data[static_cast<size_t>(index)];
        _data[static_cast<size_t>(index)] = object;
        old->release();
    }
    void reverse() { std::reverse(_data.begin(), _data.end()); }

private:
    static bool acceptable(T object, const char* operation)
    {
        if (!object) {
            log("Vector::%s: null object ignored", operation);
            return false;
        }
        return true;
    }
    bool validIndex(ssize_t index, const char* operation) const
    {
        if (index < 0 || index >= size()) {
            log("Vector::%s: index %zd outside a vector of %zd", operation, index, size());
            return false;
        }
        return true;
    }
    void retainAll()
    {
        for (T object : _data) {
            object->retain();
        }
    }
    static void releaseAll(const std::vector<T>& objects)
    {
        for (T object : objects) {
            object->release();
        }
    }

    std::vector<T> _data;
};

} // namespace e2d
