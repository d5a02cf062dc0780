# Helpers shared by every area: one static library per src/<area>, one test
# executable per tests/<area>, each with the same warnings and precompiled headers.

set(QUORVANE_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)

# Headers nearly every translation unit pulls in. They are compiled once for the
# whole tree, by quorvane_pch, and every target reuses that one header: a copy per
# target costs about 180 MB with debug information, which filled small CI disks.
set(QUORVANE_PCH_HEADERS
    <QtCore/QObject> <QtCore/QString> <QtCore/QByteArray> <QtCore/QDateTime>
    <QtCore/QVariant> <QtCore/QList> <QtCore/QHash> <QtCore/QUuid>
    <nlohmann/json.hpp> <functional> <memory> <optional> <string> <vector>)

# The target that compiles the shared precompiled header; made on first use,
# after the packages it needs have been found.
function(quorvane_pch_owner)
  if(TARGET quorvane_pch)
    return()
  endif()
  add_library(quorvane_pch STATIC ${PROJECT_SOURCE_DIR}/cmake/pch.cpp)
  target_link_libraries(quorvane_pch PRIVATE Qt6::Core nlohmann_json::nlohmann_json)
  target_compile_options(quorvane_pch PRIVATE ${QUORVANE_WARNINGS})
  target_precompile_headers(quorvane_pch PRIVATE ${QUORVANE_PCH_HEADERS})
endfunction()

# quorvane_target_defaults(<target> [NO_PCH])
# NO_PCH: for code whose outside headers change the predefined macros (GMime's
# _LARGEFILE64_SOURCE), where the shared header would be refused anyway.
function(quorvane_target_defaults target)
  cmake_parse_arguments(D "NO_PCH" "" "" ${ARGN})
  target_compile_options(${target} PRIVATE ${QUORVANE_WARNINGS})
  if(NOT QUORVANE_FUZZ AND NOT D_NO_PCH)
    quorvane_pch_owner()
    target_precompile_headers(${target} REUSE_FROM quorvane_pch)
  endif()
endfunction()

# quorvane_area(<name> [DEPS area...] [LIBS lib...] [TRANSLATIONS])
# Builds src/<name> into Quorvane::<name>. DEPS are other areas (lower ones only);
# LIBS are outside libraries. With TRANSLATIONS, i18n/<name>.ts is compiled into the
# library's resources under :/i18n and loaded by installTranslations().
function(quorvane_area name)
  cmake_parse_arguments(A "TRANSLATIONS" "" "DEPS;LIBS;PRIVATE_LIBS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(target quorvane_${name})
  add_library(${target} STATIC ${srcs})
  add_library(Quorvane::${name} ALIAS ${target})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  foreach(dep IN LISTS A_DEPS)
    list(FIND QUORVANE_AREAS ${dep} dep_index)
    list(FIND QUORVANE_AREAS ${name} own_index)
    if(dep_index EQUAL -1 OR NOT dep_index LESS own_index)
      message(FATAL_ERROR "area ${name} may not depend on ${dep}: dependencies point downward")
    endif()
    target_link_libraries(${target} PUBLIC quorvane_${dep})
  endforeach()
  target_link_libraries(${target} PUBLIC ${A_LIBS} PRIVATE ${A_PRIVATE_LIBS})
  quorvane_target_defaults(${target})
  set_property(GLOBAL APPEND PROPERTY QUORVANE_AREA_DEPS "${name}:${A_DEPS}")
  if(A_TRANSLATIONS)
    qt_add_translations(${target}
      TS_FILES ${PROJECT_SOURCE_DIR}/i18n/${name}.ts
      RESOURCE_PREFIX /i18n
      LRELEASE_OPTIONS -idbased -silent)
  endif()
endfunction()

# quorvane_tests(<area> [LIBS lib...] [XVFB])
# All *.cpp in the calling folder form one executable; every test case is a CTest
# test labelled <area>, so `ctest -L <area>` runs the area alone. XVFB runs the
# cases on a private X server (real clipboard and window manager) instead of offscreen.
# PRIVATE_BUS names cases (Suite.Case) that each run on a D-Bus session bus of their own
# without service activation (tests/support/with-private-bus): those that start GNOME
# Keyring, whose name a daemon activated on the shared bus would otherwise hold.
function(quorvane_tests area)
  cmake_parse_arguments(T "XVFB;NO_KEYRING" "" "LIBS;LABELS;PRIVATE_BUS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  # Programs that reach the keyring keep keys in memory unless a test asks for the real one.
  if(NOT T_NO_KEYRING)
    list(APPEND srcs ${PROJECT_SOURCE_DIR}/tests/support/keyring/MemoryKeyringByDefault.cpp)
  endif()
  set(target ${area}_tests)
  add_executable(${target} ${srcs})
  target_link_libraries(${target} PRIVATE quorvane_testsupport ${T_LIBS})
  quorvane_target_defaults(${target})
  target_compile_definitions(${target} PRIVATE
      QUORVANE_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
      QUORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  # The test main defaults to the software Quick backend; only the platform differs.
  # (One value each: gtest_discover_tests splits list-valued properties; labels come below.)
  if(T_XVFB)
    set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR
        "${PROJECT_SOURCE_DIR}/tests/support/with-xvfb")
    set(platform xcb)
  else()
    set(platform offscreen)
  endif()
  set(labels ${area} ${T_LABELS})
  set(filter)
  if(T_PRIVATE_BUS)
    list(JOIN T_PRIVATE_BUS ":" private_cases)
    set(filter TEST_FILTER "-${private_cases}")
  endif()
  gtest_discover_tests(${target}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 30
      ${filter}
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=${platform}")
  foreach(case IN LISTS T_PRIVATE_BUS)
    add_test(NAME ${case}
             COMMAND ${PROJECT_SOURCE_DIR}/tests/support/with-private-bus $<TARGET_FILE:${target}>
                     --gtest_filter=${case})
    # Passes only when the one case ran and passed: a renamed case fails instead of
    # running nothing.
    set_tests_properties(${case} PROPERTIES
        LABELS "${labels}"
        ENVIRONMENT "QT_QPA_PLATFORM=${platform}"
        SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]"
        PASS_REGULAR_EXPRESSION "\\[  PASSED  \\] 1 test\\.")
  endforeach()
  # The discovery passes properties on as a flat list, which would split a list of labels;
  # the labels are set after it, on the tests it found.
  set(label_script ${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake)
  file(WRITE ${label_script}
       "if(DEFINED ${target}_TESTS)\n"
       "  set_tests_properties(\${${target}_TESTS} PROPERTIES LABELS \"${labels}\")\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_script})
endfunction()
