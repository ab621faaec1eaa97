#pragma once
// UIVideoViewWrapperLinux: the video player's platform side on Linux. It
// owns the platform movie player (host::video::MoviePlayer) loaded from the
// player's source, keeps the movie's view on the GL view's platform view at
// the frame the widget gives it, advances the movie once a frame of the
// engine (the director's scheduler), draws the movie's picture in the
// view's frame over the scene (mirrored or flipped as the widget lies on
// the screen), in the order the platform view's subviews were added
// (drawPicture), and turns the movie player's
// notices into the widget's events: playing 0, paused 1, stopped 2, and
// completed 3 when the movie finishes while not stopped. Every call that
// drives the movie does nothing until a source is loaded. Owned by its
// video player. Main thread only.

#include "engine/core/Geometry.h"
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
    // The picture drawn in the frame with its sides swapped: left and
    // right with `mirrored`, top and bottom with `flipped` (in full screen
    // it stays upright).
    void setMirroring(bool mirrored, bool flipped);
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

    // Queues the movie's picture over the view's frame, kept in shape or
    // stretched as the scaling mode says; in full screen over the whole GL
    // view, on black (covering what lies under it). Nothing while the movie
    // shows no picture. The GL view's platform view asks for it after the
    // scene, while the movie's view is shown.
    void drawPicture(Renderer* renderer);

    // The full path of a file name; when it is found nowhere, the path it would
    // have in the first search path (the name itself without one).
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
    bool _mirrored = false;
    bool _flipped = false;
    bool _keepRatioEnabled = false;
    VideoPlayer* _videoPlayer; // not retained: the owner
    std::shared_ptr<host::video::MoviePlayer> _moviePlayer;
    Scheduler* _clock = nullptr; // retained while a movie plays in step with it
    CustomCommand _pictureCommand;
};

} // namespace ui
} // namespace experimental
} // namespace e2d
