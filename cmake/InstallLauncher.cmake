# Runs at install time, once the prefix is known: bin/kestrova, a relative link to the
# program (which finds its data files beside its real path), and the desktop entry whose
# Exec names that link. Expects KESTROVA_DESKTOP_TEMPLATE.
# A launcher runs the entry from anywhere: it names the program by its absolute path.
get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
set(root "$ENV{DESTDIR}${prefix}")

file(MAKE_DIRECTORY "${root}/bin")
message(STATUS "Installing: ${root}/bin/kestrova")
file(CREATE_LINK ../lib/kestrova/kestrova "${root}/bin/kestrova" SYMBOLIC)

# The Exec key's quoting: the path in double quotes, with \ " ` $ escaped inside them,
# then \ escaped again as in every string value, and % doubled.
set(exec "${prefix}/bin/kestrova")
string(REPLACE "\\" "\\\\" exec "${exec}")
string(REPLACE "\"" "\\\"" exec "${exec}")
string(REPLACE "`" "\\`" exec "${exec}")
string(REPLACE "$" "\\$" exec "${exec}")
string(REPLACE "\\" "\\\\" exec "${exec}")
string(REPLACE "%" "%%" exec "${exec}")
set(KESTROVA_EXEC "\"${exec}\"")
message(STATUS "Installing: ${root}/share/applications/kestrova.desktop")
configure_file("${KESTROVA_DESKTOP_TEMPLATE}" "${root}/share/applications/kestrova.desktop" @ONLY)
# Listed with the rest, so that what reads install_manifest.txt (an uninstall, a package)
# finds these two as well; like the rest, where they will be used, without DESTDIR.
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${prefix}/bin/kestrova" "${prefix}/share/applications/kestrova.desktop")
