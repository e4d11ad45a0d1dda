# The browser build's libraries, under the same target names the desktop build finds through
# pkg-config and CMake packages, so every module's CMakeLists reads the same for both builds.
# They come from build/web-deps/prefix (scripts/web-deps builds them from Debian's sources);
# header-only libraries are Debian's own headers, folder by folder.

set(CARSMASH_WEB_DEPS "${CMAKE_SOURCE_DIR}/build/web-deps/prefix" CACHE PATH "Libraries built for the browser")
set(web_prefix "${CARSMASH_WEB_DEPS}")
if(NOT EXISTS "${web_prefix}/.sqlite")
  message(FATAL_ERROR "the browser's libraries are missing from ${web_prefix}: run scripts/web-deps")
endif()

# Threads (the profile writer, the SDK workers) and C++ exceptions (JSON errors, filesystem).
add_compile_options(-pthread -fexceptions)
add_link_options(-pthread -fexceptions)

function(web_library name)
  cmake_parse_arguments(ARG "" "" "INCLUDE;LIBS;DEFINES;OPTIONS" ${ARGN})
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  if(ARG_INCLUDE)
    target_include_directories(${name} INTERFACE ${ARG_INCLUDE})
  endif()
  if(ARG_LIBS)
    target_link_libraries(${name} INTERFACE ${ARG_LIBS})
  endif()
  if(ARG_DEFINES)
    target_compile_definitions(${name} INTERFACE ${ARG_DEFINES})
  endif()
  if(ARG_OPTIONS)
    target_link_options(${name} INTERFACE ${ARG_OPTIONS})
  endif()
endfunction()

set(web_headers "${web_prefix}/headers")
set(web_lib "${web_prefix}/lib")
web_library(Threads::Threads)
web_library(glm::glm INCLUDE "${web_headers}")
web_library(nlohmann_json::nlohmann_json INCLUDE "${web_headers}")
web_library(CLI11::CLI11 INCLUDE "${web_headers}")
# spdlog and fmt header-only (Debian builds them as shared libraries for the desktop).
web_library(spdlog::spdlog INCLUDE "${web_headers}" DEFINES SPDLOG_FMT_EXTERNAL FMT_HEADER_ONLY)
set(STB_INCLUDE_DIRS "${web_headers}/stb")
web_library(PkgConfig::HTTPLIB INCLUDE "${web_prefix}/httplib")
web_library(PkgConfig::SQLITE INCLUDE "${web_prefix}/include" LIBS "${web_lib}/libsqlite3.a")
web_library(PkgConfig::BULLET INCLUDE "${web_prefix}/include/bullet"
    LIBS "${web_lib}/libBulletDynamics.a" "${web_lib}/libBulletCollision.a" "${web_lib}/libLinearMath.a")
# The browser's GL is WebGL2 through Emscripten's own OpenGL ES 3 layer; no loader is needed.
web_library(PkgConfig::EPOXY OPTIONS "SHELL:-s USE_WEBGL2=1" "SHELL:-s MAX_WEBGL_VERSION=2" "SHELL:-s MIN_WEBGL_VERSION=2")
web_library(SDL2::SDL2 INCLUDE "${web_prefix}/include/SDL2" LIBS "${web_lib}/libSDL2.a")
web_library(SDL2_mixer::SDL2_mixer INCLUDE "${web_prefix}/include/SDL2" LIBS "${web_lib}/libSDL2_mixer.a")
web_library(SDL2_ttf::SDL2_ttf INCLUDE "${web_prefix}/include/SDL2"
    LIBS "${web_lib}/libSDL2_ttf.a" "${web_lib}/libfreetype.a")
web_library(PkgConfig::FREETYPE INCLUDE "${web_prefix}/include/freetype2" LIBS "${web_lib}/libfreetype.a")
