#include "engine/widgets/VideoPlayer.h"

#include "engine/core/AffineTransform.h"
#include "engine/platform/GLView.h"
#include "engine/widgets/detail/KeepAlive.h"
#include "engine/widgets/linux/OverlayHost.h"
#include "engine/widgets/linux/UIVideoViewWrapperLinux.h"

#include <algorithm>
#include <cmath>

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
    // The picture is drawn over the widget's rectangle as the widget lies
    // in the world, turned, skewed or mirrored with it, as a sprite's
    // picture is; the view covers the box round it on the screen, in the
    // platform view's points.
    const Size content = getContentSize();
    const Mat4 toWorld = getNodeToWorldTransform();
    const Rect box = RectApplyTransform(Rect(Vec2::ZERO, content), toWorld);
    const Rect frame = host.platformFrameOf(box.origin, Vec2(box.getMaxX(), box.getMaxY()));
    // The size the rectangle's sides show at, in points: what its pictures
    // are made at before the first is drawn.
    const float c = host.contentScaleFactor;
    const Size shown(content.width * std::hypot(toWorld.m[0] * host.scaleX, toWorld.m[1] * host.scaleY) / c,
                     content.height * std::hypot(toWorld.m[4] * host.scaleX, toWorld.m[5] * host.scaleY) / c);
    _videoView->setPlacement(toWorld, content, shown);
    // Whole points, parts cut off; a turn's rounding (a side a millionth
    // short of a whole point) cuts off none.
    auto whole = [](float points) {
        const float nearest = std::round(points);
        return static_cast<int>(std::fabs(points - nearest) < 1e-3f ? nearest : points);
    };
    _videoView->setFrame(whole(frame.origin.x), whole(frame.origin.y), whole(frame.size.width),
                         whole(frame.size.height));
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
