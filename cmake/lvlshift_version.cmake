# The version stands once, in project(VERSION) of the top CMakeLists.txt; the programs' texts
# take it from the header generated here. A build of another project over the same sources
# (fuzz/) reads it from that line.
if(PROJECT_NAME STREQUAL "lvlshift")
    set(LVLSHIFT_VERSION_TEXT ${PROJECT_VERSION})
else()
    file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../CMakeLists.txt project_line
         REGEX "^project\\(lvlshift VERSION [0-9.]+")
    string(REGEX REPLACE "^project\\(lvlshift VERSION ([0-9.]+).*" "\\1" LVLSHIFT_VERSION_TEXT
           "${project_line}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                 ${CMAKE_CURRENT_LIST_DIR}/../CMakeLists.txt)
endif()
set(lvlshift_version_dir ${CMAKE_CURRENT_BINARY_DIR}/generated/version)
configure_file(${CMAKE_CURRENT_LIST_DIR}/lvlshift_version.h.in
               ${lvlshift_version_dir}/lvlshift_version.h @ONLY)
add_library(lvlshift_version INTERFACE)
target_include_directories(lvlshift_version INTERFACE ${lvlshift_version_dir})
