#include "engine/widgets/VideoPlayer.h"

#include "engine/platform/GLView.h"
#include "engine/widgets/detail/KeepAlive.h"
#include "engine/widgets/linux/OverlayHost.h"
#include "engine/widgets/linux/UIVideoViewWrapperLinux.h"

namespace e2d {
namespace experimental {
namespace ui {

VideoPlayer* VideoPlayer::create()
{
    return initAndAutorelease(new VideoPlayer());
}

VideoPlayer::VideoPlayer() : _videoView(std::make_unique<UIVideoViewWrapperLinux>(this))
{
}

VideoPlayer::~VideoPlayer()
{
    // The movie goes before the callback and the URL.
    _videoView.reset();
}

void VideoPlayer::setFileName(const std::string& videoPath)
{
    _videoURL = videoPath;
    _videoSource = Source::FILENAME;
    _videoView->setURL(UIVideoViewWrapperLinux::kSourceFile, videoPath);
}

void VideoPlayer::setURL(const std::string& videoURL)
{
    _videoURL = videoURL;
    _videoSource = Source::URL;
    _videoView->setURL(UIVideoViewWrapperLinux::kSourceURL, videoURL);
}

void VideoPlayer::play()
{
    if (hasSource()) {
        // Where it lies on the screen, before it is first drawn: the movie
        // converts its first pictures to that size.
        placeVideoView();
        _videoView->play();
    }
}

void VideoPlayer::stop()
{
    if (hasSource()) {
        _videoView->stop();
    }
}

void VideoPlayer::seekTo(float sec)
{
    if (hasSource()) {
        _videoView->seekTo(sec);
    }
}

void VideoPlayer::pause()
{
    if (hasSource()) {
        _videoView->pause();
    }
}

void VideoPlayer::resume()
{
    if (hasSource()) {
        _videoView->resume();
    }
}

void VideoPlayer::setVisible(bool visible)
{
    Widget::setVisible(visible);
    if (hasSource()) {
        _videoView->setVisible(visible);
    }
}

void VideoPlayer::setKeepAspectRatioEnabled(bool enable)
{
    if (_keepAspectRatioEnabled != enable) {
        _keepAspectRatioEnabled = enable;
        _videoView->setKeepRatioEnabled(enable);
    }
}

void VideoPlayer::setFullScreenEnabled(bool enabled)
{
    _videoView->setFullScreenEnabled(enabled);
}

bool VideoPlayer::isFullScreenEnabled() const
{
    return _videoView->isFullScreenEnabled();
}

void VideoPlayer::onPlayEvent(int event)
{
    _isPlaying = event == static_cast<int>(EventType::PLAYING);
    if (_eventCallback) {
        e2d::ui::detail::KeepAlive keep(this);
        _eventCallback(this, static_cast<EventType>(event));
    }
}

void VideoPlayer::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    Widget::draw(renderer, transform, flags);
    if (flags & FLAGS_TRANSFORM_DIRTY) {
        placeVideoView();
    }
}

void VideoPlayer::placeVideoView()
{
    const e2d::ui::detail::OverlayHost host = e2d::ui::detail::OverlayHost::current();
    if (!host.glView) {
        return;
    }
    // The widget on the screen, in the platform view's points. Mirrored or
    // flipped (scaled by a negative factor), its sides come the other way
    // round: the view covers the same rectangle, and the picture is drawn
    // in it the other way round too, as a sprite's is.
    Rect frame = host.platformFrameOf(*this);
    const bool mirrored = frame.size.width < 0;
    const bool flipped = frame.size.height < 0;
    if (mirrored) {
        frame.origin.x += frame.size.width;
        frame.size.width = -frame.size.width;
    }
    if (flipped) {
        frame.origin.y += frame.size.height;
        frame.size.height = -frame.size.height;
    }
    _videoView->setMirroring(mirrored, flipped);
    const auto left = static_cast<int>(frame.origin.x);
    const auto top = static_cast<int>(frame.origin.y);
    const auto width = static_cast<int>(frame.size.width);
    const auto height = static_cast<int>(frame.size.height);
    _videoView->setFrame(left, top, width, height);
}

e2d::ui::Widget* VideoPlayer::createCloneInstance()
{
    return VideoPlayer::create();
}

void VideoPlayer::copySpecialProperties(e2d::ui::Widget* widget)
{
    auto* model = dynamic_cast<VideoPlayer*>(widget);
    if (!model) {
        return;
    }
    _isPlaying = model->_isPlaying;
    _keepAspectRatioEnabled = model->_keepAspectRatioEnabled;
    _videoURL = model->_videoURL;
    _videoSource = model->_videoSource;
    _eventCallback = model->_eventCallback;
}

} // namespace ui
} // namespace experimental
} // namespace e2d
