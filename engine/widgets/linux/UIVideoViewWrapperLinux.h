#pragma once
// UIVideoViewWrapperLinux: the video player's platform side on Linux. It
// owns the platform movie player (host::video::MoviePlayer) loaded from the
// player's source, keeps the movie's view on the GL view's platform view at
// the frame the widget gives it, advances the movie once a frame of the
// engine (the director's scheduler), draws the movie's picture where the
// widget stands in the scene (drawPicture), and turns the movie player's
// notices into the widget's events: playing 0, paused 1, stopped 2, and
// completed 3 when the movie finishes while not stopped. Every call that
// drives the movie does nothing until a source is loaded. Owned by its
// video player. Main thread only.

#include "engine/core/Geometry.h"
#include "engine/core/Mat4.h"
#include "engine/render/CustomCommand.h"

#include <memory>
#include <string>

namespace host {
namespace video {
class MoviePlayer;
}
} // namespace host

namespace e2d {

class Renderer;
class Scheduler;

namespace experimental {
namespace ui {

class VideoPlayer;

class UIVideoViewWrapperLinux {
public:
    // Sources.
    static constexpr int kSourceFile = 0;
    static constexpr int kSourceURL = 1;

    explicit UIVideoViewWrapperLinux(VideoPlayer* videoPlayer);
    // Stops the movie and takes its view away.
    ~UIVideoViewWrapperLinux();
    UIVideoViewWrapperLinux(const UIVideoViewWrapperLinux&) = delete;
    UIVideoViewWrapperLinux& operator=(const UIVideoViewWrapperLinux&) = delete;

    // Replaces any movie with a new one: a URL (kSourceURL, streamed) or a
    // file name found through the file utilities. The movie waits for play.
    void setURL(int source, const std::string& url);
    // Platform points, origin top left.
    void setFrame(int left, int top, int width, int height);
    void play();
    void pause();
    // Plays on only a paused movie.
    void resume();
    void stop();
    void seekTo(float seconds);
    void setVisible(bool visible);
    void setKeepRatioEnabled(bool enabled);
    void setFullScreenEnabled(bool enabled);
    bool isFullScreenEnabled() const;

    // The global order the picture is drawn at in full screen: over the scene.
    static constexpr float kFullScreenOrder = 1.0e9f;
    // Queues the movie's picture over the widget's rectangle (`size` points
    // in the space `transform` maps to the world) at the widget's order,
    // kept in shape or stretched as the scaling mode says; in full screen
    // over the whole GL view, on black, above the scene. Nothing while the
    // movie shows no picture or the view is hidden.
    void drawPicture(Renderer* renderer, const Mat4& transform, const Size& size, float globalZOrder);

    // The full path of a file name (the name itself when nothing is found).
    static std::string fullPathFromRelativePath(const std::string& relativePath);

    // The movie player (null before a source) and the frame last given.
    host::video::MoviePlayer* getMoviePlayer() const { return _moviePlayer.get(); }
    int getLeft() const { return _left; }
    int getTop() const { return _top; }
    int getWidth() const { return _width; }
    int getHeight() const { return _height; }

private:
    void videoFinished();
    void playStateChange();
    // Stops observing and playing the movie, takes its view away and lets it go.
    void releaseMoviePlayer();

    int _left = 0;
    int _top = 0;
    int _width = 0;
    int _height = 0;
    bool _keepRatioEnabled = false;
    VideoPlayer* _videoPlayer; // not retained: the owner
    std::shared_ptr<host::video::MoviePlayer> _moviePlayer;
    Scheduler* _clock = nullptr; // retained while a movie plays in step with it
    CustomCommand _pictureCommand;
};

} // namespace ui
} // namespace experimental
} // namespace e2d
