#pragma once
// The shared body of the three armature data targets: the input is the data
// file (under a name whose extension picks the decoder), read through
// DataReaderHelper as ArmatureDataManager::addArmatureFileInfo reads it;
// then every armature it registered is built and every movement of its
// animation played for a few frames, as a game plays a file it loaded.
// Nothing outlives an input: the file's records, the manager and what the
// armatures autoreleased are dropped after each one.

#include "engine/editor/armature/Armature.h"
#include "engine/editor/armature/ArmatureAnimation.h"
#include "engine/editor/armature/ArmatureDataManager.h"
#include "engine/editor/armature/DataReaderHelper.h"
#include "tests/fuzz/FuzzSupport.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace e2d::fuzz {

inline void playArmature(editor::Armature* armature)
{
    editor::ArmatureAnimation* animation = armature->getAnimation();
    const editor::AnimationData* data = animation ? animation->getAnimationData() : nullptr;
    if (!data) {
        return;
    }
    // A bounded number of movements, each played with its own settings and
    // then with a blend-in and a loop of the player's choosing.
    const int movements = std::min(data->getMovementCount(), 4);
    for (int i = 0; i < movements; ++i) {
        animation->playWithIndex(i);
        for (int step = 0; step < 6; ++step) {
            armature->update(1.0f / 60);
        }
        animation->playWithIndex(i, 2, 1);
        armature->update(0.5f);
        animation->gotoAndPlay(1);
        armature->update(1.0f / 60);
    }
    if (movements > 1) {
        animation->playWithIndexes({0, movements - 1}, 1, true);
        for (int step = 0; step < 4; ++step) {
            armature->update(0.25f);
        }
    }
}

inline int fuzzArmatureFile(const uint8_t* data, size_t size, const std::string& name)
{
    MemoryFiles* files = MemoryFiles::install();
    files->clear();
    files->put(name, data, size);

    editor::DataReaderHelper::getInstance()->loadDataFile(name);
    editor::ArmatureDataManager* manager = editor::ArmatureDataManager::getInstance();
    std::vector<std::string> names;
    for (const auto& entry : manager->getArmatureDatas()) {
        names.push_back(entry.first);
    }
    // A bounded number of armatures per input.
    if (names.size() > 4) {
        names.resize(4);
    }
    for (const std::string& armatureName : names) {
        if (editor::Armature* armature = editor::Armature::create(armatureName)) {
            armature->retain();
            playArmature(armature);
            armature->release();
        }
        drainPool();
    }
    editor::DataReaderHelper::removeConfigFile(name);
    editor::ArmatureDataManager::destroyInstance();
    drainPool();
    return 0;
}

} // namespace e2d::fuzz
