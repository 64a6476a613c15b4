# Helpers shared by every folder.

# tavelo_add_test(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2 [LABELS l] [RESOURCE_LOCK name])
# A GoogleTest executable registered with CTest; runs headless from the program folder.
# Tests of executables that share a RESOURCE_LOCK (a file in the program folder, say) never
# run at the same time.
function(tavelo_add_test name)
  if(TAVELO_FUZZ)
    return()
  endif()
  cmake_parse_arguments(T "" "RESOURCE_LOCK" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} tavelo_test_main GTest::gtest GTest::gmock)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # The test environment (offscreen Qt, program folder, fake audio sink) is set by
  # tavelo_test_main before any test runs.
  set(properties)
  if(T_LABELS)
    list(APPEND properties LABELS "${T_LABELS}")
  endif()
  if(T_RESOURCE_LOCK)
    list(APPEND properties RESOURCE_LOCK "${T_RESOURCE_LOCK}")
  endif()
  set(properties_argument)
  if(properties)
    set(properties_argument PROPERTIES ${properties})
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    DISCOVERY_TIMEOUT 60
    ${properties_argument})
endfunction()

# tavelo_add_fuzzer(NAME SOURCES a.cpp LIBS lib1)
# A libFuzzer target, built only in the clang fuzz build (TAVELO_FUZZ=ON).
function(tavelo_add_fuzzer name)
  if(NOT TAVELO_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  add_dependencies(fuzzers ${name})
endfunction()

# tavelo_link_to_executables(library directory)
# Links the library into every executable defined in the directory and the ones below it.
function(tavelo_link_to_executables library directory)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_link_libraries(${target} PRIVATE ${library})
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    tavelo_link_to_executables(${library} ${subdirectory})
  endforeach()
endfunction()
