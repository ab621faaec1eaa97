/*
 * Answers product lookups from the store script's catalogue after the script's delay, by a task
 * posted on the main loop. A process-wide in-flight list owns each started request until it
 * answers or is cancelled, and the posted task holds the request only weakly. A request must
 * therefore be owned by a shared_ptr before start(), because start() calls shared_from_this().
 */
#include "host/store/ProductsRequest.h"

#include <algorithm>

namespace host {
namespace store {

namespace {

// Requests between start and their answer or cancellation; the list keeps
// them alive (a store that never answers keeps them here until cancelled).
std::vector<std::shared_ptr<ProductsRequest>>& inFlight()
{
    // Never deleted, so the list stays usable for as long as the process runs.
    static auto* requests = new std::vector<std::shared_ptr<ProductsRequest>>();
    return *requests;
}

void forget(ProductsRequest* request)
{
    auto& list = inFlight();
    list.erase(std::remove_if(list.begin(), list.end(), [request](const auto& r) { return r.get() == request; }),
               list.end());
}

} // namespace

ProductsRequest::ProductsRequest(std::set<std::string> productIdentifiers) : _identifiers(std::move(productIdentifiers))
{
}

ProductsRequest::~ProductsRequest() = default;

int ProductsRequest::requestsInFlight()
{
    return static_cast<int>(inFlight().size());
}

void ProductsRequest::cancelAll()
{
    // Iterates over a copy because each cancel() removes its request from the real list.
    auto requests = inFlight();
    for (const auto& request : requests) {
        request->cancel();
    }
}

void ProductsRequest::start()
{
    // A second start() is ignored, as is a start() after an answer or a cancel, because cancel()
    // leaves `_started` set.
    if (_started || _answered) {
        return;
    }
    _started = true;
    inFlight().push_back(shared_from_this());
    double delay = StoreScript::shared().answerDelay();
    // With a negative delay, no task is posted, so only cancel() or cancelAll() removes the
    // request from the list.
    if (delay < 0) {
        // A store that never answers: the request waits until cancelled.
        return;
    }
    std::weak_ptr<ProductsRequest> weak = shared_from_this();
    _pending = MainLoop::main().postAfter(delay, [weak] {
        if (auto request = weak.lock()) {
            request->answer();
        }
    });
}

void ProductsRequest::cancel()
{
    if (_pending) {
        MainLoop::main().cancel(_pending);
        _pending = 0;
    }
    forget(this);
}

void ProductsRequest::answer()
{
    _pending = 0;
    _answered = true;
    ProductsResponse response;
    std::set<std::string> known;
    for (const Product& product : StoreScript::shared().products()) {
        // Products come in the script's order and unknown ids in the set's sorted order. Asking
        // for {"a","b"} from a script listing b then c gives products [b] and invalid ["a"].
        if (_identifiers.count(product.productIdentifier)) {
            response.products.push_back(product);
            known.insert(product.productIdentifier);
        }
    }
    for (const std::string& id : _identifiers) {
        if (!known.count(id)) {
            response.invalidProductIdentifiers.push_back(id);
        }
    }
    // forget() may drop the last owning reference; `keep` holds the request alive until the
    // delegate call returns. If the delegate is gone, the response is dropped.
    std::shared_ptr<ProductsRequest> keep = shared_from_this();
    forget(this);
    if (auto delegate = _delegate.lock()) {
        delegate->productsRequestDidReceiveResponse(*this, response);
    }
}

} // namespace store
} // namespace host
