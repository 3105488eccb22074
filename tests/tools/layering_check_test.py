#!/usr/bin/env python3
"""Runs layering_check.py on small trees: a levelized one passes; an include to a higher
level (in the app or the core, however the include names the file), two folders of one
level including each other, a file outside the table's folders, a store header the store
does not offer, and a controller including a view each fail with the include named."""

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
offers store store.h
4 views/*
5 panel
"""
CORE_LEVELS = """0 foundation
1 sessions
2 shelf
2 notes
"""
VIEW = '#pragma once\n#include <QtWidgets/QWidget>\nclass Pane : public QWidget {};\n'
PLAIN = '#pragma once\n'


PARTS = """0 core
1 app
1 mcp
2 loadable
"""


def run(files, core=None, others=None, levels=LEVELS, parts=PARTS):
    """Checks a tree of app files and, when given, core files with the core's table and
    files of other parts ({"mcp/main.cpp": text}); a text may be bytes."""
    with tempfile.TemporaryDirectory() as root:
        src = Path(root) / 'src'
        app = src / 'app'
        app.mkdir(parents=True)
        (src / 'LEVELS').write_text(parts)
        for listed in ('core', 'mcp', 'loadable'):
            (src / listed).mkdir()
        (app / 'LEVELS').write_text(levels)
        if core is not None:
            (src / 'core' / 'LEVELS').write_text(CORE_LEVELS)
        every = {f'app/{name}': text for name, text in files.items()}
        every.update({f'core/{name}': text for name, text in (core or {}).items()})
        every.update(others or {})
        for name, text in every.items():
            path = src / name
            path.parent.mkdir(parents=True, exist_ok=True)
            if isinstance(text, bytes):
                path.write_bytes(text)
            else:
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
            'panel/router.cpp': including('views/music/pane.h', 'store/store.h') + '#include "../ui/x.h"\n',
            'ui/x.h': PLAIN,
        }, core={
            'foundation/json.h': PLAIN,
            'sessions/agent.h': '#pragma once\n#include <core/foundation/json.h>\n',
            'shelf/shelf.h': '#pragma once\n#include "core/sessions/agent.h"\n#include "shelf_item.h"\n',
            'shelf/shelf_item.h': PLAIN,
            'notes/notes.cpp': '#include "core/shelf/shelf.h"\n',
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
            ('a file directly in a split folder',
             {'controllers/player.cpp': including('views/music/pane.h'), 'views/music/pane.h': VIEW},
             'src/app/controllers/player.cpp: lies in no folder of src/app/LEVELS'),
            ('a file at the top of the app',
             {'main.cpp': including('panel/router.h'), 'panel/router.h': PLAIN},
             'src/app/main.cpp: lies in no folder of src/app/LEVELS'),
            ('an include of a file directly in a split folder',
             {'store/store.cpp': including('views/pane.h'), 'views/pane.h': PLAIN},
             'src/app/store/store.cpp:2: includes "app/views/pane.h", which lies in no folder of src/app/LEVELS'),
            ('an include to a higher level in angle brackets',
             {'store/store.cpp': PLAIN + '#include <app/views/music/pane.h>\n', 'views/music/pane.h': VIEW},
             'src/app/store/store.cpp:2: store/ (level 3) includes "app/views/music/pane.h" from a higher level'),
            ('an include to a higher level by a relative path',
             {'store/store.cpp': PLAIN + '#include "../panel/router.h"\n', 'panel/router.h': PLAIN},
             'src/app/store/store.cpp:2: store/ (level 3) includes "../panel/router.h" from a higher level'),
            ('an include to a higher level through ".." after a lower folder',
             {'store/store.cpp': PLAIN + '#include "app/platform/../panel/router.h"\n', 'panel/router.h': PLAIN},
             'src/app/store/store.cpp:2: store/ (level 3) includes "app/platform/../panel/router.h" from a higher level'),
            ('a controller including a view in angle brackets',
             {'controllers/music/player.cpp': PLAIN + '#include <app/ui/slider.h>\n', 'ui/slider.h': VIEW},
             'src/app/controllers/music/player.cpp:2: controllers/music/ includes the view "app/ui/slider.h"'),
            ('a store header the store does not offer',
             {'views/music/pane.cpp': including('store/store.h', 'store/inner/parts.h'),
              'store/store.h': PLAIN, 'store/inner/parts.h': PLAIN},
             'src/app/views/music/pane.cpp:3: views/music/ includes "app/store/inner/parts.h", which store/ '
             'does not offer to other folders'),
        ]
        for name, files, expected in cases:
            with self.subTest(name):
                code, out = run(files)
                self.assertEqual(code, 1, out)
                self.assertIn(expected, out)

    def test_core_faults_name_the_include(self):
        cases = [
            ('an include to a higher level',
             {'sessions/agent.cpp': '#include "core/shelf/shelf.h"\n', 'shelf/shelf.h': PLAIN},
             'src/core/sessions/agent.cpp:1: sessions/ (level 1) includes "core/shelf/shelf.h" from a higher level'),
            ('two folders of one level in a loop',
             {'shelf/shelf.cpp': '#include "core/notes/notes.h"\n', 'notes/notes.cpp': '#include "core/shelf/shelf.h"\n',
              'shelf/shelf.h': PLAIN, 'notes/notes.h': PLAIN},
             'core: folders in a loop: notes shelf'),
            ('an include of the app',
             {'shelf/shelf.cpp': '#include <app/store/store.h>\n'},
             'src/core/shelf/shelf.cpp:1: src/core/ (level 0) includes "app/store/store.h" from src/app/ (level 1), '
             'which is not below it'),
            ('a folder the levels do not list',
             {'media/player.h': PLAIN},
             'src/core/media/player.h: media/ has no level in src/core/LEVELS'),
            ('a file at the top of the core',
             {'everything.h': PLAIN},
             'src/core/everything.h: lies in no folder of src/core/LEVELS'),
        ]
        for name, files, expected in cases:
            with self.subTest(name):
                code, out = run({}, core=files)
                self.assertEqual(code, 1, out)
                self.assertIn(expected, out)

    def test_the_core_names_other_folders_from_the_source_root(self):
        # Even a lower folder: the bands' include roots hold links, which ".." leaves.
        refused = 'by a path out of its folder: name it from src/ ("core/<folder>/...")'
        cases = [
            ('a relative path up', '"../foundation/json.h"'),
            ('a relative path up in angle brackets', '<../foundation/json.h>'),
            ('a full path', '"/work/src/core/foundation/json.h"'),
            ('".." after the folder', '"core/sessions/../foundation/json.h"'),
        ]
        for name, named in cases:
            with self.subTest(name):
                code, out = run({}, core={'foundation/json.h': PLAIN, 'sessions/agent.cpp': f'#include {named}\n'})
                self.assertEqual(code, 1, out)
                self.assertIn(f'src/core/sessions/agent.cpp:1: includes "{named[1:-1]}" {refused}', out)
        code, out = run({'platform/a.h': PLAIN, 'ui/a.h': PLAIN, 'controllers/x/a.h': PLAIN, 'store/a.h': PLAIN,
                         'views/x/a.h': PLAIN, 'panel/a.h': PLAIN},
                        core={'foundation/json.h': PLAIN, 'foundation/time.h': PLAIN, 'shelf/a.h': PLAIN,
                              'notes/a.h': PLAIN,
                              'sessions/agent.cpp': '#include "agent.h"\n#include "core/foundation/time.h"\n',
                              'sessions/agent.h': '#pragma once\n#include <core/foundation/json.h>\n'})
        self.assertEqual((code, out.strip()), (0, 'includes follow the levels'))

    def test_no_spelling_walks_around_the_check(self):
        # Each file includes a view from the store; the compiler reads every one of them.
        upward = '#include "app/views/music/pane.h"\n'
        expected = 'store/ (level 3) includes "app/views/music/pane.h" from a higher level'
        cases = [
            ('a byte that is not UTF-8', {'store/store.cpp': b'// caf\xe9\n' + upward.encode()}),
            ('an encoding mark first', {'store/store.cpp': b'\xef\xbb\xbf' + upward.encode()}),
            ('a .hpp header', {'store/store.hpp': upward}),
            ('an .inl file', {'store/store.inl': upward}),
            ('a .cc source', {'store/store.cc': upward}),
            ('a comment before the directive', {'store/store.cpp': '/* why */ ' + upward}),
            ('a directive split by a line join', {'store/store.cpp': '#  \\\ninclude "app/views/music/pane.h"\n'}),
            ('the directive\'s digraph', {'store/store.cpp': '%:include "app/views/music/pane.h"\n'}),
            ('a comment opener inside a string', {'store/store.cpp': 'auto s = "/*";\n' + upward + '// */\n'}),
            ('include_next', {'store/store.cpp': '#include_next <app/views/music/pane.h>\n'}),
        ]
        for name, files in cases:
            with self.subTest(name):
                code, out = run({**files, 'views/music/pane.h': VIEW})
                self.assertEqual(code, 1, out)
                self.assertIn(expected, out)

    def test_what_a_comment_or_a_string_holds_is_no_include(self):
        code, out = run({
            'store/store.cpp': '/* #include "app/views/music/pane.h" */\n'
                               'auto s = R"(\n#include "app/views/music/pane.h"\n)";\n'
                               'int n = 1\'000; // #include "app/views/music/pane.h"\n',
            'views/music/pane.h': VIEW, 'platform/a.h': PLAIN, 'ui/a.h': PLAIN, 'controllers/x/a.h': PLAIN,
            'panel/a.h': PLAIN,
        })
        self.assertEqual((code, out.strip()), (0, 'includes follow the levels'))

    def test_gaps_in_the_tables_are_faults(self):
        cases = [
            ('an include through a macro',
             {'store/store.cpp': '#define PANE "app/views/music/pane.h"\n#include PANE\n'}, {}, LEVELS, PARTS,
             'src/app/store/store.cpp:2: includes through a macro (PANE): name the file'),
            ('a folder named twice', {'store/store.h': PLAIN}, {}, LEVELS + '6 store\n', PARTS,
             'src/app/LEVELS:8: store/ is named twice (line 4 too)'),
            ('a name with no folder', {'store/store.h': PLAIN}, {}, LEVELS + '6 settings\n', PARTS,
             'src/app/LEVELS:8: settings/ is no folder of src/app/'),
            ('a part the parts table does not list', {}, {'tools/x.cpp': PLAIN}, LEVELS, PARTS,
             'src/tools/ has no level in src/LEVELS'),
            ('a part with folders and no table', {}, {'mcp/inner/x.cpp': PLAIN}, LEVELS, PARTS,
             'src/mcp/ has folders and no LEVELS table'),
            ('the MCP server including the app', {'store/store.h': PLAIN},
             {'mcp/main.cpp': '#include "app/store/store.h"\n'}, LEVELS, PARTS,
             'src/mcp/main.cpp:1: src/mcp/ (level 1) includes "app/store/store.h" from src/app/ (level 1), '
             'which is not below it'),
            ('the app including a loadable engine', {'store/store.cpp': '#include "loadable/engine.h"\n'},
             {'loadable/engine.h': PLAIN}, LEVELS, PARTS,
             'src/app/store/store.cpp:1: src/app/ (level 1) includes "loadable/engine.h" from src/loadable/ (level 2), '
             'which is not below it'),
        ]
        for name, files, others, levels, parts, expected in cases:
            with self.subTest(name):
                code, out = run(files, others=others, levels=levels, parts=parts)
                self.assertEqual(code, 1, out)
                self.assertIn(expected, out)

    def test_an_engine_may_include_the_app_and_the_core(self):
        code, out = run({'platform/engine.h': PLAIN, 'ui/a.h': PLAIN, 'controllers/x/a.h': PLAIN,
                         'store/a.h': PLAIN, 'views/x/a.h': PLAIN, 'panel/a.h': PLAIN},
                        core={'foundation/json.h': PLAIN, 'sessions/a.h': PLAIN, 'shelf/a.h': PLAIN,
                              'notes/a.h': PLAIN},
                        others={'loadable/engine.cpp': '#include "app/platform/engine.h"\n'
                                                       '#include "core/foundation/json.h"\n',
                                'mcp/main.cpp': '#include "core/foundation/json.h"\n'})
        self.assertEqual((code, out.strip()), (0, 'includes follow the levels'))


if __name__ == '__main__':
    unittest.main()
