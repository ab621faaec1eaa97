// Particle files ("p.plist"): the property list, the emitter's settings read
// from it (with an embedded, base64 and gzip packed image), then a few
// steps of the running system.
#include "engine/scene/ParticleSystem.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstdint>

namespace {

class Particles : public e2d::ParticleSystem {
public:
    Particles() = default;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    e2d::fuzz::MemoryFiles* files = e2d::fuzz::MemoryFiles::install();
    files->clear();
    files->put("p.plist", data, size);

    auto* system = new Particles();
    if (system->initWithFile("p.plist")) {
        for (int step = 0; step < 4; ++step) {
            system->update(0.25f);
        }
    }
    system->release();
    e2d::fuzz::drainPool();
    return 0;
}
