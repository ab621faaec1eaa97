#pragma once
// The fixture of the font tests: the drawing fixture (a GL context, the
// director with its texture cache and event dispatcher), the DejaVu test
// fonts, a temporary folder for the fixtures the tests write, and a check
// that every test gives back each atlas it took from the cache.

#include "tests/engine/scene/DrawFixture.h"
#include "tests/support/PngWriter.h"
#include "tests/support/TempDir.h"

#include "engine/core/Event.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListenerCustom.h"
#include "engine/text/FontAtlas.h"
#include "engine/text/FontAtlasCache.h"

#include <functional>
#include <string>
#include <vector>

namespace e2d::test {

inline const std::string kSansFont = E2D_TEST_FONT_SANS;
inline const std::string kMonoFont = E2D_TEST_FONT_MONO;

// UTF-8 to UTF-16, for tests that spell their texts in UTF-8.
inline std::u16string utf16(const std::string& text)
{
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += static_cast<char16_t>(c);
            ++i;
        } else {
            out += static_cast<char16_t>(((c & 0x1F) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F));
            i += 2;
        }
    }
    return out;
}

class FontFixture : public DrawFixture {
protected:
    explicit FontFixture(int width = 64, int height = 64) : DrawFixture(width, height) {}

    void SetUp() override
    {
        DrawFixture::SetUp();
        if (!HasFatalFailure()) {
            director->getEventDispatcher()->setEnabled(true); // as a GL view would
        }
    }

    void TearDown() override
    {
        drainPool(); // labels made in the test give their atlases back
        EXPECT_EQ(FontAtlasCache::getCachedAtlasCount(), 0u) << "every atlas taken from the cache is given back";
        DrawFixture::TearDown();
    }

    // An RGBA PNG in the temporary folder: `pixel(x, y)` from the top row.
    std::string writeImage(const std::string& name, int width, int height,
                           const std::function<Color4B(int x, int y)>& pixel) const
    {
        std::vector<uint8_t> rgba;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const Color4B c = pixel(x, y);
                rgba.insert(rgba.end(), {c.r, c.g, c.b, c.a});
            }
        }
        EXPECT_TRUE(folder.write(name, "")); // makes the folders on the way
        EXPECT_TRUE(writePng(folder.file(name), rgba.data(), width, height));
        return folder.file(name);
    }

    // Records the font-atlas events the director's dispatcher sends.
    struct AtlasEvents {
        std::vector<std::pair<std::string, void*>> received;
        std::vector<EventListenerCustom*> listeners;

        explicit AtlasEvents(EventDispatcher* dispatcher,
                             const std::function<void(const std::string&, FontAtlas*)>& react = nullptr)
            : _dispatcher(dispatcher)
        {
            for (const char* name : {FontAtlas::CMD_PURGE_FONTATLAS, FontAtlas::CMD_RESET_FONTATLAS}) {
                const std::string eventName = name;
                auto* listener = EventListenerCustom::create(eventName, [this, eventName, react](EventCustom* event) {
                    received.emplace_back(eventName, event->getUserData());
                    if (react) {
                        react(eventName, static_cast<FontAtlas*>(event->getUserData()));
                    }
                });
                dispatcher->addEventListenerWithFixedPriority(listener, 1);
                listeners.push_back(listener);
            }
        }
        ~AtlasEvents()
        {
            for (EventListenerCustom* listener : listeners) {
                _dispatcher->removeEventListener(listener);
            }
        }

    private:
        EventDispatcher* _dispatcher;
    };

    TempDir folder;
};

} // namespace e2d::test
