if(IMPORTER_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(IMPORTER_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Debian's oneTBB is not built for ThreadSanitizer, so that build runs the
# executors on the plain std::thread pool instead.
if(IMPORTER_SANITIZE STREQUAL "thread")
  set(PLATFORM_WITH_TBB OFF)
else()
  # Off by default: at the same frame rate the std::thread pool spends less
  # core time spinning and switches context far less often.
  option(PLATFORM_WITH_TBB "run executors on oneTBB (else on the std::thread pool)" OFF)
endif()

# ThreadSanitizer does not see fences: Asio's handler fences give way to the
# scheduler's own lock, which orders a handler posted from another thread.
if(IMPORTER_SANITIZE STREQUAL "thread")
  add_compile_definitions(BOOST_ASIO_DISABLE_FENCED_BLOCK)
endif()
