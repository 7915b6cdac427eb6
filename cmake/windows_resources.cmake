# SPDX-License-Identifier: MIT
# The Windows side of a program: kt_windows_program(target DESCRIPTION text [GUI]) gives it a
# resource section (the program icon, the version information and the manifest of
# resources/windows, through MinGW's windres as CMake's RC language) and, with GUI, makes it a
# Windows GUI program (no console window; Qt's entry point supplies WinMain). Nothing elsewhere.
if(WIN32)
  enable_language(RC)
  # The copyright line of the licence, as the files' properties show it.
  file(STRINGS ${CMAKE_SOURCE_DIR}/LICENSE kt_rc_copyright REGEX "^Copyright" LIMIT_COUNT 1)
endif()

function(kt_windows_program target)
  cmake_parse_arguments(arg "GUI" "DESCRIPTION" "" ${ARGN})
  if(NOT WIN32)
    return()
  endif()
  if(arg_GUI)
    set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
  endif()
  set(KT_RC_NAME ${target})
  set(KT_RC_DESCRIPTION "${arg_DESCRIPTION}")
  set(KT_RC_PRODUCT "KT40518 Configurator")
  set(KT_RC_COMPANY "Velmor")
  set(KT_RC_COPYRIGHT "${kt_rc_copyright}")
  set(KT_RC_ICON ${CMAKE_SOURCE_DIR}/resources/windows/kt40518.ico)
  set(KT_RC_MANIFEST ${CMAKE_SOURCE_DIR}/resources/windows/kt40518.manifest)
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  configure_file(${CMAKE_SOURCE_DIR}/resources/windows/program.rc.in ${rc} @ONLY)
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${KT_RC_ICON};${KT_RC_MANIFEST}")
  target_sources(${target} PRIVATE ${rc})
endfunction()
