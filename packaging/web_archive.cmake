# Packs the web page into its archive (run by the web build's web_archive target as cmake -P),
# every entry dated with the sources' date.
#
#   cmake -DSOURCE_DIR=... -DOUTPUT=....zip -DFOLDER=... -DFILES=a,b,... -P web_archive.cmake
include(${CMAKE_CURRENT_LIST_DIR}/source_date_epoch.cmake)
trainer_source_date_epoch(${SOURCE_DIR} epoch)
string(REPLACE "," ";" paths "${FILES}")
find_program(PYTHON3 python3 REQUIRED)
execute_process(
  COMMAND ${PYTHON3} ${SOURCE_DIR}/packaging/reproducible_zip.py ${OUTPUT} ${FOLDER} ${epoch} ${paths}
  COMMAND_ERROR_IS_FATAL ANY)
