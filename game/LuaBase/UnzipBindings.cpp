/*
 * Implements UnzipContext, which walks a minizip archive one entry at a time and writes each entry
 * under a destination prefix, along with the lib2d rows that hand it to scripts. open resets the
 * walk and puts the reader on the first entry. initCurrentFileInfo reads the entry the reader
 * stands on, decompressCurrentFile writes it and raises _index, and gotoNextFile moves the reader
 * on. _positionValid and _currentKnown carry a failed read forward, so a broken entry is passed
 * over and the walk does not stop there. isFinish compares _index with the count the directory
 * claims, and every row but unzip_create first checks its context.
 */
#include "game/LuaBase/UnzipBindings.h"

#include "engine/platform/FileUtils.h"
#include "engine/platform/ZipEntryReader.h"
#include "engine/platform/linux/FileSandbox.h"
#include "game/Application/GameLog.h"
#include "game/LuaBase/LuaBinding.h"
#include "game/LuaBase/ScriptObjects.h"

#include <new>

UnzipContext::~UnzipContext()
{
    // Forgotten before anything else, so a row handed this address after the delete is refused and
    // never reaches the freed object.
    ScriptObjects::forget(this);
    close();
}

bool UnzipContext::open(const std::string& path)
{
    // The old handle is closed before _archive is overwritten below.
    close();
    // Whatever happens, nothing of an earlier archive is left to unpack.
    _archivePath = path;
    _archiveInfo = unz_global_info{};
    _index = 0;
    _currentKnown = false;
    _archive = static_cast<unzFile>(e2d::FileUtils::openZipArchive(path));
    if (!_archive) {
        logMessage("unzip_open: cannot open the archive %s", path.c_str());
        return false;
    }
    if (unzGetGlobalInfo(_archive, &_archiveInfo) != UNZ_OK || unzGoToFirstFile(_archive) != UNZ_OK) {
        // A directory that cannot be read has no entries to give: finished.
        logMessage("unzip_open: cannot read the directory of the archive %s", path.c_str());
        close();
        // Zeroed again so getEntryCount answers 0, and isFinish is true at once (_index 0 >= 0).
        _archiveInfo = unz_global_info{};
        return false;
    }
    // Set only here, and cleared by gotoNextFile once a move fails; it then stays cleared for the
    // rest of this archive.
    _positionValid = true;
    return true;
}

void UnzipContext::close()
{
    if (_archive) {
        unzClose(_archive);
        _archive = nullptr;
    }
}

void UnzipContext::initCurrentFileInfo()
{
    if (!_archive) {
        return;
    }
    unz_file_info info;
    // One byte more than the size passed to minizip, and zero-filled, so a name cut at
    // kMaxNameLength still ends in a terminator.
    char name[kMaxNameLength + 1] = {};
    // A reader that lost its position reads nothing; on failure _currentInfo and _currentName keep
    // their earlier values.
    _currentKnown = _positionValid &&
                    unzGetCurrentFileInfo(_archive, &info, name, kMaxNameLength, nullptr, 0, nullptr, 0) == UNZ_OK;
    if (_currentKnown) {
        _currentInfo = info;
        _currentName = name;
    }
}

void UnzipContext::gotoNextFile()
{
    // With 3 entries, the third decompressCurrentFile leaves _index at 3, so this call does not
    // move the reader and isFinish answers true.
    if (_archive && _index < getEntryCount()) {
        // Past the last entry the directory holds (it claimed more, or is
        // damaged) the remaining entries cannot be read: they are passed over.
        _positionValid = _positionValid && unzGoToNextFile(_archive) == UNZ_OK;
        // Until initCurrentFileInfo reads again, decompressCurrentFile passes the entry over.
        _currentKnown = false;
    }
}

bool UnzipContext::isContainedEntryName(const std::string& name)
{
    if (name.empty() || name[0] == '/') {
        return false;
    }
    int depth = 0;
    size_t start = 0;
    // Using <= also visits the segment after the last slash, which may be empty; start then goes
    // past the end. For example, "a/../../b" gives depth 1, then 0, then -1, so it is refused,
    // while "dir/" counts "dir" and then an empty segment.
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) {
            end = name.size();
        }
        const size_t length = end - start;
        if (length == 2 && name.compare(start, 2, "..") == 0) {
            if (--depth < 0) {
                return false;
            }
        } else if (length > 0 && !(length == 1 && name[start] == '.')) {
            ++depth;
        }
        start = end + 1;
    }
    return true;
}

void UnzipContext::decompressCurrentFile()
{
    if (!_archive) {
        return;
    }
    const std::string& name = _currentName;
    e2d::FileUtils* files = e2d::FileUtils::getInstance();
    if (!_currentKnown || name.empty()) {
        // Counted all the same, so the unpacking loop moves on and ends.
        logMessage("unzip: skipped entry %d, %s", _index + 1,
                   _currentKnown ? "which has no name" : "whose information cannot be read");
    } else if (!isContainedEntryName(name)) {
        logMessage("unzip: skipped the entry %s, which leaves the destination", name.c_str());
    } else if (!e2d::FileSandbox::allows(_destination + name, "unzip",
                                         name.back() == '/' ? e2d::FileSandbox::Scope::FolderToo
                                                            : e2d::FileSandbox::Scope::Inside)) {
        // Not the scripts' to write: logged, skipped. The destination is a
        // plain prefix, so only the entry's full path can be judged.
    } else if (name.back() == '/') {
        if (files) {
            files->createDirectory(_destination + name);
        }
    } else {
        const std::string fullPath = _destination + name;
        // The entry's parent folder is made first: for destination "out/" and name "a/b.txt" that
        // is "out/a".
        const size_t slash = fullPath.rfind('/');
        if (files && slash != std::string::npos) {
            files->createDirectory(fullPath.substr(0, slash));
        }
        writeCurrentFile(fullPath);
    }
    // Reached by every branch, including the skipped ones, so each call moves the loop one entry
    // on.
    ++_index;
}

void UnzipContext::writeCurrentFile(const std::string& fullPath)
{
    if (unzOpenCurrentFile(_archive) != UNZ_OK) {
        logMessage("unzip: cannot open the entry %s", _currentName.c_str());
        return;
    }
    // The entry goes to its file a piece at a time, never held whole.
    using e2d::zip_entry::Read;
    Read read = Read::Stopped;
    // Tells whether writePiecesToFile ran produce at all. If it did not, the entry opened above is
    // closed here; if it did, it is not closed here.
    bool readFrom = false;
    const e2d::zip_entry::Source source{"unzip", _archivePath.c_str(), _currentName.c_str()};
    auto produce = [&](const e2d::FileUtils::PieceWriter& write) {
        readFrom = true;
        read = e2d::zip_entry::readInSteps(_archive, source, kMaxEntryBytes, write);
        // The writer learns whether readInSteps got through the whole entry.
        return read == Read::Ok;
    };
    e2d::FileUtils* files = e2d::FileUtils::getInstance();
    if (files) {
        files->writePiecesToFile(fullPath, produce);
    }
    if (!readFrom) {
        unzCloseCurrentFile(_archive);
    } else if (read == Read::Damaged) {
        logMessage("unzip: the entry %s is damaged", _currentName.c_str());
    }
}

namespace {

// Where the failed checks of this module say they come from.
constexpr const char* kSourcePath = "Classes/LuaBase";

// The context at argument 1: a living context made by unzip_create, else null
// after a report (the row then does nothing).
UnzipContext* checkContext(lua_State* L)
{
    // __LINE__ puts this line into the report of a refused context.
    return checkObject<UnzipContext>(L, 1, "self", kSourcePath, __LINE__);
}

int unzip_create(lua_State* L)
{
    // Under nothrow, a failed allocation gives null and does not throw through Lua.
    pushObject(L, new (std::nothrow) UnzipContext());
    return 1;
}

int unzip_free(lua_State* L)
{
    // Deleting null does nothing, so a refused context makes this row a no-op.
    delete checkContext(L);
    return 0;
}

int unzip_open(lua_State* L)
{
    UnzipContext* context = checkContext(L);
    // luaL_checkstring raises a Lua error when argument 2 is not a string, before anything is
    // opened.
    const char* path = luaL_checkstring(L, 2);
    if (context) {
        // The result is dropped; a failed open shows to scripts as an entry count of 0, and
        // isFinish then answers true.
        context->open(path);
    }
    return 0;
}

int unzip_close(lua_State* L)
{
    if (UnzipContext* context = checkContext(L)) {
        context->close();
    }
    return 0;
}

int unzip_getEntryCount(lua_State* L)
{
    UnzipContext* context = checkContext(L);
    lua_pushinteger(L, context ? context->getEntryCount() : 0);
    return 1;
}

int unzip_initCurrentFileInfo(lua_State* L)
{
    if (UnzipContext* context = checkContext(L)) {
        context->initCurrentFileInfo();
    }
    return 0;
}

int unzip_getCurrentFileName(lua_State* L)
{
    UnzipContext* context = checkContext(L);
    // An empty name returns no value (nil to the script), the same as a refused context does.
    if (!context || context->getCurrentName().empty()) {
        return 0;
    }
    const std::string& name = context->getCurrentName();
    lua_pushlstring(L, name.data(), name.size());
    return 1;
}

int unzip_decompressCurrentFile(lua_State* L)
{
    if (UnzipContext* context = checkContext(L)) {
        context->decompressCurrentFile();
    }
    return 0;
}

int unzip_gotoNextFile(lua_State* L)
{
    if (UnzipContext* context = checkContext(L)) {
        context->gotoNextFile();
    }
    return 0;
}

// A refused context reads as finished, so an unpacking loop over it ends.
int unzip_isFinish(lua_State* L)
{
    UnzipContext* context = checkContext(L);
    lua_pushboolean(L, !context || context->isFinish());
    return 1;
}

int unzip_getIndex(lua_State* L)
{
    UnzipContext* context = checkContext(L);
    lua_pushinteger(L, context ? context->getIndex() : 0);
    return 1;
}

int unzip_setUnzipPath(lua_State* L)
{
    UnzipContext* context = checkContext(L);
    const char* path = luaL_checkstring(L, 2);
    if (context) {
        context->setDestination(path);
    }
    return 0;
}

// The closing pair of nulls ends the table, as luaL_Reg arrays require.
const luaL_Reg kUnzipRows[] = {
    GE_LUA_ROW(unzip_create),
    GE_LUA_ROW(unzip_free),
    GE_LUA_ROW(unzip_open),
    GE_LUA_ROW(unzip_close),
    GE_LUA_ROW(unzip_getEntryCount),
    GE_LUA_ROW(unzip_initCurrentFileInfo),
    GE_LUA_ROW(unzip_getCurrentFileName),
    GE_LUA_ROW(unzip_decompressCurrentFile),
    GE_LUA_ROW(unzip_gotoNextFile),
    GE_LUA_ROW(unzip_isFinish),
    GE_LUA_ROW(unzip_getIndex),
    GE_LUA_ROW(unzip_setUnzipPath),
    {nullptr, nullptr},
};

} // namespace

void register_unzip_bindings(lua_State* L)
{
    registerLuaModule(L, "lib2d", kUnzipRows);
}
