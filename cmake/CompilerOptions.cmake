# Warnings and sanitizers apply to every target of the project through this interface target.
add_library(vantorel_compile_options INTERFACE)
target_compile_options(vantorel_compile_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
  -Woverloaded-virtual -Wimplicit-fallthrough -Wformat=2)
if(VANTOREL_WERROR)
  target_compile_options(vantorel_compile_options INTERFACE -Werror)
endif()
if(VANTOREL_SANITIZE)
  target_compile_options(vantorel_compile_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(vantorel_compile_options INTERFACE -fsanitize=address,undefined)
  # Main-thread checks (base/MainThreadCheck.h) stay on in a sanitizer build that defines NDEBUG.
  target_compile_definitions(vantorel_compile_options INTERFACE VANTOREL_THREAD_CHECKS)
endif()

# Adds a library target for one source folder, with the project's options.
function(vantorel_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} PRIVATE vantorel_compile_options)
endfunction()

# Adds a GoogleTest executable registered with CTest under one label.
function(vantorel_test name)
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;DEPENDS" ${ARGN})
  if(NOT ARG_LABEL)
    set(ARG_LABEL unit)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} vantorel_test_support GTest::gtest GTest::gmock GTest::gtest_main vantorel_compile_options)
  gtest_discover_tests(${name}
    PROPERTIES LABELS ${ARG_LABEL}
    DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()
