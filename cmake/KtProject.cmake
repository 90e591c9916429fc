# Shared helpers: one target per folder, sources picked up from the folder itself.

function(kt_folder_sources out)
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(${out} ${_src} PARENT_SCOPE)
endfunction()

# A shared library that must resolve every symbol at link time.
function(kt_shared_library name)
  cmake_parse_arguments(A "MODULE_NAME" "" "SOURCES" ${ARGN})
  add_library(${name} SHARED ${A_SOURCES})
  # clang's sanitizer runtime lives in the executable (fuzz builds): libraries leave it undefined.
  if(NOT KT_BUILD_FUZZ)
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
  if(A_MODULE_NAME)
    set_target_properties(${name} PROPERTIES PREFIX "")
  endif()
endfunction()

# A GoogleTest program for one folder; tests run offscreen and through ctest, with the leak check
# of the sanitizer build on (a test that loses memory fails).
function(kt_test_program name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock)
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KT_TEST_DATA_DIR=${PROJECT_SOURCE_DIR}/data;KT_OUT_DIR=${KT_OUT_DIR};ASAN_OPTIONS=detect_leaks=1"
    TIMEOUT 900)
endfunction()

# Adds every direct subfolder that has a CMakeLists.txt (components arrive one folder at a time).
function(kt_add_subfolders)
  file(GLOB _children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _children)
  foreach(_c ${_children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_c} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_c}/CMakeLists.txt)
      add_subdirectory(${_c})
    endif()
  endforeach()
endfunction()

# Static library of one folder; an interface placeholder while the folder has no sources yet.
function(kt_static_library name)
  kt_folder_sources(_src)
  list(FILTER _src INCLUDE REGEX "\\.cpp$")
  if(_src)
    kt_folder_sources(_all)
    add_library(${name} STATIC ${_all})
    set(KT_LINK_SCOPE PUBLIC PARENT_SCOPE)
  else()
    add_library(${name} INTERFACE)
    set(KT_LINK_SCOPE INTERFACE PARENT_SCOPE)
  endif()
endfunction()

# A report server module ("<CODE>S.so", no "lib" prefix) that the plug-in loads, runs and unloads
# again: without GNU-unique symbols (std::to_string alone brings one), because the loader never
# unloads a library that has them.
function(kt_server_module name)
  cmake_parse_arguments(A "" "" "SOURCES" ${ARGN})
  add_library(${name} MODULE ${A_SOURCES})
  set_target_properties(${name} PROPERTIES PREFIX "")
  target_compile_options(${name} PRIVATE -fno-gnu-unique)
endfunction()
