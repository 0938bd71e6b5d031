# SPDX-License-Identifier: GPL-3.0-or-later
#
# cmake -DINPUT=<interface xml> -DOUTPUT=<header> -P introspection-header.cmake
#
# Turns the interface element of the D-Bus description into a string literal
# macro, so that the daemon's "D-Bus Introspection" class-info is the very
# text the client proxy is generated from.
file(READ "${INPUT}" xml)
string(FIND "${xml}" "<interface " begin)
string(FIND "${xml}" "</interface>" end REVERSE)
if(begin EQUAL -1 OR end EQUAL -1 OR end LESS begin)
    message(FATAL_ERROR "${INPUT}: no <interface> element")
endif()

# Keep the element's own indentation on its first line.
string(SUBSTRING "${xml}" 0 ${begin} head)
string(FIND "${head}" "\n" line_start REVERSE)
math(EXPR line_start "${line_start} + 1")
string(LENGTH "</interface>" close_len)
math(EXPR len "${end} + ${close_len} - ${line_start}")
string(SUBSTRING "${xml}" ${line_start} ${len} iface)

string(REPLACE "\\" "\\\\" iface "${iface}")
string(REPLACE "\"" "\\\"" iface "${iface}")
string(REPLACE "\n" "\\n\" \\\n    \"" iface "${iface}")

get_filename_component(input_name "${INPUT}" NAME)
set(content "// Generated from ${input_name} at build time; edit that file instead.
#pragma once

#define WARDEND_INTROSPECTION \\
    \"${iface}\\n\"
")
# Leave an unchanged header untouched so that nothing rebuilds needlessly.
if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" old)
    if(old STREQUAL content)
        return()
    endif()
endif()
file(WRITE "${OUTPUT}" "${content}")
