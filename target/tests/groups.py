"""Runs the named groups of a target test script, as CTest calls it: status 0
when they pass, 1 when one fails, 2 for an unknown group and 77 (CTest's
skip) when every test of them skipped."""

import sys
import unittest


def run_groups(program, groups, names):
    suite = unittest.TestSuite()
    for name in names or list(groups):
        if name not in groups:
            sys.stderr.write("%s: no group %s (groups: %s)\n" % (program, name, " ".join(groups)))
            return 2
        suite.addTests(unittest.defaultTestLoader.loadTestsFromTestCase(groups[name]))
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    if not result.wasSuccessful():
        return 1
    return 77 if result.testsRun and len(result.skipped) == result.testsRun else 0
