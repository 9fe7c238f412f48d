/*
 * Chooses the table of vector pixel rows the process uses, and keeps a per-thread flag for large
 * destinations. detectedRowLevel probes the processor once. rowLevel lowers that result to an
 * atomic cap, and vectorRows uses it to index tables built once, so changing the cap switches
 * tables without probing again. RowsBeyondCache raises the flag while its destination reaches an
 * atomic threshold.
 */
#include "image/raster/VectorRows.h"

#include <atomic>

namespace nuvo::image {

namespace {

RowLevel probeRowLevel()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    // The AVX-512 table checks the processor's features itself, so only its existence is tested
    // here.
    if (avx512RowTable() != nullptr)
        return RowLevel::Avx512;
    if (avx2RowTable() != nullptr && __builtin_cpu_supports("avx2"))
        return RowLevel::Avx2;
    if (sse2RowTable() != nullptr && __builtin_cpu_supports("sse2"))
        return RowLevel::Sse2;
#endif
    return RowLevel::Scalar;
}

std::atomic<int> levelCap{static_cast<int>(RowLevel::Avx512)};

std::atomic<size_t> beyondCacheBytes{size_t(16) << 20};

}  // namespace

RowsBeyondCache::RowsBeyondCache(size_t destinationBytes) : outer_(rowsBeyondCacheNow)
{
    // The enclosing scope's flag was saved first, and this only ever sets it, so a smaller inner
    // scope leaves an outer true flag in place.
    if (destinationBytes >= beyondCacheBytes.load(std::memory_order_relaxed))
        rowsBeyondCacheNow = true;
}

RowsBeyondCache::~RowsBeyondCache()
{
    rowsBeyondCacheNow = outer_;
}

size_t rowsBeyondCacheBytes()
{
    return beyondCacheBytes.load(std::memory_order_relaxed);
}

void setRowsBeyondCacheBytes(size_t bytes)
{
    beyondCacheBytes.store(bytes, std::memory_order_relaxed);
}

const VectorRowTable* avx512RowTable()
{
    static const VectorRowTable* const table = []() -> const VectorRowTable* {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_cpu_init();
        if (avx2RowTable() == nullptr || !__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("avx512f") ||
            !__builtin_cpu_supports("avx512bw"))
            return nullptr;
        // A copy of the AVX2 table, so rows with no AVX-512 form keep their AVX2 entries.
        static VectorRowTable rows = *avx2RowTable();
        return addAvx512Rows(rows) ? &rows : nullptr;
#else
        return nullptr;
#endif
    }();
    return table;
}

RowLevel detectedRowLevel()
{
    static const RowLevel level = probeRowLevel();
    return level;
}

RowLevel rowLevel()
{
    const int cap = levelCap.load(std::memory_order_relaxed);
    const int found = static_cast<int>(detectedRowLevel());
    // Detected Avx2 (2) under the default cap Avx512 (3) gives Avx2; a cap of Sse2 gives Sse2.
    return static_cast<RowLevel>(cap < found ? cap : found);
}

void setRowLevelCap(RowLevel cap)
{
    levelCap.store(static_cast<int>(cap), std::memory_order_relaxed);
}

RowLevel rowLevelCap()
{
    return static_cast<RowLevel>(levelCap.load(std::memory_order_relaxed));
}

const VectorRowTable* vectorRows()
{
    static const VectorRowTable* const tables[4] = {
        nullptr,
        detectedRowLevel() >= RowLevel::Sse2 ? sse2RowTable() : nullptr,
        detectedRowLevel() >= RowLevel::Avx2 ? avx2RowTable() : nullptr,
        detectedRowLevel() >= RowLevel::Avx512 ? avx512RowTable() : nullptr,
    };
    // Index 0 is null, which is the scalar level.
    return tables[static_cast<int>(rowLevel())];
}

}  // namespace nuvo::image
