#pragma once
// A script host in a temporary folder: a bundle (bundle/), a writable folder
// (docs/), a fresh director whose scheduler runs the application, frames
// stepped like the director's main loop, and helpers to run Lua in the
// application's state and read back the game log.
//
// Scripts start with kPrelude, which defines _TRACKBACK_ and logError so that
// tests can read what reached them (the tables `handled` and `reported`).

#include "engine/core/Scheduler.h"
#include "engine/platform/FileUtils.h"
#include "engine/scene/Director.h"
#include "game/Application/geApplication.h"
#include "game/LuaBase/LuaBinding.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace e2d::test {

extern const char* const kPrelude;
// Script helpers: list(...) (the values as text, joined with commas) and
// rounded(...) (the numbers to three decimals, joined with commas).
extern const char* const kListHelpers;

// Collects the game log (and every engine log line) while it lives.
class GameLogLines {
public:
    GameLogLines();
    ~GameLogLines();
    const std::vector<std::string>& lines() const;
    // True when a line holds `text`.
    bool contains(const std::string& text) const;
    void clear();
};

// Keeps XDG_DATA_HOME in the test's folder while it lives: a default
// writable folder (one a director made anew asks for, say) is made there,
// never in the user's home.
class OwnDataHome {
public:
    explicit OwnDataHome(const std::string& folder)
    {
        const char* value = std::getenv(kVariable);
        _had = value != nullptr;
        _saved = value ? value : "";
        setenv(kVariable, folder.c_str(), 1);
    }
    ~OwnDataHome() { _had ? setenv(kVariable, _saved.c_str(), 1) : unsetenv(kVariable); }
    OwnDataHome(const OwnDataHome&) = delete;
    OwnDataHome& operator=(const OwnDataHome&) = delete;

private:
    static constexpr const char* kVariable = "XDG_DATA_HOME";
    bool _had = false;
    std::string _saved;
};

class ScriptHostTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes bundle/Main.lua (kPrelude + `main`) and launches the application.
    void launch(const std::string& main);
    // Runs Lua source in the application's state; answers the error text, or
    // "" on success.
    std::string run(const std::string& code);
    // tostring(<expression>) in the application's state.
    std::string eval(const std::string& expression);
    // Adds the global postFromScript(id) to the current state: postLuaCall(id)
    // from inside a script.
    void addPostFunction();
    // Runs `count` frames of `dt` seconds: the scheduler's update, the scene
    // switch the director makes when it draws, and the autorelease pool.
    void frames(int count, float dt = 1.0f / 60);
    // A script-visible global holding `object` as a row hands it out
    // (pushObject: the rows then take it).
    template <class T>
    void setGlobalObject(const char* name, T* object)
    {
        pushObject(state(), object);
        lua_setglobal(state(), name);
    }
    // The light userdata in a script global (null for anything else).
    template <class T>
    T* global(const char* name)
    {
        lua_getglobal(state(), name);
        T* object = static_cast<T*>(lua_touserdata(state(), -1));
        lua_pop(state(), 1);
        return object;
    }

    // Copies files of the sample game (paths under samples/) into the bundle
    // at the same paths; fails naming the first that cannot be read or written.
    ::testing::AssertionResult copySamples(std::initializer_list<const char*> files);

    // Runs each call in the application's state. The outcome is
    // "error:<text in the message>" (the argument error, nothing reported)
    // or "report:<expression>" (no error, one logError report with that
    // expression); the Lua stack must be as high afterwards as before.
    struct WrongCall {
        const char* call;
        const char* outcome;
    };
    void expectWrongCalls(std::initializer_list<WrongCall> calls);

    lua_State* state() const { return app->getLuaState(); }

    TempDir dir;
    OwnDataHome dataHome{dir.file("data-home")};
    Director* director = Director::getInstance();
    FileUtils* files = nullptr;
    geApplication* app = nullptr;
    GameLogLines log; // after the director, which installs its own log forwarder
};

// The bytes of a zip archive holding `entries` (name, contents) in order,
// stored deflated; a name ending in "/" is a folder entry.
std::string makeZip(const std::vector<std::pair<std::string, std::string>>& entries);

// A whole file's bytes ("" when it cannot be read).
std::string readFile(const std::string& path);

} // namespace e2d::test
