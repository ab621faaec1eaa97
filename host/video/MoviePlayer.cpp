#include "host/video/MoviePlayer.h"

#include "host/device/URLOpener.h"
#include "host/runtime/FileURL.h"
#include "host/runtime/NotificationCenter.h"

#include <sys/stat.h>
#include <unistd.h>

namespace host {
namespace video {

const char* const kPlaybackStateDidChangeNotification = "MPMoviePlayerPlaybackStateDidChangeNotification";
const char* const kPlaybackDidFinishNotification = "MPMoviePlayerPlaybackDidFinishNotification";
const char* const kPlaybackDidFinishReasonUserInfoKey = "MPMoviePlayerPlaybackDidFinishReasonUserInfoKey";

namespace {

double g_defaultDuration = 0;

} // namespace

MoviePlayer::MoviePlayer(const std::string& contentURL) : _contentURL(contentURL), _duration(g_defaultDuration)
{
}

void MoviePlayer::setDefaultDuration(double seconds)
{
    g_defaultDuration = seconds < 0 ? 0 : seconds;
}

double MoviePlayer::defaultDuration()
{
    return g_defaultDuration;
}

bool MoviePlayer::canOpenContent() const
{
    if (urls::schemeOf(_contentURL) != "file") {
        return true; // streamed: nothing is fetched
    }
    const std::optional<std::string> path = pathOfFileURL(_contentURL);
    struct stat info {};
    return path && stat(path->c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path->c_str(), R_OK) == 0;
}

void MoviePlayer::setState(PlaybackState state)
{
    _state = state;
    NotificationCenter::defaultCenter().post(kPlaybackStateDidChangeNotification, this);
}

void MoviePlayer::postPlaybackDidFinish(FinishReason reason)
{
    const std::shared_ptr<MoviePlayer> keep = weak_from_this().lock();
    e2d::ValueMap info;
    info[kPlaybackDidFinishReasonUserInfoKey] = static_cast<int>(reason);
    NotificationCenter::defaultCenter().post(kPlaybackDidFinishNotification, this, std::move(info));
}

void MoviePlayer::play()
{
    // Playing on (but at its end, while the finish is being heard, it starts again).
    if (_state == PlaybackState::Playing && _currentTime < _duration) {
        return;
    }
    // Observers may drop the last owner while they hear the notices.
    const std::shared_ptr<MoviePlayer> keep = weak_from_this().lock();
    if (!canOpenContent()) {
        postPlaybackDidFinish(FinishReason::PlaybackError);
        return;
    }
    if (_currentTime >= _duration) {
        _currentTime = 0;
    }
    setState(PlaybackState::Playing);
}

void MoviePlayer::pause()
{
    if (_state == PlaybackState::Playing) {
        const std::shared_ptr<MoviePlayer> keep = weak_from_this().lock();
        setState(PlaybackState::Paused);
    }
}

void MoviePlayer::stop()
{
    if (_state == PlaybackState::Stopped) {
        return;
    }
    const std::shared_ptr<MoviePlayer> keep = weak_from_this().lock();
    _currentTime = 0;
    setState(PlaybackState::Stopped);
    postPlaybackDidFinish(FinishReason::UserExited);
}

void MoviePlayer::setCurrentPlaybackTime(double seconds)
{
    _currentTime = seconds < 0 ? 0 : (seconds > _duration ? _duration : seconds);
}

void MoviePlayer::advance(double seconds)
{
    if (_state != PlaybackState::Playing || seconds < 0) {
        return;
    }
    _currentTime += seconds;
    if (_currentTime < _duration) {
        return;
    }
    _currentTime = _duration;
    const std::shared_ptr<MoviePlayer> keep = weak_from_this().lock();
    postPlaybackDidFinish(FinishReason::PlaybackEnded);
    // At rest at the start, unless an observer started it again.
    if (_state == PlaybackState::Playing && _currentTime >= _duration) {
        _state = PlaybackState::Stopped;
        _currentTime = 0;
    }
}

} // namespace video
} // namespace host
