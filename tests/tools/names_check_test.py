#!/usr/bin/env python3
"""Runs names_check.py on small trees: one name per function passes; a folder named
apart at one level, a test folder with no core folder, a test file away from what it
tests, a file or type named for another function, a function's old name in a file, type
or object name, and a test program not named after the one folder it runs each fail with
the place named."""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

CHECK = Path(__file__).with_name('names_check.py')
TREE = {
    'src/core/shelf/shelf_model.cpp': '',
    'src/app/controllers/shelf/shelf_controller.cpp': '',
    'src/app/views/shelf/shelf_pane.cpp': '',
    'src/app/platform/presence_controller.cpp': '',
    'src/app/controllers/location/place_controller.cpp': '',
    'tests/core/shelf/shelf_model_test.cpp': '',
    'tests/app/shelf/shelf_controller_test.cpp': '',
    'tests/app/shelf/shelf_pane_test.cpp': '',
    'tests/app/shelf/shelf_end_to_end_test.cpp': '',
    'tests/app/platform/presence_controller_test.cpp': '',
    'tests/app/platform/x11/active_window_test.cpp': '',
    'tests/app/ui/button_test.cpp': '',
    'tests/app/gallery/gallery_test.cpp': '',
    'src/core/sounds/noise_synth.cpp': '',
    'src/core/crown/crown_wing.cpp': '',
    'src/core/machines/listed_machine.cpp': '',
    'src/app/ui/button.cpp': '',
    'tests/app/location/place_controller_test.cpp': '',
    # A function may name the types of another it uses and a shared level's types.
    'src/app/controllers/shelf/shelf_drops.h': 'class PlaceController;\nstruct ShelfNoticeText {\n};\n',
    'src/app/controllers/crown/crown_wings.h': 'struct SoundsWing {\n};\n',
    'src/app/views/machines/machines_pane.cpp': 'setObjectName(QStringLiteral("settings.fleet"));\n',
}
PROGRAMS = """# A folder per program.
function(quillmoor_add_test name)
  add_executable(${name} ${ARGN})
endfunction()
foreach(area ${QUILLMOOR_CORE_TEST_AREAS})
  quillmoor_add_test(core_${area}_tests core/${area}/*_test.cpp)
endforeach()
foreach(function shelf location)
  quillmoor_add_test(app_${function}_tests APP app/${function}/*_test.cpp)
endforeach()
add_executable(app_platform_x11_tests app/platform/x11/active_window_test.cpp support/x_test_main.cpp)
quillmoor_add_test(app_ui_tests APP app/ui/*_test.cpp app/gallery/*_test.cpp)
add_executable(fake_service tools/fake_service.cpp)
quillmoor_add_test(mcp_tests mcp/*_test.cpp)
"""
TREE['tests/CMakeLists.txt'] = PROGRAMS


def run(extra):
    with tempfile.TemporaryDirectory() as root:
        for name, text in {**TREE, **extra}.items():
            path = Path(root) / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
        result = subprocess.run([sys.executable, str(CHECK), root], capture_output=True, text=True)
        return result.returncode, result.stdout


class NamesCheck(unittest.TestCase):
    def test_one_name_per_function_passes(self):
        self.assertEqual(run({}), (0, 'each function keeps one folder name\n'))

    def test_faults_name_the_place(self):
        cases = [
            ('a view folder named apart', {'src/app/views/files/shelf_list.cpp': ''},
             'src/app/views/files/: no folder of src/core or src/app is named "files"'),
            ('a store folder named apart', {'src/app/store/fleet/fleet_store.cpp': ''},
             'src/app/store/fleet/: no folder of src/core or src/app is named "fleet"'),
            ('a test folder with no core folder', {'tests/core/fleet/fleet_test.cpp': ''},
             'tests/core/fleet/: src/core has no folder "fleet"'),
            ('an app test folder named apart', {'tests/app/drops/drop_test.cpp': ''},
             'tests/app/drops/: no folder of src/core or src/app is named "drops"'),
            ('a test away from what it tests', {'tests/app/devices/presence_controller_test.cpp': ''},
             'tests/app/devices/presence_controller_test.cpp: tests app/platform/presence_controller.cpp; '
             'it belongs in tests/app/platform/'),
            ('a file ending with another function', {'src/app/controllers/crown/alert_sounds.cpp': ''},
             'src/app/controllers/crown/alert_sounds.cpp: a file of crown named for sounds'),
            ('a file beginning with another function', {'src/app/views/location/shelf_place.cpp': ''},
             'src/app/views/location/shelf_place.cpp: a file of location named for shelf'),
            ('a test file named for another function', {'tests/app/shelf/location_tile_test.cpp': ''},
             'tests/app/shelf/location_tile_test.cpp: a file of shelf named for location'),
            ('a type ending with another function', {'src/app/controllers/crown/alert_chime.h': 'namespace AlertSounds {\n}\n'},
             'src/app/controllers/crown/alert_chime.h: AlertSounds, a type of crown, is named for sounds'),
            ('an old name in a file name', {'resources/Resources/quillmoor_fleet_metrics.py': ''},
             'resources/Resources/quillmoor_fleet_metrics.py: named "fleet", the old name of machines'),
            ('an old name in a folder name', {'tests/fixtures/fleet/peers.json': ''},
             'tests/fixtures/fleet: named "fleet", the old name of machines'),
            ('an old name of several words', {'src/core/shelf/year_and_life_snapshot.h': ''},
             'src/core/shelf/year_and_life_snapshot.h: named "year_and_life", the old name of year_view'),
            ('an old name in a type', {'src/core/shelf/shelf_model.h': 'struct FleetMachine : Base {\n};\n'},
             'src/core/shelf/shelf_model.h: the type FleetMachine uses "fleet", the old name of machines'),
            ('an old name in an object name',
             {'src/app/views/shelf/shelf_pane.cpp': 'view->setObjectName(QStringLiteral("perspectiveYear"));\n'},
             'src/app/views/shelf/shelf_pane.cpp: the object name perspectiveYear uses "perspective", '
             'the old name of year_view'),
            ('a program running another folder too',
             {'tests/CMakeLists.txt': PROGRAMS + 'quillmoor_add_test(app_crown_tests APP app/crown/*_test.cpp '
                                                 'app/sounds/*_test.cpp)\n',
              'tests/app/crown/crown_wing_test.cpp': ''},
             'tests/CMakeLists.txt: test program app_crown_tests runs app/sounds/*_test.cpp; '
             'a program runs the tests of the one folder it is named after'),
            ('a program named for no folder',
             {'tests/CMakeLists.txt': PROGRAMS + 'add_executable(app_hotkey_tests\n'
                                                 '  app/platform/x11/active_window_test.cpp support/x_test_main.cpp)\n'},
             'tests/CMakeLists.txt: test program app_hotkey_tests runs app/platform/x11/active_window_test.cpp; '
             'a program runs the tests of the one folder it is named after'),
            ('a program joined by another folder\'s test',
             {'tests/CMakeLists.txt': PROGRAMS + 'target_sources(app_platform_x11_tests PRIVATE '
                                                 'app/shelf/x11/shelf_drag_test.cpp)\n'},
             'tests/CMakeLists.txt: test program app_platform_x11_tests runs app/shelf/x11/shelf_drag_test.cpp;'),
            ('a program of a folder that is not there',
             {'tests/CMakeLists.txt': PROGRAMS + 'foreach(function drops)\n'
                                                 '  quillmoor_add_test(app_${function}_tests APP app/${function}/*_test.cpp)\n'
                                                 'endforeach()\n'},
             'tests/CMakeLists.txt: test program app_drops_tests: tests/app/ has no folder "drops"'),
            ('a program not named by its part',
             {'tests/CMakeLists.txt': PROGRAMS + 'add_executable(shelf_checks app/shelf/shelf_pane_test.cpp)\n'},
             'tests/CMakeLists.txt: test program shelf_checks is not named <part>_<folder>_tests'),
        ]
        for name, extra, expected in cases:
            with self.subTest(name):
                code, out = run(extra)
                self.assertEqual(code, 1, out)
                self.assertIn(expected, out)

    def test_a_core_model_tested_in_the_app_is_not_misplaced(self):
        # The app's test of a core model through its controller names the model too.
        self.assertEqual(run({'tests/app/shelf/shelf_model_test.cpp': ''})[0], 0)


if __name__ == '__main__':
    unittest.main()
