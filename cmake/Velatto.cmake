# Shared build helpers: warnings, sanitizer variants and the test registration used by every folder.

set(VELATTO_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
                     -Wcast-align -Woverloaded-virtual -Wnull-dereference -Wformat=2)
if(VELATTO_WERROR)
  list(APPEND VELATTO_WARNINGS -Werror)
endif()
# The sanitized copies only run tests: -O1 and line tables are what the sanitizers' reports need,
# and they compile much faster than the release flags with full debug information.
set(VELATTO_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer
                            -fno-sanitize-recover=all -O1 -g1)

function(velatto_warnings target)
  target_compile_options(${target} PRIVATE ${VELATTO_WARNINGS})
endfunction()

function(velatto_sanitize target)
  target_compile_options(${target} PRIVATE ${VELATTO_SANITIZER_FLAGS})
  target_link_options(${target} PRIVATE -fsanitize=address,undefined)
endfunction()

# Core sources are collected from every folder of app/ into one global list so the library can be
# built twice (plain and sanitized) from the same files.
function(velatto_core_sources)
  foreach(src IN LISTS ARGN)
    get_filename_component(abs ${src} ABSOLUTE)
    set_property(GLOBAL APPEND PROPERTY VELATTO_CORE_SOURCES ${abs})
  endforeach()
endfunction()

# Data files compiled into the core as Qt resources, under ":/velatto/<path relative to app/>".
function(velatto_core_resources)
  foreach(file IN LISTS ARGN)
    get_filename_component(abs ${file} ABSOLUTE)
    set_property(GLOBAL APPEND PROPERTY VELATTO_CORE_RESOURCES ${abs})
  endforeach()
endfunction()

# velatto_add_gtest(<name> SOURCES ... [LIBS ...] [LABELS ...] [FIXTURES ...] [ENVIRONMENT ...]
#                  [RESOURCE_LOCK ...] [PLAIN_ONLY])
# Builds a GoogleTest executable against the core and registers it with ctest; with
# VELATTO_SANITIZED_TESTS a second copy runs against the sanitized core. PLAIN_ONLY suites test
# code outside the core (the host, the local backend's gateway) that is never built sanitized, so
# a sanitized copy would only instrument the test itself.
function(velatto_add_gtest name)
  cmake_parse_arguments(T "PLAIN_ONLY" "" "SOURCES;LIBS;LABELS;FIXTURES;ENVIRONMENT;RESOURCE_LOCK"
                        ${ARGN})
  set(variants plain)
  if(VELATTO_SANITIZED_TESTS AND NOT T_PLAIN_ONLY)
    list(APPEND variants asan)
  endif()
  foreach(variant IN LISTS variants)
    if(variant STREQUAL "plain")
      set(exe ${name})
      set(core velatto_core velatto_test_doubles)
    else()
      set(exe ${name}_asan)
      set(core velatto_core_asan velatto_test_doubles_asan)
    endif()
    add_executable(${exe} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/test_main.cpp)
    target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
    target_link_libraries(${exe} PRIVATE ${core} ${T_LIBS} Qt6::Gui GTest::gtest GTest::gmock)
    set_target_properties(${exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
    # Larger suites parse Qt and GoogleTest once (each executable has its own header: their flags
    # differ by the Qt modules they link).
    list(LENGTH T_SOURCES source_count)
    if(source_count GREATER_EQUAL 6)
      target_precompile_headers(${exe} PRIVATE <QtCore> <QtNetwork> <gtest/gtest.h>
                                <gmock/gmock.h>)
    endif()
    velatto_warnings(${exe})
    if(variant STREQUAL "asan")
      velatto_sanitize(${exe})
    endif()
    add_test(NAME ${exe} COMMAND ${exe})
    set(labels cpp ${T_LABELS})
    if(variant STREQUAL "asan")
      list(APPEND labels sanitized)
    endif()
    set_tests_properties(${exe} PROPERTIES LABELS "${labels}" TIMEOUT 300)
    set(env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
            UBSAN_OPTIONS=print_stacktrace=1 ${T_ENVIRONMENT})
    set_tests_properties(${exe} PROPERTIES ENVIRONMENT "${env}")
    if(T_FIXTURES)
      set_tests_properties(${exe} PROPERTIES FIXTURES_REQUIRED "${T_FIXTURES}")
    endif()
    if(T_RESOURCE_LOCK)
      set_tests_properties(${exe} PROPERTIES RESOURCE_LOCK "${T_RESOURCE_LOCK}")
    endif()
  endforeach()
endfunction()
