#pragma once
// MoviePlayer: the Linux stand-in of the platform's movie player, behind the
// video player widget. Nothing is decoded: a movie is a stretch of time (its
// duration; defaultDuration() unless set) that advance() plays through, and
// its view (MovieView) is an overlay view over the GL view that holds a
// frame and draws nothing.
//
// Playback states (the platform's codes): stopped 0, playing 1, paused 2
// (interrupted 3 and the seeking states 4 and 5 exist as codes; nothing
// enters them). Notices go through the default NotificationCenter with the
// player as sender, at once, on the main thread:
// - kPlaybackStateDidChangeNotification after every change of state made
//   by play, pause and stop;
// - kPlaybackDidFinishNotification, with the reason under
//   kPlaybackDidFinishReasonUserInfoKey (an integer, FinishReason): when the
//   movie plays to its end (the state is still playing while the notice is
//   heard; the player then rests stopped at the start, with no state-change
//   notice), after stop() ended a movie that was not stopped, and when play()
//   finds that a file's content cannot be opened (the state stays stopped).
//
// Made with std::make_shared (it keeps itself alive while it posts). Main
// thread only.

#include "engine/platform/linux/E2DOverlayView.h"
#include "host/ui/Geometry.h"

#include <memory>
#include <string>

namespace host {
namespace video {

extern const char* const kPlaybackStateDidChangeNotification;
extern const char* const kPlaybackDidFinishNotification;
extern const char* const kPlaybackDidFinishReasonUserInfoKey;

enum class PlaybackState {
    Stopped = 0,
    Playing = 1,
    Paused = 2,
    Interrupted = 3,
    SeekingForward = 4,
    SeekingBackward = 5,
};
enum class SourceType { Unknown = 0, File = 1, Streaming = 2 };
enum class ScalingMode { None = 0, AspectFit = 1, AspectFill = 2, Fill = 3 };
enum class ControlStyle { None = 0, Embedded = 1, Fullscreen = 2 };
enum class FinishReason { PlaybackEnded = 0, PlaybackError = 1, UserExited = 2 };

// The view a movie shows in.
class MovieView : public e2d::E2DOverlayView {
public:
    const char* getClassName() const override { return "MPMovieView"; }

    // Black unless set.
    void setBackgroundColor(const ui::Color& color) { _backgroundColor = color; }
    const ui::Color& backgroundColor() const { return _backgroundColor; }
    void setUserInteractionEnabled(bool enabled) { _userInteractionEnabled = enabled; }
    bool isUserInteractionEnabled() const { return _userInteractionEnabled; }

private:
    ui::Color _backgroundColor = ui::Color::blackColor();
    bool _userInteractionEnabled = true;
};

class MoviePlayer : public std::enable_shared_from_this<MoviePlayer> {
public:
    // `contentURL`: a "file:" URL (a file, see fileURLWithPath), or any
    // other URL (streamed; never fetched).
    explicit MoviePlayer(const std::string& contentURL);

    // The duration new players take (seconds, 0 at start: a movie ends at
    // the first advance after it starts).
    static void setDefaultDuration(double seconds);
    static double defaultDuration();

    const std::string& contentURL() const { return _contentURL; }
    void setMovieSourceType(SourceType type) { _sourceType = type; }
    SourceType movieSourceType() const { return _sourceType; }
    void setScalingMode(ScalingMode mode) { _scalingMode = mode; }
    ScalingMode scalingMode() const { return _scalingMode; }
    void setControlStyle(ControlStyle style) { _controlStyle = style; }
    ControlStyle controlStyle() const { return _controlStyle; }
    void setAllowsAirPlay(bool allows) { _allowsAirPlay = allows; }
    bool allowsAirPlay() const { return _allowsAirPlay; }
    void setFullscreen(bool fullscreen, bool animated) { _fullscreen = fullscreen; }
    bool isFullscreen() const { return _fullscreen; }

    MovieView& view() { return _view; }
    MovieView& backgroundView() { return _backgroundView; }

    // --- playback ------------------------------------------------------------------------
    // From the start when the movie had ended; nothing while playing (but
    // an observer of the end may start it again).
    void play();
    // Only while playing.
    void pause();
    // Back to the start; nothing while stopped.
    void stop();
    PlaybackState playbackState() const { return _state; }
    // Seconds from the start, kept within the movie.
    void setCurrentPlaybackTime(double seconds);
    double currentPlaybackTime() const { return _currentTime; }
    void setDuration(double seconds) { _duration = seconds < 0 ? 0 : seconds; }
    double duration() const { return _duration; }

    // Plays `seconds` of the movie while it plays, ending it at its end.
    void advance(double seconds);
    // Posts the finish notice with `reason` as the platform would (tests).
    void postPlaybackDidFinish(FinishReason reason);

private:
    void setState(PlaybackState state);
    // Whether the content can be read: a file URL must name a readable file.
    bool canOpenContent() const;

    std::string _contentURL;
    SourceType _sourceType = SourceType::Unknown;
    ScalingMode _scalingMode = ScalingMode::AspectFit;
    ControlStyle _controlStyle = ControlStyle::Embedded;
    bool _allowsAirPlay = true;
    bool _fullscreen = false;
    PlaybackState _state = PlaybackState::Stopped;
    double _currentTime = 0;
    double _duration;
    MovieView _view;
    MovieView _backgroundView;
};

} // namespace video
} // namespace host
