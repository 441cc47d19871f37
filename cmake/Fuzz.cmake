# The fuzz build (preset "fuzz" includes this right after project()): the
# whole tree instrumented for libFuzzer with ASan and UBSan. The sanitizer
# runtime is the shared one, because the plug-in is a module linked with
# -z defs that the fuzz programs load with dlopen.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "the fuzz build needs clang (clang++-14)")
endif()
set(IMPORTER_FUZZ ON)
# Sized operator delete, which GCC provides by default and the platform uses.
add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:-fsized-deallocation>")
add_compile_options(
  "$<$<COMPILE_LANGUAGE:CXX>:-fsanitize=fuzzer-no-link,address,undefined;-fno-sanitize-recover=undefined;-fno-omit-frame-pointer>")
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.asan-x86_64.so
  OUTPUT_VARIABLE FUZZ_ASAN_RUNTIME OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(FUZZ_ASAN_RUNTIME_DIR "${FUZZ_ASAN_RUNTIME}" DIRECTORY)
add_link_options(-fsanitize=address,undefined -shared-libasan "-Wl,-rpath,${FUZZ_ASAN_RUNTIME_DIR}")
# libFuzzer itself, linked by the fuzz programs by hand: with
# -fsanitize=fuzzer this clang puts the C++ library ahead of the sanitizer
# runtime, which must come first among a program's libraries.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.fuzzer-x86_64.a
  OUTPUT_VARIABLE FUZZ_LIBFUZZER OUTPUT_STRIP_TRAILING_WHITESPACE)
