/*
 * Reads and writes the shared choice-state file on one serial queue. read blocks until the queue
 * runs its read, so saves queued earlier are already written. save does its read, merge and write
 * as one queued task.
 */
#include "sdk/ads/VQAdChoiceStateFile.h"

#include "host/runtime/DispatchQueue.h"
#include "host/runtime/Json.h"
#include "sdk/core/SdkFiles.h"
#include "sdk/core/VQTool.h"

#include <future>

using e2d::Value;
using e2d::ValueMap;

const char* const VQAdChoiceStateFile::kFileName = "/currentAdConfig.dat";
const char* const VQAdChoiceStateFile::kRootKey = "currentAdConfig";

namespace {

host::SerialQueue& fileQueue()
{
    // Allocated and never deleted, so the queue is not destroyed at exit while saves may still be
    // queued.
    static host::SerialQueue* queue = new host::SerialQueue("ad choice state");
    return *queue;
}

// The "currentAdConfig" dictionary as the file holds it now.
Value readNow()
{
    ValueMap root;
    if (!sdk::readPlistDictionary(VQAdChoiceStateFile::path(), root)) {
        return Value();
    }
    auto found = root.find(VQAdChoiceStateFile::kRootKey);
    if (found == root.end() || !host::isDictionary(found->second)) {
        return Value();
    }
    return found->second;
}

} // namespace

std::string VQAdChoiceStateFile::path()
{
    return sdk::cachesFilePath(kFileName);
}

Value VQAdChoiceStateFile::read()
{
    auto done = std::make_shared<std::promise<Value>>();
    std::future<Value> result = done->get_future();
    fileQueue().async([done] { done->set_value(readNow()); });
    // Blocks the caller until the queued read has run.
    return result.get();
}

void VQAdChoiceStateFile::save(const std::string& stateKey, const ValueMap& record)
{
    fileQueue().async([stateKey, record] {
        // Merging with the file's current contents inside the task keeps the records that earlier
        // saves wrote for the other kinds.
        Value states = readNow();
        ValueMap merged = states.asValueMap();
        merged[stateKey] = Value(record);
        VQTool::savaConfigWithResustl(Value(std::move(merged)), path(), kRootKey);
    });
}

bool VQAdChoiceStateFile::waitUntilSaved(double realSeconds)
{
    return fileQueue().waitUntilIdle(realSeconds);
}
