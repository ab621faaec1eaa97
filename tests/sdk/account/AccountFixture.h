#pragma once
// The account SDK's test bed: a stand-in of the maker's servers on the
// loopback address, a bundle whose account.json names it, a caches folder and
// user defaults in the test's temporary folder, a key window with a root view
// controller, a fresh main loop, and every log line kept for inspection.

#include "host/runtime/Json.h"
#include "host/runtime/Log.h"
#include "host/runtime/NotificationCenter.h"
#include "host/device/DeviceInfo.h"
#include "host/ui/ProgressHUD.h"
#include "host/ui/Window.h"
#include "sdk/account/VQAccount.h"
#include "sdk/account/VQBuoyManager.h"
#include "sdk/account/VQItools.h"
#include "tests/support/SdkTestBed.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace account_test {

using e2d::Value;
using e2d::ValueMap;
using e2d::ValueVector;
using e2d::test::MakerReply;
using e2d::test::MakerRequest;
using e2d::test::MakerServer;
using e2d::test::MakerServers;

// Remembers every delegate callback and the thread it came on.
class RecordingDelegate : public VQAccountDelegate {
public:
    void LoginSuccessCallBack(const Value& reply) override { note("login", reply); }
    void RegisterSuccess(const Value& reply) override { note("register", reply); }
    void CenterDidShowCallBack() override { note("centerShow", Value()); }
    void CenterDidCloseCallBack() override { note("centerClose", Value()); }
    void LogOffCallBack() override { note("logoff", Value()); }

    std::vector<std::string> calls() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _calls;
    }
    bool allOnMainThread() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _allOnMain;
    }

private:
    void note(const char* name, const Value&)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _calls.push_back(name);
        _allOnMain = _allOnMain && host::MainLoop::main().isMainThread();
    }
    mutable std::mutex _mutex;
    std::vector<std::string> _calls;
    bool _allOnMain = true;
};

class AccountFixture : public e2d::test::SdkTestBed {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SdkTestBed::SetUp());
        ASSERT_TRUE(servers.writeAccountBundle(resources));
        host::ui::Screen::main().setBounds(host::ui::Rect(0, 0, 568, 320));
        host::ui::Application::shared().reset();
        host::ui::ProgressHUD::clearHistory();
        host::device::setIdiom(host::InterfaceIdiom::Phone);
        host::device::setOrientation(host::DeviceOrientation::LandscapeRight);
        VQAccount::resetForTesting();
        VQItools::resetForTesting();
        VQBuoyManager::sharedManager().resetForTesting();

        window = std::make_shared<host::ui::Window>(host::ui::Screen::main().bounds());
        root = std::make_shared<host::ui::ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        logCapture.clear(); // what the test itself logs
    }

    void TearDown() override
    {
        // Let work still running on the pool finish before the fixture goes.
        drain();
        VQBuoyManager::sharedManager().resetForTesting();
        VQItools::resetForTesting();
        VQAccount::resetForTesting();
        host::ui::Application::shared().reset();
        SdkTestBed::TearDown();
    }

    // Writes "/user.dat" as the login screen leaves it after a login.
    void storeLogin(const std::string& name, const std::string& session)
    {
        ValueMap record{{"user", Value(ValueMap{{"a", Value(name)}})},
                        {"session", Value(ValueMap{{"a", Value(session)}})}};
        ASSERT_TRUE(VQItools::savaConfigWithResustl(Value(record), VQItools::cachesPath("/user.dat"), "user"));
    }

    std::shared_ptr<host::ui::Window> window;
    std::shared_ptr<host::ui::ViewController> root;
};

} // namespace account_test
