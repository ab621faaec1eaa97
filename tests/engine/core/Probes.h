#pragma once
// Small Ref subclasses and a recording ref listener for the core tests.

#include "engine/core/Ref.h"

#include <string>
#include <utility>
#include <vector>

namespace e2d {
namespace test {

// Appends its name to a shared log when it is destroyed.
struct Probe : Ref {
    Probe(std::vector<std::string>* log, std::string name) : log(log), name(std::move(name)) {}
    ~Probe() override { log->push_back(name); }
    std::vector<std::string>* log;
    std::string name;
};

// Records every destroyed object; installs itself as the process-wide
// listener for its lifetime.
struct RecordingListener : RefListener {
    RecordingListener() { s_refListener = this; }
    ~RecordingListener() { s_refListener = nullptr; }
    void onRefDestroy(Ref* ref) override { destroyed.push_back(ref); }
    void onNodeEnter(Node*) override {}
    void onNodeExit(Node*) override {}
    void onNodeUpdate(Node*, float) override {}
    std::vector<Ref*> destroyed;
};

} // namespace test
} // namespace e2d
