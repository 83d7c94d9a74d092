# tradivo_add_test(NAME <target> SOURCES <files...> LIBS <libs...>)
# One GoogleTest executable per folder, registered with CTest test by test.
#
# With TRADIVO_FAST_BUILD the test files of a folder are compiled in batches
# (unity build): each batch parses GoogleTest and the project's headers once
# instead of once per file. Names at file scope (anonymous namespaces, static
# helpers) must therefore be unique within a test folder.
include(GoogleTest)
set(TRADIVO_TEST_UNITY_BATCH 8 CACHE STRING "Test files compiled together in one unity batch")
# Every test's bound: a test that hangs fails within a few minutes and CTest
# names it, instead of holding the run until its end.
set(TRADIVO_TEST_TIMEOUT 300 CACHE STRING "Seconds a single test may take before CTest stops it")
function(tradivo_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES} ${CMAKE_SOURCE_DIR}/cmake/test_main.cpp)
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Sql
    GTest::gtest GTest::gmock)
  target_precompile_headers(${T_NAME} REUSE_FROM tradivo_pch)
  if(TRADIVO_FAST_BUILD)
    set_target_properties(${T_NAME} PROPERTIES UNITY_BUILD ON
      UNITY_BUILD_BATCH_SIZE ${TRADIVO_TEST_UNITY_BATCH})
    # A fixture in an anonymous namespace is fine in a test file; GCC only
    # warns because the batch includes that file instead of compiling it.
    target_compile_options(${T_NAME} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    TIMEOUT ${TRADIVO_TEST_TIMEOUT})
endfunction()

# Shared precompiled header of the tests: the Qt headers they use most and
# GoogleTest.
add_library(tradivo_pch STATIC ${CMAKE_SOURCE_DIR}/cmake/pch_dummy.cpp)
target_link_libraries(tradivo_pch PUBLIC Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Sql GTest::gtest)
if(TRADIVO_FAST_BUILD)
  target_precompile_headers(tradivo_pch PUBLIC
    <QString> <QStringList> <QVariant> <QList> <QHash> <QSet> <QDate> <QDateTime> <QDir> <QFile>
    <QFileInfo> <QTemporaryDir> <QProcess> <QElapsedTimer> <QTimer> <QImage> <QRegularExpression>
    <QSqlDatabase> <QSqlQuery> <QApplication> <QWidget> <QDialog> <QLabel> <QLineEdit>
    <QPushButton> <QRadioButton> <QCheckBox> <QComboBox> <QToolButton> <QTableWidget>
    <QHeaderView> <QTableView> <QBoxLayout> <QAction> <QMenu> <QPainter> <QKeyEvent>
    <algorithm> <cmath> <functional> <memory> <optional> <stdexcept> <string> <vector>
    <gtest/gtest.h>)
else()
  target_precompile_headers(tradivo_pch PUBLIC
    <QString> <QVariant> <QList> <QHash> <QDateTime> <QDir> <QFile> <QSqlDatabase> <QSqlQuery>
    <QWidget> <memory> <vector> <functional> <string> <gtest/gtest.h>)
endif()
