# Build helpers shared by every folder.

set(RO2_ROOT ${CMAKE_SOURCE_DIR})

add_library(ro2_options INTERFACE)
target_compile_options(ro2_options INTERFACE
  -Wall -Wextra -Wno-unused-parameter -ffp-contract=off -fno-fast-math)
if(RO2_WERROR)
  target_compile_options(ro2_options INTERFACE -Werror)
endif()
if(RO2_SANITIZE)
  # -O1 with line tables only: half the compile time of -O2 -g, stack traces intact.
  target_compile_options(ro2_options INTERFACE -O1 -g1 -fsanitize=address,undefined -fno-omit-frame-pointer
                         -fno-sanitize-recover=undefined)
  target_link_options(ro2_options INTERFACE -fsanitize=address,undefined)
endif()
if(RO2_TSAN)
  target_compile_options(ro2_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(ro2_options INTERFACE -fsanitize=thread)
endif()
if(RO2_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "RO2_FUZZ needs clang (libFuzzer)")
  endif()
  # Every library carries libFuzzer's coverage instrumentation, so that the fuzz
  # targets are guided by the readers' own branches; only the fuzz executables
  # link libFuzzer itself (fuzz/CMakeLists.txt).
  target_compile_options(ro2_options INTERFACE -fsanitize=fuzzer-no-link)
  target_link_options(ro2_options INTERFACE -fsanitize=fuzzer-no-link)
endif()

# Sources whose loops run per pixel, per character or per digest round. Under
# libFuzzer every comparison calls a hook that records its operands for the
# mutator; in these loops the operands are widths, positions, sums and round
# counters, never bytes an input holds, and the hooks cost more than the work
# (about half of the scenario-code target's time went to them, most of it
# here). Their edges are still counted, so coverage guides as before.
set(RO2_FUZZ_NO_COMPARE_HOOKS
  image/SmoothStretchRows.cpp
  script/Sha256.cpp
  ui/textlayout/Layout.cpp)
target_include_directories(ro2_options INTERFACE ${RO2_ROOT} ${CMAKE_BINARY_DIR}/generated)

set(RO2_ALL_LIBS "" CACHE INTERNAL "")
set(RO2_WHOLE_ARCHIVES "" CACHE INTERNAL "")

# ro2_library(<folder> [WHOLE_ARCHIVE] [FOLDER dir] [EXCLUDE subfolders...] DEPS ...):
# every .cpp below <folder> (subfolders included) becomes one static library
# named after the folder. A folder without sources yet gives an interface
# library so that dependents link all the same. FOLDER names the folder when it
# differs from the library's name; EXCLUDE lists subfolders that are libraries
# of their own. WHOLE_ARCHIVE is for folders whose sources register themselves
# from static initialisers (factories keyed by type id): the archive is then
# <folder>_archive, linked as usual through <folder>; the executables that make
# objects through those factories call ro2_link_registrations so that every
# object of such archives is linked, named or not. (Linking them whole into
# every executable made each benchmark and fuzz driver about 100 MB.)
function(ro2_library name)
  cmake_parse_arguments(ARG "WHOLE_ARCHIVE" "FOLDER" "DEPS;EXCLUDE" ${ARGN})
  if(NOT ARG_FOLDER)
    set(ARG_FOLDER ${name})
  endif()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${RO2_ROOT}/${ARG_FOLDER}/*.cpp ${RO2_ROOT}/${ARG_FOLDER}/*.c)
  list(FILTER srcs EXCLUDE REGEX "/${ARG_FOLDER}/tools/")
  foreach(sub ${ARG_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "/${ARG_FOLDER}/${sub}/")
  endforeach()
  if(name STREQUAL "app")
    list(FILTER srcs EXCLUDE REGEX "/app/main\\.cpp$")
  endif()
  # Files named *_avx2.cpp hold the AVX2 rows chosen at run time, *_avx512.cpp
  # the AVX-512 ones (AVX512F and AVX512BW); only they get the instruction set
  # (x86-64 only; elsewhere they compile to nothing).
  foreach(src ${srcs})
    if(src MATCHES "_avx2\\.cpp$" AND CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|amd64")
      set_source_files_properties(${src} PROPERTIES COMPILE_OPTIONS "-mavx2")
    elseif(src MATCHES "_avx512\\.cpp$" AND CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|amd64")
      set_source_files_properties(${src} PROPERTIES COMPILE_OPTIONS "-mavx512f;-mavx512bw")
    endif()
    file(RELATIVE_PATH rel ${RO2_ROOT} ${src})
    if(RO2_FUZZ AND rel IN_LIST RO2_FUZZ_NO_COMPARE_HOOKS)
      set_property(SOURCE ${src} APPEND PROPERTY COMPILE_OPTIONS -fno-sanitize-coverage=trace-cmp)
    endif()
  endforeach()
  if(srcs AND ARG_WHOLE_ARCHIVE)
    add_library(${name}_archive STATIC ${srcs})
    target_link_libraries(${name}_archive PUBLIC ro2_options ${ARG_DEPS})
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${name}_archive)
    set(RO2_WHOLE_ARCHIVES ${RO2_WHOLE_ARCHIVES} ${name}_archive CACHE INTERNAL "")
  elseif(srcs)
    add_library(${name} STATIC ${srcs})
    target_link_libraries(${name} PUBLIC ro2_options ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ro2_options ${ARG_DEPS})
  endif()
  set(RO2_ALL_LIBS ${RO2_ALL_LIBS} ${name} CACHE INTERNAL "")
endfunction()

# ro2_link_registrations(<target>): links every object of the WHOLE_ARCHIVE
# libraries into <target>, so that their static registrations run.
function(ro2_link_registrations target)
  foreach(archive ${RO2_WHOLE_ARCHIVES})
    target_link_options(${target} PRIVATE "LINKER:--whole-archive,$<TARGET_FILE:${archive}>,--no-whole-archive")
    target_link_libraries(${target} PRIVATE ${archive})
  endforeach()
endfunction()

# ro2_needs_registrations(<source> <var>): sets <var> when <source> includes
# the headers of the engine's assembly, the field or the game, or the test
# fixtures built on them.
function(ro2_needs_registrations src var)
  file(READ ${src} text)
  if(text MATCHES "#include \"(app|field|game)/" OR
     text MATCHES "#include \"tests/(app|support/field_stage|support/game_rig)")
    set(${var} TRUE PARENT_SCOPE)
  else()
    set(${var} FALSE PARENT_SCOPE)
  endif()
endfunction()
