#pragma once
// The game's own sandbox, in the place of the phone's app sandbox: once the
// game knows its folders it gives up, with Landlock (the kernel's
// unprivileged sandbox), the right to change the file system anywhere else.
// Scripts write through lib2d, but also through io, os and ffi; from then on
// none of them (nor any library, nor any process the game starts, which
// inherit the sandbox) can create, write, truncate, rename, link or remove
// anything outside the allowed places. Reading stays open everywhere. URLs
// open outside it: DesktopOpener's helper process starts before it.
//
// The allowed places are one list, sandboxWritablePaths(): add a place there.
// On a kernel without Landlock one line says so and the game runs
// unconfined; an older Landlock confines what it knows of.

#include <string>
#include <vector>

struct GameOptions;

// What stays writable: the writable folder and the caches folder (as set
// before the call), the temporary folder ($TMPDIR, else /tmp), the folder of
// the screenshot file, and what the libraries write (device files for GL,
// sound and shared memory, X display sockets, the font and shader caches,
// the sound server's runtime folder, OpenAL Soft's log and wave output
// files). Absolute paths; places that may not exist are included.
std::vector<std::string> sandboxWritablePaths(const GameOptions& options);

// Confines every later write of this process and its children to `paths`
// (a folder with everything below it, or a single file); paths that do not
// exist are skipped. False (with one line on standard error) when the
// kernel has no Landlock or the sandbox cannot be set up: the process then
// goes on unconfined.
bool confineFileWrites(const std::vector<std::string>& paths);
