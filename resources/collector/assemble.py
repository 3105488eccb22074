"""Joins the collector's parts into the one script it runs as, as the build does
(assemble.cmake): the parts in the order PARTS lists them, two blank lines between each
two."""

import atexit
import os
import shutil
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def parts(folder=HERE):
    """The parts' file names in their order."""
    with open(os.path.join(folder, "PARTS"), encoding="utf-8") as f:
        names = [line.strip() for line in f]
    return [name for name in names if name and not name.startswith("#")]


def assembled(folder=HERE):
    """The joined script's bytes."""
    texts = []
    for name in parts(folder):
        with open(os.path.join(folder, name), "rb") as f:
            texts.append(f.read())
    return b"\n\n".join(texts)


def script_path():
    """The script as the build puts it where the app runs it (QUILLMOOR_COLLECTOR, set by
    CTest); otherwise the parts joined into a temporary file, removed at exit."""
    path = os.environ.get("QUILLMOOR_COLLECTOR")
    if path:
        return path
    folder = tempfile.mkdtemp(prefix="collector-script-")
    atexit.register(shutil.rmtree, folder, True)
    path = os.path.join(folder, "quillmoor_collector.py")
    with open(path, "wb") as f:
        f.write(assembled())
    return path
