# Shared build settings and the helpers every folder uses.

add_library(lanque_options INTERFACE)
target_compile_options(lanque_options INTERFACE -Wall -Wextra)
# Every text inside the program is GBK, and so is every narrow string literal of ours: the sources are
# UTF-8, the compiler turns "任务已停止" into its GBK bytes. UTF-8 literals are written u8"...".
# GB18030 is GBK's superset: the same bytes for every GBK character, and it can also hold the
# few non-GBK characters in the standard headers (<chrono> has a "µs"), so they compile.
# clang knows no execution character set but UTF-8. The fuzz build is the one clang build: there the
# literals stay UTF-8, which changes the bytes of a few markers but none of the code paths it explores.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  if(NOT LANQUE_BUILD_FUZZ)
    message(FATAL_ERROR "lanque needs GCC: its literals are compiled to GBK (-fexec-charset=GB18030)")
  endif()
else()
  target_compile_options(lanque_options INTERFACE -fexec-charset=GB18030)
endif()
if(LANQUE_BUILD_FUZZ)
  target_compile_options(lanque_options INTERFACE -fsanitize=fuzzer-no-link)
endif()
if(LANQUE_WERROR)
  target_compile_options(lanque_options INTERFACE -Werror)
endif()
# LANQUE_SANITIZE is a list for -fsanitize=: "address,undefined" for the memory and undefined-behaviour
# build CI runs, "thread" for the data-race build. Every finding stops the program: a report that only
# printed a line would let the test pass.
if(LANQUE_SANITIZE)
  target_compile_options(lanque_options INTERFACE -fsanitize=${LANQUE_SANITIZE} -fno-omit-frame-pointer
                         -fno-sanitize-recover=all)
  target_link_options(lanque_options INTERFACE -fsanitize=${LANQUE_SANITIZE})
endif()

find_package(Threads REQUIRED)

# lanque_folder_library(NAME [DEPS ...] [PRIVATE_DEPS ...]): a static library of every .cpp in the calling
# folder (not its subfolders), with the src/ root on the include path, so code includes "text/gbk.h".
# DEPS are the lanque folders below it (their headers are part of its interface); PRIVATE_DEPS are the C
# libraries only its .cpp files include, linked without putting their headers on anyone else's path.
function(lanque_folder_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT sources)
    # A folder whose pieces are not written yet still takes part in the dependency graph.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${sources} ${headers})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS} lanque_options)
endfunction()

# lanque_folder_tests(DEPS ...): one test program for every test_*.cpp in the calling folder,
# named after its folder and file (tests/text/test_gbk.cpp -> text_gbk), registered with CTest.
function(lanque_folder_tests)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
  foreach(file ${tests})
    get_filename_component(stem ${file} NAME_WE)
    string(REGEX REPLACE "^test_" "" stem ${stem})
    set(target ${folder}_${stem})
    add_executable(${target} ${file})
    target_link_libraries(${target} PRIVATE ${ARG_DEPS} lanque_test_support GTest::gtest_main lanque_options)
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES TIMEOUT 300
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LANQUE_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp")
  endforeach()
endfunction()
