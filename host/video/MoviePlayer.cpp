#include "host/video/MoviePlayer.h"

#include "engine/core/Log.h"
#include "host/device/URLOpener.h"
#include "host/runtime/FileURL.h"
#include "host/runtime/NotificationCenter.h"
#include "host/video/MovieDecoder.h"
#include "host/video/MovieDownload.h"
#include "host/video/MovieSound.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace host {
namespace video {

const char* const kPlaybackStateDidChangeNotification = "MPMoviePlayerPlaybackStateDidChangeNotification";
const char* const kPlaybackDidFinishNotification = "MPMoviePlayerPlaybackDidFinishNotification";
const char* const kPlaybackDidFinishReasonUserInfoKey = "MPMoviePlayerPlaybackDidFinishReasonUserInfoKey";

namespace {

// The clock counts as at a picture's end this close to it.
constexpr double kEndSlack = 1e-6;

} // namespace

MoviePlayer::MoviePlayer(const std::string& contentURL) : _contentURL(contentURL)
{
    const std::optional<std::string> path =
        urls::schemeOf(contentURL) == "file" ? pathOfFileURL(contentURL) : std::nullopt;
    _path = path ? *path : contentURL;
    if (!readablePath().empty() || urls::isWebURL(contentURL)) {
        // Its pictures wait for the size they are shown at (play, advance).
        _decoder = std::make_unique<MovieDecoder>(_path, true, true);
    }
}

MoviePlayer::~MoviePlayer() = default;

std::string MoviePlayer::readablePath() const
{
    if (urls::schemeOf(_contentURL) != "file" || access(_path.c_str(), R_OK) != 0) {
        return std::string();
    }
    return _path;
}

double MoviePlayer::duration() const
{
    if (!_decoder || _decoder->status() != MovieDecoder::Status::Ready) {
        return 0;
    }
    return _decoder->info().duration;
}

double MoviePlayer::naturalAspect() const
{
    if (!_decoder || _decoder->status() != MovieDecoder::Status::Ready) {
        return 1.0;
    }
    return _decoder->info().aspect;
}

bool MoviePlayer::waitForPicture(double seconds) const
{
    return !_decoder || _decoder->waitForPicture(seconds);
}

MovieSound* MoviePlayer::sound() const
{
    return _decoder ? _decoder->sound() : nullptr;
}

bool MoviePlayer::waitForDecoder(double seconds) const
{
    return !_decoder || _decoder->waitUntilIdle(seconds);
}

void MoviePlayer::updatePictureSize()
{
    if (!_decoder) {
        return;
    }
    const MoviePicture& picture = _view.picture();
    if (picture.drawnWidth() > 0 && picture.drawnHeight() > 0) {
        _decoder->setPictureSize(picture.drawnWidth(), picture.drawnHeight());
    } else {
        // Before it is drawn (or while hidden), the size the view shows it
        // at; the pictures' own when the view has none.
        const e2d::Size shown = _view.pictureSize();
        _decoder->setPictureSize(static_cast<int>(std::ceil(std::max(shown.width, 0.0f))),
                                 static_cast<int>(std::ceil(std::max(shown.height, 0.0f))));
    }
}

void MoviePlayer::setState(PlaybackState state)
{
    _state = state;
    if (MovieSound* source = sound()) {
        source->setPlaying(state == PlaybackState::Playing);
    }
    NotificationCenter::defaultCenter().post(kPlaybackStateDidChangeNotification, this);
}

void MoviePlayer::postPlaybackDidFinish(FinishReason reason)
{
    const std::shared_ptr<MoviePlayer> keep = weak_from_this().lock();
    e2d::ValueMap info;
    info[kPlaybackDidFinishReasonUserInfoKey] = static_cast<int>(reason);
    NotificationCenter::defaultCenter().post(kPlaybackDidFinishNotification, this, std::move(info));
}

void MoviePlayer::fail(const std::string& why)
{
    if (!_failureLogged) {
        _failureLogged = true;
        e2d::log("MoviePlayer: cannot play %s: %s", _path.c_str(), why.c_str());
    }
    if (MovieSound* source = sound()) {
        source->setPlaying(false);
    }
    postPlaybackDidFinish(FinishReason::PlaybackError);
    if (_state != PlaybackState::Stopped) {
        _state = PlaybackState::Stopped;
        _currentTime = 0;
    }
}

void MoviePlayer::play()
{
    // Playing on (but at its end, while the finish is being heard, it starts again).
    if (_state == PlaybackState::Playing && !_ending) {
        return;
    }
    // Observers may drop the last owner while they hear the notices.
    const std::shared_ptr<MoviePlayer> keep = weak_from_this().lock();
    if (!_decoder) {
        fail(urls::schemeOf(_contentURL) == "file" ? "the file cannot be read"
                                                   : "only files and http or https URLs are played");
        return;
    }
    if (_ending) {
        _playedAgain = true;
        _currentTime = 0;
        _decoder->seek(0);
    }
    _starting = true;
    updatePictureSize();
    setState(PlaybackState::Playing);
}

void MoviePlayer::pause()
{
    // While the end is being heard the movie has finished already: it comes
    // to rest stopped (unless played again), with nothing more to report.
    if (_state == PlaybackState::Playing && !_ending) {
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
    _showPending = false;
    if (_decoder) {
        _decoder->seek(0);
    }
    _view.picture().clear();
    setState(PlaybackState::Stopped);
    postPlaybackDidFinish(FinishReason::UserExited);
}

void MoviePlayer::setCurrentPlaybackTime(double seconds)
{
    const double length = duration();
    _currentTime = std::max(seconds, 0.0);
    if (length > 0) {
        _currentTime = std::min(_currentTime, length);
    }
    if (_decoder) {
        _decoder->seek(_currentTime);
        _showPending = true;
    }
}

double MoviePlayer::clockAfter(double seconds)
{
    // The sound leads while there is sound to hear.
    if (MovieSound* source = sound()) {
        bool sounding = false;
        const double heard = source->clock(&sounding);
        if (sounding || !source->drained()) {
            return heard;
        }
    }
    // Otherwise the engine's time, unless the pictures have not come yet.
    const bool awaitingPictures = !_decoder->finished() && !_decoder->hasPictures();
    return awaitingPictures ? _currentTime : _currentTime + seconds;
}

void MoviePlayer::advance(double seconds)
{
    if (!_decoder) {
        return;
    }
    const std::shared_ptr<MoviePlayer> keep = weak_from_this().lock();
    const MovieDecoder::Status status = _decoder->status();
    if (status == MovieDecoder::Status::Failed) {
        if (_state != PlaybackState::Stopped) {
            fail(_decoder->failure());
        }
        return;
    }
    if (status == MovieDecoder::Status::Opening) {
        return;
    }
    updatePictureSize();
    if (_state != PlaybackState::Playing) {
        // A seek shows its picture even while the movie stands still.
        if (_showPending) {
            MovieFrame due = _decoder->takeDue(_currentTime);
            _showPending = due.empty() && !_decoder->finished();
            _view.picture().show(std::move(due));
        }
        return;
    }
    if (MovieSound* source = sound()) {
        source->setPlaying(true);
    }
    // The frame that starts the movie shows the picture where it stands
    // (a frame's time has not passed yet for it).
    _currentTime = clockAfter(_starting ? 0.0 : std::max(seconds, 0.0));
    _starting = false;
    // A picture shown and not drawn since (the player is hidden) goes back
    // once its time has passed, so that the next may be converted.
    _view.picture().letGoUndrawnBefore(_currentTime);
    _view.picture().show(_decoder->takeDue(_currentTime));
    _showPending = false;
    MovieSound* source = sound();
    if (_decoder->finished() && (!source || source->drained()) &&
        _currentTime + kEndSlack >= _decoder->decodedUntil()) {
        finishPlaying();
    }
}

void MoviePlayer::finishPlaying()
{
    _ending = true;
    _playedAgain = false;
    postPlaybackDidFinish(FinishReason::PlaybackEnded);
    _ending = false;
    // At rest at the start, unless an observer started it again (or stopped it).
    if (!_playedAgain && _state == PlaybackState::Playing) {
        _state = PlaybackState::Stopped;
        if (MovieSound* source = sound()) {
            source->setPlaying(false);
        }
        _currentTime = 0;
        _decoder->seek(0);
    }
}

} // namespace video
} // namespace host
