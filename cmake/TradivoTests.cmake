# tradivo_add_test(NAME <target> SOURCES <files...> LIBS <libs...>)
# One GoogleTest executable per folder, registered with CTest test by test.
include(GoogleTest)
function(tradivo_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES} ${CMAKE_SOURCE_DIR}/cmake/test_main.cpp)
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Sql
    GTest::gtest GTest::gmock)
  target_precompile_headers(${T_NAME} REUSE_FROM tradivo_pch)
  gtest_discover_tests(${T_NAME}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TRADIVO_TEST_BUILD_DIR=${CMAKE_BINARY_DIR}"
    TIMEOUT 600)
endfunction()

# Shared precompiled header for Qt-heavy code.
add_library(tradivo_pch STATIC ${CMAKE_SOURCE_DIR}/cmake/pch_dummy.cpp)
target_link_libraries(tradivo_pch PUBLIC Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Sql GTest::gtest)
target_precompile_headers(tradivo_pch PUBLIC
  <QString> <QVariant> <QList> <QHash> <QDateTime> <QDir> <QFile> <QSqlDatabase> <QSqlQuery>
  <QWidget> <memory> <vector> <functional> <string> <gtest/gtest.h>)
