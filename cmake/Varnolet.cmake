# Helpers shared by the folder CMakeLists files.

# varnolet_module(name [DEPS lib...] [QT]): a static library from every .cpp/.h of the calling
# folder (not its subfolders). QT switches on moc for forms.
function(varnolet_module name)
  cmake_parse_arguments(M "QT" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(ex IN LISTS M_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "/${ex}$")
  endforeach()
  list(FILTER srcs INCLUDE REGEX "\\.cpp$|\\.h$")
  set(cpps ${srcs})
  list(FILTER cpps INCLUDE REGEX "\\.cpp$")
  if(NOT cpps)
    return()  # nothing to compile yet
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${M_DEPS})
  if(M_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
endfunction()

# varnolet_test(name [DEPS lib...]): one GoogleTest executable from every .cpp of the calling
# folder; its cases are listed in CTest. Windows run offscreen; each test gets a scratch folder
# through TEST_TMPDIR.
function(varnolet_test name)
  cmake_parse_arguments(T "QT" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT srcs)
    return()
  endif()
  foreach(dep IN LISTS T_DEPS)
    if(NOT TARGET ${dep} AND NOT dep MATCHES "::")
      message(STATUS "${name}: skipped until ${dep} has code")
      return()
    endif()
  endforeach()
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_DEPS} testsupport GTest::gtest GTest::gmock Threads::Threads)
  if(T_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
  # The label is the folder's name, so `ctest -L <folder>` runs one folder's tests.
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES LABELS ${folder} ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ENVIRONMENT_MODIFICATION "VARNOLET_SOURCE_DIR=set:${PROJECT_SOURCE_DIR}"
    DISCOVERY_TIMEOUT 60)
endfunction()

# varnolet_bench(name source [DEPS lib...]): one Google Benchmark executable.
function(varnolet_bench name source)
  cmake_parse_arguments(B "" "" "DEPS" ${ARGN})
  add_executable(${name} ${source})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${B_DEPS} benchmark::benchmark Threads::Threads)
endfunction()
