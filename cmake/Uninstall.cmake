# Undoes an install: cmake -DMANIFEST=<build>/install_manifest.txt -P Uninstall.cmake (the "uninstall"
# target runs it for the build tree's last install), or, for the install in one prefix, its own copy
# without arguments: cmake -P <prefix>/lib/keltra/uninstall.cmake, which reads the list beside it.
# Removes every file and command link the manifest lists, then the program folder, and brings the
# MIME and desktop databases the install generated up to date; where nothing is left that they are
# made from, they are removed as well.
if(NOT DEFINED MANIFEST)
  set(MANIFEST "${CMAKE_CURRENT_LIST_DIR}/install_manifest.txt")
endif()
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "${MANIFEST} がありません。インストールしたビルドフォルダで実行してください。")
endif()
file(STRINGS "${MANIFEST}" installed)

set(shares "")
set(folders "")
foreach(path IN LISTS installed)
  if(IS_SYMLINK "${path}" OR EXISTS "${path}")
    file(REMOVE "${path}")
    message(STATUS "Removed: ${path}")
  endif()
  if(path MATCHES "^(.*/share)/(mime/packages|applications)/[^/]+$")
    list(APPEND shares "${CMAKE_MATCH_1}")
  endif()
  if(path MATCHES "^(.*/lib/keltra)/[^/]+$")
    list(APPEND folders "${CMAKE_MATCH_1}")
  endif()
endforeach()

# The program folder is ours alone: once no file is left in it, it goes with its empty folders.
list(REMOVE_DUPLICATES folders)
foreach(folder IN LISTS folders)
  file(GLOB_RECURSE left "${folder}/*")
  if(NOT left)
    file(REMOVE_RECURSE "${folder}")
  endif()
endforeach()

# Runs one of the database tools on a folder, when the tool is installed.
function(refresh tool folder)
  find_program(program ${tool} NO_CACHE)
  if(program)
    execute_process(COMMAND "${program}" "${folder}" OUTPUT_QUIET ERROR_QUIET)
  endif()
endfunction()

list(REMOVE_DUPLICATES shares)
foreach(share IN LISTS shares)
  # Everything in share/mime but its packages folder is built from the packages.
  file(GLOB packages "${share}/mime/packages/*")
  if(packages)
    refresh(update-mime-database "${share}/mime")
  elseif(IS_DIRECTORY "${share}/mime")
    file(GLOB built LIST_DIRECTORIES true "${share}/mime/*")
    list(FILTER built EXCLUDE REGEX "/packages$")
    if(built)
      file(REMOVE_RECURSE ${built})
    endif()
    file(REMOVE_RECURSE "${share}/mime/packages")
    file(GLOB left "${share}/mime/*")
    if(NOT left)
      file(REMOVE_RECURSE "${share}/mime")
    endif()
  endif()
  # The desktop database is the cache of the entries' MIME types.
  file(GLOB entries "${share}/applications/*.desktop")
  if(entries)
    refresh(update-desktop-database "${share}/applications")
  else()
    file(REMOVE "${share}/applications/mimeinfo.cache")
  endif()
endforeach()
