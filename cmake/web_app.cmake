# The browser build's program: carsmash.js and carsmash.wasm, with the content, the scenarios and
# the fonts in one file package (carsmash.data) that the page downloads with a progress bar.

# The browser toolchain's optimiser (clang 14) fails on this file's routine at -O2 and above.
set_source_files_properties(game/frontend/check_internet.cpp DIRECTORY game/frontend PROPERTIES COMPILE_OPTIONS -Os)

set(web_fonts /usr/share/fonts/truetype/dejavu)
target_link_options(carsmash PRIVATE
    "SHELL:-s ENVIRONMENT=web,worker"
    "SHELL:-s USE_PTHREADS=1"
    "SHELL:-s PTHREAD_POOL_SIZE=6"
    "SHELL:-s INITIAL_MEMORY=268435456"
    "SHELL:-s ALLOW_MEMORY_GROWTH=1"
    "SHELL:-s EXIT_RUNTIME=0"
    "SHELL:-s FORCE_FILESYSTEM=1"
    "SHELL:-s EXPORTED_RUNTIME_METHODS=['FS','callMain']"
    "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/web/pre.js"
    "SHELL:-s INVOKE_RUN=0"
    "SHELL:-s MODULARIZE=0"
    "SHELL:-s TOTAL_STACK=1048576"
    "SHELL:-s DEFAULT_PTHREAD_STACK_SIZE=1048576"
    "SHELL:-s ASSERTIONS=0"
    "SHELL:-s FETCH=1"
    -lidbfs.js
    "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/content@/content"
    "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/tests/scenarios@/scenarios"
    "SHELL:--preload-file ${web_fonts}/DejaVuSans.ttf@${web_fonts}/DejaVuSans.ttf"
    "SHELL:--preload-file ${web_fonts}/DejaVuSans-Bold.ttf@${web_fonts}/DejaVuSans-Bold.ttf")
# The package is written when the program links: a changed content file or scenario links it again.
file(GLOB_RECURSE web_package_files CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/content/*" "${CMAKE_SOURCE_DIR}/tests/scenarios/*.json")
set_property(TARGET carsmash APPEND PROPERTY LINK_DEPENDS ${web_package_files})
