/*
 * Runs in-app purchases through the store's payment queue. initial() registers as the queue's
 * observer, reads the cached product ids and requests those store products, with a timer that
 * reports a start failure if no answer has come. payWithProduct packs the order into the payment's
 * applicationUsername through orderString. Queue updates send each transaction, by its state, to
 * verification, failure or restore handling; each rebuilds the order with parseOrderString and
 * fills a record with verifyProduct. Purchased transactions go to the pay server with their base64
 * receipt. A process-wide Handled set, shared by every channel object, stops any transaction id
 * from being checked or reported twice.
 */
#include "sdk/core/VQPayApple.h"

#include "engine/core/Base64.h"
#include "host/http/HttpTypes.h"
#include "host/runtime/Json.h"
#include "host/runtime/Log.h"
#include "host/runtime/MainLoop.h"
#include "sdk/core/SdkFiles.h"
#include "sdk/core/SdkRequests.h"
#include "sdk/core/VQPay.h"

#include <cstdlib>
#include <set>

using e2d::Value;
using e2d::ValueMap;
using host::store::PaymentQueue;
using host::store::PaymentTransaction;
using host::store::TransactionState;

// Serves both as the receipt check's URL path and as the label handed to sendPayRequest.
const char* const VQPayApple::kVerifyPath = "/vq/online/channel/payCallBack/appstore";

namespace {

// Written for every absent order value and read back as none by isNil.
const char* const kNull = "(null)";
// The order string's keys, in order.
const char* const kOrderKeys[] = {"vqappid",  "productId",   "amount",         "orderId",
                                  "appVersion", "uid",       "pid",            "extension",
                                  "productName", "channelOrderId", "productDesc", "callBackUrl"};
// The fields the receipt check sends.
const char* const kCheckedFields[] = {"vqappid", "productId", "amount", "orderId", "appVersion"};

// Transactions this process has in hand or has reported, across channel
// objects (a later start makes a new channel that the queue tells again).
struct Handled {
    std::set<std::string> checking;  // purchased, receipt check out
    std::set<std::string> done;      // reported and finished
    std::set<std::string> uncheckable; // purchased without receipt or fields, reported once
};

Handled& handled()
{
    // Allocated once and never deleted, so the sets outlive every channel object; resetForTesting
    // clears all three.
    static Handled* h = new Handled();
    return *h;
}

// Copies the value under the key, or gives none when the key is absent; an empty value still
// counts as present.
std::optional<std::string> field(const VQPayApple::OrderFields& fields, const char* key)
{
    auto found = fields.find(key);
    if (found == fields.end()) {
        return std::nullopt;
    }
    return found->second;
}

// For order fields that are themselves none (an order string that did not parse) this gives none
// for every key.
std::optional<std::string> field(const std::optional<VQPayApple::OrderFields>& fields, const char* key)
{
    return fields ? field(*fields, key) : std::nullopt;
}

// The encoder allocates the output buffer, and it is released here with free. A null buffer gives
// an empty string, which verifyPruchase treats as an incomplete check.
std::string base64(const std::string& bytes)
{
    char* encoded = nullptr;
    int length = e2d::base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()),
                                   static_cast<unsigned int>(bytes.size()), &encoded);
    std::string text = encoded ? std::string(encoded, static_cast<size_t>(length)) : std::string();
    std::free(encoded);
    return text;
}

// A present value is percent-encoded; an absent one becomes the literal "(null)".
std::string encoded(const std::optional<std::string>& value)
{
    return value ? host::http::percentEncode(*value) : std::string(kNull);
}

} // namespace

const VQPayChannelClass& VQPayApple::channelClass()
{
    // A function-local static, built on first use; its factory makes a fresh channel on each call.
    static const VQPayChannelClass cls("VQPayApple", [] { return std::make_shared<VQPayApple>(); });
    return cls;
}

void VQPayApple::resetForTesting()
{
    handled().checking.clear();
    handled().done.clear();
    handled().uncheckable.clear();
}

VQPayApple::~VQPayApple()
{
    // Stops queue notifications and any pending products request before the channel goes away.
    PaymentQueue::defaultQueue().removeTransactionObserver(this);
    if (_request) {
        _request->cancel();
    }
}

std::shared_ptr<VQPayApple> VQPayApple::self()
{
    // Needs the channel to be held by a shared_ptr already, since it goes through
    // shared_from_this.
    return std::static_pointer_cast<VQPayApple>(shared_from_this());
}

void VQPayApple::observeQueue()
{
    // Keeps the channel from registering twice when both initial and restoreCompleted run.
    if (!_observing) {
        _observing = true;
        PaymentQueue::defaultQueue().addTransactionObserver(self());
    }
}

void VQPayApple::reportStartFailure(const char* text, int code)
{
    // Before initWithPayParam sets vqpay, start failures are dropped.
    if (vqpay) {
        vqpay->PayInitDidFailed(VQError{text, code});
    }
}

// --- Start -----------------------------------------------------------------

void VQPayApple::initial()
{
    // Sent as the channelid query parameter of every receipt check.
    channelid = std::string("200");
    observeQueue();
    const host::store::TransactionList& waiting = PaymentQueue::defaultQueue().transactions();
    // Only the front of the queue is looked at here, and only when it is already purchased.
    if (!waiting.empty() && waiting.front()->transactionState() == TransactionState::Purchased) {
        host::sdkLog("上一次支付未完成");
        verifyPruchase(waiting.front());
    }
    // Cleared so that the timer below reports a failure unless a products response arrives first.
    isInitFinished = false;
    startAccount();
    if (!PaymentQueue::canMakePayments()) {
        host::sdkLog("== 失败，用户禁止应用内付费购买.");
        reportStartFailure("== user not open iap", -4);
        return;
    }
    ValueMap file;
    // Entries without a text payCode are skipped in ids. productIdArr keeps every entry so a
    // restore can map store ids back, but it is only replaced when the list is non-empty.
    sdk::readPlistDictionary(sdk::cachesFilePath(VQPay::kProductIdsFile), file);
    const Value list = host::member(Value(file), "ProductIds");
    ids.clear();
    if (list.getType() == Value::Type::VECTOR && !list.asValueVector().empty()) {
        productIdArr = list.asValueVector();
        for (const Value& entry : productIdArr) {
            if (std::optional<std::string> code = host::optionalString(host::member(entry, "payCode"))) {
                ids.push_back(*code);
            }
        }
    }
    // With no ids there is nothing to request: the code is -1 and no request or timer is started.
    if (ids.empty()) {
        reportStartFailure("== get init config fail", -1);
        return;
    }
    // The set drops duplicate ids.
    _request = std::make_shared<host::store::ProductsRequest>(std::set<std::string>(ids.begin(), ids.end()));
    _request->setDelegate(self());
    _request->start();
    // The timer holds only a weak pointer, so if the channel is gone by then, nothing is reported.
    std::weak_ptr<VQPayApple> weak = self();
    host::MainLoop::main().postAfter(kInitTimeout, [weak] {
        if (auto channel = weak.lock()) {
            channel->PayInitOvertime();
        }
    });
}

void VQPayApple::PayInitOvertime()
{
    // Reports only if no products response came within kInitTimeout (15 seconds). A later response
    // still sets products and reports success.
    if (!isInitFinished) {
        reportStartFailure("== Init Overtime, please check network", -6);
    }
}

void VQPayApple::productsRequestDidReceiveResponse(host::store::ProductsRequest&,
                                                   const host::store::ProductsResponse& response)
{
    isInitFinished = true;
    // products is replaced only by a non-empty response. An empty response after an earlier
    // success keeps the old list and reports nothing; with no list at all it reports -2.
    if (!response.products.empty()) {
        products = response.products;
        e2d::ValueVector identifiers;
        for (const host::store::Product& p : products) {
            identifiers.push_back(Value(p.productIdentifier));
        }
        host::sdkLog("== pay init success");
        if (vqpay) {
            vqpay->test();
            vqpay->PayInitDidFinished(identifiers);
        }
    }
    if (products.empty()) {
        reportStartFailure("== Init billing list is nil ", -2);
        host::sdkLog("== pay init fail");
    }
}

// --- Purchase --------------------------------------------------------------

std::string VQPayApple::orderString(const VQPayParams& record) const
{
    // These follow kOrderKeys index by index. Key "productId" carries the store id pId and key
    // "pid" carries the game's numeric productId, so with pId "gem60" and productId 12 the string
    // holds "productId=gem60" and "pid=12".
    const std::optional<std::string> values[] = {
        appid,        pId,       amount,       orderId, appVersion,         record.uid,
        productId,    record.extension, record.productName, record.channelOrderId, record.productDesc,
        record.callBackUrl};
    std::string text;
    // Twelve keys pair with twelve values; a new key needs a value at the same index. An absent
    // uid gives "uid=(null)".
    for (size_t i = 0; i < sizeof(kOrderKeys) / sizeof(kOrderKeys[0]); ++i) {
        if (i > 0) {
            text += '&';
        }
        text += kOrderKeys[i];
        text += '=';
        text += encoded(values[i]);
    }
    return text;
}

void VQPayApple::payWithProduct(const VQPayParamsPtr& record)
{
    if (!record) {
        return;
    }
    // These members feed orderString and recordFor. They are set before the checks, so even a
    // failed call leaves them describing the latest purchase.
    product = record;
    amount = record->price;
    productId = std::to_string(record->productId);
    pId = record->payId;
    orderId = record->orderId;
    if (products.empty()) {
        host::sdkLog("== 初始化失败");
        // Purchases made before any products loaded fail with kNoProducts.
        record->resultState = VQPayParams::kNoProducts;
        if (vqpay) {
            vqpay->payFailedWithProduct(record);
        }
        return;
    }
    // Without a store id the record is reported with the resultState it came in with.
    if (!pId) {
        host::sdkLog("== 购买产品id不能为空");
        if (vqpay) {
            vqpay->payFailedWithProduct(record);
        }
        return;
    }
    const host::store::Product* chosen = nullptr;
    // A linear search; if an identifier appears twice, the last match wins.
    for (const host::store::Product& p : products) {
        if (p.productIdentifier == *pId) {
            chosen = &p;
        }
    }
    if (!chosen) {
        // Nothing the store sells: reported as a purchase without a store id.
        host::sdkLog("== the store sells no product %s", pId->c_str());
        if (vqpay) {
            vqpay->payFailedWithProduct(record);
        }
        return;
    }
    host::store::Payment payment;
    payment.productIdentifier = chosen->productIdentifier;
    // The whole order rides with the payment, so verification and restore can rebuild it from the
    // transaction alone.
    payment.applicationUsername = orderString(*record);
    PaymentQueue::defaultQueue().addPayment(payment);
}

void VQPayApple::paymentQueueUpdatedTransactions(PaymentQueue&, const host::store::TransactionList& transactions)
{
    for (const auto& transaction : transactions) {
        const char* id = transaction->payment().productIdentifier.c_str();
        host::sdkLog("== %s 正在购买 ", id);
        // Purchasing and Deferred transactions are left untouched until a later update.
        switch (transaction->transactionState()) {
        case TransactionState::Purchasing:
            break;
        case TransactionState::Purchased:
            host::sdkLog("== %s 已购买", id);
            verifyPruchase(transaction);
            break;
        case TransactionState::Failed:
            host::sdkLog("== %s 交易失败", id);
            payFailedWithTransaction(transaction);
            break;
        case TransactionState::Restored:
            host::sdkLog("== %s 交易恢复", id);
            payRestoredWithTransaction(transaction);
            break;
        case TransactionState::Deferred:
            host::sdkLog("== %s 状态不确定", id);
            break;
        default:
            host::sdkLog("== %s 交易异常", id);
            break;
        }
    }
}

VQPayParamsPtr VQPayApple::recordFor(const OrderFields& fields) const
{
    auto order = fields.find("orderId");
    // Matches on order id only, so outcomes of other orders never overwrite the purchase in hand.
    if (product && order != fields.end() && product->orderId && *product->orderId == order->second) {
        return product;
    }
    return nullptr;
}

void VQPayApple::payFailedWithTransaction(const std::shared_ptr<PaymentTransaction>& transaction)
{
    const std::string& id = transaction->transactionIdentifier();
    if (handled().done.count(id)) {
        return;
    }
    // Marked done before reporting, so a repeated Failed update is reported once.
    handled().done.insert(id);
    std::optional<OrderFields> fields = getprams(*transaction);
    // When the order string does not parse, the purchase in hand is reused, and verifyProduct then
    // blanks all of its fields except extension.
    VQPayParamsPtr record = verifyProduct(fields, fields ? recordFor(*fields) : product);
    record->resultState = VQPayParams::kStoreFailed;
    if (vqpay) {
        vqpay->payFailedWithProduct(record);
    }
    PaymentQueue::defaultQueue().finishTransaction(transaction);
}

void VQPayApple::verifyPruchase(const std::shared_ptr<PaymentTransaction>& transaction)
{
    const std::string& id = transaction->transactionIdentifier();
    // Skips a transaction that is already reported or has a check in flight, so the check in
    // initial and a queue update cannot post twice.
    if (handled().done.count(id) || handled().checking.count(id)) {
        return;
    }
    std::optional<OrderFields> fields = getprams(*transaction);
    if (!fields) {
        // Not one of ours: nothing to check it against.
        handled().done.insert(id);
        // Finished without any report to the game.
        PaymentQueue::defaultQueue().finishTransaction(transaction);
        return;
    }
    std::string receipt = base64(transaction->transactionReceipt());
    // A complete check needs non-empty receipt bytes, a non-empty encoding and all five checked
    // fields. SeververifyPruchaseWithData reads those fields with at() and relies on this.
    bool complete = !transaction->transactionReceipt().empty() && !receipt.empty();
    for (const char* key : kCheckedFields) {
        complete = complete && fields->count(key);
    }
    if (!complete) {
        // Kept in the queue for a later check; the game hears once that it
        // is not confirmed.
        if (!handled().uncheckable.insert(id).second) {
            return;
        }
        host::sdkLog("== %s 验证错误, no receipt or order fields", field(fields, "orderId").value_or(kNull).c_str());
        VQPayParamsPtr record = verifyProduct(fields, recordFor(*fields));
        record->resultState = VQPayParams::kServerSilent;
        if (vqpay) {
            vqpay->payFailedWithProduct(record);
        }
        return;
    }
    SeververifyPruchaseWithData(*fields, transaction, receipt);
}

void VQPayApple::SeververifyPruchaseWithData(const OrderFields& fields,
                                             const std::shared_ptr<PaymentTransaction>& transaction,
                                             const std::string& receipt)
{
    // Copied because the reply callback captures it.
    const std::string id = transaction->transactionIdentifier();
    // Set before the request so updates during the round trip are ignored; the callback erases it
    // in every case.
    handled().checking.insert(id);
    // Missing appid or channelid go out as empty strings.
    std::string query = host::http::withQuery(kVerifyPath, {{"vqappid", appid.value_or(std::string())},
                                                            {"channelid", channelid.value_or(std::string())}});
    ValueMap body;
    for (const char* key : kCheckedFields) {
        body[key] = Value(fields.at(key));
    }
    body["receipt"] = Value(receipt);
    host::http::Request request = sdk::jsonPost(sdk::payServerURL(query), Value(body), kVerifyTimeout);
    std::weak_ptr<VQPayApple> weak = self();
    // The reply's "resultCode", when it is JSON and has one.
    auto takeCode = [](const sdk::Reply& reply) -> std::optional<int> {
        const Value& code = host::member(reply.json, "resultCode");
        if (!reply.parsed || code.getType() == Value::Type::NONE) {
            return std::nullopt;
        }
        return host::intValue(code);
    };
    sdk::sendPayRequest(request, kVerifyPath, takeCode, [weak, fields, transaction, id](std::optional<int> code) {
        // Erased first, even when the channel no longer exists.
        handled().checking.erase(id);
        auto channel = weak.lock();
        if (!channel) {
            return; // a later start's channel checks it again
        }
        std::string order = field(fields, "orderId").value_or(kNull);
        VQPayParamsPtr record = verifyProduct(fields, channel->recordFor(fields));
        // With no code the id does not enter done, so the next check of this transaction posts
        // again.
        if (!code) {
            host::sdkLog("== %s 验证错误,网络不太给力", order.c_str());
            record->resultState = VQPayParams::kServerSilent;
            if (channel->vqpay) {
                channel->vqpay->payFailedWithProduct(record);
            }
            return; // stays in the queue
        }
        // Any code marks the id done: 0 confirms, any other value refuses, and in both cases the
        // transaction is finished.
        handled().done.insert(id);
        if (*code == 0) {
            host::sdkLog("== %s 验证成功", order.c_str());
            record->resultState = VQPayParams::kConfirmed;
            if (channel->vqpay) {
                channel->vqpay->paySuccessWithProduct(record);
            }
        } else {
            host::sdkLog("== %s 验证失败", order.c_str());
            record->resultState = VQPayParams::kRefused;
            if (channel->vqpay) {
                channel->vqpay->payFailedWithProduct(record);
            }
        }
        PaymentQueue::defaultQueue().finishTransaction(transaction);
    });
}

// --- Restore ---------------------------------------------------------------

void VQPayApple::payRestoredWithTransaction(const std::shared_ptr<PaymentTransaction>& transaction)
{
    const std::string& id = transaction->transactionIdentifier();
    if (handled().done.count(id)) {
        return;
    }
    // Marked done before reporting, so each restored transaction is reported once.
    handled().done.insert(id);
    std::optional<OrderFields> fields = getprams(*transaction);
    // Tells isrestore that at least one restored transaction arrived before its timer fired.
    isRestore = true;
    // Each restored purchase gets a record of its own, starting from the
    // restore's record.
    VQPayParamsPtr record = verifyProduct(fields, restoreExtra ? std::make_shared<VQPayParams>(*restoreExtra)
                                                               : nullptr);
    // Used when the order string lacked pid or productId. A productIdArr entry whose payCode
    // equals the store id supplies productid and price: for store id "gem60" and entry {payCode
    // "gem60", productid 3, price "600"} the record gets 3 and "600". payId becomes the store id
    // whether or not an entry matched.
    if (record->productId == 0 || !record->payId) {
        const std::string& storeId = transaction->payment().productIdentifier;
        for (const Value& entry : productIdArr) {
            if (host::optionalString(host::member(entry, "payCode")) == storeId) {
                record->productId = host::intValue(host::member(entry, "productid"));
                record->price = host::optionalString(host::member(entry, "price"));
                if (!record->extension && restoreExtra && restoreExtra->extension) {
                    record->extension = restoreExtra->extension;
                }
            }
        }
        record->payId = storeId;
    }
    record->resultState = VQPayParams::kRestored;
    if (vqpay) {
        vqpay->paySuccessWithProduct(record);
    }
    PaymentQueue::defaultQueue().finishTransaction(transaction);
}

bool VQPayApple::restoreCompleted(const VQPayParamsPtr& record)
{
    // Cleared so the timer can tell whether any restored transaction came in.
    isRestore = false;
    restoreExtra = record;
    PaymentQueue::defaultQueue().restoreCompletedTransactions();
    observeQueue();
    std::weak_ptr<VQPayApple> weak = self();
    // After kRestoreTimeout (20 seconds), isrestore reports if nothing was restored.
    host::MainLoop::main().postAfter(kRestoreTimeout, [weak] {
        if (auto channel = weak.lock()) {
            channel->isrestore();
        }
    });
    return true;
}

void VQPayApple::isrestore()
{
    if (isRestore) {
        return;
    }
    // When a restore record was given, this writes kNothingRestored into restoreExtra itself.
    VQPayParamsPtr record = restoreExtra ? restoreExtra : std::make_shared<VQPayParams>();
    record->productId = VQPayParams::kNothingRestored;
    if (vqpay) {
        vqpay->payFailedWithProduct(record);
    }
}

void VQPayApple::RegisterSuccess(const Value& reply)
{
    // Relays the account SDK's message to the delegate.
    if (delegate) {
        delegate->RegisterSuccess(reply);
    }
}

// --- Order fields ------------------------------------------------------------

std::optional<VQPayApple::OrderFields> VQPayApple::getprams(const PaymentTransaction& transaction)
{
    return parseOrderString(transaction.payment().applicationUsername);
}

std::optional<VQPayApple::OrderFields> VQPayApple::parseOrderString(const std::string& text)
{
    // Splits on every '&', keeping empty parts, so "" gives one part and therefore none.
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t end = text.find('&', start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    if (parts.size() < 4) {
        return std::nullopt;
    }
    OrderFields fields;
    for (const std::string& part : parts) {
        // Splits at the first '=' so a value may contain '='. A repeated key keeps its last value.
        // For example, "a=1&b=2&c&d=x%3D" has four parts; c is skipped and d becomes "x=".
        size_t equals = part.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        fields[part.substr(0, equals)] = host::http::percentDecode(part.substr(equals + 1));
    }
    return fields;
}

std::optional<std::string> VQPayApple::isNil(const std::string& text)
{
    if (text == kNull) {
        return std::nullopt;
    }
    return text;
}

VQPayParamsPtr VQPayApple::verifyProduct(const std::optional<OrderFields>& fields, const VQPayParamsPtr& given)
{
    // Fields are written in place, so a given record (the purchase in hand or a restore copy)
    // changes too. Absent keys set none, or 0 for productId.
    VQPayParamsPtr record = given ? given : std::make_shared<VQPayParams>();
    auto nilAware = [&](const char* key) -> std::optional<std::string> {
        std::optional<std::string> value = field(fields, key);
        return value ? isNil(*value) : std::nullopt;
    };
    std::optional<std::string> pid = field(fields, "pid");
    // For example, pid "12" gives 12.
    record->productId = pid ? host::intValue(Value(*pid)) : 0;
    // payId, price and orderId skip isNil, so a "(null)" there stays literal text.
    record->payId = field(fields, "productId");
    record->price = field(fields, "amount");
    record->orderId = field(fields, "orderId");
    record->uid = nilAware("uid");
    record->productName = nilAware("productName");
    record->productDesc = nilAware("productDesc");
    record->callBackUrl = nilAware("callBackUrl");
    record->channelOrderId = nilAware("channelOrderId");
    // extension is replaced only when the key exists, so otherwise the caller's extension
    // survives.
    if (fields && fields->count("extension")) {
        record->extension = nilAware("extension");
    }
    return record;
}
