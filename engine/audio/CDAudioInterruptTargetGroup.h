#pragma once
// CDAudioInterruptTargetGroup: applies mute and enable settings to many
// sound objects at once (sound sources, long-audio sources, engines, other
// groups). A target added takes the group's current settings. The group
// retains its children. Main thread only.

#include "engine/audio/CDAudioProtocols.h"

#include <cstddef>
#include <vector>

namespace sound {

class CDAudioInterruptTargetGroup : public CDAudioInterruptProtocol {
public:
    // Autoreleased.
    static CDAudioInterruptTargetGroup* create();
    ~CDAudioInterruptTargetGroup() override;

    void addAudioInterruptTarget(CDAudioInterruptProtocol* interruptibleTarget);
    // Removes that very object.
    void removeAudioInterruptTarget(CDAudioInterruptProtocol* interruptibleTarget);

    bool mute() const override { return _mute; }
    void setMute(bool muteValue) override;
    bool enabled() const override { return _enabled; }
    void setEnabled(bool enabledValue) override;

    size_t getTargetCount() const { return _children.size(); }

private:
    static constexpr size_t kInitialCapacity = 32;

    CDAudioInterruptTargetGroup();

    bool _mute = false;
    bool _enabled = true;
    std::vector<CDAudioInterruptProtocol*> _children; // retained
};

} // namespace sound
