#include "engine/editor/SceneReaders.h"

#include "engine/editor/GameMapReader.h"
#include "engine/editor/NodeReader.h"
#include "engine/editor/ParticleReader.h"
#include "engine/editor/SingleNodeReader.h"
#include "engine/editor/SpriteReader.h"

namespace editor {
namespace {

template <class Reader>
NodeReaderProtocol* readerOf()
{
    return Reader::getInstance();
}

const SceneReaderRow kRows[] = {
    {"Node", readerOf<NodeReader>},
    {"SingleNode", readerOf<SingleNodeReader>},
    {"Sprite", readerOf<SpriteReader>},
    {"Particle", readerOf<ParticleReader>},
    {"GameMap", readerOf<GameMapReader>},
};

} // namespace

const SceneReaderRow* sceneReaderRows(size_t* count)
{
    *count = sizeof(kRows) / sizeof(kRows[0]);
    return kRows;
}

} // namespace editor
