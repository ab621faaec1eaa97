#pragma once
// MoviePlayer: the platform's movie player on Linux, behind the video player
// widget. A movie from a file is opened and decoded ahead on a thread of
// its own (MovieDecoder) as soon as the player is made; its sound plays
// through the engine's OpenAL output, and its pictures are shown in the
// player's view (MovieView) as the movie's clock reaches them. The clock
// is the sound being heard; a movie without sound (or while its sound has
// run out) follows the engine's time that advance() is given. A URL of any
// other scheme is content that cannot be opened.
//
// Playback states (the platform's codes): stopped 0, playing 1, paused 2
// (interrupted 3 and the seeking states 4 and 5 exist as codes; nothing
// enters them). Notices go through the default NotificationCenter with the
// player as sender, on the main thread:
// - kPlaybackStateDidChangeNotification after every change of state made
//   by play, pause and stop;
// - kPlaybackDidFinishNotification, with the reason under
//   kPlaybackDidFinishReasonUserInfoKey (an integer, FinishReason):
//   - PlaybackEnded when the movie has played to its end (the state is
//     still playing while the notice is heard; the player then rests
//     stopped at the start, with no state-change notice, unless an
//     observer played it again; a pause asked for meanwhile changes
//     nothing);
//   - UserExited after stop() ended a movie that was not stopped;
//   - PlaybackError when play() finds that a file cannot be read or a URL
//     is neither http nor https (the state stays stopped), or when the
//     movie turns out not to be playable (or fetched) while it plays or is
//     paused (the notice is heard in that state, then the player rests
//     stopped). One log line names the file or URL and what went wrong,
//     the first time.
//
// The picture: none until the movie plays; then the picture whose time
// has come, held while paused; a seek shows the picture at the new place
// once it is decoded, paused or not; the last picture stays after the end;
// stop() takes it away.
//
// Made with std::make_shared (it keeps itself alive while it posts). Main
// thread only.

#include "host/video/MovieFile.h"
#include "host/video/MovieView.h"

#include <memory>
#include <string>

namespace host {
namespace video {

class MovieDecoder;
class MovieSound;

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

class MoviePlayer : public std::enable_shared_from_this<MoviePlayer> {
public:
    // `contentURL`: a "file:" URL (a file, see fileURLWithPath) or an http
    // or https URL starts fetching and decoding at once; any other URL is
    // never fetched.
    explicit MoviePlayer(const std::string& contentURL);
    // Ends the decoding (and the sound).
    ~MoviePlayer();
    MoviePlayer(const MoviePlayer&) = delete;
    MoviePlayer& operator=(const MoviePlayer&) = delete;

    const std::string& contentURL() const { return _contentURL; }
    void setMovieSourceType(SourceType type) { _sourceType = type; }
    SourceType movieSourceType() const { return _sourceType; }
    // How the picture fills the view: AspectFit keeps its shape inside the
    // view, anything else stretches it over the view.
    void setScalingMode(ScalingMode mode) { _scalingMode = mode; }
    ScalingMode scalingMode() const { return _scalingMode; }
    void setControlStyle(ControlStyle style) { _controlStyle = style; }
    ControlStyle controlStyle() const { return _controlStyle; }
    void setAllowsAirPlay(bool allows) { _allowsAirPlay = allows; }
    bool allowsAirPlay() const { return _allowsAirPlay; }
    // Full screen: the picture covers the whole GL view, over the scene.
    void setFullscreen(bool fullscreen, bool animated) { _fullscreen = fullscreen; }
    bool isFullscreen() const { return _fullscreen; }

    MovieView& view() { return _view; }
    MovieView& backgroundView() { return _backgroundView; }

    // --- playback ------------------------------------------------------------------------
    // From where the movie stands (the start after its end); nothing while
    // playing (but an observer of the end may start it again).
    void play();
    // Only while playing.
    void pause();
    // Back to the start, without a picture; nothing while stopped.
    void stop();
    PlaybackState playbackState() const { return _state; }
    // Seconds from the start, kept within the movie.
    void setCurrentPlaybackTime(double seconds);
    double currentPlaybackTime() const { return _currentTime; }
    // Seconds; 0 until the file has been opened (or when it does not say).
    double duration() const;
    // The picture's width over its height, once the file has been opened
    // (1 before, and for a movie without pictures).
    double naturalAspect() const;

    // The main thread's step, once a frame: `seconds` of the engine's time
    // have passed. Moves the clock, shows the picture whose time has come,
    // and posts the end or the failure.
    void advance(double seconds);
    // Posts the finish notice with `reason` as the platform would (tests).
    void postPlaybackDidFinish(FinishReason reason);

    // Waits until the decoding thread rests (pictures and sound decoded
    // ahead as far as they go, or the end, or a failure) or `seconds` pass;
    // true when it rests, and at once without a file. For tests and
    // benchmarks that step the clock faster than real time.
    bool waitForDecoder(double seconds) const;
    // Waits until the next picture has been decoded (or the end, or a
    // failure) or `seconds` pass; the same for benchmarks that time the
    // pictures' road as a whole.
    bool waitForPicture(double seconds) const;
    // The sound's source (null without sound); tests.
    MovieSound* sound() const;

private:
    void setState(PlaybackState state);
    // The path of a file URL that names a readable file (empty otherwise).
    std::string readablePath() const;
    // Logs the failure once and posts it; the player then rests stopped.
    void fail(const std::string& why);
    // Where the movie's clock stands after `seconds` more of engine time.
    double clockAfter(double seconds);
    // The movie has played to its end.
    void finishPlaying();
    // Tells the decoder the size the pictures are shown at: the size they
    // were last drawn at, or the size the view shows them at before the
    // first is drawn (their own when the view has none).
    void updatePictureSize();

    std::string _contentURL;
    std::string _path; // the file read (the URL when it is none)
    SourceType _sourceType = SourceType::Unknown;
    ScalingMode _scalingMode = ScalingMode::AspectFit;
    ControlStyle _controlStyle = ControlStyle::Embedded;
    bool _allowsAirPlay = true;
    bool _fullscreen = false;
    PlaybackState _state = PlaybackState::Stopped;
    double _currentTime = 0;
    bool _showPending = false;  // a seek's picture is still to be shown
    bool _starting = false;     // the first frame since play shows where the movie stands
    bool _ending = false;       // the end notice is being heard
    bool _playedAgain = false;  // an observer of the end played the movie again
    bool _failureLogged = false;
    std::unique_ptr<MovieDecoder> _decoder;
    MovieView _view;
    MovieView _backgroundView;
};

} // namespace video
} // namespace host
