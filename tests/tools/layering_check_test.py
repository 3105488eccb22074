#!/usr/bin/env python3
"""Runs layering_check.py on small trees: a levelized one passes; an include to a higher
level, two folders of one level including each other, and a controller including a view
each fail with the include named."""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

CHECK = Path(__file__).with_name('layering_check.py')
LEVELS = """0 platform
1 ui
2 controllers/*  no-views
3 store  no-views
4 views/*
5 panel
"""
VIEW = '#pragma once\n#include <QtWidgets/QWidget>\nclass Pane : public QWidget {};\n'
PLAIN = '#pragma once\n'


def run(files):
    with tempfile.TemporaryDirectory() as root:
        app = Path(root) / 'src' / 'app'
        app.mkdir(parents=True)
        (app / 'LEVELS').write_text(LEVELS)
        for name, text in files.items():
            path = app / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
        result = subprocess.run([sys.executable, str(CHECK), root], capture_output=True, text=True)
        return result.returncode, result.stdout


def including(*targets):
    return PLAIN + ''.join(f'#include "app/{t}"\n' for t in targets)


class LayeringCheck(unittest.TestCase):
    def test_a_levelized_tree_passes(self):
        code, out = run({
            'platform/bus.h': PLAIN,
            'controllers/music/player.h': including('platform/bus.h'),
            'controllers/modules/center.h': including('controllers/music/player.h'),
            'store/store.h': including('controllers/modules/center.h'),
            'views/music/pane.h': VIEW + '#include "app/store/store.h"\n',
            'panel/router.cpp': including('views/music/pane.h', 'store/store.h'),
        })
        self.assertEqual((code, out.strip()), (0, 'includes follow the levels'))

    def test_faults_name_the_include(self):
        cases = [
            ('an include to a higher level',
             {'store/store.cpp': including('views/music/pane.h'), 'views/music/pane.h': VIEW},
             'src/app/store/store.cpp:2: store/ (level 3) includes "app/views/music/pane.h" from a higher level'),
            ('two folders of one level in a loop',
             {'controllers/a/x.cpp': including('controllers/b/y.h'),
              'controllers/b/y.cpp': including('controllers/a/x.h'),
              'controllers/a/x.h': PLAIN, 'controllers/b/y.h': PLAIN},
             'folders in a loop: controllers/a controllers/b'),
            ('a controllers folder including a view',
             {'controllers/music/player.cpp': including('ui/slider.h'), 'ui/slider.h': VIEW},
             'src/app/controllers/music/player.cpp:2: controllers/music/ includes the view "app/ui/slider.h"'),
            ('a controller above the views including one',
             {'panel/panel_controller.cpp': including('panel/notch_view.h'), 'panel/notch_view.h': VIEW},
             'src/app/panel/panel_controller.cpp:2: a controller includes the view "app/panel/notch_view.h"'),
            ('a folder the levels do not list',
             {'media/player.h': PLAIN},
             'src/app/media/player.h: media/ has no level in src/app/LEVELS'),
        ]
        for name, files, expected in cases:
            with self.subTest(name):
                code, out = run(files)
                self.assertEqual(code, 1, out)
                self.assertIn(expected, out)


if __name__ == '__main__':
    unittest.main()
