# Precompiled headers. Nearly every file includes the same Qt and standard headers, and
# parsing them was most of a file's compile time; each set below is compiled once per build
# into a small carrier target and reused by every library, test and benchmark of its kind.
# The sources keep their own includes: a build with QUILTRA_PCH=OFF compiles the same.
#
# GCC uses a precompiled header only when the macros it tests are defined alike, so the
# test programs' header (QtTest reads QT_TESTCASE_BUILDDIR) has one carrier per folder.
# A header it refuses is read as text (slower, still right): -Winvalid-pch says so.
option(QUILTRA_PCH "Precompile the Qt and standard headers most files include" ON)
# The fuzz build's clang would need its own timestamps switched off for ccache; it is rare
# and builds few programs.
if(QUILTRA_FUZZ)
    set(QUILTRA_PCH OFF)
endif()

# What the non-widget libraries (platform, model, bridge, render) include most.
set(QUILTRA_PCH_GUI_HEADERS
    <algorithm> <array> <atomic> <cmath> <functional> <memory> <mutex> <optional> <utility>
    <vector>
    <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QFuture> <QHash> <QJsonArray>
    <QJsonDocument> <QJsonObject> <QList> <QMap> <QObject> <QPointer> <QSet> <QString>
    <QStringList> <QTimer> <QUrl> <QVariant>
    <QColor> <QImage> <QPointF> <QRectF> <QSize>)
# The widget libraries add the widgets and painting they are built from.
set(QUILTRA_PCH_WIDGETS_HEADERS ${QUILTRA_PCH_GUI_HEADERS}
    <QAbstractButton> <QComboBox> <QDialog> <QEvent> <QFontMetrics> <QFrame> <QHBoxLayout>
    <QLabel> <QLineEdit> <QMouseEvent> <QPainter> <QPainterPath> <QPushButton> <QScrollArea>
    <QSlider> <QToolButton> <QUndoStack> <QVBoxLayout> <QWidget>)
# The test programs add QtTest and what their fixtures use.
set(QUILTRA_PCH_TEST_HEADERS ${QUILTRA_PCH_WIDGETS_HEADERS}
    <QApplication> <QSignalSpy> <QTemporaryDir> <QTest>)

# _quiltra_pch_carrier(<target> <headers-variable> <link-libraries>...)
function(_quiltra_pch_carrier target headers)
    add_library(${target} OBJECT ${PROJECT_SOURCE_DIR}/cmake/PrecompiledCarrier.cpp)
    set_target_properties(${target} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
    target_link_libraries(${target} PRIVATE ${ARGN})
    quiltra_warnings(${target})
    target_precompile_headers(${target} PRIVATE ${${headers}})
endfunction()

if(QUILTRA_PCH)
    _quiltra_pch_carrier(quiltra_pch_gui QUILTRA_PCH_GUI_HEADERS
        Qt6::Core Qt6::Gui Qt6::Network Qt6::DBus Qt6::Concurrent)
    _quiltra_pch_carrier(quiltra_pch_widgets QUILTRA_PCH_WIDGETS_HEADERS
        Qt6::Core Qt6::Gui Qt6::Network Qt6::DBus Qt6::Concurrent Qt6::Widgets Qt6::Svg)
endif()

# quiltra_use_pch(<target> GUI|WIDGETS): a library's or benchmark's headers.
function(quiltra_use_pch target kind)
    if(NOT QUILTRA_PCH)
        return()
    endif()
    string(TOLOWER ${kind} kind)
    target_precompile_headers(${target} REUSE_FROM quiltra_pch_${kind})
    # A header GCC refuses is read as text; worth a warning, not a failed build.
    target_compile_options(${target} PRIVATE -Wno-error=invalid-pch)
    set_target_properties(${target} PROPERTIES QUILTRA_PCH_KIND ${kind})
endfunction()

# quiltra_own_pch(<target> GUI|WIDGETS): the same headers, precompiled with the target's own flags.
function(quiltra_own_pch target kind)
    if(NOT QUILTRA_PCH)
        return()
    endif()
    target_precompile_headers(${target} PRIVATE ${QUILTRA_PCH_${kind}_HEADERS})
    target_compile_options(${target} PRIVATE -Wno-error=invalid-pch)
    string(TOLOWER ${kind} kind)
    set_target_properties(${target} PROPERTIES QUILTRA_PCH_KIND ${kind})
endfunction()

# quiltra_use_test_pch(<target>): the test programs' header, one carrier per folder.
function(quiltra_use_test_pch target)
    if(NOT QUILTRA_PCH)
        return()
    endif()
    file(RELATIVE_PATH rel ${PROJECT_BINARY_DIR} ${CMAKE_CURRENT_BINARY_DIR})
    string(MAKE_C_IDENTIFIER "${rel}" id)
    set(carrier quiltra_pch_${id})
    if(NOT TARGET ${carrier})
        _quiltra_pch_carrier(${carrier} QUILTRA_PCH_TEST_HEADERS quiltra_testsupport Qt6::Test)
    endif()
    target_precompile_headers(${target} REUSE_FROM ${carrier})
    target_compile_options(${target} PRIVATE -Wno-error=invalid-pch)
    # A test's moc output is included by its source, leaving moc's own file empty: loading
    # the header would be its whole cost.
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp
                                PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()
