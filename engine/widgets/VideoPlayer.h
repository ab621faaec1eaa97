#pragma once
// VideoPlayer: a widget that plays a video from a local file or a URL in a
// platform movie view laid over the GL view. The movie's picture is drawn in
// the movie view, over everything the scene draws, in the order the GL
// view's platform views were added (in full screen over the whole view).
// Whenever its transform changes the movie view is moved and sized to the
// box round the widget on the screen, and the picture is drawn over the
// widget's rectangle through its transform, as a sprite's picture is:
// turned, skewed, or mirrored and flipped by a negative scale with the
// widget (in full screen it stays upright over the whole view). Play, stop
// and seek go to the platform, and so do the node's pause and resume (so
// leaving the running scene pauses the movie and entering it again resumes
// it -- these two only talk to the movie, they pause and resume none of the
// node's own scheduled work, actions or listeners). The platform's state
// changes come back as events: 0 playing, 1 paused, 2 stopped, 3 completed.
// Without a source, play, pause, resume, stop, seek and
// visibility reach nothing.
//
// The platform side (on Linux UIVideoViewWrapperLinux, over the movie
// player of host/video, which decodes with FFmpeg) is made with the widget
// and owned by it. create() answers an
// autoreleased player. Main thread only.

#include "engine/widgets/Widget.h"

#include <functional>
#include <memory>
#include <string>

namespace e2d {
namespace experimental {
namespace ui {

class UIVideoViewWrapperLinux;

class VideoPlayer : public e2d::ui::Widget {
public:
    enum class EventType {
        PLAYING = 0,
        PAUSED,
        STOPPED,
        COMPLETED,
    };
    using VideoPlayerCallback = std::function<void(Ref* sender, EventType event)>;

    // Autoreleased; null when init fails.
    static VideoPlayer* create();

    // Lets the movie go, then the callback and the URL.
    ~VideoPlayer() override;

    // A file, found through the file utilities; loads it into a new
    // platform player (the movie waits for play).
    virtual void setFileName(const std::string& videoPath);
    virtual const std::string& getFileName() const { return _videoURL; }
    // A URL, streamed.
    virtual void setURL(const std::string& videoURL);
    virtual const std::string& getURL() const { return _videoURL; }

    virtual void play();
    virtual void stop();
    // Seconds from the start.
    virtual void seekTo(float sec);
    // True after event 0, false after any other.
    virtual bool isPlaying() const { return _isPlaying; }
    // Only a change reaches the platform.
    virtual void setKeepAspectRatioEnabled(bool enable);
    virtual bool isKeepAspectRatioEnabled() const { return _keepAspectRatioEnabled; }
    // Not stored: asked of the platform.
    virtual void setFullScreenEnabled(bool enabled);
    virtual bool isFullScreenEnabled() const;
    // Replaces the callback.
    virtual void addEventListener(const VideoPlayerCallback& callback) { _eventCallback = callback; }
    // The platform's event: the playing flag, then the callback.
    virtual void onPlayEvent(int event);

    void setVisible(bool visible) override;
    // Moves the movie view over the widget when the transform changed.
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    // The movie only.
    void pause() override;
    void resume() override;

    // The platform side.
    UIVideoViewWrapperLinux* getVideoView() const { return _videoView.get(); }

protected:
    VideoPlayer();

    e2d::ui::Widget* createCloneInstance() override;
    void copySpecialProperties(e2d::ui::Widget* model) override;

    enum class Source { NONE = -1, FILENAME = 0, URL = 1 };
    bool hasSource() const { return !_videoURL.empty(); }
    // Moves the movie view over the widget as it lies on the screen now,
    // and has the picture drawn as the widget lies.
    void placeVideoView();

    bool _isPlaying = false;
    bool _keepAspectRatioEnabled = false;
    std::string _videoURL;
    Source _videoSource = Source::NONE;
    VideoPlayerCallback _eventCallback;
    std::unique_ptr<UIVideoViewWrapperLinux> _videoView;
};

} // namespace ui
} // namespace experimental
} // namespace e2d
