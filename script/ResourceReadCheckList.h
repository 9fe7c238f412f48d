// Which of the scenario's resources were ever used, one bit per resource index,
// saved in the system context by name so that it survives a new resource order.
#pragma once

#include "script/ContextHolder.h"

#include <cstdint>
#include <vector>

namespace qel {

class ZetReader;

class ResourceReadCheckList : public ContextHolder {
public:
    // Rebuilds at once.
    explicit ResourceReadCheckList(ZetReader* zetReader);

    // As many clear bits as the reader has resources now.
    void rebuild();
    void noteRead(int32_t index);
    void markAllRead();
    bool isRead(int32_t index) const;
    int32_t getCount() const { return count_; }

    bool resetContext() override;
    // The names of the read resources in index order, ended by an empty string.
    void saveContext(nuvo::io::OutputStream& out) override;
    bool loadContext(nuvo::io::InputStream& in) override;

    static constexpr uint32_t kMaxNameLength = 1048576;

private:
    ZetReader* zetReader_;
    std::vector<bool> bits_;
    int32_t count_ = 0;
};

} // namespace qel
