#pragma once
// e2d::Map: a hash map from a key (a string in the engine's own uses) to a
// pointer to a Ref-derived object, holding one reference to each stored value.
// Inserting retains the new value; inserting under a key that is present
// replaces the old value and releases it; erase, clear, assignment and
// destruction release what they drop. Releases run after the map is
// consistent again. Null values are refused with a log line. Iteration order
// is unspecified. Main thread only.

#include "engine/core/Log.h"
#include "engine/core/Ref.h"

#include <sys/types.h>

#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace e2d {

template <class K, class V>
class Map {
    using Storage = std::unordered_map<K, V>;

public:
    using iterator = typename Storage::iterator;
    using const_iterator = typename Storage::const_iterator;

    Map() = default;
    explicit Map(ssize_t capacity) { reserve(capacity); }
    // Checked here rather than on the class, so that a class may hold a map
    // of its own (still incomplete) type.
    ~Map()
    {
        static_assert(std::is_pointer<V>::value
                          && std::is_base_of<Ref, typename std::remove_cv<typename std::remove_pointer<V>::type>::type>::value,
                      "e2d::Map holds pointers to Ref-derived objects");
        clear();
    }

    // Retains every copied value.
    Map(const Map& other) : _data(other._data) { retainAll(); }
    Map(Map&& other) noexcept : _data(std::move(other._data)) { other._data.clear(); }

    // Retains the new values, then releases the old ones.
    Map& operator=(const Map& other)
    {
        if (this != &other) {
            Storage old(other._data);
            old.swap(_data);
            retainAll();
            releaseAll(old);
        }
        return *this;
    }
    Map& operator=(Map&& other) noexcept
    {
        if (this != &other) {
            Storage old(std::move(other._data));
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

    void reserve(ssize_t capacity)
    {
        if (capacity > 0) {
            _data.reserve(static_cast<size_t>(capacity));
        }
    }
    ssize_t size() const { return static_cast<ssize_t>(_data.size()); }
    bool empty() const { return _data.empty(); }

    std::vector<K> keys() const
    {
        std::vector<K> result;
        result.reserve(_data.size());
        for (const auto& entry : _data) {
            result.push_back(entry.first);
        }
        return result;
    }
    // The keys under which `object` is stored.
    std::vector<K> keys(V object) const
    {
        std::vector<K> result;
        for (const auto& entry : _data) {
            if (entry.second == object) {
                result.push_back(entry.first);
            }
        }
        return result;
    }

    // The value under `key`, or null.
    V at(const K& key) const
    {
        auto it = _data.find(key);
        return it == _data.end() ? nullptr : it->second;
    }
    iterator find(const K& key) { return _data.find(key); }
    const_iterator find(const K& key) const { return _data.find(key); }
    bool contains(const K& key) const { return _data.find(key) != _data.end(); }

    // Stores and retains `object` under `key`; a value already there is
    // replaced and released (re-inserting the same value keeps it alive).
    void insert(const K& key, V object)
    {
        if (!object) {
            log("Map::insert: null value ignored");
            return;
        }
        object->retain();
        auto result = _data.emplace(key, object);
        if (!result.second) {
            V old = result.first->second;
            result.first->second = object;
            old->release();
        }
    }

    // Returns the position after the removed entry.
    iterator erase(const_iterator position)
    {
        V object = position->second;
        iterator next = _data.erase(position);
        object->release();
        return next;
    }
    // The number of entries removed (0 or 1).
    size_t erase(const K& key)
    {
        auto it = _data.find(key);
        if (it == _data.end()) {
            return 0;
        }
        erase(const_iterator(it));
        return 1;
    }
    void erase(const std::vector<K>& keys)
    {
        for (const K& key : keys) {
            erase(key);
        }
    }
    // Releases every value after the map is emptied.
    void clear()
    {
        Storage old;
        old.swap(_data);
        releaseAll(old);
    }

private:
    void retainAll()
    {
        for (const auto& entry : _data) {
            entry.second->retain();
        }
    }
    static void releaseAll(const Storage& entries)
    {
        for (const auto& entry : entries) {
            entry.second->release();
        }
    }

    Storage _data;
};

} // namespace e2d
