#!/usr/bin/env python3
"""The walls hold: the layer check refuses a planted wrong include and passes the tree, and the
Qt rule of the CMake build refuses a target outside the window folders that links Qt."""
import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

ROOT = os.environ.get("DUVA_SOURCE_DIR") or os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CHECK = os.path.join(ROOT, "scripts", "check-layers.py")
CMAKE = os.environ.get("CMAKE_COMMAND", "cmake")

SMALL_TABLE = """\
<!-- layer-table: begin -->
| Folder | May include |
|---|---|
| `platform/text` | — |
| `platform/net` | `platform/text` |
| `common` | `platform/*` |
| `wire` | `common`, `platform/*`, `!platform/net` |
| `engine/run` | `common`, `platform/*`, `wire` |
<!-- layer-table: end -->
"""


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def run_check(src, table):
    r = subprocess.run([sys.executable, CHECK, "--src", src, "--table", table], capture_output=True, text=True,
                       timeout=60)
    return r.returncode, r.stdout + r.stderr


class LayerCheck(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="walls_")
        self.addCleanup(shutil.rmtree, self.dir)

    def test_tree_passes(self):
        code, out = run_check(os.path.join(ROOT, "src"), os.path.join(ROOT, "docs", "DEVELOPING.md"))
        self.assertEqual(code, 0, out)

    def test_planted_include_in_a_copy_of_the_tree_fails(self):
        src = os.path.join(self.dir, "src")
        shutil.copytree(os.path.join(ROOT, "src"), src)
        target = os.path.join(src, "engine", "syncmgr", "SyncManager.h")
        with open(target, encoding="utf-8") as f:
            lines = f.read().split("\n")
        lines.insert(2, '#include "client/core/UIManager.h"')
        write(target, "\n".join(lines))
        code, out = run_check(src, os.path.join(ROOT, "docs", "DEVELOPING.md"))
        self.assertEqual(code, 1, out)
        self.assertIn("src/engine/syncmgr/SyncManager.h:3: engine/syncmgr -> client/core", out)
        self.assertEqual(out.count("engine/syncmgr -> "), 1, out)

    def test_small_trees(self):
        table = os.path.join(self.dir, "table.md")
        write(table, SMALL_TABLE)
        good = {
            "platform/text/Utf.h": "#pragma once\n",
            "platform/net/Socket.h": '#include "platform/text/Utf.h"\n',
            "common/Codes.h": '#include "platform/text/Utf.h"\n#include <vector>\n#include <sys/stat.h>\n',
            "wire/Packet.h": '#include "common/Codes.h"\n#include "Packet2.h"\n#include "wire/Packet2.h"\n',
            "wire/Packet2.h": "#pragma once\n",
            "engine/run/Run.cpp": '#include <wire/Packet.h>\n  #  include "platform/net/Socket.h"\n',
        }
        cases = [
            ("good tree", {}, 0, []),
            ("sockets in the wire", {"wire/Bad.h": '#include "platform/net/Socket.h"\n'}, 1,
             ['wire/Bad.h:1: wire -> platform/net ("platform/net/Socket.h")']),
            ("floor pointing up", {"common/Bad.h": '\n#include "wire/Packet.h"\n'}, 1,
             ['common/Bad.h:2: common -> wire ("wire/Packet.h")']),
            ("bracketed project include", {"platform/text/Bad.h": "#include <common/Codes.h>\n"}, 1,
             ["platform/text/Bad.h:1: platform/text -> common"]),
            ("folder without a row", {"net/Client.h": '#include "wire/Packet.h"\n'}, 1,
             ["folder net has no row"]),
            ("system header named like a folder of ours",
             {"common/Net.h": "#include <wire/if.h>\n#include <platform/net/route.h>\n"}, 0, []),
            ("include out of the tree", {"wire/Up.h": '#include "../../outside.h"\n'}, 1,
             ['wire/Up.h:1: "../../outside.h" names no folder']),
        ]
        for name, extra, expected, messages in cases:
            with self.subTest(name):
                src = os.path.join(self.dir, name.replace(" ", "_"), "src")
                for rel, text in {**good, **extra}.items():
                    write(os.path.join(src, rel), text)
                code, out = run_check(src, table)
                self.assertEqual(code, expected, out)
                for m in messages:
                    self.assertIn(m, out)

    def test_table_with_a_loop_fails(self):
        table = os.path.join(self.dir, "table.md")
        write(table, SMALL_TABLE.replace("| `common` | `platform/*` |", "| `common` | `platform/*`, `wire` |"))
        src = os.path.join(self.dir, "src")
        write(os.path.join(src, "common", "Codes.h"), "#pragma once\n")
        code, out = run_check(src, table)
        self.assertEqual(code, 1, out)
        self.assertIn("include each other: common -> wire -> common", out)


QT_FIXTURE = """\
cmake_minimum_required(VERSION 3.25)
project(QtWallFixture NONE)
include({root}/cmake/QtWall.cmake)
add_library(Qt6::Widgets INTERFACE IMPORTED)
foreach(dir {dirs})
  add_subdirectory(${{dir}})
endforeach()
duva_check_qt_links()
"""


class QtWall(unittest.TestCase):
    def configure(self, folders):
        """folders: relative folder -> (target, [links]). Returns (exit code, output)."""
        d = tempfile.mkdtemp(prefix="qtwall_")
        self.addCleanup(shutil.rmtree, d)
        for rel, (target, links) in folders.items():
            write(os.path.join(d, rel, "CMakeLists.txt"),
                  f"add_library({target} INTERFACE)\ntarget_link_libraries({target} INTERFACE {' '.join(links)})\n"
                  if links else f"add_library({target} INTERFACE)\n")
        write(os.path.join(d, "CMakeLists.txt"), QT_FIXTURE.format(root=ROOT, dirs=" ".join(folders)))
        r = subprocess.run([CMAKE, "-S", d, "-B", os.path.join(d, "build")], capture_output=True, text=True,
                           timeout=120)
        return r.returncode, r.stdout + r.stderr

    def test_qt_only_in_window_folders(self):
        base = {
            "src/ui/qt": ("ui_qt", ["Qt6::Widgets"]),
            "src/ui/core": ("ui_core", []),
            "src/client/app": ("DuvaUtil", ["ui_qt"]),
            "tests/ui/qt": ("ui_qt_test", ["ui_qt"]),
        }
        cases = [
            ("allowed", {}, None),
            ("direct", {"src/engine/run": ("engine_run", ["Qt6::Widgets"])}, "engine_run (src/engine/run) links Qt6::Widgets"),
            ("through a target", {"src/client/core": ("client_core", ["ui_core", "ui_qt"])},
             "client_core (src/client/core) links Qt6::Widgets"),
            ("through a test", {"tests/engine/run": ("engine_run_test", ["DuvaUtil"])},
             "engine_run_test (tests/engine/run) links Qt6::Widgets"),
        ]
        for name, extra, message in cases:
            with self.subTest(name):
                code, out = self.configure({**base, **extra})
                if message is None:
                    self.assertEqual(code, 0, out)
                else:
                    self.assertNotEqual(code, 0, out)
                    self.assertIn(message, out)


if __name__ == "__main__":
    unittest.main()
