#pragma once
#include "hostlib/Plugin.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

// The built importer, loaded once per test program through dlopen, as any
// host loads it.
inline std::shared_ptr<hostlib::Plugin> ThePlugin() {
    static std::shared_ptr<hostlib::Plugin> plugin = [] {
        std::string error;
        auto p = hostlib::Plugin::Load(IMPORTER_PLUGIN_PATH, error);
        if (!p) throw std::runtime_error("cannot load " IMPORTER_PLUGIN_PATH ": " + error);
        return p;
    }();
    return plugin;
}

// A record filled with a pattern, to see which bytes a call wrote.
template <std::size_t N>
std::array<uint8_t, N> Patterned(uint8_t value = 0xA5) {
    std::array<uint8_t, N> a;
    a.fill(value);
    return a;
}

template <std::size_t N>
std::vector<std::size_t> ChangedOffsets(const std::array<uint8_t, N>& before, const std::array<uint8_t, N>& after) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < N; ++i)
        if (before[i] != after[i]) out.push_back(i);
    return out;
}
