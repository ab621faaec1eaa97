#pragma once
// ProductsRequest: asks the store stand-in for the products with a set of
// identifiers. start() sends it; the store answers on the main loop after the
// script's answer delay (or never, when the script says so) with the products
// it sells among those asked for, in the order it lists them, and the asked
// identifiers it does not know. The request holds its delegate weakly and
// is kept alive by the store until it has answered (or been cancelled).
// Main thread only.

#include "host/runtime/MainLoop.h"
#include "host/store/StoreScript.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace host {
namespace store {

struct ProductsResponse {
    std::vector<Product> products;
    std::vector<std::string> invalidProductIdentifiers;
};

class ProductsRequest;

class ProductsRequestDelegate {
public:
    virtual ~ProductsRequestDelegate() = default;
    virtual void productsRequestDidReceiveResponse(ProductsRequest& request, const ProductsResponse& response) = 0;
};

class ProductsRequest : public std::enable_shared_from_this<ProductsRequest> {
public:
    explicit ProductsRequest(std::set<std::string> productIdentifiers);
    ~ProductsRequest();
    ProductsRequest(const ProductsRequest&) = delete;
    ProductsRequest& operator=(const ProductsRequest&) = delete;

    void setDelegate(const std::weak_ptr<ProductsRequestDelegate>& delegate) { _delegate = delegate; }
    const std::set<std::string>& productIdentifiers() const { return _identifiers; }

    void start();
    // No answer comes after this.
    void cancel();
    bool isAnswered() const { return _answered; }

    // Requests started that have not answered yet, and their cancellation (tests).
    static int requestsInFlight();
    static void cancelAll();

private:
    void answer();

    std::set<std::string> _identifiers;
    std::weak_ptr<ProductsRequestDelegate> _delegate;
    TaskId _pending = 0;
    bool _started = false;
    bool _answered = false;
};

} // namespace store
} // namespace host
