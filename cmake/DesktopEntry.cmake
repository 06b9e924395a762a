# Writes one installed desktop entry from its template, at install time, so that its Exec line names
# the program by the path it is installed at: a prefix whose bin is not on PATH still opens projects
# from the file manager. Set before including: TEMPLATE, ENTRY (the file to write, with DESTDIR) and
# PROGRAM (the installed program, without DESTDIR).
# Inside a quoted Exec argument four characters are escaped, and the key's value escapes the
# backslash once more.
string(REPLACE "\\" "\\\\" program "${PROGRAM}")
foreach(c "\"" "`" "$")
  string(REPLACE "${c}" "\\${c}" program "${program}")
endforeach()
string(REPLACE "\\" "\\\\" program "${program}")
# A field code begins with a percent sign.
string(REPLACE "%" "%%" KELTRA_PROGRAM "${program}")
file(READ "${TEMPLATE}" text)
string(CONFIGURE "${text}" text @ONLY)
file(WRITE "${ENTRY}" "${text}")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${ENTRY}")
