#pragma once
// ObjectFactory: the process-wide registry from class names to creation
// functions. Classes that scene files can name define one static TypeEntry;
// constructing it at program start registers the class. The first
// registration of a name wins; later ones leave it unchanged.
// Filled during static initialisation, read-only afterwards.

#include <functional>
#include <string>
#include <unordered_map>

namespace e2d {

class Ref;

class ObjectFactory {
public:
    // Answers a new object (count 1), or null.
    using Instance = Ref* (*)();
    using InstanceFunc = std::function<Ref*()>;

    struct TypeEntry {
        // Stores the name and creator, then registers this entry.
        TypeEntry(const std::string& className, Instance creator);
        TypeEntry(const TypeEntry& other);
        TypeEntry& operator=(const TypeEntry& other) = default;
        ~TypeEntry();

        std::string _class;
        Instance _fun = nullptr;
        InstanceFunc _func; // empty for every entry the engine makes
    };

    // The registry, created empty on first use and never destroyed, so that
    // static entries may register in any order.
    static ObjectFactory* getInstance();

    // Stores a copy of the entry unless its name is present already.
    void registerType(const TypeEntry& entry);
    // The entry registered under `className`, or null.
    const TypeEntry* findType(const std::string& className) const;

    virtual ~ObjectFactory() = default;

private:
    ObjectFactory();

    std::unordered_map<std::string, TypeEntry> _typeMap;
};

} // namespace e2d
