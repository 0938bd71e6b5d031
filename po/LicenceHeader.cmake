# SPDX-License-Identifier: GPL-3.0-or-later
#
# cmake -DFILE=<catalogue> -P LicenceHeader.cmake
# xgettext and lupdate rewrite a catalogue's header; this puts the licence
# line back into a .pot or .ts file that lost it.
set(licence "SPDX-License-Identifier: GPL-3.0-or-later")
file(READ "${FILE}" text)
string(FIND "${text}" "${licence}" found)
if(found EQUAL -1)
    if(FILE MATCHES "\\.ts$")
        string(REPLACE "<!DOCTYPE TS>\n" "<!DOCTYPE TS>\n<!-- ${licence} -->\n" text "${text}")
    else()
        string(REGEX REPLACE "^# SOME DESCRIPTIVE TITLE\\.\n" "# ${licence}\n" text "${text}")
    endif()
    file(WRITE "${FILE}" "${text}")
endif()
