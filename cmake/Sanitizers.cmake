# Opt-in checked builds. QUILTRA_SANITIZE builds every target with the listed
# sanitizers (scripts/test --sanitize uses address,undefined); QUILTRA_FUZZ builds
# the fuzz targets of tests/fuzz with clang's libFuzzer as well, instrumenting every
# library for coverage. Neither is needed by the normal build.
set(QUILTRA_SANITIZE "" CACHE STRING "Sanitizers for every target, e.g. address,undefined")
option(QUILTRA_FUZZ "Build the libFuzzer programs of tests/fuzz (needs clang)" OFF)

if(QUILTRA_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "QUILTRA_FUZZ needs clang: configure with "
                            "-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++")
    endif()
    if(NOT QUILTRA_SANITIZE)
        set(QUILTRA_SANITIZE address,undefined)
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

set(QUILTRA_SANITIZER_ENV "")
if(QUILTRA_SANITIZE)
    # Any report fails the program, so a test that trips a sanitizer fails.
    add_compile_options(-fsanitize=${QUILTRA_SANITIZE} -fno-sanitize-recover=all
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${QUILTRA_SANITIZE})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # The instrumentation misleads g++'s flow analysis into bounds and
        # initialisation warnings about Qt's inline code; they stay warnings here.
        add_compile_options(-Wno-error=array-bounds -Wno-error=maybe-uninitialized
                            -Wno-error=stringop-overflow -Wno-error=stringop-overread
                            -Wno-error=null-dereference)
    endif()
    set(supp ${PROJECT_SOURCE_DIR}/cmake/sanitizers)
    set(asan detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1)
    # Checked programs run several times slower: QtTest's five-minute watchdog
    # would abort the longest (a video export) on a busy machine.
    set(rest "LSAN_OPTIONS=suppressions=${supp}/leaks.supp:print_suppressions=0"
             "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
             "QTEST_FUNCTION_TIMEOUT=1800000")
    set(QUILTRA_SANITIZER_ENV "ASAN_OPTIONS=${asan}" ${rest})
    # Qt's web engine deletes some of its own objects through a base of another
    # size; ASan cannot confine that check to one library, so it is off only in the
    # test programs that open web pages.
    set(QUILTRA_SANITIZER_ENV_WEBENGINE "ASAN_OPTIONS=${asan}:new_delete_type_mismatch=0" ${rest})
endif()
