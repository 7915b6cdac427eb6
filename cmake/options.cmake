# SPDX-License-Identifier: MIT
# One options target for every target of ours: the warnings (as errors with KT_WERROR, which CI,
# the scripts that build for tests, packages and Windows, and every preset turn on; a plain
# `scripts/run.sh` build on a newer compiler is not stopped by a new warning) and Qt's safety
# defines.
option(KT_WERROR "Treat every compiler warning as an error" OFF)
add_library(kt_options INTERFACE)
target_compile_options(kt_options INTERFACE -Wall -Wextra -Wpedantic)
if(KT_WERROR)
  target_compile_options(kt_options INTERFACE -Werror)
endif()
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

# What every test runs with: offscreen windows, a private runtime folder (so Qt keeps quiet) and
# the LeakSanitizer suppressions of the libraries below Qt.
set(KT_TEST_ENVIRONMENT
  "QT_QPA_PLATFORM=offscreen"
  "XDG_RUNTIME_DIR=${CMAKE_BINARY_DIR}/xdg-runtime"
  "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp"
  "ASAN_OPTIONS=detect_leaks=1")
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/xdg-runtime)
file(CHMOD ${CMAKE_BINARY_DIR}/xdg-runtime DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

# The CTest labels, one or more on every test:
#   core     the core without a display, fast: the suite to run between edits (ctest --preset dev)
#   gui      windows, offscreen (or on a private X server)
#   broker   against mosquitto brokers the tests start on 127.0.0.1
#   network  packets on loopback or inside network namespaces of the test's own
#   slow     whole-program runs, kill loops and generated cross-checks (seconds to minutes each)
set(KT_TEST_LABEL_SET core gui broker network slow)

# kt_add_test(name SOURCES... LIBS libs... [LABELS labels...]): one GoogleTest executable, its tests
# discovered into CTest. Without LABELS a test that links a window library (*_gui) is labelled gui,
# any other core; kt_test_labels() changes that later.
function(kt_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE kt_options kt_test_support ${T_LIBS} GTest::gtest GTest::gmock)
  target_compile_definitions(${name} PRIVATE KT_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data"
    KT_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  if(NOT T_LABELS)
    set(T_LABELS core)
    foreach(lib IN LISTS T_LIBS)
      if(lib MATCHES "_gui$")
        set(T_LABELS gui)
      endif()
    endforeach()
  endif()
  set_property(TARGET ${name} PROPERTY KT_TEST_LABELS ${T_LABELS})
  set_property(GLOBAL APPEND PROPERTY KT_TEST_TARGETS ${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  # The properties of the discovered tests are set from a file of their own, read by CTest after
  # the list of tests: gtest_discover_tests' PROPERTIES would split a list value (the environment,
  # several labels) into separate properties. The labels are read when the build is generated, so
  # kt_test_labels() may come after this call.
  file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake CONTENT
"if(DEFINED ${name}_TESTS)
  set_tests_properties(\${${name}_TESTS} PROPERTIES
    LABELS \"$<TARGET_PROPERTY:${name},KT_TEST_LABELS>\"
    ENVIRONMENT \"${KT_TEST_ENVIRONMENT}\")
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
  _kt_check_labels_at_end()
endfunction()

# kt_test_labels(name labels...): the labels of a test program of kt_add_test (all its tests) or of
# one test of add_test.
function(kt_test_labels name)
  if(TARGET ${name})
    get_property(discovered TARGET ${name} PROPERTY KT_TEST_LABELS SET)
  endif()
  if(discovered)
    set_property(TARGET ${name} PROPERTY KT_TEST_LABELS ${ARGN})
  else()
    set_tests_properties(${name} PROPERTIES LABELS "${ARGN}")
  endif()
  _kt_check_labels_at_end()
endfunction()

# Every test carries a label of KT_TEST_LABEL_SET, so `ctest -L ...` and the presets see them all:
# checked at the end of each folder that registers tests through kt_add_test or kt_test_labels.
function(_kt_check_labels_at_end)
  get_property(scheduled DIRECTORY PROPERTY KT_LABELS_CHECK_SCHEDULED)
  if(NOT scheduled)
    set_property(DIRECTORY PROPERTY KT_LABELS_CHECK_SCHEDULED TRUE)
    cmake_language(DEFER CALL _kt_check_labels_here)
  endif()
endfunction()

function(_kt_check_labels_here)
  set(unlabelled)
  get_property(targets GLOBAL PROPERTY KT_TEST_TARGETS)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test IN LISTS targets tests)
    if(test IN_LIST targets)
      get_property(labels TARGET ${test} PROPERTY KT_TEST_LABELS)
    else()
      get_test_property(${test} LABELS labels)
    endif()
    set(known FALSE)
    foreach(label IN LISTS labels)
      if(label IN_LIST KT_TEST_LABEL_SET)
        set(known TRUE)
      endif()
    endforeach()
    if(NOT known)
      list(APPEND unlabelled "${test}")
    endif()
  endforeach()
  if(unlabelled)
    list(JOIN unlabelled ", " text)
    list(JOIN KT_TEST_LABEL_SET ", " known)
    message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}: tests without a label of ${known}: ${text}. "
      "Give them one with kt_test_labels(NAME LABEL...).")
  endif()
endfunction()
