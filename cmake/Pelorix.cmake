# Sources are picked up by folder, so adding a file needs no edit here.
function(pelorix_sources out)
  set(files)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h)
    list(APPEND files ${found})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# One static library per folder, linked only to the folders below it: pelorix_<folder>.
# A folder with no sources yet makes no library, and its dependants skip it.
function(pelorix_library folder)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "BELOW;QT")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  if(NOT sources)
    return()
  endif()
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h)
  get_filename_component(name ${folder} NAME)
  add_library(pelorix_${name} STATIC ${sources} ${headers})
  target_include_directories(pelorix_${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(below IN LISTS arg_BELOW)
    if(TARGET pelorix_${below})
      target_link_libraries(pelorix_${name} PUBLIC pelorix_${below})
    endif()
  endforeach()
  foreach(module IN LISTS arg_QT)
    target_link_libraries(pelorix_${name} PUBLIC Qt6::${module})
  endforeach()
endfunction()
