# SPDX-License-Identifier: GPL-3.0-or-later
#
# Looks for the real desktop-platform components. Each one that is missing is
# replaced by the small stand-in under platform/, which is then also installed.
# SAFEDESK_FORCE_STANDINS builds every stand-in regardless (the test command
# and the Debian packages always do).
#
# Every installed stand-in library carries a marker the platform never ships:
# safedesk-standin-<library>.pc in the pkgconfig directory beside it. A library
# or header that belongs to such a marker is our own earlier install, and
# taking it for the platform's would make the build link and test an installed
# copy instead of the sources.

set(SAFEDESK_STANDIN_MARKER_PREFIX safedesk-standin-)

# True in ${out} when ${library_path} or ${include_dir} is one of our stand-ins.
function(safedesk_is_standin out library include_dir library_path)
    set(marker ${SAFEDESK_STANDIN_MARKER_PREFIX}${library}.pc)
    get_filename_component(real ${library_path} REALPATH)
    foreach(p ${library_path} ${real})
        get_filename_component(dir ${p} DIRECTORY)
        if(EXISTS ${dir}/pkgconfig/${marker})
            set(${out} TRUE PARENT_SCOPE)
            return()
        endif()
    endforeach()
    # A marker visible through PKG_CONFIG_PATH names where its stand-in lies,
    # which also catches a stand-in header paired with another library.
    pkg_check_modules(_safedesk_standin_${library} QUIET ${SAFEDESK_STANDIN_MARKER_PREFIX}${library})
    if(_safedesk_standin_${library}_FOUND)
        pkg_get_variable(ours_lib ${SAFEDESK_STANDIN_MARKER_PREFIX}${library} libdir)
        pkg_get_variable(ours_inc ${SAFEDESK_STANDIN_MARKER_PREFIX}${library} includedir)
        get_filename_component(lib_dir ${real} DIRECTORY)
        get_filename_component(inc_dir ${include_dir} REALPATH)
        if(ours_lib)
            get_filename_component(ours_lib ${ours_lib} REALPATH)
        endif()
        if(ours_inc)
            get_filename_component(ours_inc ${ours_inc} REALPATH)
        endif()
        if(lib_dir STREQUAL ours_lib OR inc_dir STREQUAL ours_inc)
            set(${out} TRUE PARENT_SCOPE)
            return()
        endif()
    endif()
    set(${out} FALSE PARENT_SCOPE)
endfunction()

function(safedesk_find_component var header library)
    if(SAFEDESK_FORCE_STANDINS)
        set(${var}_FOUND FALSE PARENT_SCOPE)
        message(STATUS "Building the stand-in ${library} (SAFEDESK_FORCE_STANDINS)")
        return()
    endif()
    find_path(${var}_INCLUDE_DIR ${header})
    find_library(${var}_LIBRARY ${library})
    if(NOT ${var}_INCLUDE_DIR OR NOT ${var}_LIBRARY)
        set(${var}_FOUND FALSE PARENT_SCOPE)
        message(STATUS "No platform ${library}: building the stand-in")
        return()
    endif()
    safedesk_is_standin(ours ${library} ${${var}_INCLUDE_DIR} ${${var}_LIBRARY})
    if(ours)
        set(${var}_FOUND FALSE PARENT_SCOPE)
        message(STATUS "${${var}_LIBRARY} is Safedesk's own stand-in from an earlier install, "
                       "not the platform's ${library}: building the stand-in from source")
    else()
        set(${var}_FOUND TRUE PARENT_SCOPE)
        message(STATUS "Using the platform's ${library}: ${${var}_LIBRARY}")
    endif()
endfunction()

# Installs the marker of the stand-in ${library}; the extra arguments are the
# pkg-config modules its users need as well.
function(safedesk_install_standin_marker library description)
    set(SAFEDESK_STANDIN_LIBRARY ${library})
    set(SAFEDESK_STANDIN_DESCRIPTION ${description})
    string(REPLACE ";" " " SAFEDESK_STANDIN_REQUIRES "${ARGN}")
    set(pc ${CMAKE_CURRENT_BINARY_DIR}/${SAFEDESK_STANDIN_MARKER_PREFIX}${library}.pc)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/safedesk-standin.pc.in ${pc} @ONLY)
    install(FILES ${pc} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endfunction()

safedesk_find_component(KISTADM kistadm.h kistadm)
safedesk_find_component(ODK_ALM odk/QtSingleApplication ondkit-alm)
safedesk_find_component(ODK_WIDGETS odk/KSwitchButton ondkit-qtwidgets)
safedesk_find_component(TEVU_LOG tevu-log4qt/tevulog4qt.h tevu-log4qt)

# The tool comes with the platform's library; our own library means our tool.
if(KISTADM_FOUND AND EXISTS /usr/bin/kistsm)
    set(KISTSM_FOUND TRUE)
else()
    set(KISTSM_FOUND FALSE)
endif()
