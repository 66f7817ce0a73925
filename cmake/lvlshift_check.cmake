# lvlshift-check: the second program, in src/check. It shares no run state with the
# converter, only its conversion model (src/model: names, rules, journal records); its
# built-in DOOM II name lists are generated from data/facts.

function(lvlshift_name_table variable list_file)
    file(STRINGS ${list_file} lines)
    set(body "")
    foreach(line IN LISTS lines)
        string(REGEX MATCH "^[^ ]+" name "${line}")
        if(NOT name STREQUAL "")
            string(REPLACE "\\" "\\\\" name "${name}")
            string(APPEND body "    \"${name}\",\n")
        endif()
    endforeach()
    set(${variable} "${body}" PARENT_SCOPE)
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list_file})
endfunction()

set(check_facts ${PROJECT_SOURCE_DIR}/data/facts)
lvlshift_name_table(LVLSHIFT_TEXTURES ${check_facts}/doom2-textures.txt)
lvlshift_name_table(LVLSHIFT_PATCHES ${check_facts}/doom2-pnames.txt)
lvlshift_name_table(LVLSHIFT_FLATS ${check_facts}/doom2-flats.txt)
set(check_generated ${PROJECT_BINARY_DIR}/generated/check)
configure_file(${PROJECT_SOURCE_DIR}/src/check/builtin_names.cpp.in
               ${check_generated}/builtin_names.cpp @ONLY)

file(GLOB check_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/check/*.cpp)
list(REMOVE_ITEM check_sources ${PROJECT_SOURCE_DIR}/src/check/check_main.cpp)
add_library(lvlshift_check_lib STATIC ${check_sources} ${check_generated}/builtin_names.cpp)
# The check sees the model and none of the converter's other layers: its include path holds
# src/check and src/model alone.
set(check_view ${layer_views}/check)
file(MAKE_DIRECTORY ${check_view})
file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/check ${check_view}/check SYMBOLIC)
file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/model ${check_view}/model SYMBOLIC)
target_include_directories(lvlshift_check_lib PUBLIC ${check_view})
target_link_libraries(lvlshift_check_lib PUBLIC lvlshift_layer_model)
# ...and links no other: linked whole, with the model alone, it leaves no call unresolved.
add_executable(lvlshift_link_check_check ${link_check_main})
target_link_libraries(lvlshift_link_check_check PRIVATE
    "$<LINK_LIBRARY:WHOLE_ARCHIVE,lvlshift_check_lib>")
target_link_options(lvlshift_link_check_check PRIVATE -rdynamic)

add_executable(lvlshift-check ${PROJECT_SOURCE_DIR}/src/check/check_main.cpp)
target_link_libraries(lvlshift-check PRIVATE lvlshift_check_lib lvlshift_version)
if(LVLSHIFT_STATIC)
    target_link_options(lvlshift-check PRIVATE -static)
endif()
if(EXISTS ${default_data})
    add_custom_command(TARGET lvlshift-check POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${default_data}
                $<TARGET_FILE_DIR:lvlshift-check>/LvlShift.DAT)
endif()
install(TARGETS lvlshift-check RUNTIME DESTINATION ${LVLSHIFT_INSTALL_BINDIR})

# The tests of tests/check are picked up by the tests' own glob; they need the check's units,
# their helpers and the built program.
function(lvlshift_check_tests)
    file(GLOB check_test_support CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/check/*_support.cpp)
    target_sources(lvlshift_tests PRIVATE ${check_test_support})
    target_link_libraries(lvlshift_tests PRIVATE lvlshift_check_lib)
    target_compile_definitions(lvlshift_tests PRIVATE
        LVLSHIFT_CHECK_BINARY="$<TARGET_FILE:lvlshift-check>")
    add_dependencies(lvlshift_tests lvlshift-check)
endfunction()
