#pragma once
// The browser engine behind the game's web views (the widgets' and the
// SDK's): installed when the game starts, its work run once a frame by the
// director's scheduler, before the scripts' update. The engine itself (GTK,
// the display, WebKit's processes) starts with the first page a web view
// makes. Main thread only.

// Before the game confines its file writes, when it has no display of its
// own (DISPLAY unset): forks the launcher of the virtual display the engine
// will start for its first page (host::web::VirtualDisplay::startLauncher).
void prepareWebPages();
// After the director has its GL view.
void startWebPages();
// Before the director goes: no more pumping, and the engine's processes
// end; pages still alive stay (blank) until their views go.
void stopWebPages();
// Async-signal-safe, for the stop that interrupts the scripts: a script
// waiting for a page's answer (evaluateJS) waits no more, so that the game
// can tear down.
void abandonWebWaits();
