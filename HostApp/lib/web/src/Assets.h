#pragma once
#include <cstddef>

// The page's files, built into importhost: nothing is read from disk or
// fetched from elsewhere to show it.
namespace hostlib::dialog::web {

struct Asset {
    const char* data;
    std::size_t size;
    const char* type;
};

const Asset& PageHtml();
const Asset& PageScript();
const Asset& PageStyle();

} // namespace hostlib::dialog::web
