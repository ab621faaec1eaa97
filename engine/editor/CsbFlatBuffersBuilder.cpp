/*
 * Holds the shared state that the readers' XML conversions use. The singleton's constructor
 * registers the reader classes with the object factory. A simulator flag changes how resource
 * types map, and a list collects atlas plist name offsets as resource elements are converted.
 * createResourceData reads one resource element's attributes and writes a CsbResourceData table
 * into the caller's builder.
 */
#include "engine/editor/CsbFlatBuffersBuilder.h"

#include "engine/core/ObjectFactory.h"
#include "engine/editor/ArmatureNodeReader.h"
#include "engine/editor/CsbSchema_generated.h"
#include "engine/editor/ButtonReader.h"
#include "engine/editor/CheckBoxReader.h"
#include "engine/editor/GameMapReader.h"
#include "engine/editor/ImageViewReader.h"
#include "engine/editor/LayoutReader.h"
#include "engine/editor/ListViewReader.h"
#include "engine/editor/LoadingBarReader.h"
#include "engine/editor/NodeReader.h"
#include "engine/editor/PageViewReader.h"
#include "engine/editor/ParticleReader.h"
#include "engine/editor/ScrollViewReader.h"
#include "engine/editor/SingleNodeReader.h"
#include "engine/editor/SliderReader.h"
#include "engine/editor/SpriteReader.h"
#include "engine/editor/TextAtlasReader.h"
#include "engine/editor/TextBMFontReader.h"
#include "engine/editor/TextFieldReader.h"
#include "engine/editor/TextReader.h"

#include <tinyxml2.h>

#include <cstring>
#include <new>

namespace editor {

CsbFlatBuffersBuilder* CsbFlatBuffersBuilder::getInstance()
{
    // The instance is made once, on the first call, and is never deleted. If the nothrow
    // allocation failed, this null would be returned on every call.
    static CsbFlatBuffersBuilder* const instance = new (std::nothrow) CsbFlatBuffersBuilder();
    return instance;
}

CsbFlatBuffersBuilder::CsbFlatBuffersBuilder()
{
    // Making an entry registers it; the factory keeps a copy (or the entry
    // registered first under the name).
    using e2d::ObjectFactory;
    const ObjectFactory::TypeEntry readers[] = {
        {"NodeReader", &NodeReader::createInstance},
        {"SingleNodeReader", &SingleNodeReader::createInstance},
        {"SpriteReader", &SpriteReader::createInstance},
        {"ParticleReader", &ParticleReader::createInstance},
        {"GameMapReader", &GameMapReader::createInstance},
        {"ButtonReader", &ButtonReader::createInstance},
        {"CheckBoxReader", &CheckBoxReader::createInstance},
        {"ImageViewReader", &ImageViewReader::createInstance},
        {"TextBMFontReader", &TextBMFontReader::createInstance},
        {"TextReader", &TextReader::createInstance},
        {"TextFieldReader", &TextFieldReader::createInstance},
        {"TextAtlasReader", &TextAtlasReader::createInstance},
        {"LoadingBarReader", &LoadingBarReader::createInstance},
        {"SliderReader", &SliderReader::createInstance},
        {"LayoutReader", &LayoutReader::createInstance},
        {"ScrollViewReader", &ScrollViewReader::createInstance},
        {"PageViewReader", &PageViewReader::createInstance},
        {"ListViewReader", &ListViewReader::createInstance},
        {"ArmatureNodeReader", &ArmatureNodeReader::createInstance},
    };
    (void)readers;
}

int CsbFlatBuffersBuilder::getResourceType(const std::string& key) const
{
    // Normal and Default are plain files in either mode.
    if (key == "Normal" || key == "Default") {
        return 0;
    }
    // Outside simulator mode, MarkedSubImage falls through to 1 like every other text, including
    // an empty one.
    if (_isSimulator && key == "MarkedSubImage") {
        return 0;
    }
    return 1;
}

flatbuffers::Offset<CsbResourceData> CsbFlatBuffersBuilder::createResourceData(const tinyxml2::XMLElement* element,
                                                                               flatbuffers::FlatBufferBuilder* builder,
                                                                               bool keepType, bool recordAtlas)
{
    std::string path, plistFile;
    int resourceType = 0;
    // A null element skips the loop entirely, which writes an empty path and plist with type 0.
    for (const tinyxml2::XMLAttribute* attribute = element ? element->FirstAttribute() : nullptr; attribute;
         attribute = attribute->Next()) {
        const char* name = attribute->Name();
        if (std::strcmp(name, "Path") == 0) {
            path = attribute->Value();
        } else if (std::strcmp(name, "Type") == 0) {
            // Without keepType, any Type value is written as 0. The resource then counts as a
            // file, and its plist is not recorded.
            resourceType = keepType ? getResourceType(attribute->Value()) : 0;
        } else if (std::strcmp(name, "Plist") == 0) {
            plistFile = attribute->Value();
        }
    }
    // The plist string is created even when empty, because its offset goes into the table and, for
    // atlas resources, into the shared list too.
    auto plistOffset = builder->CreateString(plistFile);
    if (resourceType == 1 && recordAtlas) {
        // Recorded offsets refer to the builder passed in here and have no meaning for any other
        // builder.
        recordAtlasFile(plistOffset);
    }
    auto pathOffset = builder->CreateString(path);
    // Both strings are created before CreateCsbResourceData starts its table, as the builder
    // requires.
    return CreateCsbResourceData(*builder, pathOffset, plistOffset, resourceType);
}

} // namespace editor
