# Helpers shared by the folder CMakeLists files.

# The folders with windows spend most of their compile time in the same Qt and standard headers:
# those are compiled once as a precompiled header for the window libraries and once for the window
# tests, and every such target reuses its kind's (VARNOLET_PCH=OFF to do without); a header of
# their own for each target cost as much as all their files. The other folders and their tests
# take none: they parse few headers, Qt's keyword macros (slots, signals, emit) must not reach
# them, and GCC 12 reports its false alarms inside std::string through a precompiled header.
option(VARNOLET_PCH "Precompile the Qt and standard headers of the window folders and their tests" ON)
set(VARNOLET_PCH_STD
    <algorithm> <cmath> <cstdint> <cstring> <filesystem> <functional> <map> <memory> <optional>
    <string> <string_view> <vector>)
set(VARNOLET_PCH_QT
    <QObject> <QString> <QList> <QWidget> <QLabel> <QPushButton> <QCheckBox> <QLineEdit>
    <QListWidget> <QComboBox> <QBoxLayout> <QGridLayout> <QTabWidget> <QMainWindow> <QDialog>
    <QImage> <QPainter>)
# The libraries whose headers bring Qt's widgets with them.
set(VARNOLET_QT_MODULES shell launcher convert editor viewer gis addons traffic foreign)
string(REPLACE ";" "|" VARNOLET_QT_MODULES_REGEX "${VARNOLET_QT_MODULES}")

# The sanitizer build (clang, VARNOLET_FUZZ) compiles the window libraries for the window tests
# only: they need the sanitizers' checks, not speed, and without optimisation clang compiles them
# in little more than half the time. Empty: the build type's options.
set(VARNOLET_WINDOW_OPT "" CACHE STRING "Optimisation of the window libraries (the sanitizer build: -O0)")

# varnolet_pch_owner(name HEADERS header... LIBS lib...): an object library that only builds the
# precompiled header of one kind. The reusing targets must be compiled with the same options,
# which the global options and the Qt libraries' own see to.
function(varnolet_pch_owner name)
  cmake_parse_arguments(P "" "" "HEADERS;LIBS" ${ARGN})
  if(NOT VARNOLET_PCH OR TARGET ${name})
    return()
  endif()
  set(src ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
  file(CONFIGURE OUTPUT ${src} CONTENT "// Compiled only for its precompiled header.\n")
  add_library(${name} OBJECT ${src})
  target_link_libraries(${name} PRIVATE ${P_LIBS})
  target_precompile_headers(${name} PRIVATE ${P_HEADERS})
endfunction()

# varnolet_precompile(target kind): the target reuses the precompiled header of its kind.
function(varnolet_precompile target kind)
  if(VARNOLET_PCH AND TARGET varnolet_pch_${kind})
    target_precompile_headers(${target} REUSE_FROM varnolet_pch_${kind})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
      # GCC 12 forgets that the headers in a precompiled header are system headers, and reports
      # its known false alarms inside std::string's copy (char_traits.h) wherever a literal comes
      # before a temporary string ("x" + f()). Only these targets, only GCC 12; their bounds are
      # checked at run time by the window tests in the sanitizer build.
      target_compile_options(${target} PRIVATE -Wno-stringop-overflow -Wno-stringop-overread -Wno-array-bounds)
    endif()
  endif()
endfunction()

varnolet_pch_owner(varnolet_pch_windows HEADERS ${VARNOLET_PCH_STD} ${VARNOLET_PCH_QT}
                   LIBS Qt6::Widgets Qt6::Network)
if(TARGET varnolet_pch_windows)
  target_compile_options(varnolet_pch_windows PRIVATE ${VARNOLET_WINDOW_OPT})
endif()

# A library's files share most of what they include and instantiate, as the test files do (below):
# compiled a few at a time, each batch parses and instantiates it once. 0 compiles each file alone.
# The window libraries are compiled file by file: their files repeat small helpers under the same
# names, and they have a precompiled header instead.
set(VARNOLET_UNITY 8 CACHE STRING "Library files compiled together as one unit (0: one at a time)")

# varnolet_unity(target batch): the target's files are compiled `batch` at a time. Names in a file's
# anonymous namespace are then shared with its batch, so they must differ between the files of one
# folder. GCC takes a file included by the batch for a header and warns of every class with a
# member of an anonymous-namespace type, which is sound in a .cpp: that warning is off here.
function(varnolet_unity target batch)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# varnolet_module(name [DEPS lib...] [QT]): a static library from every .cpp/.h of the calling
# folder (not its subfolders). QT switches on moc for forms and the precompiled header.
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
  varnolet_window_only(${name} elsewhere)
  if(elsewhere)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
  if(VARNOLET_UNITY GREATER 1 AND NOT M_QT)
    varnolet_unity(${name} ${VARNOLET_UNITY})
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${M_DEPS})
  if(M_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    target_compile_options(${name} PRIVATE ${VARNOLET_WINDOW_OPT})
    varnolet_precompile(${name} windows)
  endif()
endfunction()

set(VARNOLET_TEST_OPT -O0 CACHE STRING "Optimisation of the test programs' own code")
# A test file spends most of its compile time instantiating and compiling the same templates
# (strings, vectors, maps, GoogleTest's matchers) that its neighbours instantiate too; compiled a
# few files at a time, those are made once per batch. 0 compiles each file alone.
set(VARNOLET_TEST_UNITY 8 CACHE STRING "Test files compiled together as one unit (0: one at a time)")

# The window tests run in the sanitizer build (scripts/test): there they catch a window that uses
# what it freed. With this on, a build that is not the sanitizer build leaves them out of `all`
# and of CTest, so a full run compiles and runs them once (`ninja editor_tests` still builds one).
option(VARNOLET_WINDOW_TESTS_SANITIZED "The window tests are built and run by the sanitizer build only" OFF)
# The gis tests drive their import windows, so they are window tests too; app holds the walks from
# one face into another through the whole program's wiring.
set(VARNOLET_WINDOW_TEST_FOLDERS editor launcher viewer gis app)
# Libraries that only the window tests and the program link: with the window tests elsewhere, a
# build that is not the sanitizer build leaves these (and the program) out of `all` as well, and
# the sanitizer build compiles them once, for the tests and the program (scripts/fuzz). On two cores
# that is a third of the release build; `ninja varnolet` (scripts/run) still builds them.
set(VARNOLET_WINDOW_ONLY_MODULES editor viewer)
# varnolet_window_only(target): true in `out` when the target is left out of `all` for that reason.
function(varnolet_window_only target out)
  set(${out} OFF PARENT_SCOPE)
  if(VARNOLET_WINDOW_TESTS_SANITIZED AND NOT VARNOLET_FUZZ)
    if(target IN_LIST VARNOLET_WINDOW_ONLY_MODULES OR target STREQUAL "varnolet")
      set(${out} ON PARENT_SCOPE)
    endif()
  endif()
endfunction()

# A program that takes more than a minute whole runs as this many CTest tests, each a share of its
# cases (GoogleTest's sharding): on two cores the longest program no longer runs alone at the end.
# The launcher's tests take about two minutes under the sanitizers.
set(VARNOLET_TEST_SHARDS_launcher 3)
set(VARNOLET_TEST_SHARDS_app 3)

# varnolet_test(name [DEPS lib...]): one GoogleTest executable from every .cpp of the calling
# folder, run whole as one CTest test. Windows run offscreen; tests make their own scratch folders.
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
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(elsewhere OFF)
  if(VARNOLET_WINDOW_TESTS_SANITIZED AND NOT VARNOLET_FUZZ AND folder IN_LIST VARNOLET_WINDOW_TEST_FOLDERS)
    set(elsewhere ON)
  endif()
  if(elsewhere)
    add_executable(${name} EXCLUDE_FROM_ALL ${srcs})
  else()
    add_executable(${name} ${srcs})
  endif()
  # Test code checks results, it is not measured: -O0 compiles it a third faster than the
  # release build's -O3, and the code under test keeps its own options.
  target_compile_options(${name} PRIVATE ${VARNOLET_TEST_OPT})
  if(VARNOLET_TEST_UNITY GREATER 1)
    varnolet_unity(${name} ${VARNOLET_TEST_UNITY})
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_DEPS} testsupport GTest::gtest GTest::gmock Threads::Threads)
  # Every test program takes a home of its own before main (support/TestHome.cpp): its object is
  # linked whole, as a library's would be left out by a program that names nothing of it.
  target_link_libraries(${name} PRIVATE testhome)
  if(T_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
  set(qt_deps ${T_DEPS})
  list(FILTER qt_deps INCLUDE REGEX "^(${VARNOLET_QT_MODULES_REGEX})$|^Qt6::Widgets$")
  if(qt_deps)
    varnolet_precompile(${name} tests_windows)
  endif()
  # One CTest test per program, run whole: a process per case spent nearly all of CTest's time
  # starting the program and Qt (a quarter of a second each, two thousand times), and every program
  # passes run whole. Its output names the failing cases; `--gtest_filter` runs a few. The label is
  # the folder's name, so `ctest -L <folder>` runs one folder's tests.
  if(elsewhere)
    return()
  endif()
  set(shards 1)
  if(DEFINED VARNOLET_TEST_SHARDS_${folder})
    set(shards ${VARNOLET_TEST_SHARDS_${folder}})
  endif()
  if(shards GREATER 1)
    math(EXPR last "${shards} - 1")
    foreach(i RANGE ${last})
      add_test(NAME ${name}_${i} COMMAND ${name} --gtest_brief=1 WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
      set_tests_properties(${name}_${i} PROPERTIES LABELS ${folder}
                           ENVIRONMENT "QT_QPA_PLATFORM=offscreen;GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${i}"
                           ENVIRONMENT_MODIFICATION "VARNOLET_SOURCE_DIR=set:${PROJECT_SOURCE_DIR}")
    endforeach()
    return()
  endif()
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1 WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(${name} PROPERTIES LABELS ${folder} ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
                       ENVIRONMENT_MODIFICATION "VARNOLET_SOURCE_DIR=set:${PROJECT_SOURCE_DIR}")
endfunction()

# varnolet_bench(name source [DEPS lib...]): one Google Benchmark executable, built with the target
# "benchmarks" (scripts/bench), not with "all": the tests do not need them, and on a 2-core machine
# their fifty programs cost a tenth of the build.
function(varnolet_bench name source)
  cmake_parse_arguments(B "" "" "DEPS" ${ARGN})
  add_executable(${name} EXCLUDE_FROM_ALL ${source})
  if(NOT TARGET benchmarks)
    add_custom_target(benchmarks)
  endif()
  add_dependencies(benchmarks ${name})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${B_DEPS} benchmark::benchmark Threads::Threads)
endfunction()
