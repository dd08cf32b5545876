"""Running a function once another package has been imported, without importing it."""

import importlib.abc
import importlib.util
import sys


class _AfterImport(importlib.abc.MetaPathFinder):
    def __init__(self, name, action):
        self.name = name
        self.action = action

    def find_spec(self, fullname, path=None, target=None):
        if fullname != self.name:
            return None
        sys.meta_path.remove(self)
        # What the other finders find (the method names are Python's import protocol).
        found = importlib.util.find_spec(fullname)
        if found is None or found.loader is None or not hasattr(found.loader, "exec_module"):
            return found
        loader, action = found.loader, self.action
        exec_module = loader.exec_module

        def exec_then_act(module):
            exec_module(module)
            action(module)

        loader.exec_module = exec_then_act
        return found


def when_imported(name, action):
    """Call action(module) now if the top-level package name is imported, else right after it is."""
    module = sys.modules.get(name)
    if module is not None:
        action(module)
    elif not any(isinstance(f, _AfterImport) and f.name == name for f in sys.meta_path):
        sys.meta_path.insert(0, _AfterImport(name, action))
