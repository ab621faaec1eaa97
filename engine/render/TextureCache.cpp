/*
 * Keeps textures by key and a two-way map between keys and file identities, so different spellings
 * of one path reach one entry. Synchronous addImage tries the exact key, then the file, then
 * decodes and stores. addImageAsync queues requests for a loader thread, which turns each into an
 * ImageInfo; addImageAsyncCallBack, scheduled while _asyncRefCount is above zero, delivers one
 * result per call through resolveDelivery. _pendingFiles counts the outstanding requests of each
 * full path so that only the first one decodes, and finishRequest undoes both counts. One mutex
 * guards the request queue, _needQuit and the loader's sleep; another guards the result queue.
 */
#include "engine/render/TextureCache.h"

#include "engine/core/Log.h"
#include "engine/core/Scheduler.h"
#include "engine/core/StringUtils.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Image.h"
#include "engine/render/Texture2D.h"

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <utility>

namespace e2d {

namespace {

// Each debug line is formatted into a buffer of this size.
constexpr size_t kInfoLineSize = 4096;

// Without a FileUtils instance the path comes back unchanged, so lookups fall back to the key as
// given.
std::string fullPathOf(const std::string& path)
{
    FileUtils* files = FileUtils::getInstance();
    return files ? files->fullPathForFilename(path) : path;
}

} // namespace

TextureCache::TextureCache() = default;

TextureCache::~TextureCache()
{
    // The selector is scheduled only while requests are counted, so it is unscheduled here only
    // then, leaving the scheduler no callback bound to this object.
    if (_scheduler && _asyncRefCount > 0) {
        _scheduler->unschedule(E2D_SCHEDULE_SELECTOR(TextureCache::addImageAsyncCallBack), this);
    }
    if (_loadingThread && _loadingThread->joinable()) {
        // The owner should have stopped the loader; never leave it running on a dead cache.
        e2d::log("TextureCache: destroyed with its loader running; stopping it");
        waitForQuit();
    }
    // Each queued ImageInfo owns its AsyncStruct and one reference on its image.
    for (AsyncStruct* request : _asyncStructQueue) {
        delete request;
    }
    for (ImageInfo* info : _imageInfoQueue) {
        if (info->image) {
            info->image->release();
        }
        delete info->asyncStruct;
        delete info;
    }
    // Each entry holds exactly one reference, taken over in storeTexture.
    for (auto& entry : _textures) {
        entry.second->release();
    }
}

std::string TextureCache::getDescription() const
{
    return StringUtils::format("<TextureCache | Number of textures = %d>", static_cast<int>(_textures.size()));
}

void TextureCache::setScheduler(Scheduler* scheduler)
{
    // Returning on the same scheduler keeps the selector from being unscheduled and scheduled
    // again for nothing.
    if (scheduler == _scheduler) {
        return;
    }
    // With requests outstanding, delivery moves from the old scheduler to the new one, so results
    // still queued are delivered.
    if (_scheduler && _asyncRefCount > 0) {
        _scheduler->unschedule(E2D_SCHEDULE_SELECTOR(TextureCache::addImageAsyncCallBack), this);
    }
    _scheduler = scheduler;
    if (_scheduler && _asyncRefCount > 0) {
        _scheduler->schedule(E2D_SCHEDULE_SELECTOR(TextureCache::addImageAsyncCallBack), this, 0, false);
    }
}

void TextureCache::storeTexture(const std::string& key, Texture2D* texture)
{
    // Replacing an entry erases the old one first, releasing its texture and its file record, so
    // no reference is left behind.
    auto it = _textures.find(key);
    if (it != _textures.end()) {
        eraseEntry(it);
    }
    _textures.emplace(key, texture);
}

void TextureCache::rememberFile(const std::string& key, const std::string& fullPath)
{
    FileUtils::FileIdentity file;
    // A path that names no file records nothing; a second key for the same file overwrites
    // _fileKeys, so the newest key answers for that file.
    if (FileUtils::fileIdentity(fullPath, &file)) {
        _fileKeys[file] = key;
        _keyFiles[key] = file;
    }
}

TextureCache::TextureMap::const_iterator TextureCache::findFile(const std::string& fullPath) const
{
    FileUtils::FileIdentity file;
    // An empty map skips the file system query altogether.
    if (_fileKeys.empty() || !FileUtils::fileIdentity(fullPath, &file)) {
        return _textures.end();
    }
    auto known = _fileKeys.find(file);
    return known == _fileKeys.end() ? _textures.end() : _textures.find(known->second);
}

TextureCache::TextureMap::const_iterator TextureCache::findFullPath(const std::string& fullPath) const
{
    auto it = _textures.find(fullPath);
    // Order of lookup: the full path as a key, then the file it names.
    return it != _textures.end() ? it : findFile(fullPath);
}

TextureCache::TextureMap::const_iterator TextureCache::findEntry(const std::string& key) const
{
    auto it = _textures.find(key);
    // The full path is only computed when the exact key misses.
    return it != _textures.end() ? it : findFullPath(fullPathOf(key));
}

TextureCache::TextureMap::const_iterator TextureCache::eraseEntry(TextureMap::const_iterator entry)
{
    auto file = _keyFiles.find(entry->first);
    if (file != _keyFiles.end()) {
        auto key = _fileKeys.find(file->second);
        // _fileKeys may already point at a later key for the same file; erasing it then would hide
        // that other entry from lookups by file.
        if (key != _fileKeys.end() && key->second == entry->first) {
            _fileKeys.erase(key);
        }
        _keyFiles.erase(file);
    }
    entry->second->release();
    // Returns the next entry so that removeUnusedTextures can keep iterating.
    return _textures.erase(entry);
}

Texture2D* TextureCache::makeTexture(Image* image)
{
    // The reference from new is the one storeTexture later takes over; on failure it is released
    // here.
    auto* texture = new Texture2D();
    if (!texture->initWithImage(image)) {
        const std::string& path = image->getFilePath();
        e2d::log("TextureCache: cannot make a texture of %s", path.empty() ? "an image in memory" : path.c_str());
        texture->release();
        return nullptr;
    }
    return texture;
}

Texture2D* TextureCache::addImage(const std::string& path)
{
    bool pastBound = false;
    // SIZE_MAX puts no bound on the pixels; the flag is ignored.
    return addImage(path, SIZE_MAX, &pastBound);
}

Texture2D* TextureCache::addImage(const std::string& path, size_t maxPixelBytes, bool* pastBound)
{
    *pastBound = false;
    // Example: after addImage("a.png") caches under "a.png", addImage("./a.png") misses here,
    // resolves to the same file below and returns the "a.png" entry without decoding.
    auto it = _textures.find(path);
    if (it != _textures.end()) {
        return it->second;
    }
    // Another spelling of a file already cached finds its entry.
    const std::string fullPath = fullPathOf(path);
    auto file = findFile(fullPath);
    if (file != _textures.end()) {
        return file->second;
    }
    auto* image = new Image();
    // The bound is set before decoding so the image can refuse an oversized file instead of
    // decoding it.
    image->setPixelBound(maxPixelBytes);
    Texture2D* texture = nullptr;
    if (image->initWithImageFile(path)) {
        texture = makeTexture(image);
        if (texture) {
            storeTexture(path, texture);
            rememberFile(path, fullPath);
        }
    }
    *pastBound = image->exceededPixelBound();
    // The image is released whether a texture was made or not; the answer is owned by the cache
    // entry.
    image->release();
    return texture;
}

Texture2D* TextureCache::addImage(Image* image, const std::string& key)
{
    // The key is checked before the image, so an existing entry is answered even for a null image.
    auto it = _textures.find(key);
    if (it != _textures.end()) {
        return it->second;
    }
    if (!image) {
        return nullptr;
    }
    Texture2D* texture = makeTexture(image);
    if (!texture) {
        return nullptr;
    }
    storeTexture(key, texture);
    // The caller gets an extra autoreleased reference on top of the entry's.
    texture->retain();
    texture->autorelease();
    return texture;
}

void TextureCache::addImageAsync(const std::string& path, const std::function<void(Texture2D*)>& callback)
{
    const std::string fullpath = fullPathOf(path);
    if (fullpath.empty()) {
        // Still answered (with null) in its turn, like any file that fails.
        e2d::log("TextureCache: cannot find %s", path.c_str());
    }
    // A texture cached under the full path or by its file is answered synchronously, before this
    // call returns.
    auto cached = findFullPath(fullpath);
    if (cached != _textures.end()) {
        if (callback) {
            callback(cached->second);
        }
        return;
    }
    // Nothing would ever deliver a queued result without a scheduler, so no thread is started and
    // null is answered at once.
    if (!_scheduler) {
        e2d::log("TextureCache: no scheduler to deliver %s; answering null", path.c_str());
        if (callback) {
            callback(nullptr);
        }
        return;
    }

    if (!_loadingThread) {
        {
            std::lock_guard<std::mutex> lock(_asyncStructQueueMutex);
            // waitForQuit leaves _needQuit set; it is cleared under the mutex before the new
            // thread's wait predicate reads it.
            _needQuit = false;
        }
        _loadingThread = std::make_unique<std::thread>(&TextureCache::loadImage, this);
    }
    if (_asyncRefCount == 0) {
        // The selector is scheduled on the first outstanding request and runs every frame until
        // finishRequest brings the count back to zero.
        _scheduler->schedule(E2D_SCHEDULE_SELECTOR(TextureCache::addImageAsyncCallBack), this, 0, false);
    }
    ++_asyncRefCount;

    // A file already on its way is decoded once: the later requests are
    // delivered after the first and find its texture in the cache.
    PendingFile& pending = _pendingFiles[fullpath];
    // Example: two calls for "/x/a.png" before any delivery give decode true, then false, with
    // requests 2; the loader decodes once, and the second delivery finds the texture the first one
    // cached.
    auto* request = new AsyncStruct{fullpath, callback, pending.requests == 0};
    ++pending.requests;
    {
        std::lock_guard<std::mutex> lock(_asyncStructQueueMutex);
        _asyncStructQueue.push_back(request);
    }
    // The notification is sent after the lock is released, so the woken loader need not wait for
    // it.
    _sleepCondition.notify_one();
}

void TextureCache::loadImage()
{
    for (;;) {
        AsyncStruct* request = nullptr;
        {
            std::unique_lock<std::mutex> lock(_asyncStructQueueMutex);
            // Quit is tested before the queue, so requests left queued are not started and are
            // dropped by waitForQuit.
            _sleepCondition.wait(lock, [this] { return _needQuit || !_asyncStructQueue.empty(); });
            if (_needQuit) {
                break;
            }
            request = _asyncStructQueue.front();
            _asyncStructQueue.pop_front();
        }

        auto* info = new ImageInfo();
        info->asyncStruct = request;
        // A request that does not decode passes through with neither image nor failure, keeping
        // its place behind the request that decodes.
        if (request->decode && request->filename.empty()) {
            info->failed = true; // a file found nowhere
        } else if (request->decode) {
            info->image = new Image();
            // A failed image goes back to the main thread too: Refs are only
            // released there.
            info->failed = !info->image->initWithImageFileThreadSafe(request->filename);
        }
        std::lock_guard<std::mutex> lock(_imageInfoMutex);
        _imageInfoQueue.push_back(info);
    }
}

void TextureCache::waitForQuit()
{
    {
        std::lock_guard<std::mutex> lock(_asyncStructQueueMutex);
        // The flag is set under the mutex the loader waits on, so the wake-up cannot be missed.
        _needQuit = true;
    }
    _sleepCondition.notify_all();
    if (_loadingThread) {
        if (_loadingThread->joinable()) {
            // The join waits for the image being decoded; results already queued stay and are
            // still delivered.
            _loadingThread->join();
        }
        _loadingThread.reset();
    }
    // Requests the loader never started are dropped without a callback.
    std::deque<AsyncStruct*> dropped;
    {
        std::lock_guard<std::mutex> lock(_asyncStructQueueMutex);
        dropped.swap(_asyncStructQueue);
    }
    for (AsyncStruct* request : dropped) {
        // Dropped requests still go through finishRequest, so the counts and scheduling stay
        // balanced.
        finishRequest(request->filename);
        delete request;
    }
}

Texture2D* TextureCache::resolveDelivery(const ImageInfo& info)
{
    const std::string& fullpath = info.asyncStruct->filename;
    PendingFile& pending = _pendingFiles[fullpath];
    // Also when another spelling of the file was cached meanwhile.
    auto cached = findFullPath(fullpath);
    if (cached != _textures.end()) {
        return cached->second;
    }
    if (info.image && !info.failed) {
        Texture2D* texture = makeTexture(info.image);
        if (!texture) {
            // Marking the file failed makes the requests waiting on it answer null rather than
            // retry.
            pending.failed = true;
            return nullptr;
        }
        storeTexture(fullpath, texture);
        // The file is recorded so that other spellings of it find this entry.
        rememberFile(fullpath, fullpath);
        texture->retain();
        texture->autorelease();
        return texture;
    }
    if (info.failed) {
        pending.failed = true;
        return nullptr;
    }
    // A request that waited for another one of its file, whose texture has
    // gone from the cache since: load it here rather than answer nothing.
    return pending.failed ? nullptr : addImage(fullpath);
}

void TextureCache::addImageAsyncCallBack(float /*dt*/)
{
    ImageInfo* info = nullptr;
    {
        std::lock_guard<std::mutex> lock(_imageInfoMutex);
        if (_imageInfoQueue.empty()) {
            // Only one result is taken per call, so at most one texture is made per frame.
            return;
        }
        info = _imageInfoQueue.front();
        _imageInfoQueue.pop_front();
    }
    AsyncStruct* request = info->asyncStruct;
    Texture2D* texture = resolveDelivery(*info);
    if (request->callback) {
        request->callback(texture);
    }
    if (info->image) {
        info->image->release();
    }
    // The path is copied because the request holding it is deleted before finishRequest needs it.
    const std::string fullpath = request->filename;
    delete request;
    delete info;
    finishRequest(fullpath);
}

void TextureCache::finishRequest(const std::string& fullPath)
{
    auto pending = _pendingFiles.find(fullPath);
    // The pending entry, with its failed flag, lasts until the last request of the file has been
    // delivered or dropped.
    if (pending != _pendingFiles.end() && --pending->second.requests <= 0) {
        _pendingFiles.erase(pending);
    }
    --_asyncRefCount;
    if (_asyncRefCount == 0 && _scheduler) {
        _scheduler->unschedule(E2D_SCHEDULE_SELECTOR(TextureCache::addImageAsyncCallBack), this);
    }
}

void TextureCache::unbindImageAsync(const std::string& filename)
{
    const std::string fullpath = fullPathOf(filename);
    std::lock_guard<std::mutex> lock(_imageInfoMutex);
    for (ImageInfo* info : _imageInfoQueue) {
        // Only results already decoded are searched, and only the first match by full path;
        // requests still queued keep their callbacks.
        if (info->asyncStruct->filename == fullpath) {
            info->asyncStruct->callback = nullptr;
            return;
        }
    }
}

void TextureCache::unbindAllImageAsync()
{
    std::lock_guard<std::mutex> lock(_imageInfoMutex);
    for (ImageInfo* info : _imageInfoQueue) {
        info->asyncStruct->callback = nullptr;
    }
}

Texture2D* TextureCache::getTextureForKey(const std::string& key) const
{
    auto it = findEntry(key);
    return it == _textures.end() ? nullptr : it->second;
}

void TextureCache::removeTextureForKey(const std::string& key)
{
    auto it = findEntry(key);
    if (it != _textures.end()) {
        eraseEntry(it);
    }
}

void TextureCache::removeAllTextures()
{
    for (auto& entry : _textures) {
        entry.second->release();
    }
    _textures.clear();
    _fileKeys.clear();
    _keyFiles.clear();
}

void TextureCache::removeUnusedTextures()
{
    for (auto it = _textures.cbegin(); it != _textures.cend();) {
        // A count of 1 means only the cache's own reference remains.
        it = it->second->getReferenceCount() == 1 ? eraseEntry(it) : std::next(it);
    }
}

std::string TextureCache::getCachedTextureInfo() const
{
    std::string text;
    char line[kInfoLineSize];
    uint32_t totalBytes = 0;
    for (const auto& entry : _textures) {
        const Texture2D* texture = entry.second;
        const auto bpp = static_cast<unsigned long>(texture->getBitsPerPixelForFormat());
        const auto width = static_cast<unsigned long>(texture->getPixelsWide());
        const auto height = static_cast<unsigned long>(texture->getPixelsHigh());
        // Bytes are width times bits per pixel times height over 8, summed in 32 bits.
        totalBytes += static_cast<uint32_t>(width * bpp * height / 8);
        std::snprintf(line, sizeof line, "\"%s\" rc=%lu id=%lu %lu x %lu @ %ld bpp => %lu KB\n", entry.first.c_str(),
                      static_cast<unsigned long>(texture->getReferenceCount()),
                      static_cast<unsigned long>(texture->getName()), width, height, static_cast<long>(bpp),
                      (width * bpp * height) >> 13);
        text += line;
    }
    std::snprintf(line, sizeof line, "TextureCache dumpDebugInfo: %ld textures, for %lu KB (%.2f MB)\n",
                  static_cast<long>(_textures.size()), static_cast<unsigned long>(totalBytes >> 10),
                  static_cast<double>(static_cast<float>(totalBytes) / (1024.0f * 1024.0f)));
    text += line;
    return text;
}

} // namespace e2d
