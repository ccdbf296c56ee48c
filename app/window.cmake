# The window, its program and its tests. Included from app/CMakeLists.txt.
find_package(Qt6 6.2 REQUIRED COMPONENTS Widgets Test)

# Everything of the window but the program entry, shared by the program and its tests.
add_library(orvane_window STATIC
    ${CMAKE_CURRENT_LIST_DIR}/application_setup.cpp
    ${CMAKE_CURRENT_LIST_DIR}/bitmap_image.cpp
    ${CMAKE_CURRENT_LIST_DIR}/colour_box.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dialogs.cpp
    ${CMAKE_CURRENT_LIST_DIR}/guarded.cpp
    ${CMAKE_CURRENT_LIST_DIR}/main_form.cpp
    ${CMAKE_CURRENT_LIST_DIR}/owner_draw_combo_box.cpp
    ${CMAKE_CURRENT_LIST_DIR}/paint_box.cpp
    ${CMAKE_CURRENT_LIST_DIR}/palette_strip.cpp
    ${CMAKE_CURRENT_LIST_DIR}/program_title.cpp
    ${CMAKE_CURRENT_LIST_DIR}/radio_button.cpp)
set_target_properties(orvane_window PROPERTIES AUTOMOC ON)
target_include_directories(orvane_window PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(orvane_window PUBLIC orvane_map Qt6::Widgets)

# The program title is the executable's name, so the name is the title: "Orvane".
add_executable(Orvane ${CMAKE_CURRENT_LIST_DIR}/main.cpp ${CMAKE_CURRENT_LIST_DIR}/orvane.qrc)
set_target_properties(Orvane PROPERTIES AUTORCC ON)
target_link_libraries(Orvane PRIVATE orvane_window)

# Window tests run headless. The sample data sits next to the source tree and may be absent;
# ORVANE_SHARED_DATA overrides where it is looked for.
set(ORVANE_WINDOW_TESTS window_test window_controls_test)
foreach(test IN LISTS ORVANE_WINDOW_TESTS)
    add_executable(${test} ${PROJECT_SOURCE_DIR}/tests/${test}.cpp ${CMAKE_CURRENT_LIST_DIR}/orvane.qrc)
    set_target_properties(${test} PROPERTIES AUTOMOC ON AUTORCC ON)
    target_link_libraries(${test} PRIVATE orvane_window Qt6::Test)
    target_compile_definitions(${test} PRIVATE ORVANE_SHARED_DATA_DIR="${PROJECT_SOURCE_DIR}/../shared/data")
    add_test(NAME ${test} COMMAND ${test})
    set_tests_properties(${test} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 60)
endforeach()
