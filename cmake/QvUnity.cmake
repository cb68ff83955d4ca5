# Unity build in batches: the .cpp files of a target are compiled a few at a time
# through generated files that include them, so each batch parses the shared headers
# once. A source with SKIP_UNITY_BUILD_INCLUSION stays on its own. Batches are formed
# per folder, so a file added to one folder recompiles only that folder's batches.
#
# The generated files include the sources by paths relative to the project's root
# (CMake's own UNITY_BUILD writes absolute paths), so that ccache finds the same
# objects for a checkout in another folder.
option(QV_UNITY_BUILD "Compile each target's sources in batches" ON)
set(QV_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per unity batch")

function(qv_unity_build target)
    if(NOT QV_UNITY_BUILD)
        return()
    endif()
    get_target_property(sources ${target} SOURCES)
    set(by_folder "")
    foreach(source ${sources})
        get_source_file_property(skip ${source} SKIP_UNITY_BUILD_INCLUSION)
        if(NOT source MATCHES "\\.cpp$" OR skip)
            continue()
        endif()
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
        cmake_path(RELATIVE_PATH source BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE relative)
        cmake_path(GET relative PARENT_PATH folder)
        string(MAKE_C_IDENTIFIER "${folder}" folder_id)
        list(APPEND by_folder ${folder_id})
        list(APPEND qv_unity_${folder_id} ${relative})
        set_source_files_properties(${source} PROPERTIES HEADER_FILE_ONLY ON)
    endforeach()
    list(REMOVE_DUPLICATES by_folder)

    set(unity_dir ${CMAKE_CURRENT_BINARY_DIR}/unity/${target})
    set(batches "")
    foreach(folder_id ${by_folder})
        set(files ${qv_unity_${folder_id}})
        list(SORT files)
        list(LENGTH files count)
        set(batch 0)
        set(index 0)
        while(index LESS count)
            set(content "// Generated: a unity batch of ${target}.\n")
            set(in_batch 0)
            while(index LESS count AND in_batch LESS QV_UNITY_BATCH_SIZE)
                list(GET files ${index} file)
                string(APPEND content "#include \"${file}\"\n")
                math(EXPR index "${index} + 1")
                math(EXPR in_batch "${in_batch} + 1")
            endwhile()
            set(batch_file ${unity_dir}/${folder_id}_${batch}.cpp)
            file(CONFIGURE OUTPUT ${batch_file} CONTENT "${content}" @ONLY)
            list(APPEND batches ${batch_file})
            math(EXPR batch "${batch} + 1")
        endwhile()
    endforeach()
    target_sources(${target} PRIVATE ${batches})
    # GCC takes every included .cpp for a header and warns of test fixtures in anonymous
    # namespaces that the tests derive from; within one batch that is harmless.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()
