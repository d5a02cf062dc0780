# Lints every QML file of the given source folders with the run-time modules described to
# the linter (the shared modules' descriptions kept in tests/settingsui/lint); any warning
# fails.
#   -DQMLLINT=<qmllint> -DSOURCE_DIR=<checkout> -DLINT_DIR=<scratch folder>
#   -DQML_DIRS=<folder>[,<folder>...]   (relative to the checkout; searched recursively)
set(modules ${LINT_DIR}/modules)
set(types ${SOURCE_DIR}/tests/settingsui/lint)
file(REMOVE_RECURSE ${modules})
file(MAKE_DIRECTORY ${modules}/Quorvane/UI ${modules}/Quorvane/Providers)
file(GLOB ui_qml ${SOURCE_DIR}/src/ui/qml/*.qml)
file(COPY ${ui_qml} ${types}/ui.qmltypes DESTINATION ${modules}/Quorvane/UI)
file(WRITE ${modules}/Quorvane/UI/qmldir
  "module Quorvane.UI\ntypeinfo ui.qmltypes\ndepends QtQuick\nTovrelCard 1.0 TovrelCard.qml\nSymbolIcon 1.0 SymbolIcon.qml\nFirstFit 1.0 FirstFit.qml\nSecureKeyField 1.0 SecureKeyField.qml\n")
file(GLOB providers_qml ${SOURCE_DIR}/src/providers/qml/*.qml)
file(COPY ${providers_qml} ${types}/providers.qmltypes DESTINATION ${modules}/Quorvane/Providers)
file(WRITE ${modules}/Quorvane/Providers/qmldir
  "module Quorvane.Providers\ntypeinfo providers.qmltypes\ndepends QtQuick\ndepends Quorvane.UI\nProviderLogo 1.0 ProviderLogo.qml\nFreeTierBadge 1.0 FreeTierBadge.qml\n")

string(REPLACE "," ";" dirs "${QML_DIRS}")
set(patterns)
foreach(dir IN LISTS dirs)
  list(APPEND patterns ${SOURCE_DIR}/${dir}/*.qml)
endforeach()
file(GLOB_RECURSE files ${patterns})
execute_process(COMMAND ${QMLLINT} -I ${modules} ${files}
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
string(STRIP "${out}${err}" report)
if(NOT rc EQUAL 0 OR report MATCHES "Warning|Error")
  message(FATAL_ERROR "qmllint:\n${report}")
endif()
list(LENGTH files count)
message(STATUS "qmllint: ${count} files clean")
