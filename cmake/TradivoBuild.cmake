# Production build helpers.
#
# Parsing the Qt headers (widgets above all) costs most of the compile time
# of a translation unit, so every production library reuses one precompiled
# header of them. The tests have their own (tradivo_pch, with GoogleTest).

if(TRADIVO_FAST_BUILD)
  add_library(tradivo_pch_prod STATIC ${CMAKE_SOURCE_DIR}/cmake/pch_dummy.cpp)
  target_link_libraries(tradivo_pch_prod PUBLIC Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Sql)
  target_precompile_headers(tradivo_pch_prod PUBLIC
    <QString> <QStringList> <QVariant> <QList> <QHash> <QSet> <QDate> <QDateTime> <QDir> <QFile>
    <QFileInfo> <QRegularExpression> <QSqlDatabase> <QSqlQuery> <QApplication> <QWidget> <QDialog>
    <QLabel> <QLineEdit> <QPushButton> <QComboBox> <QBoxLayout> <QGridLayout> <QFormLayout>
    <QHeaderView> <QTableView> <QMenu> <QAction> <QPainter> <QTimer> <QKeyEvent>
    <algorithm> <functional> <memory> <optional> <vector> <string>)
endif()

# tradivo_use_production_pch(<target>...)
# For code on the widgets level: the header needs the include paths of the
# four Qt modules it was built with, so the target links them. The lower
# layers (platform/os, platform/db) parse little of Qt and go without.
# Without TRADIVO_FAST_BUILD the target builds without the header.
function(tradivo_use_production_pch)
  foreach(t ${ARGN})
    target_link_libraries(${t} PRIVATE Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Sql)
    if(TRADIVO_FAST_BUILD)
      target_precompile_headers(${t} REUSE_FROM tradivo_pch_prod)
    endif()
  endforeach()
endfunction()

# tradivo_add_window_library(NAME <target> [TEST_NAME <name>] [LIBS <libs...>]
#                            [TEST_LIBS <libs...>] [SUBDIRS <dirs...>] [EXCLUDE <files...>])
# A folder of windows: every .h/.cpp of the current folder and of SUBDIRS (less EXCLUDE) in
# one static library seen from the source root, with the production
# precompiled header; tests/*.cpp, when there are any, become <target>_tests
# (named after the folder: sales -> sales_tests) run by CTest.
function(tradivo_add_window_library)
  cmake_parse_arguments(W "" "NAME;TEST_NAME" "LIBS;TEST_LIBS;SUBDIRS;EXCLUDE" ${ARGN})
  set(patterns ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(d ${W_SUBDIRS})
    list(APPEND patterns ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${patterns})
  foreach(x ${W_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${x})
  endforeach()
  if(NOT sources)
    set(sources ${CMAKE_SOURCE_DIR}/cmake/pch_dummy.cpp)
  endif()
  add_library(${W_NAME} STATIC ${sources})
  target_include_directories(${W_NAME} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${W_NAME} PUBLIC ${W_LIBS})
  tradivo_use_production_pch(${W_NAME})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(tests)
    if(NOT W_TEST_NAME)
      get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
      set(W_TEST_NAME ${folder}_tests)
    endif()
    # On SQLite files only (a folder may add a server registration for a
    # test of its own): a window holds no SQL and no transaction, it calls
    # data-layer routines whose tests run on both engines.
    tradivo_add_test(NAME ${W_TEST_NAME} SOURCES ${tests} LIBS ${W_NAME} tradivo_testsupport Qt6::Test ${W_TEST_LIBS})
    set(${W_NAME}_TEST_TARGET ${W_TEST_NAME} PARENT_SCOPE)
  endif()
endfunction()
