# Run by CPack after the files are installed and stripped, before they are packed: removes
# the compilers' .comment sections from the programs and plug-ins, as Debian's packages do.
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(file IN LISTS staged)
  if(file MATCHES "/(bin/quorlin[^/]*|[^/]+\\.spi|[^/]+\\.so)$" AND NOT IS_SYMLINK "${file}")
    execute_process(COMMAND objcopy --remove-section=.comment "${file}" RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "objcopy could not take .comment out of ${file}")
    endif()
  endif()
endforeach()
