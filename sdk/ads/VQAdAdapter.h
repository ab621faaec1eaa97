#pragma once
// What every ad adapter shares, whatever its kind:
//   - VQAdError: the error a network reports with a failure;
//   - VQAdapterClass: an adapter class as the registry and the managers see
//     it: its name ("VQAdVideoAdapterAdMob"), its network type number, its
//     superclass, and how to get an adapter of it (a new one, or, for the
//     adapters that exist once per process, that one instance);
//   - VQAdAdapter: the root of the three adapter bases; an adapter knows its
//     class, so a manager can ask whether an event's sender is an instance of
//     its current adapter's class (or of a subclass).
// Adapter classes are objects with the lifetime of the process (each adapter
// defines its class as a static object). Any thread.

#include <functional>
#include <memory>
#include <string>

struct VQAdError {
    std::string domain;
    int code = 0;
    std::string description;
};

class VQAdAdapter;

class VQAdapterClass {
public:
    using Allocator = std::function<std::shared_ptr<VQAdAdapter>()>;

    VQAdapterClass(std::string name, int type, Allocator allocate, const VQAdapterClass* superclass = nullptr);
    VQAdapterClass(const VQAdapterClass&) = delete;
    VQAdapterClass& operator=(const VQAdapterClass&) = delete;

    const std::string& name() const { return _name; }
    int adNetworkAdapterType() const { return _type; }
    const VQAdapterClass* superclass() const { return _superclass; }
    // True for the class itself and for its subclasses.
    bool isSubclassOf(const VQAdapterClass& other) const;
    // An adapter of this class (null when the allocation gives none).
    std::shared_ptr<VQAdAdapter> allocate() const;
    template <class Adapter>
    std::shared_ptr<Adapter> allocateAs() const
    {
        return std::dynamic_pointer_cast<Adapter>(allocate());
    }
    // The name with the kind's prefixes ("VQAdVideoAdapter",
    // "VQAdInstlAdapter", "VQAdBannerAdapter") removed: "AdMob".
    std::string shortName() const;

private:
    std::string _name;
    int _type;
    Allocator _allocate;
    const VQAdapterClass* _superclass;
};

class VQAdAdapter {
public:
    virtual ~VQAdAdapter() = default;
    virtual const VQAdapterClass& adapterClass() const = 0;
    bool isKindOfClass(const VQAdapterClass& adapterClass) const;
};

// `text` with every occurrence of `part` removed.
std::string removingOccurrences(std::string text, const std::string& part);
