# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a scratch directory and checks what menus and
# software centres read there: the AppStream description against the menu
# entry it launches, and the application icon at every size.
#   cmake -DBUILD_DIR=... -DSTAGE=... -DPREFIX=... -P CheckInstalledTree.cmake
file(REMOVE_RECURSE ${STAGE})
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${STAGE} ${CMAKE_COMMAND} --install ${BUILD_DIR}
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "installing into ${STAGE} failed: ${rc}")
endif()
set(root ${STAGE}${PREFIX})

# Offline: the screenshots' addresses are checked for form only.
execute_process(COMMAND appstreamcli validate-tree --no-net ${root} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "appstreamcli validate-tree failed: ${rc}")
endif()

foreach(size 16x16 22x22 24x24 32x32 48x48 64x64 128x128 256x256)
    list(APPEND icons ${size}/apps/ondrel-vaultry.png)
endforeach()
foreach(icon ${icons} scalable/apps/ondrel-vaultry.svg)
    if(NOT EXISTS ${root}/share/icons/hicolor/${icon})
        message(FATAL_ERROR "not installed: hicolor/${icon}")
    endif()
endforeach()
file(REMOVE_RECURSE ${STAGE})
