#pragma once
// SliderReader: builds sliders (ui::Slider, class name "Slider") from the
// editor's three export forms: the bar, the three ball images and the
// progress bar, the percent, the display state, and, in the JSON and
// binary-tree forms, nine-slice with the bar's length. An image that cannot
// be found gives the slider a "<name> missed" label instead.
//
// Singleton, registered as "SliderReader". Main thread only.

#include "engine/editor/ReaderSingleton.h"
#include "engine/editor/WidgetReader.h"

namespace editor {

class SliderReader : public ReaderInstance<SliderReader, WidgetReader> {
public:
    // With nine-slice on the slider is "length" (290 by default) wide.
    void setPropsFromJsonDictionary(e2d::ui::Widget* widget, const rapidjson::Value& options) override;
    // A record without "percent" keeps the slider's.
    void setPropsFromBinary(e2d::ui::Widget* widget, const CsbTreeLoader* loader, const CsbTreeNode* node) override;
    // A CsbSliderOptions table; an element without "PercentInfo" writes 0.
    flatbuffers::Offset<flatbuffers::Table> createOptionsWithFlatBuffers(
        const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) override;
    // `options` is a CsbSliderOptions table (without a percent, 50); the
    // percent is set before any image is loaded.
    void setPropsWithFlatBuffers(e2d::Node* node, const flatbuffers::Table* options) override;
    // A slider (autoreleased) with the options applied.
    e2d::Node* createNodeWithFlatBuffers(const flatbuffers::Table* options) override;

protected:
    SliderReader() = default;
    template <class Reader>
    friend Reader* readerSingleton();
};

} // namespace editor
