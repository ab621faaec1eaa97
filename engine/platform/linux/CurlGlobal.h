#pragma once

namespace e2d::network {

// Sets up libcurl and the TLS library under it, once per process, before the
// first transfer. The TLS library is told not to tear itself down at exit:
// transfers run on threads of their own (detached request threads, the
// worker pool) that may still be inside it while the process exits, and a
// tear-down under them crashes the process on its way out.
void initialiseCurlOnce();

} // namespace e2d::network
