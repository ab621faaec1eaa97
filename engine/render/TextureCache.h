#pragma once
// TextureCache: shares textures by key, so asking twice for one image file
// gives the same Texture2D. Textures are made synchronously from files or
// images, or asynchronously: a loader thread decodes image files while the
// main thread, once a frame, turns one decoded image into a texture and calls
// its requester back.
//
// Keys: addImage keys by the path exactly as passed; asynchronous requests
// key by the full path. A file is one texture however its path is spelled:
// a request whose key is new finds the entry of the file its path names (the
// same file as the system opens it: "a.png", "./a.png", "sub/../a.png", its
// full path, a link to it) and makes no second entry; so the first spelling
// asked for keys the file's entry. Lookups and removals try the key as
// passed, then its full path, then the file it names. Each entry holds one
// reference on its texture.
//
// The director owns one cache. Delivery runs on the scheduler given with
// setScheduler (the director's); before releasing the cache, call
// waitForQuit to stop the loader. Every public operation is main thread only;
// the loader thread only decodes images (never GL, never a Ref released).

#include "engine/core/Ref.h"
#include "engine/platform/FileUtils.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

namespace e2d {

class Image;
class Scheduler;
class Texture2D;

class TextureCache : public Ref {
public:
    // An asynchronous request: the full path, and the callback (may be empty).
    struct AsyncStruct {
        std::string filename;
        std::function<void(Texture2D*)> callback;
        // False when another request for the same file is still on its way:
        // this one then takes that request's texture instead of decoding again.
        bool decode = true;
    };
    // A request that went through the loader, with its decoded image (null
    // when it was not decoded or decoding failed).
    struct ImageInfo {
        AsyncStruct* asyncStruct = nullptr;
        Image* image = nullptr;
        bool failed = false; // decoding was tried and failed
    };

    TextureCache();
    // Releases every texture and everything still queued. The loader must
    // have been stopped with waitForQuit.
    ~TextureCache() override;

    // "<TextureCache | Number of textures = %d>"
    virtual std::string getDescription() const;

    // The scheduler whose update delivers asynchronous results (not retained;
    // the director's). Set it before the first asynchronous request.
    void setScheduler(Scheduler* scheduler);
    Scheduler* getScheduler() const { return _scheduler; }

    // The texture of an image file: the entry under `path`, or that of the
    // file it names, or one decoded and made now, keyed by `path` as passed.
    // Null when the file cannot be read or decoded, or the texture cannot be
    // made. The cache owns the answer.
    Texture2D* addImage(const std::string& path);
    // The same for a caller that bounds what it holds: a file not cached yet
    // whose pixels would take more than `maxPixelBytes` (4 bytes a pixel) is
    // not decoded (null, no log line) and *pastBound is set. A cached
    // texture is answered whatever its size.
    Texture2D* addImage(const std::string& path, size_t maxPixelBytes, bool* pastBound);
    // The texture of an image under `key`: an existing entry, or a new
    // texture made from the image (autoreleased; the cache keeps a
    // reference). Null for a null image or when the texture cannot be made.
    Texture2D* addImage(Image* image, const std::string& key);

    // Loads a file on the loader thread; `callback` gets the texture on a
    // later frame (null when the file cannot be decoded), or at once when the
    // file's texture is cached already. One result is delivered per frame.
    virtual void addImageAsync(const std::string& path, const std::function<void(Texture2D*)>& callback);
    // Empties the callback of the first decoded result waiting for the file
    // (its texture is still made and cached).
    virtual void unbindImageAsync(const std::string& filename);
    // Empties the callbacks of all decoded results waiting for delivery.
    virtual void unbindAllImageAsync();

    // The entry under the key, else under its full path, else that of the
    // file the key names; null when none. No reference is added.
    Texture2D* getTextureForKey(const std::string& key) const;
    // Finds the entry the same way and releases it.
    void removeTextureForKey(const std::string& key);
    void removeAllTextures();
    // Releases and removes every entry whose texture only the cache holds
    // (reference count 1); textures in use elsewhere stay cached.
    void removeUnusedTextures();
    // Number of entries.
    size_t getTextureCount() const { return _textures.size(); }
    // Every entry: key to texture (the cache holds one reference on each).
    const std::unordered_map<std::string, Texture2D*>& getTextures() const { return _textures; }

    // Stops the loader: it finishes the image it is decoding, drops the
    // requests not yet started (their callbacks are not called) and ends;
    // returns when it has. A later request starts a new loader.
    void waitForQuit();

    // One line per entry ("\"key\" rc=... id=... W x H @ bpp bpp => KB KB")
    // and a total line.
    std::string getCachedTextureInfo() const;

    // Delivers one decoded result; scheduled every frame while asynchronous
    // requests are outstanding.
    void addImageAsyncCallBack(float dt);

protected:
    // The loader thread's loop.
    void loadImage();
    using TextureMap = std::unordered_map<std::string, Texture2D*>;
    // Stores a texture under a key, the cache taking the caller's reference.
    void storeTexture(const std::string& key, Texture2D* texture);
    // Notes that the entry under `key` is the texture of the file at
    // `fullPath` (nothing when it names no file).
    void rememberFile(const std::string& key, const std::string& fullPath);
    // The entry of the file `fullPath` names, or end().
    TextureMap::const_iterator findFile(const std::string& fullPath) const;
    // The entry under the full path, else that of the file it names, or end().
    TextureMap::const_iterator findFullPath(const std::string& fullPath) const;
    // The entry under the key, its full path or the file it names, or end().
    TextureMap::const_iterator findEntry(const std::string& key) const;
    // Releases and removes an entry (and what is known of its file).
    TextureMap::const_iterator eraseEntry(TextureMap::const_iterator entry);
    // A new texture of `image`, or null (released) when it cannot be made.
    static Texture2D* makeTexture(Image* image);
    // One asynchronous request of the file fewer; stops delivery at zero.
    void finishRequest(const std::string& fullPath);
    // The texture a delivered result answers with (may be null).
    Texture2D* resolveDelivery(const ImageInfo& info);

    std::unique_ptr<std::thread> _loadingThread;
    std::deque<AsyncStruct*> _asyncStructQueue; // guarded by _asyncStructQueueMutex
    std::deque<ImageInfo*> _imageInfoQueue;     // guarded by _imageInfoMutex
    // Guards the request queue and _needQuit; the loader sleeps on it.
    std::mutex _asyncStructQueueMutex;
    std::mutex _imageInfoMutex;
    std::condition_variable _sleepCondition;
    bool _needQuit = false;
    int _asyncRefCount = 0;
    TextureMap _textures;
    // The file behind each entry made from one, both ways (main thread).
    std::map<FileUtils::FileIdentity, std::string> _fileKeys;
    std::unordered_map<std::string, FileUtils::FileIdentity> _keyFiles;

    // Main thread: the asynchronous requests of one file not yet delivered,
    // and whether the one that decoded it failed to make a texture.
    struct PendingFile {
        int requests = 0;
        bool failed = false;
    };
    std::unordered_map<std::string, PendingFile> _pendingFiles;
    Scheduler* _scheduler = nullptr;
};

} // namespace e2d
