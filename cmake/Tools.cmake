# The program looks for its tools in a Tools folder beside itself: Tools/Exiftool/exiftool,
# Tools/FFmpeg/ffmpeg and Tools/FFmpeg/ffprobe. The build links the system's tools there.
file(MAKE_DIRECTORY ${ZELVO_BIN_DIR}/Tools/Exiftool ${ZELVO_BIN_DIR}/Tools/FFmpeg)

set(_missing "")
foreach(_tool Exiftool/exiftool FFmpeg/ffmpeg FFmpeg/ffprobe)
  get_filename_component(_name ${_tool} NAME)
  string(TOUPPER ${_name} _var)
  find_program(ZELVO_${_var} ${_name})
  if(ZELVO_${_var})
    file(CREATE_LINK ${ZELVO_${_var}} ${ZELVO_BIN_DIR}/Tools/${_tool} SYMBOLIC)
  else()
    list(APPEND _missing ${_name})
  endif()
endforeach()
if(_missing)
  list(JOIN _missing ", " _list)
  message(WARNING "Not found on this machine: ${_list}. Run scripts/install-deps; "
                  "the program refuses to start processing without ExifTool and needs FFmpeg for videos.")
endif()
