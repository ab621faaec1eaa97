// Bitmap-font files ("font.fnt"), text and binary ("BMF") forms.
#include "engine/text/BMFontConfiguration.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Clearing drops the previous input's file, so "font.fnt" holds only this input's bytes.
    e2d::fuzz::MemoryFiles* files = e2d::fuzz::MemoryFiles::install();
    files->clear();
    files->put("font.fnt", data, size);

    // The parser reads the file through the installed memory files; a null result means the file
    // did not parse.
    e2d::BMFontConfiguration* font = e2d::BMFontConfiguration::create("font.fnt");
    if (font) {
        volatile int sum = font->getCommonHeight();
        // Starting at 0 means the first glyph's kerning lookup pairs character 0 with it.
        uint32_t previous = 0;
        for (const e2d::BMFontDef& def : font->getFontDefs()) {
            sum = sum + def.xAdvance + font->getKerningAmount(previous, def.charID);
            previous = def.charID;
        }
        (void)font->getDescription();
    }
    // Drained after every input, whether or not the font was created.
    e2d::fuzz::drainPool();
    return 0;
}
