// Interfaces of everything saved in a context file: holders append one
// self-delimiting record each; summarizers contribute one named summary item.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace nuvo::io {
class InputStream;
class OutputStream;
} // namespace nuvo::io

namespace qel {

class ContextHolder {
public:
    virtual ~ContextHolder() = default;
    // The new-game state.
    virtual bool resetContext() = 0;
    // The reset that comes right before a load; the load that follows decides
    // what the reset lets go of. The plain reset unless a holder owns files
    // that the loaded record may name again.
    virtual bool resetContextForLoad() { return resetContext(); }
    virtual void saveContext(nuvo::io::OutputStream& out) = 0;
    // False, or an IOException, for a record that cannot be taken.
    virtual bool loadContext(nuvo::io::InputStream& in) = 0;
    // Called on every holder once all records are loaded.
    virtual bool afterLoadContext() { return true; }
};

class ContextSummaryItem {
public:
    virtual ~ContextSummaryItem() = default;
};

using ContextSummaryItemPtr = std::shared_ptr<ContextSummaryItem>;

class ContextSummarizer {
public:
    virtual ~ContextSummarizer() = default;
    virtual std::string getName() const = 0;
    virtual uint16_t getVersion() const = 0;
    virtual uint16_t getRevision() const = 0;
    // Exact byte count of the next writePayload.
    virtual uint32_t getPayloadSize() const = 0;
    virtual void writePayload(nuvo::io::OutputStream& out) = 0;
    // Reads exactly one payload; null when it cannot be used.
    virtual ContextSummaryItemPtr readItem(nuvo::io::InputStream& in) = 0;
    virtual ContextSummaryItemPtr getCurrentItem() = 0;
};

// Summary items in file order.
using ContextSummary = std::vector<std::pair<std::string, ContextSummaryItemPtr>>;

} // namespace qel
