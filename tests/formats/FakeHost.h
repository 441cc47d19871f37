#pragma once
// A minimal host for in-process tests: the standard parameter record, the
// services record and the memory function table, with blocks it can refuse
// and a log of what the importer asked for.
#include "protocol/HostRecords.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fakehost {

class FakeHost {
public:
    FakeHost() {
        current_ = this;
        memory_.newPtr = &NewPtr;
        memory_.disposePtr = nullptr;  // the importer never calls it
        memory_.getPtrSize = &GetPtrSize;
        services_.memoryTable = &memory_;
        stdParams_.services = &services_;
    }
    ~FakeHost() { current_ = nullptr; }
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    void* StdParams() { return &stdParams_; }

    // A block as the host hands a stored record back: its size is the
    // stored size.
    char* Block(const void* bytes, std::size_t size) {
        char* b = Allocate(static_cast<uint32_t>(size));
        if (size != 0) std::memcpy(b, bytes, size);
        return b;
    }
    bool Owns(const char* block) const { return blocks_.count(block) != 0; }
    int32_t SizeOf(const char* block) const { return static_cast<int32_t>(blocks_.at(block)); }

    // Switches.
    bool refuseNewPtr = false;
    bool dirtyNewBlocks = false;  // new blocks full of 0xAB instead of zero
    void RemoveNewPtr() { memory_.newPtr = nullptr; }
    void RemoveGetPtrSize() { memory_.getPtrSize = nullptr; }

    // What the importer did, in order: "new <size>" and "size".
    std::vector<std::string> calls;

private:
    static char* NewPtr(uint32_t size) {
        current_->calls.push_back("new " + std::to_string(size));
        if (current_->refuseNewPtr) return nullptr;
        char* b = current_->Allocate(size);
        if (current_->dirtyNewBlocks) std::memset(b, 0xAB, size);
        return b;
    }
    static int32_t GetPtrSize(char* block) {
        current_->calls.push_back("size");
        return current_->SizeOf(block);
    }
    char* Allocate(uint32_t size) {
        // At least one byte, so every block has its own address.
        auto storage = std::make_unique<char[]>(size == 0 ? 1 : size);
        char* address = storage.get();
        blocks_[address] = size;
        owned_.push_back(std::move(storage));
        return address;
    }

    static inline FakeHost* current_ = nullptr;
    hostrec::StdParamsLayout stdParams_{};
    hostrec::ServicesLayout services_{};
    hostrec::MemoryTableLayout memory_{};
    std::vector<std::unique_ptr<char[]>> owned_;
    std::map<const char*, uint32_t> blocks_;  // sizes by address
};

} // namespace fakehost
