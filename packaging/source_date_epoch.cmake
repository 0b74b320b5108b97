# The date that every file of the packages carries, as seconds since 1970 (SOURCE_DATE_EPOCH, the
# convention of reproducible builds): the builder's SOURCE_DATE_EPOCH when it is set; else the
# date of the commit that the sources are checked out at; else, in sources without their history,
# the date of the changelog's latest entry. Two builds of one commit so give the same bytes.
#
#   trainer_source_date_epoch(SOURCE_DIR OUT_VARIABLE)
function(trainer_source_date_epoch source_dir out)
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
  if(epoch STREQUAL "")
    execute_process(COMMAND git -C "${source_dir}" log -1 --format=%ct
                    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE git_status ERROR_QUIET)
    if(NOT git_status EQUAL 0)
      set(epoch "")
    endif()
  endif()
  if(epoch STREQUAL "")
    # The latest entry's trailer: " -- NAME <ADDRESS>  DATE".
    file(STRINGS "${source_dir}/packaging/changelog" trailers REGEX "^ -- ")
    list(GET trailers 0 latest)
    string(REGEX REPLACE "^ -- .*>  " "" changelog_date "${latest}")
    execute_process(COMMAND date -u -d "${changelog_date}" +%s
                    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
  if(NOT epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH is not a number of seconds: '${epoch}'")
  endif()
  set(${out} ${epoch} PARENT_SCOPE)
endfunction()
