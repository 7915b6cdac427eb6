# SPDX-License-Identifier: MIT
# The product's one version: project(KT40518 VERSION MAJOR.MINOR.PATCH) in the top CMakeLists.
# The package takes it as it is (dist/CMakeLists.txt); the programs read it from the generated
# header kt_version.h, and src/common/product_info.h derives from it the design's version text
# ("1.000": one digit, a point, three digits) that the documents carry and the version check
# compares, checking at compile time that the version fits that form.
configure_file(${CMAKE_SOURCE_DIR}/cmake/kt_version.h.in ${CMAKE_BINARY_DIR}/generated/kt_version.h @ONLY)
target_include_directories(kt_options INTERFACE ${CMAKE_BINARY_DIR}/generated)
