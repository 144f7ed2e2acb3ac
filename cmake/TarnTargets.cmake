# Helpers that keep target lists out of the build files: sources are found by folder.

# All .cpp files under DIR, sorted, re-globbed when files are added.
function(tarn_glob_sources out dir)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    list(SORT found)
    set(${out} ${found} PARENT_SCOPE)
endfunction()
