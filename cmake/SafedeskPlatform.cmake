# SPDX-License-Identifier: GPL-3.0-or-later
#
# Looks for the real desktop-platform components. Each one that is missing is
# replaced by the small stand-in under platform/, which is then also installed.
# SAFEDESK_FORCE_STANDINS builds every stand-in regardless.

function(safedesk_find_component var header library)
    if(SAFEDESK_FORCE_STANDINS)
        set(${var}_FOUND FALSE PARENT_SCOPE)
        return()
    endif()
    find_path(${var}_INCLUDE_DIR ${header})
    find_library(${var}_LIBRARY ${library})
    if(${var}_INCLUDE_DIR AND ${var}_LIBRARY)
        set(${var}_FOUND TRUE PARENT_SCOPE)
        message(STATUS "Using the platform's ${library}: ${${var}_LIBRARY}")
    else()
        set(${var}_FOUND FALSE PARENT_SCOPE)
        message(STATUS "No platform ${library}: building the stand-in")
    endif()
endfunction()

safedesk_find_component(KISTADM kistadm.h kistadm)
safedesk_find_component(ODK_ALM odk/QtSingleApplication ondkit-alm)
safedesk_find_component(ODK_WIDGETS odk/KSwitchButton ondkit-qtwidgets)
safedesk_find_component(TEVU_LOG tevu-log4qt/tevulog4qt.h tevu-log4qt)

if(NOT SAFEDESK_FORCE_STANDINS AND EXISTS /usr/bin/kistsm AND KISTADM_FOUND)
    set(KISTSM_FOUND TRUE)
else()
    set(KISTSM_FOUND FALSE)
endif()
