# The program looks for its tools in a Tools folder beside itself: Tools/Exiftool/exiftool,
# Tools/FFmpeg/ffmpeg and Tools/FFmpeg/ffprobe. The build links the system's tools there.
find_program(ZELVO_EXIFTOOL exiftool)
find_program(ZELVO_FFMPEG ffmpeg)
find_program(ZELVO_FFPROBE ffprobe)

set(_missing "")
foreach(_tool EXIFTOOL FFMPEG FFPROBE)
  if(NOT ZELVO_${_tool})
    string(TOLOWER ${_tool} _name)
    list(APPEND _missing ${_name})
  endif()
endforeach()
if(_missing)
  list(JOIN _missing ", " _list)
  message(WARNING "Not found on this machine: ${_list}. Run scripts/install-deps; "
                  "the program refuses to start processing without ExifTool and needs FFmpeg for videos.")
endif()

file(MAKE_DIRECTORY ${ZELVO_BIN_DIR}/Tools/Exiftool ${ZELVO_BIN_DIR}/Tools/FFmpeg)
if(ZELVO_EXIFTOOL)
  file(CREATE_LINK ${ZELVO_EXIFTOOL} ${ZELVO_BIN_DIR}/Tools/Exiftool/exiftool SYMBOLIC)
endif()
if(ZELVO_FFMPEG)
  file(CREATE_LINK ${ZELVO_FFMPEG} ${ZELVO_BIN_DIR}/Tools/FFmpeg/ffmpeg SYMBOLIC)
endif()
if(ZELVO_FFPROBE)
  file(CREATE_LINK ${ZELVO_FFPROBE} ${ZELVO_BIN_DIR}/Tools/FFmpeg/ffprobe SYMBOLIC)
endif()
