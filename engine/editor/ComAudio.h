#pragma once
// ComAudio: the component by which an editor scene plays a sound from a
// node: background music ("E2DBackgroundAudio"), which starts as soon as the
// component is serialised from its record, or a sound effect
// ("E2DComAudio"), which is only preloaded. Both go through the simple audio
// engine. Detaching the component (which its node's destruction does) stops
// the music, releasing its data, and every effect, whoever started them.
//
// Registered with the object factory as "ComAudio"; its default name is
// "E2DComAudio". Main thread only.

#include "engine/scene/Component.h"

#include <string>

namespace editor {

struct ComAudioRecord;

class ComAudio : public e2d::Component {
public:
    static constexpr const char* DEFAULT_NAME = "E2DComAudio";

    // Autoreleased; null when init fails.
    static ComAudio* create();
    // create() for the object factory.
    static e2d::Ref* createInstance();

    bool init() override;
    void onEnter() override;
    // Stops the background music (releasing its data), then every effect.
    void onExit() override;
    // `data` is a ComponentSerializeData holding one record form (JSON or
    // binary tree). Takes the record's name (its class when the JSON form
    // leaves the name out) and sound file, which must be a local file; then
    // music is preloaded and played, an effect preloaded. False for no
    // record, an unreadable one, another resource type, an unknown class,
    // and an empty path in the JSON form (true in the binary form).
    bool serialize(void* data) override;
    bool isEnabled() const override;
    void setEnabled(bool enabled) override;

    // The full path of the sound file, once serialised.
    const std::string& getFile() const { return _filePath; }
    // Whether the background music loops.
    bool isLoop() const { return _loop; }

protected:
    ComAudio();

private:
    // What both record forms share once read: the local-file check, the
    // name, and the sound preloaded (music also played).
    bool apply(const ComAudioRecord& record, bool emptyPathIsSuccess);

    std::string _filePath;
    bool _loop = false;
};

} // namespace editor
