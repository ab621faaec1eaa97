#pragma once
// UIVideoViewWrapperLinux: the video player's platform side on Linux. It
// owns the platform movie player (host::video::MoviePlayer) loaded from the
// player's source, keeps the movie's view on the GL view's platform view at
// the frame the widget gives it (the box round the widget on the screen),
// advances the movie once a frame of the engine (the director's
// scheduler), draws the movie's picture over the widget's rectangle
// through the widget's transform (turned, skewed, mirrored or flipped as
// the widget lies), over the scene, in the order the platform view's
// subviews were added (drawPicture), and turns the movie player's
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
    // Where the picture is drawn: over the rectangle of `contentSize` from
    // the origin of the widget's space, which `nodeToWorld` maps to the
    // director's world; its sides show `shownSize` long on the screen
    // (points). In full screen it stays upright over the whole view.
    void setPlacement(const Mat4& nodeToWorld, const Size& contentSize, const Size& shownSize);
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

    // Queues the movie's picture over the widget's rectangle as placed,
    // kept in shape or stretched as the scaling mode says; in full screen
    // over the whole GL view, on black (covering what lies under it).
    // Nothing while the movie shows no picture. The GL view's platform
    // view asks for it after the scene, while the movie's view is shown.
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
    Mat4 _nodeToWorld;
    Size _contentSize;
    Size _shownSize;
    bool _keepRatioEnabled = false;
    VideoPlayer* _videoPlayer; // not retained: the owner
    std::shared_ptr<host::video::MoviePlayer> _moviePlayer;
    Scheduler* _clock = nullptr; // retained while a movie plays in step with it
    CustomCommand _pictureCommand;
};

} // namespace ui
} // namespace experimental
} // namespace e2d
