# Project-wide compile rules. Floating point stays exact: the transfer tables
# must come out entry for entry, which contraction into FMA would break.
add_compile_options(-Wall -Wextra -Werror -ffp-contract=off -fno-fast-math)
# GCC 12 reports -Wrestrict on ordinary std::string concatenation at -O2 and
# above (a known false positive in its inlined char_traits copies).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-restrict)
endif()
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE Release CACHE STRING "" FORCE)
endif()
