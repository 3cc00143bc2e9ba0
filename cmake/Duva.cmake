# Build helpers shared by every folder.

# Adds every immediate sub-folder of DIR that has a CMakeLists.txt, in name order.
function(duva_add_subdirs dir)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${dir} ${dir}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${dir}/${child} AND EXISTS ${dir}/${child}/CMakeLists.txt)
      add_subdirectory(${dir}/${child})
    endif()
  endforeach()
endfunction()

# Shared objects must resolve every symbol at link time. Not in a fuzzing build: there the
# coverage hooks live in the fuzzer's runtime, which only the fuzz programs carry.
function(duva_no_undefined name)
  if(NOT DUVA_FUZZ)
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()

# duva_apart(file ...): files of the current folder (names without .cpp) that are compiled on
# their own, outside the folder's shared unit (DUVA_UNITY in CMakeLists.txt): for a file whose
# file-scope names (`using namespace`, helpers) cannot live beside those of the others.
function(duva_apart)
  foreach(f ${ARGN})
    set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/${f}.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
endfunction()

# duva_library(NAME [SHARED] [EXPORT_MACRO M] DEPS ...): a library of the .cpp files in the
# current folder. Static unless SHARED; shared ones hide everything not marked exported.
function(duva_library name)
  cmake_parse_arguments(L "SHARED" "OUTPUT_NAME" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(L_SHARED)
    add_library(${name} SHARED ${srcs})
    set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    duva_no_undefined(${name})
  else()
    add_library(${name} STATIC ${srcs})
  endif()
  if(L_OUTPUT_NAME)
    set_target_properties(${name} PROPERTIES OUTPUT_NAME ${L_OUTPUT_NAME})
  endif()
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${L_DEPS} PRIVATE ${L_PRIVATE_DEPS})
endfunction()

# Headers precompiled for the test programs (tests/support, test_pch and test_pch_qt) and the
# Qt dialog libraries that are compiled file by file: most of the time of such a unit goes into
# reading them.
set(DUVA_STD_PCH <algorithm> <atomic> <chrono> <cstdint> <cstdlib> <cstring> <functional> <map> <memory>
  <mutex> <optional> <set> <string> <string_view> <thread> <utility> <vector>)
set(DUVA_TEST_PCH <gtest/gtest.h> <gmock/gmock.h> ${DUVA_STD_PCH})
set(DUVA_QT_PCH <QApplication> <QColor> <QFont> <QImage> <QPainter> <QPixmap> <QString> <QTimer> <QWidget>)

# Test files to build, as <folder below tests/>/<file without .cpp> (e.g. net/manager_test);
# empty builds every one. The ThreadSanitizer build of scripts/test.sh builds only its own.
set(DUVA_TEST_ONLY "" CACHE STRING "Only these test files (a list of <folder below tests/>/<file>_test)")

# One GoogleTest program per test folder, of all its *_test.cpp files (new ones join at the next
# build), named <test folder with _>_tests (tests/engine/syncmgr: engine_syncmgr_tests) and
# linked with `libs`. A file that replaces the global operator new or delete (which would then
# hold for every test of the program) makes a program of its own, <test folder with _>_<file>.
# CTest runs each test on its own, with `env` added to the test environment and T_LABELS on
# every test. Tests of the files named in T_DISK_HEAVY (file names without .cpp) write and flush
# much, or wait on flushes of others: CTest never runs two of them at once. T_NEEDS: targets the
# tests run (programs, loaded libraries), built before them.
# Leaves to the folder's CMakeLists.txt (for duva_test_needs) DUVA_TEST_PREFIX, DUVA_TEST_FILES
# (the files in the folder's program) and DUVA_TEST_OWN (those with a program of their own).
function(_duva_test_program libs env automoc)
  cmake_parse_arguments(T "" "" "DISK_HEAVY;LABELS;NEEDS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" prefix ${rel})
  set(shared "")
  set(shared_bases "")
  set(shared_heavy "")
  set(own_bases "")
  foreach(t ${tests})
    get_filename_component(base ${t} NAME_WE)
    if(DUVA_TEST_ONLY AND NOT "${rel}/${base}" IN_LIST DUVA_TEST_ONLY)
      continue()
    endif()
    set(heavy "")
    if(base IN_LIST T_DISK_HEAVY)
      _duva_test_suites(${t} heavy)
    endif()
    file(STRINGS ${t} replaces REGEX "^[ \t]*void[ \t]*\\*[ \t]*operator[ \t]+new[ \t]*\\(|^[ \t]*void[ \t]+operator[ \t]+delete[ \t]*\\(")
    if(replaces)
      list(APPEND own_bases ${base})
      _duva_test_exe(${prefix}_${base} "${t}" "${libs}" "${env}" ${automoc} "${heavy}" "${T_LABELS}" "${T_NEEDS}")
    else()
      list(APPEND shared ${t})
      list(APPEND shared_bases ${base})
      list(APPEND shared_heavy ${heavy})
    endif()
  endforeach()
  if(shared)
    _duva_test_exe(${prefix}_tests "${shared}" "${libs}" "${env}" ${automoc} "${shared_heavy}" "${T_LABELS}" "${T_NEEDS}")
  endif()
  set(DUVA_TEST_PREFIX ${prefix} PARENT_SCOPE)
  set(DUVA_TEST_FILES ${shared_bases} PARENT_SCOPE)
  set(DUVA_TEST_OWN ${own_bases} PARENT_SCOPE)
endfunction()

# A test program `exe` of the files `srcs` (see _duva_test_program), whose tests of the suites
# `heavy` never run beside each other.
function(_duva_test_exe exe srcs libs env automoc heavy labels needs)
  add_executable(${exe} ${srcs})
  set_target_properties(${exe} PROPERTIES AUTOMOC ${automoc})
  target_include_directories(${exe} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${exe} PRIVATE ${libs})
  # The files of a folder are compiled as one unit (DUVA_UNITY): a fixture in an unnamed
  # namespace then counts as declared in a header.
  target_compile_options(${exe} PRIVATE -Wno-subobject-linkage)
  # Linked at a fixed address: every test is a process of its own, and a position-independent
  # program this size (with the sanitizers' tables) spends half its start relocating itself.
  # Compiled like the precompiled headers it takes in (duva_test_programs_target).
  target_link_options(${exe} PRIVATE -no-pie)
  set_target_properties(${exe} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  if(needs)
    add_dependencies(${exe} ${needs})
  endif()
  set_property(GLOBAL APPEND PROPERTY DUVA_TEST_PROGRAMS ${exe})
  gtest_discover_tests(${exe} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "DUVA_SOURCE_DIR=${CMAKE_SOURCE_DIR};DUVA_BIN_DIR=${CMAKE_BINARY_DIR}/bin${env}")

  # Labels and the disk lock go on the discovered tests once CTest has read them (the
  # discovery's own properties would split a list of labels, and apply to the whole program).
  set(props "")
  if(labels)
    string(APPEND props "  set_tests_properties(\${${exe}_TESTS} PROPERTIES LABELS \"${labels}\")\n")
  endif()
  if(heavy)
    list(REMOVE_DUPLICATES heavy)
    list(JOIN heavy "|" alternatives)
    # Suite.Name, Prefix/Suite.Name/0 (parameterised) or Suite/0.Name (typed).
    string(APPEND props "  foreach(t IN LISTS ${exe}_TESTS)
    if(t MATCHES \"^([A-Za-z0-9_]+/)?(${alternatives})(/[0-9]+)?\\\\.\")
      set_tests_properties(\"\${t}\" PROPERTIES RESOURCE_LOCK disk)
    endif()
  endforeach()\n")
  endif()
  if(props)
    set(props_file ${CMAKE_CURRENT_BINARY_DIR}/${exe}_properties.cmake)
    file(WRITE ${props_file} "if(${exe}_TESTS)\n${props}endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${props_file})
  endif()
endfunction()

# The test suites `file` defines (TEST, TEST_F, TEST_P, TYPED_TEST, TYPED_TEST_P), into `out`.
function(_duva_test_suites file out)
  file(STRINGS ${file} lines REGEX "^[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)[ \t]*\\(")
  set(suites "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*[A-Z_]+[ \t]*\\([ \t]*([A-Za-z0-9_]+).*" "\\1" suite "${line}")
    list(APPEND suites ${suite})
  endforeach()
  list(REMOVE_DUPLICATES suites)
  set(${out} ${suites} PARENT_SCOPE)
endfunction()

# duva_tests(DEPS ... [DISK_HEAVY file ...] [LABELS ...] [NEEDS target ...]): the GoogleTest
# program of the current test folder, <test folder with _>_tests; run one test or suite with
# --gtest_filter. Those of the files named in DISK_HEAVY never run beside each other; LABELS go
# on every test; NEEDS are built before the program.
function(duva_tests)
  cmake_parse_arguments(T "" "" "DEPS;DISK_HEAVY;LABELS;NEEDS" ${ARGN})
  _duva_test_program("${T_DEPS};test_support;GTest::gtest;GTest::gmock;GTest::gtest_main" "" OFF
    DISK_HEAVY ${T_DISK_HEAVY} LABELS ${T_LABELS} NEEDS ${T_NEEDS})
  set(DUVA_TEST_PREFIX ${DUVA_TEST_PREFIX} PARENT_SCOPE)
  set(DUVA_TEST_FILES ${DUVA_TEST_FILES} PARENT_SCOPE)
  set(DUVA_TEST_OWN ${DUVA_TEST_OWN} PARENT_SCOPE)
endfunction()

# duva_qt_tests(DEPS ... [NEEDS target ...]): like duva_tests, for tests that need a Qt
# application: their main makes one on the offscreen platform (tests/support/qt), so no display
# is needed.
function(duva_qt_tests)
  cmake_parse_arguments(T "" "" "DEPS;NEEDS" ${ARGN})
  _duva_test_program("${T_DEPS};test_support;test_support_qt;GTest::gtest;GTest::gmock" ";QT_QPA_PLATFORM=offscreen" ON
    NEEDS ${T_NEEDS})
  set(DUVA_TEST_PREFIX ${DUVA_TEST_PREFIX} PARENT_SCOPE)
  set(DUVA_TEST_FILES ${DUVA_TEST_FILES} PARENT_SCOPE)
  set(DUVA_TEST_OWN ${DUVA_TEST_OWN} PARENT_SCOPE)
endfunction()

# duva_test_needs(file target ...): the targets the tests of one file of the current folder run,
# built before the program that holds that file (when it is built at all).
function(duva_test_needs file)
  if(file IN_LIST DUVA_TEST_FILES)
    add_dependencies(${DUVA_TEST_PREFIX}_tests ${ARGN})
  elseif(file IN_LIST DUVA_TEST_OWN)
    add_dependencies(${DUVA_TEST_PREFIX}_${file} ${ARGN})
  endif()
endfunction()

# Once every folder is added: each test program takes in the precompiled headers of
# tests/support (test_pch_qt for those that link Qt, whose settings Qt's differ from), and the
# target `test_programs` builds every test program of this build and what its tests need.
function(duva_test_programs_target)
  get_property(programs GLOBAL PROPERTY DUVA_TEST_PROGRAMS)
  foreach(exe ${programs})
    _duva_qt_reached(${exe} qt)
    if(qt)
      target_precompile_headers(${exe} REUSE_FROM test_pch_qt)
    else()
      target_precompile_headers(${exe} REUSE_FROM test_pch)
    endif()
  endforeach()
  add_custom_target(test_programs)
  if(programs)
    add_dependencies(test_programs ${programs})
  endif()
endfunction()

# duva_fuzz_target(NAME SOURCE LIBS ...): a libFuzzer program over SOURCE, built only with
# -DDUVA_FUZZ=ON under clang; the fuzz scripts under tools/ build and run them.
option(DUVA_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
function(duva_fuzz_target name source)
  if(NOT DUVA_FUZZ)
    return()
  endif()
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "DUVA_FUZZ needs clang (CXX=clang++)")
  endif()
  add_executable(${name} ${source})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${ARGN})
endfunction()
