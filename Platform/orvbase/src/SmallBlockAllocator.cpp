#include "orvbase/SmallBlockAllocator.h"

#include "orvbase/detail/AddressPoison.h"
#include "orvbase/detail/Immortal.h"

#include <array>
#include <cstddef>
#include <memory>
#include <mutex>
#include <new>

namespace orvcore::utility {

namespace {

// Size classes in steps of 16 bytes, so every block keeps operator new's
// alignment; larger requests go straight to operator new.
constexpr std::size_t kStep = 16;
constexpr std::size_t kLargestClassed = 256;
constexpr std::size_t kClassCount = kLargestClassed / kStep;
// Bytes each class keeps for reuse; beyond that blocks go back to the heap.
constexpr std::size_t kKeptPerClass = 256 * 1024;

struct FreeBlock {
    FreeBlock* next;
};

struct SizeClass {
    std::mutex mutex;
    FreeBlock* head = nullptr;
    std::size_t count = 0;
};

std::array<SizeClass, kClassCount>& Classes() {
    static detail::Immortal<std::array<SizeClass, kClassCount>> classes;
    return classes.value;
}

// 0 and 1..16 bytes share the first class.
std::size_t ClassIndex(std::size_t bytes) { return bytes == 0 ? 0 : (bytes - 1) / kStep; }
std::size_t ClassBytes(std::size_t index) { return (index + 1) * kStep; }

} // namespace

void* SmallBlockAllocator::Allocate(std::size_t bytes) {
    if (bytes > kLargestClassed) return ::operator new(bytes);
    const std::size_t index = ClassIndex(bytes);
    SizeClass& sizeClass = Classes()[index];
    {
        std::lock_guard lock(sizeClass.mutex);
        if (FreeBlock* block = sizeClass.head) {
            detail::UnpoisonBlock(block, ClassBytes(index));
            sizeClass.head = block->next;
            --sizeClass.count;
            return block;
        }
    }
    return ::operator new(ClassBytes(index));
}

void SmallBlockAllocator::Dispose(void* block, std::size_t bytes) noexcept {
    if (block == nullptr) return;
    if (bytes > kLargestClassed) {
        ::operator delete(block, bytes);
        return;
    }
    const std::size_t index = ClassIndex(bytes);
    const std::size_t blockBytes = ClassBytes(index);
    SizeClass& sizeClass = Classes()[index];
    {
        std::lock_guard lock(sizeClass.mutex);
        if ((sizeClass.count + 1) * blockBytes <= kKeptPerClass) {
            sizeClass.head = std::construct_at(static_cast<FreeBlock*>(block), FreeBlock{sizeClass.head});
            ++sizeClass.count;
            // The link stays readable: leak checkers skip marked memory and
            // would take the blocks behind it for leaks.
            detail::PoisonBlock(static_cast<char*>(block) + sizeof(FreeBlock), blockBytes - sizeof(FreeBlock));
            return;
        }
    }
    ::operator delete(block, blockBytes);
}

} // namespace orvcore::utility
