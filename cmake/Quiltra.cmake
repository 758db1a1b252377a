# Helpers that keep every library, test and benchmark declared the same way.
# Libraries follow a fixed layer order; a library may depend on lower layers and on
# peers of its own layer, never on a higher one.

set(QUILTRA_LAYERS
    "platform:0" "model:1" "ui:2"
    "audio:3" "transcription:3" "hosting:3" "design:3" "library:3"
    "render:4" "assist:4" "recording:4" "camera:4" "live:4" "bridge:4"
    "editor:5" "design_editor:5" "app:6")

function(_quiltra_rank name out)
    foreach(entry IN LISTS QUILTRA_LAYERS)
        string(REPLACE ":" ";" pair "${entry}")
        list(GET pair 0 n)
        list(GET pair 1 r)
        if(n STREQUAL name)
            set(${out} ${r} PARENT_SCOPE)
            return()
        endif()
    endforeach()
    message(FATAL_ERROR "unknown layer '${name}'")
endfunction()

function(quiltra_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-missing-field-initializers)
    if(QUILTRA_FUZZ)
        # The code is held warning-free under g++; clang's other warnings do not stop a fuzz build.
        target_compile_options(${target} PRIVATE -Wno-error)
    endif()
endfunction()

# quiltra_add_library(<folder> [DEPENDS <folders>...] [QT <modules>...] [LIBS <targets>...])
# Builds every .cpp under src/<folder> into the static library quiltra_<folder>.
function(quiltra_add_library name)
    cmake_parse_arguments(ARG "" "" "DEPENDS;QT;LIBS" ${ARGN})
    _quiltra_rank(${name} own)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    add_library(quiltra_${name} STATIC ${sources})
    target_include_directories(quiltra_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    quiltra_warnings(quiltra_${name})
    foreach(dep IN LISTS ARG_DEPENDS)
        _quiltra_rank(${dep} r)
        if(r GREATER own OR dep STREQUAL name)
            message(FATAL_ERROR "quiltra_${name} may not depend on ${dep}: a higher layer")
        endif()
        target_link_libraries(quiltra_${name} PUBLIC quiltra_${dep})
        file(APPEND ${PROJECT_BINARY_DIR}/modules.dot.in "  ${name} -> ${dep};\n")
    endforeach()
    foreach(mod IN LISTS ARG_QT)
        target_link_libraries(quiltra_${name} PUBLIC Qt6::${mod})
    endforeach()
    target_link_libraries(quiltra_${name} PRIVATE ${ARG_LIBS})
    if(ARG_LIBS)
        # C libraries bring flags of their own (-pthread defines _REENTRANT), with which
        # GCC refuses a header precompiled without them.
        quiltra_own_pch(quiltra_${name} GUI)
    elseif("Widgets" IN_LIST ARG_QT)
        quiltra_use_pch(quiltra_${name} WIDGETS)
    else()
        quiltra_use_pch(quiltra_${name} GUI)
    endif()
    set_property(GLOBAL APPEND PROPERTY QUILTRA_LIBRARIES quiltra_${name})
endfunction()

# Gives a test the sanitizers' settings when the build has them.
# quiltra_sanitizer_environment(<test> [WEBENGINE]): WEBENGINE for programs that
# open web pages.
function(quiltra_sanitizer_environment test)
    cmake_parse_arguments(ARG "WEBENGINE" "" "" ${ARGN})
    if(ARG_WEBENGINE AND QUILTRA_SANITIZER_ENV_WEBENGINE)
        set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT ${QUILTRA_SANITIZER_ENV_WEBENGINE})
    elseif(QUILTRA_SANITIZER_ENV)
        set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT ${QUILTRA_SANITIZER_ENV})
    endif()
    # Checked programs run several times slower than ctest's usual limit allows.
    if(QUILTRA_SANITIZER_ENV)
        set_tests_properties(${test} PROPERTIES TIMEOUT 1800)
    endif()
endfunction()

# quiltra_add_test(<folder> <file.cpp> [LIBS <targets>...])
# One QtTest executable per file, labelled with its folder.
function(quiltra_add_test folder file)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    get_filename_component(base ${file} NAME_WE)
    set(target ${folder}_${base})
    add_executable(${target} ${file})
    quiltra_warnings(${target})
    target_link_libraries(${target} PRIVATE quiltra_testsupport Qt6::Test ${ARG_LIBS})
    if(TARGET quiltra_${folder})
        target_link_libraries(${target} PRIVATE quiltra_${folder})
    endif()
    quiltra_use_test_pch(${target})
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES LABELS ${folder} TIMEOUT 600
        ENVIRONMENT "QUILTRA_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data")
    # The hosting panels and the program's windows open the sign-in and dashboard pages.
    if(folder STREQUAL "hosting" OR folder STREQUAL "app")
        quiltra_sanitizer_environment(${target} WEBENGINE)
    else()
        quiltra_sanitizer_environment(${target})
    endif()
endfunction()

# quiltra_add_bench(<file.cpp> LIBS <targets>...)
function(quiltra_add_bench file)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    get_filename_component(base ${file} NAME_WE)
    add_executable(${base} ${file})
    quiltra_warnings(${base})
    target_link_libraries(${base} PRIVATE benchmark::benchmark ${ARG_LIBS})
    # The widget libraries' headers when the benchmark links one.
    set(kind GUI)
    foreach(lib IN LISTS ARG_LIBS)
        if(TARGET ${lib})
            get_target_property(k ${lib} QUILTRA_PCH_KIND)
            if(k STREQUAL "widgets")
                set(kind WIDGETS)
            endif()
        endif()
    endforeach()
    quiltra_use_pch(${base} ${kind})
endfunction()
