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

# One GoogleTest program per *_test.cpp in the current folder, linked with `libs` and run by
# CTest with `env` added to the test environment and `labels` (a list, may be empty) on every
# test. The programs named in `heavy` (file names without .cpp) write and flush much, or wait on
# flushes of others: CTest never runs two of them at once.
function(_duva_test_programs libs env automoc heavy labels)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" prefix ${rel})
  foreach(t ${tests})
    get_filename_component(base ${t} NAME_WE)
    set(exe ${prefix}_${base})
    add_executable(${exe} ${t})
    set_target_properties(${exe} PROPERTIES AUTOMOC ${automoc})
    target_include_directories(${exe} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
    target_link_libraries(${exe} PRIVATE ${libs})
    # The lock goes before ENVIRONMENT, whose list value takes in what follows it.
    set(lock "")
    if(base IN_LIST heavy)
      set(lock RESOURCE_LOCK disk)
    endif()
    gtest_discover_tests(${exe} DISCOVERY_TIMEOUT 60
      PROPERTIES ${lock} ENVIRONMENT "DUVA_SOURCE_DIR=${CMAKE_SOURCE_DIR};DUVA_BIN_DIR=${CMAKE_BINARY_DIR}/bin${env}")
    if(labels)
      # Put on the discovered tests once CTest has read them (the discovery's own properties
      # would split a list of labels).
      set(label_file ${CMAKE_CURRENT_BINARY_DIR}/${exe}_labels.cmake)
      file(WRITE ${label_file}
        "if(${exe}_TESTS)
  set_tests_properties(\${${exe}_TESTS} PROPERTIES LABELS \"${labels}\")
endif()
")
      set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_file})
    endif()
  endforeach()
endfunction()

# duva_tests(DEPS ... [DISK_HEAVY base ...] [LABELS ...]): one GoogleTest program per *_test.cpp
# in the current folder; those named in DISK_HEAVY never run beside each other; LABELS go on
# every test.
function(duva_tests)
  cmake_parse_arguments(T "" "" "DEPS;DISK_HEAVY;LABELS" ${ARGN})
  _duva_test_programs("${T_DEPS};test_support;GTest::gtest;GTest::gmock;GTest::gtest_main" "" OFF "${T_DISK_HEAVY}"
    "${T_LABELS}")
endfunction()

# duva_qt_tests(DEPS ...): like duva_tests, for tests that need a Qt application: their main
# makes one on the offscreen platform (tests/support/qt), so no display is needed.
function(duva_qt_tests)
  cmake_parse_arguments(T "" "" "DEPS" ${ARGN})
  _duva_test_programs("${T_DEPS};test_support;test_support_qt;GTest::gtest;GTest::gmock" ";QT_QPA_PLATFORM=offscreen" ON "" "")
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
