#include "engine/widgets/linux/UIVideoViewWrapperLinux.h"

#include "engine/core/Scheduler.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLView.h"
#include "engine/platform/linux/E2DEAGLView.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Director.h"
#include "engine/widgets/VideoPlayer.h"
#include "engine/widgets/linux/OverlayHost.h"
#include "host/runtime/FileURL.h"
#include "host/runtime/NotificationCenter.h"
#include "host/video/MoviePicturePreparation.h"
#include "host/video/MoviePlayer.h"

#include <cmath>

namespace e2d {
namespace experimental {
namespace ui {

using host::video::MoviePlayer;
using host::video::PlaybackState;

namespace {

// Plays the movie after the frame's other updates of priority 0.
constexpr int kClockPriority = 0;

// The part of `area` (in units that the screen shows `scaleX` pixels long
// along the area's x side, `scaleY` along its y side) that a picture of
// `aspect` (width over height, as shown) fills when it keeps its shape,
// centred.
Rect fitted(const Rect& area, float scaleX, float scaleY, double aspect)
{
    // The area's shape as the screen shows it.
    const double shownWidth = area.size.width * scaleX;
    const double shownHeight = area.size.height * scaleY;
    if (shownWidth <= 0 || shownHeight <= 0 || aspect <= 0) {
        return area;
    }
    Rect inside = area;
    if (shownWidth / shownHeight > aspect) {
        inside.size.width = static_cast<float>(shownHeight * aspect / scaleX);
        inside.origin.x += (area.size.width - inside.size.width) / 2;
    } else {
        inside.size.height = static_cast<float>(shownWidth / aspect / scaleY);
        inside.origin.y += (area.size.height - inside.size.height) / 2;
    }
    return inside;
}

} // namespace

UIVideoViewWrapperLinux::UIVideoViewWrapperLinux(VideoPlayer* videoPlayer) : _videoPlayer(videoPlayer)
{
    // The driver's code for the pictures is compiled off the frame from
    // the first player on (a game without players pays nothing for it).
    if (e2d::ui::detail::OverlayHost::current().glView) {
        host::video::MoviePicture::prepareDrawing();
    }
}

UIVideoViewWrapperLinux::~UIVideoViewWrapperLinux()
{
    releaseMoviePlayer();
    _videoPlayer = nullptr;
    // The driver's compiling ends before the game's teardown can take away
    // what it compiles with (a player dropped at once waits for it).
    host::video::MoviePicturePreparation::finish();
}

std::string UIVideoViewWrapperLinux::fullPathFromRelativePath(const std::string& relativePath)
{
    FileUtils* files = FileUtils::getInstance();
    const std::string fullPath = files->fullPathForFilename(relativePath);
    if (!fullPath.empty()) {
        return fullPath;
    }
    // Found nowhere: where the first search path would hold it, so that the
    // movie's failure names the file.
    const std::vector<std::string>& searchPaths = files->getSearchPaths();
    return searchPaths.empty() ? relativePath : searchPaths.front() + relativePath;
}

void UIVideoViewWrapperLinux::releaseMoviePlayer()
{
    if (!_moviePlayer) {
        return;
    }
    host::NotificationCenter::defaultCenter().removeObserver(this);
    if (_clock) {
        _clock->unscheduleUpdate(this);
        _clock->release();
        _clock = nullptr;
    }
    _moviePlayer->stop();
    _moviePlayer->view().setContentDrawing(nullptr);
    _moviePlayer->view().removeFromSuperview();
    _moviePlayer.reset();
}

void UIVideoViewWrapperLinux::setURL(int source, const std::string& url)
{
    releaseMoviePlayer();

    if (source == kSourceURL) {
        _moviePlayer = std::make_shared<MoviePlayer>(url);
        _moviePlayer->setMovieSourceType(host::video::SourceType::Streaming);
    } else {
        _moviePlayer = std::make_shared<MoviePlayer>(host::fileURLWithPath(fullPathFromRelativePath(url)));
        _moviePlayer->setMovieSourceType(host::video::SourceType::File);
    }
    _moviePlayer->setAllowsAirPlay(false);
    _moviePlayer->setControlStyle(host::video::ControlStyle::None);
    _moviePlayer->view().setUserInteractionEnabled(false);
    _moviePlayer->backgroundView().setBackgroundColor(host::ui::Color::clearColor());
    _moviePlayer->view().setBackgroundColor(host::ui::Color::clearColor());
    _moviePlayer->setScalingMode(_keepRatioEnabled ? host::video::ScalingMode::AspectFit
                                                   : host::video::ScalingMode::Fill);
    _moviePlayer->view().setContentDrawing([this](Renderer* renderer) { drawPicture(renderer); });
    _moviePlayer->view().setPictureSize(_shownSize);
    if (E2DEAGLView* view = e2d::ui::detail::OverlayHost::current().eaglView) {
        view->addSubview(&_moviePlayer->view());
    }

    host::NotificationCenter& center = host::NotificationCenter::defaultCenter();
    center.addObserver(
        this, host::video::kPlaybackDidFinishNotification, [this](const host::Notification&) { videoFinished(); },
        _moviePlayer.get());
    center.addObserver(
        this, host::video::kPlaybackStateDidChangeNotification,
        [this](const host::Notification&) { playStateChange(); }, _moviePlayer.get());

    // The movie plays in step with the engine's frames.
    _clock = Director::getInstance()->getScheduler();
    _clock->retain();
    std::weak_ptr<MoviePlayer> movie = _moviePlayer;
    _clock->schedulePerFrame(
        [movie](float dt) {
            if (const std::shared_ptr<MoviePlayer> player = movie.lock()) {
                player->advance(dt);
            }
        },
        this, kClockPriority, false);
}

void UIVideoViewWrapperLinux::setFrame(int left, int top, int width, int height)
{
    _left = left;
    _top = top;
    _width = width;
    _height = height;
    if (_moviePlayer) {
        _moviePlayer->view().setFrame(Rect(left, top, width, height));
    }
}

void UIVideoViewWrapperLinux::setPlacement(const Mat4& nodeToWorld, const Size& contentSize, const Size& shownSize)
{
    _nodeToWorld = nodeToWorld;
    _contentSize = contentSize;
    _shownSize = shownSize;
    if (_moviePlayer) {
        _moviePlayer->view().setPictureSize(shownSize);
    }
}

void UIVideoViewWrapperLinux::play()
{
    if (_moviePlayer) {
        _moviePlayer->view().setFrame(Rect(_left, _top, _width, _height));
        _moviePlayer->play();
    }
}

void UIVideoViewWrapperLinux::pause()
{
    if (_moviePlayer) {
        _moviePlayer->pause();
    }
}

void UIVideoViewWrapperLinux::resume()
{
    if (_moviePlayer && _moviePlayer->playbackState() == PlaybackState::Paused) {
        _moviePlayer->play();
    }
}

void UIVideoViewWrapperLinux::stop()
{
    if (_moviePlayer) {
        _moviePlayer->stop();
    }
}

void UIVideoViewWrapperLinux::seekTo(float seconds)
{
    if (_moviePlayer) {
        _moviePlayer->setCurrentPlaybackTime(seconds);
    }
}

void UIVideoViewWrapperLinux::setVisible(bool visible)
{
    if (_moviePlayer) {
        _moviePlayer->view().setHidden(!visible);
    }
}

void UIVideoViewWrapperLinux::setKeepRatioEnabled(bool enabled)
{
    _keepRatioEnabled = enabled;
    if (_moviePlayer) {
        _moviePlayer->setScalingMode(enabled ? host::video::ScalingMode::AspectFit : host::video::ScalingMode::Fill);
    }
}

void UIVideoViewWrapperLinux::setFullScreenEnabled(bool enabled)
{
    if (_moviePlayer) {
        _moviePlayer->setFullscreen(enabled, true);
    }
}

bool UIVideoViewWrapperLinux::isFullScreenEnabled() const
{
    return _moviePlayer && _moviePlayer->isFullscreen();
}

void UIVideoViewWrapperLinux::drawPicture(Renderer* renderer)
{
    // Drawn also before the first picture has come: the picture notes the
    // size it is drawn at, which its pictures are converted to.
    if (!_moviePlayer) {
        return;
    }
    const e2d::ui::detail::OverlayHost host = e2d::ui::detail::OverlayHost::current();
    if (!host.glView) {
        return;
    }
    const bool fullScreen = _moviePlayer->isFullscreen();
    // The widget's rectangle in its own space, drawn through its transform
    // (turned, skewed or mirrored as it lies); or the whole GL view, in the
    // director's world.
    const Mat4 modelView = fullScreen ? Mat4::IDENTITY : _nodeToWorld;
    Rect area = fullScreen ? host.glView->getVisibleRect() : Rect(Vec2::ZERO, _contentSize);
    if (area.size.width <= 0 || area.size.height <= 0) {
        return;
    }
    if (_moviePlayer->scalingMode() == host::video::ScalingMode::AspectFit) {
        // The screen's pixels that a unit of the area's x and y sides
        // shows as.
        const float alongX = std::hypot(modelView.m[0] * host.scaleX, modelView.m[1] * host.scaleY);
        const float alongY = std::hypot(modelView.m[4] * host.scaleX, modelView.m[5] * host.scaleY);
        area = fitted(area, alongX, alongY, _moviePlayer->naturalAspect());
    }
    _pictureCommand.init(0, Mat4::IDENTITY, 0);
    _pictureCommand.func = [this, modelView, area, fullScreen] {
        if (!_moviePlayer) {
            return;
        }
        if (fullScreen && _moviePlayer->view().picture().hasPicture()) {
            // Everything drawn before lies under the movie: black it out.
            GLfloat clear[4] = {};
            glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            glClearColor(clear[0], clear[1], clear[2], clear[3]);
        }
        _moviePlayer->view().picture().draw(modelView, area);
    };
    renderer->addCommand(&_pictureCommand);
}

// The two handlers end with the widget's event: a listener may destroy the
// widget, and this object with it.

void UIVideoViewWrapperLinux::videoFinished()
{
    if (_videoPlayer && _moviePlayer && _moviePlayer->playbackState() != PlaybackState::Stopped) {
        _videoPlayer->onPlayEvent(static_cast<int>(VideoPlayer::EventType::COMPLETED));
    }
}

void UIVideoViewWrapperLinux::playStateChange()
{
    if (!_videoPlayer || !_moviePlayer) {
        return;
    }
    VideoPlayer::EventType event;
    switch (_moviePlayer->playbackState()) {
    case PlaybackState::Playing:
        event = VideoPlayer::EventType::PLAYING;
        break;
    case PlaybackState::Paused:
        event = VideoPlayer::EventType::PAUSED;
        break;
    case PlaybackState::Stopped:
        event = VideoPlayer::EventType::STOPPED;
        break;
    default:
        return;
    }
    _videoPlayer->onPlayEvent(static_cast<int>(event));
}

} // namespace ui
} // namespace experimental
} // namespace e2d
