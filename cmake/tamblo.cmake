# Build glue shared by every folder: warnings, sanitizers, and one helper per kind of target.

set(TAMBLO_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wformat=2 -Wno-format-nonliteral -Wno-missing-field-initializers)
if(TAMBLO_WERROR)
  list(APPEND TAMBLO_WARNINGS -Werror)
endif()
if(TAMBLO_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(TAMBLO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Where an install puts the programs and the manual: bin/ and share/doc/tamblo/ on Linux, one
# folder for everything on Windows, as its programs are shipped.
if(WIN32)
  set(TAMBLO_BIN_DIR .)
  set(TAMBLO_DOC_DIR .)
else()
  set(TAMBLO_BIN_DIR bin)
  set(TAMBLO_DOC_DIR share/doc/tamblo)
endif()

# Names of the libraries that exist, for tests and benchmarks to link all at once.
set_property(GLOBAL PROPERTY TAMBLO_LIBRARIES "")

# tamblo_library(<name> [DEPS libs...] [EXCLUDE files...]): every .cpp in the calling folder but the
# excluded ones (which another target of the folder builds); skipped while it has none.
function(tamblo_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(file ${ARG_EXCLUDE})
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${file})
  endforeach()
  if(NOT srcs)
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${TAMBLO_WARNINGS})
  foreach(dep ${ARG_DEPS})
    if(TARGET ${dep})
      target_link_libraries(${name} PUBLIC ${dep})
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY TAMBLO_LIBRARIES ${name})
endfunction()

# tamblo_tool(<name> SOURCES files... [LIBS libs...]): one program, installed with the others.
function(tamblo_tool name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${TAMBLO_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  install(TARGETS ${name} RUNTIME DESTINATION ${TAMBLO_BIN_DIR})
  set_property(GLOBAL APPEND PROPERTY TAMBLO_TOOLS ${name})
endfunction()
