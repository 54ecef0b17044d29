# SPDX-License-Identifier: Apache-2.0
# The architecture that the project being configured builds for, by the name the library's
# packages use. Used twice: by the library's own build, which writes the installed header
# StorvaneArchitecture.h (an #error for a host compiled for another architecture), and by
# the installed CMake package, which refuses a project of another architecture by name.
# Another architecture is one more row below.
#
# storvane_architecture(NAME TEST): NAME becomes i386, amd64 or arm64, or empty when the
# project builds for none of them; TEST the preprocessor condition that holds when
# compiling for that architecture.
function(storvane_architecture out_name out_test)
    set(processor "${CMAKE_SYSTEM_PROCESSOR}")
    set(name "")
    set(test "")
    if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND processor MATCHES "^(i[3-6]86|x86|x86_64|AMD64|amd64)$")
        set(name i386)
        set(test "defined(__i386__)")
    elseif(CMAKE_SIZEOF_VOID_P EQUAL 8 AND processor MATCHES "^(x86_64|AMD64|amd64)$")
        set(name amd64)
        set(test "defined(__x86_64__)")
    elseif(CMAKE_SIZEOF_VOID_P EQUAL 8 AND processor MATCHES "^(aarch64|arm64|ARM64)$")
        set(name arm64)
        set(test "defined(__aarch64__)")
    endif()
    set(${out_name} "${name}" PARENT_SCOPE)
    set(${out_test} "${test}" PARENT_SCOPE)
endfunction()

# A description of the project's architecture for messages: its name, or the processor and
# pointer size when it has none.
function(storvane_describe_architecture out_text)
    storvane_architecture(name test)
    if(name STREQUAL "")
        math(EXPR bits "${CMAKE_SIZEOF_VOID_P} * 8")
        set(name "${CMAKE_SYSTEM_PROCESSOR} with ${bits}-bit pointers")
    endif()
    set(${out_text} "${name}" PARENT_SCOPE)
endfunction()
