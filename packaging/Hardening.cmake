# Debian's hardening flags for every program built here (included by the top-level
# CMakeLists.txt before any target): what dpkg-buildflags gives with every hardening feature on
# (fortify, stack protector, format checks, RELRO, BIND_NOW; Debian's compiler makes position
# independent executables by itself), and the stack clash protection that later Debian releases
# add to them, so that the package's programs pass hardening-check. (Control flow protection
# would be lost all the same: Debian 12's C start files carry no mark of it.) The
# optimisation and debugging flags stay those of the build type, and file names in the debugging
# information stay whole. Left out for the sanitizer and fuzzing builds, whose runtimes stand in
# for fortify, and where dpkg-buildflags is not there (Windows).
option(KORVALEN_HARDENING "Build with Debian's hardening flags (dpkg-buildflags)" ON)
find_program(KORVALEN_DPKG_BUILDFLAGS dpkg-buildflags)
if(KORVALEN_HARDENING AND KORVALEN_DPKG_BUILDFLAGS AND NOT WIN32 AND NOT KORVALEN_SANITIZE
   AND NOT KORVALEN_FUZZ)
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
        execute_process(
            COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                    ${KORVALEN_DPKG_BUILDFLAGS} --get ${kind}
            OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
            COMMAND_ERROR_IS_FATAL ANY)
        separate_arguments(flags UNIX_COMMAND "${flags}")
        list(FILTER flags EXCLUDE REGEX "^-(g.*|O.*|f(file|debug|macro)-prefix-map=.*)$")
        if(kind STREQUAL LDFLAGS)
            add_link_options(${flags})
        else()
            add_compile_options(${flags})
        endif()
    endforeach()
    include(CheckCXXCompilerFlag)
    check_cxx_compiler_flag(-fstack-clash-protection KORVALEN_HAS_STACK_CLASH_PROTECTION)
    if(KORVALEN_HAS_STACK_CLASH_PROTECTION)
        add_compile_options(-fstack-clash-protection)
    endif()
endif()
