#pragma once
// VQError: an error the SDK makes itself, as its delegates receive it: the
// message text as the domain and a small negative code, nothing more
// (errors of the ad networks and of the URL loading travel as they come).
// A plain value.

#include <string>

struct VQError {
    std::string domain;
    int code = 0;
};
