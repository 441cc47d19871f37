# Project-wide compile rules. Floating point stays exact: the transfer tables
# must come out entry for entry, which contraction into FMA would break.
add_compile_options(-Wall -Wextra -Werror -ffp-contract=off -fno-fast-math)
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE Release CACHE STRING "" FORCE)
endif()
