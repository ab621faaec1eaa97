/*
 * Checks the host's device queries against the process they run in: machine and system names come
 * from uname until set, the language code from LANG, the advertising identifier from a file in the
 * caches directory, orientation changes from a notice on the default notification center, and the
 * URL opener from web schemes plus those declared or registered. All of these are process-wide, so
 * several tests set a value back afterwards, either with an empty setter or with reset().
 */
#include "host/device/DeviceInfo.h"
#include "host/device/URLOpener.h"
#include "host/runtime/Bundle.h"
#include "host/runtime/NotificationCenter.h"
#include "host/runtime/Paths.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/utsname.h>

#include <cctype>
#include <cstdlib>
#include <fstream>

namespace {

TEST(DeviceInfoTest, MachineAndSystemComeFromUnameUnlessSet)
{
    // Zero-initialised and then filled by uname; its machine, sysname and release fields are what
    // the queries must give while nothing is set.
    struct utsname names {};
    ASSERT_EQ(uname(&names), 0);
    EXPECT_EQ(host::device::machine(), names.machine);
    EXPECT_EQ(host::device::systemName(), names.sysname);
    EXPECT_EQ(host::device::systemVersion(), names.release);
    host::device::setMachine("iPhone6,2");
    host::device::setSystem("iOS", "7.1");
    EXPECT_EQ(host::device::machine(), "iPhone6,2");
    EXPECT_EQ(host::device::systemName() + " " + host::device::systemVersion(), "iOS 7.1");
    // Empty values take the overrides back, so machine() again gives uname's answer.
    host::device::setMachine("");
    host::device::setSystem("", "");
    EXPECT_EQ(host::device::machine(), names.machine);
}

TEST(DeviceInfoTest, LanguageIsTheLocalesLanguagePart)
{
    // The code is the part of LANG before '_' or '.' (from "zh_CN.UTF-8" it is "zh"; from "fr",
    // with neither, it is "fr"), and "C" and "POSIX" both give "en".
    struct Case {
        const char* lang;
        const char* code;
    } cases[] = {{"zh_CN.UTF-8", "zh"}, {"en_GB", "en"}, {"C", "en"}, {"POSIX", "en"}, {"fr", "fr"}};
    // POSIX gives LC_ALL and LC_MESSAGES precedence over LANG, so both are cleared before LANG
    // alone is set for each case.
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    for (const Case& c : cases) {
        setenv("LANG", c.lang, 1);
        EXPECT_EQ(host::device::languageCode(), c.code) << c.lang;
    }
    // An explicit code wins over LANG; setting it back to empty afterwards follows the same form
    // the first test uses to drop its overrides.
    host::device::setLanguageCode("ja");
    EXPECT_EQ(host::device::languageCode(), "ja");
    host::device::setLanguageCode("");
}

TEST(DeviceInfoTest, AdvertisingIdentifierIsMadeOnceAndKeptOwnerOnly)
{
    e2d::test::TempDir temp;
    // Points the caches directory at a fresh folder, so the identifier file starts out absent.
    host::paths::setCachesDirectory(temp.path());
    host::device::forgetAdvertisingIdentifier();
    std::string id = host::device::advertisingIdentifier();
    // 36 characters is the UUID text form: 32 hex digits and four dashes. The loop checks only
    // which characters appear, and lowercase hex fails it.
    ASSERT_EQ(id.size(), 36u);
    for (char c : id) {
        EXPECT_TRUE(c == '-' || std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F')) << id;
    }
    struct stat st {};
    ASSERT_EQ(stat(temp.file("AdvertisingIdentifier").c_str(), &st), 0);
    // Only the permission bits are compared: 0600 is read and write for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A new run (nothing in memory) reads the same identifier back.
    host::device::forgetAdvertisingIdentifier();
    EXPECT_EQ(host::device::advertisingIdentifier(), id);
    // A damaged file is replaced by a fresh identifier.
    std::ofstream(temp.file("AdvertisingIdentifier")) << "not a uuid\n";
    host::device::forgetAdvertisingIdentifier();
    std::string fresh = host::device::advertisingIdentifier();
    EXPECT_EQ(fresh.size(), 36u);
    EXPECT_NE(fresh, id);
}

TEST(DeviceInfoTest, OrientationChangesPostTheNotice)
{
    int heard = 0;
    // Only the address of this int is used, as the key that removeObserver takes.
    int observer = 0;
    host::NotificationCenter::defaultCenter().addObserver(&observer, host::kOrientationDidChangeNotification,
                                                          [&](const host::Notification&) { ++heard; });
    host::device::setOrientation(host::DeviceOrientation::LandscapeLeft);
    // Three calls with two changes among them give heard == 2.
    host::device::setOrientation(host::DeviceOrientation::LandscapeLeft); // no change, no notice
    host::device::setOrientation(host::DeviceOrientation::FaceUp);
    // Removed before the checks, so that the lambda holding a reference to `heard` is not kept by
    // the center after the test ends.
    host::NotificationCenter::defaultCenter().removeObserver(&observer);
    EXPECT_EQ(heard, 2);
    EXPECT_EQ(host::device::orientation(), host::DeviceOrientation::FaceUp);
    EXPECT_EQ(host::device::networkType(), 5); // Wi-Fi unless set
}

TEST(URLOpenerTest, OpensWebAndDeclaredSchemesAndRecordsEveryAttempt)
{
    host::urls::reset();
    host::BundleInfo info;
    info.urlSchemes = {"VQPay"};
    host::bundle::setInfo(info);
    host::urls::registerScheme("weixin");
    struct Case {
        const char* url;
        bool can;
    } cases[] = {
        {"https://example.test/page", true}, {"HTTP://example.test", true}, {"vqpay://result?code=0", true},
        {"weixin://app/pay", true},          {"alipay://pay", false},       {"-http://x", false},
        {"no scheme here", false},           {"", false},                  {"file:///etc/passwd", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host::urls::canOpenURL(c.url), c.can) << c.url;
        // openURL answers as canOpenURL does, and every call is recorded whether or not it opens,
        // so the record holds all nine cases in order.
        EXPECT_EQ(host::urls::openURL(c.url), c.can) << c.url;
    }
    EXPECT_EQ(host::urls::openedURLs().size(), sizeof(cases) / sizeof(cases[0]));
    EXPECT_EQ(host::urls::openedURLs().front(), "https://example.test/page");
    host::urls::reset();
    // reset() also drops schemes added with registerScheme.
    EXPECT_FALSE(host::urls::canOpenURL("weixin://app/pay"));
}

} // namespace
