#pragma once
// SocialPaymentClient: the stand-in of the social payment service's client
// library. The game registers its app id with it (the id doubles as the URL
// scheme the social app returns with), then sends pay requests (partner id,
// prepay id, nonce, time stamp, package, signature); a request opens the
// social app (an "e2dsocialapp://pay?..." URL through host::urls) and is
// recorded. The app answers by opening the game with
// "<app id>://pay/?errCode=<n>&returnKey=", which the game hands to
// handleOpenURL: a URL of the registered app id is read into a pay response
// for the delegate (error code 0 = paid) and handled; any other URL is not.
//
// Tests script whether registration works and whether the social app is
// there to take requests; finishPayment plays the app returning, through
// the open-URL hook, as coming from kAppIdentifier.
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

namespace host {
namespace payment {

struct SocialPayRequest {
    std::string partnerId;
    std::string prepayId;
    std::string nonceStr;
    uint32_t timeStamp = 0;
    std::string package;
    std::string sign;
};

// What the social app answered.
struct SocialResponse {
    enum class Kind { Pay, Other };
    Kind kind = Kind::Other;
    int errCode = 0;
    std::string errStr;
};

class SocialPaymentDelegate {
public:
    virtual ~SocialPaymentDelegate() = default;
    // A request from the social app (nothing in the game sends one).
    virtual void onSocialRequest() {}
    virtual void onSocialResponse(const SocialResponse& response) = 0;
};

class SocialPaymentClient {
public:
    static const char* const kAppIdentifier;
    static const char* const kAppScheme;
    static const char* const kPayHost; // "pay"

    static SocialPaymentClient& shared();

    // True when registered; an empty app id, or a client told to refuse,
    // registers nothing. A later registration replaces the earlier one.
    bool registerApp(const std::string& appId, const std::string& description);
    const std::string& registeredAppId() const { return _appId; }
    const std::string& registeredDescription() const { return _description; }
    // True when the social app was opened with the request: the client must
    // be registered and the app present.
    bool sendPayRequest(const SocialPayRequest& request);
    // Reads a URL the social app opened the game with; see above.
    bool handleOpenURL(const std::string& url, SocialPaymentDelegate* delegate);

    // Scripting (tests): registration refused, the social app missing.
    void setRegistrationWorks(bool works) { _registrationWorks = works; }
    void setAppInstalled(bool installed) { _appInstalled = installed; }
    // The requests the app was opened with, oldest first.
    const std::vector<SocialPayRequest>& requests() const { return _requests; }
    static std::string resultURL(const std::string& appId, int errCode);
    // The social app returns with `errCode` (answers the game's handler's
    // answer; false when nothing is registered).
    bool finishPayment(int errCode);
    // Unregistered, requests forgotten, registration and app present (tests).
    void reset();

private:
    SocialPaymentClient() = default;

    std::string _appId;
    std::string _description;
    bool _registrationWorks = true;
    bool _appInstalled = true;
    std::vector<SocialPayRequest> _requests;
};

} // namespace payment
} // namespace host
