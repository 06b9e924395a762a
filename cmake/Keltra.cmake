# keltra_library(<target> [DEPS <libs>...]): a static library of every source in the calling folder.
function(keltra_library target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT sources)
    # A folder whose code has not arrived yet still gives a target others can link.
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp "// No code yet.\n")
    set(sources ${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp)
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()

# keltra_test(<target> [DEPS <libs>...]): one GoogleTest program of every test source in the calling folder.
function(keltra_test target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT sources)
    return()
  endif()
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${target} PRIVATE
    KELTRA_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
    KELTRA_CORPUS="${PROJECT_SOURCE_DIR}/tests/data/corpus")
  set(environment "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8")
  if(KELTRA_SANITIZE)
    # The leak checker leaves alone the caches system libraries keep until the process ends; the
    # variable reaches the programs the tests start as well.
    list(APPEND environment "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp")
  endif()
  # On its way into CTest's file the value is expanded as a list several times over, each time
  # halving the backslashes: eight keep the separators inside the one list CTest reads.
  string(REPLACE ";" [[\\\\\\\\;]] environment "${environment}")
  gtest_discover_tests(${target}
    PROPERTIES ENVIRONMENT "${environment}"
    DISCOVERY_TIMEOUT 60)
endfunction()

# Programs and the library install into one folder and find each other there.
set(KELTRA_INSTALL_DIR lib/keltra)

# keltra_screenshots(<target> SOURCES <files>... DEPS <libs>...): a tool that renders this folder's
# windows into PNG files in the folder given as its argument; scripts/screenshots runs every one.
# The tools are for developers and never installed: a build without the tests has none.
function(keltra_screenshots target)
  if(NOT KELTRA_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} Qt6::Widgets)
  target_compile_definitions(${target} PRIVATE KELTRA_EXAMPLES="${PROJECT_SOURCE_DIR}/examples")
endfunction()
