#pragma once
// The time of impact of two shapes moving over a step: conservative
// advancement along a separating axis with a root finder. It answers the
// first fraction of the step at which the shapes come within a small target
// distance (a little less than the sum of their skins).

#include "physics/collision/phDistance.h"

struct phTOIInput {
    phDistanceProxy proxyA;
    phDistanceProxy proxyB;
    phSweep sweepA;
    phSweep sweepB;
    float tMax; // the sweeps' fraction at which to stop looking
};

struct phTOIOutput {
    enum State : int32_t { e_unknown = 0, e_failed = 1, e_overlapped = 2, e_touching = 3, e_separated = 4 };
    State state;
    float t;
};

void phTimeOfImpact(phTOIOutput* output, const phTOIInput* input);
