#!/usr/bin/env python3
"""Runs names_check.py on small trees: one name per function passes; a folder named
apart at one level, a test folder with no core folder, and a test file away from what it
tests each fail with the place named."""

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
}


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
