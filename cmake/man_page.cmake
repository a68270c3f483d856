# Writes mivexctl's manual page (gzipped) from its own help text.
#   cmake -DTOOL=path/to/mivexctl -DOUT=mivexctl.1.gz -DVERSION=x.y -P man_page.cmake
execute_process(COMMAND ${TOOL} help OUTPUT_VARIABLE help RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${TOOL} help failed: ${rc}")
endif()
# roff reads a backslash as an escape and a leading dot or quote as a request.
string(REPLACE "\\" "\\e" help "${help}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
set(page ".TH MIVEXCTL 1 \"\" \"wynmivex ${VERSION}\" \"User Commands\"
.SH NAME
mivexctl \\- drive the WYNMivex ADC submodule through its driver library
.SH SYNOPSIS
.B mivexctl
[\\fIoptions\\fR] \\fISTEP\\fR...
.SH DESCRIPTION
mivexctl loads the driver library, creates the submodule, attaches it to a base module (the
simulated board unless told otherwise), binds and captures its ADC service, and runs its steps in
order in that one session.
.SH USAGE
.nf
${help}.fi
")
get_filename_component(dir ${OUT} DIRECTORY)
string(REGEX REPLACE "\\.gz$" "" plain ${OUT})
file(WRITE ${plain} "${page}")
execute_process(COMMAND gzip -9nf ${plain} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gzip ${plain} failed: ${rc}")
endif()
