#pragma once
// The account screens driven as a player drives them: AccountFixture with a
// delegate that records callbacks, fingers (taps and drags injected into the
// key window) and typing into text fields, against the loopback account
// service.

#include "AccountFixture.h"

#include "host/ui/Keyboard.h"
#include "host/ui/TextField.h"
#include "host/ui/TouchInjector.h"

namespace account_test {

class ScreensFixture : public AccountFixture {
protected:
    void SetUp() override
    {
        AccountFixture::SetUp();
        host::ui::keyboard::reset();
        delegate = std::make_shared<RecordingDelegate>();
        setUpAccount();
    }
    void setUpAccount()
    {
        VQAccount::sharedAccount().setDelegate(delegate);
        VQAccount::sharedAccount().setRootVc(root);
        VQAccount::sharedAccount().setupWithAppKey("app-7");
    }
    // The account facade of a new process: the next login request is its first.
    void newProcess()
    {
        VQItools::sharedItools().onClick(5);
        VQAccount::resetForTesting();
        setUpAccount();
    }
    // Lets the 2-second notices go (they lie over the screen, taking touches).
    void letNoticesGo() { host::MainLoop::main().advance(2.0); }
    void TearDown() override
    {
        host::ui::keyboard::reset();
        AccountFixture::TearDown();
    }

    // The account screens as VQAccount::login shows them.
    void openScreens()
    {
        VQAccount::sharedAccount().login();
        host::MainLoop::main().runPending();
    }
    template <class Screen>
    Screen* shown()
    {
        return dynamic_cast<Screen*>(VQItools::sharedItools().currentVC());
    }

    // A tap at the centre of `view`, through the window.
    void tap(const host::ui::View* view)
    {
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(finger.tapView(view)) << view->describe();
    }
    // Taps the field (it takes the keyboard) and types `text` into it.
    void type(host::ui::TextField* field, const std::string& text)
    {
        ASSERT_NE(field, nullptr);
        tap(field);
        ASSERT_TRUE(field->isFirstResponder()) << field->describe();
        field->typeText(text);
    }
    // Clears the field, then types.
    void retype(host::ui::TextField* field, const std::string& text)
    {
        ASSERT_NE(field, nullptr);
        field->setText(std::string());
        type(field, text);
    }

    // The texts of the HUDs shown so far, oldest first.
    static std::vector<std::string> hudTexts()
    {
        std::vector<std::string> texts;
        for (const auto& record : host::ui::ProgressHUD::history()) {
            texts.push_back(record.text);
        }
        return texts;
    }
    static bool hudShown(const std::string& text)
    {
        for (const std::string& shownText : hudTexts()) {
            if (shownText == text) {
                return true;
            }
        }
        return false;
    }
    // Waits until a HUD with `text` has been shown.
    bool waitForHud(const std::string& text)
    {
        return drive([&] { return hudShown(text); });
    }
    size_t requestsTo(int endpoint) const
    {
        return servers.requests(MakerServer::Account, MakerServers::accountPath(endpoint)).size();
    }
    MakerRequest lastRequestTo(int endpoint) const
    {
        auto seen = servers.requests(MakerServer::Account, MakerServers::accountPath(endpoint));
        return seen.empty() ? MakerRequest() : seen.back();
    }
    bool waitForRequest(int endpoint, size_t count = 1)
    {
        return drive([&] { return requestsTo(endpoint) >= count; });
    }

    host::UserDefaults& defaults() { return host::UserDefaults::standard(); }
    ValueVector savedAccounts() { return VQItools::sharedItools().Accounts(); }

    std::shared_ptr<RecordingDelegate> delegate;
    host::ui::TouchInjector finger;
};

} // namespace account_test
