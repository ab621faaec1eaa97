#pragma once
// CsbDocumentConverter: turns a scene written in the editor's XML form into
// the bytes of a flatbuffers scene file (".csb"), through the readers' own
// XML conversions. The document has this shape:
//
//   <SceneFile>
//     <Node Name="Scene" ...>                 one node element, named after
//       <Size X="960" Y="640" />              its class, with the attributes
//       <Children>                            and elements its reader
//         <Sprite Name="moon" ActionTag="2">  converts; "Children" holds the
//           <FileData Path="moon.png" />      child node elements in order
//         </Sprite>
//         <ProjectNode Name="stars"><FileData Path="Twinkle.csd" /></ProjectNode>
//       </Children>
//     </Node>
//     <Animation Duration="120" Speed="1">    the timeline action (optional)
//       <Timeline ActionTag="2" Property="Position">
//         <Frame FrameIndex="0" Tween="False" X="0" Y="0" />
//       </Timeline>
//     </Animation>
//     <AnimationList>                         named ranges (optional)
//       <AnimationInfo Name="Start" StartIndex="0" EndIndex="60" />
//     </AnimationList>
//   </SceneFile>
//
// A document whose root element is a node element is a scene without a
// timeline. A frame's value depends on its timeline's property: "Position",
// "Scale", "RotationSkew" and "AnchorPoint" take "X" and "Y"; "CColor" takes
// "A", "R", "G" and "B"; "Alpha" and "ZOrder" an integer "Value";
// "VisibleForFrame" a boolean "Value" ("True"); "FrameEvent" a text "Value";
// "FileData" a "TextureFile" resource element ("Path", "Type", "Plist");
// "ActionValue" "InnerActionType", "CurrentAnimationName" and
// "SingleFrameIndex". "Tween" is true unless it reads otherwise than "True".
// "Speed" is 1 when absent (a timeline of speed 0 never moves).
//
// Main thread only (the readers' conversions share the serialiser's state).

#include <cstdint>
#include <string>
#include <vector>

namespace editor {

class CsbDocumentConverter {
public:
    // The scene file of the document `xml`. False, with the reason in
    // `error`, when the text is no such document: not XML, no node element,
    // a class no reader converts, a timeline property no frame kind serves.
    static bool convert(const std::string& xml, std::vector<uint8_t>& bytes, std::string& error);
};

} // namespace editor
