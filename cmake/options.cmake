# SPDX-License-Identifier: MIT
# One options target for every target of ours: warnings as errors and Qt's safety defines.
add_library(kt_options INTERFACE)
target_compile_options(kt_options INTERFACE -Wall -Wextra -Wpedantic -Werror)
target_compile_definitions(kt_options INTERFACE
  QT_NO_CAST_FROM_ASCII QT_NO_CONTEXTLESS_CONNECT QT_NO_KEYWORDS)
if(KT_SANITIZE)
  target_compile_options(kt_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)
  target_link_options(kt_options INTERFACE -fsanitize=address,undefined)
endif()

# kt_add_core_library(name SOURCES...): a core library of one folder (no widgets).
function(kt_add_core_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC kt_options Qt6::Core pugixml::pugixml)
  set_property(GLOBAL APPEND PROPERTY KT_CORE_LIBS ${name})
endfunction()

# kt_add_gui_library(name SOURCES...): the windows of one folder.
function(kt_add_gui_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC kt_options Qt6::Widgets)
  set_property(GLOBAL APPEND PROPERTY KT_GUI_LIBS ${name})
endfunction()

# kt_add_test(name SOURCES... LIBS libs...): one GoogleTest executable, registered with CTest.
# Every test runs offscreen with a private runtime folder, so windows can be tested without a display.
function(kt_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE kt_options kt_test_support ${T_LIBS} GTest::gtest GTest::gmock)
  target_compile_definitions(${name} PRIVATE KT_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data"
    KT_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;XDG_RUNTIME_DIR=${CMAKE_BINARY_DIR}/xdg-runtime;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp;ASAN_OPTIONS=detect_leaks=1")
endfunction()
