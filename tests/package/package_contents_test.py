#!/usr/bin/env python3
"""The release package's files and the links of its pages.

    package_contents_test.py CMAKE SOURCE_DIR BUILD_DIR

Installs the build into a scratch folder with the install rules that the
package target zips, then checks that it holds exactly the programs, the
pages for administrators and script authors, the screenshots and the
deployment scripts, none of the pages for those who change the program, and
that every relative link of a page in it leads to a file in it, or to a page
the README says stays in the source tree."""
import os
import re
import shutil
import subprocess
import sys
import tempfile

cmake, source, build = sys.argv[1:4]

PROGRAMS = ["drvuninst.exe", "drvuninstc.exe", "SPOOLOPS.dll", "unmdump.exe", "prncoinst.dll"]
PAGES = ["README.md", "docs/scripts.md", "docs/unmdump.md", "docs/runner.md", "docs/deploying.md"]
DEPLOY = ["deploy/install.cmd", "deploy/detect-removed.ps1"]
# Pages of the source tree only: they are for those who build, change and
# measure the program.
SOURCE_ONLY = ["docs/building.md", "docs/design.md", "docs/testing.md", "docs/benchmark.md"]

expected = set(PROGRAMS + PAGES + DEPLOY)
if os.path.exists(os.path.join(source, "docs", "report.schema.json")):
    expected.add("docs/report.schema.json")
if os.path.exists(os.path.join(source, "docs", "restore-report.schema.json")):
    expected.add("docs/restore-report.schema.json")
for name in os.listdir(os.path.join(source, "docs", "screenshots")):
    if name.endswith(".png"):
        expected.add("docs/screenshots/" + name)

problems = []
scratch = tempfile.mkdtemp(prefix="drv-package-")
try:
    run = subprocess.run([cmake, "--install", build, "--prefix", scratch],
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if run.returncode != 0:
        print(run.stdout)
        sys.exit("install rules failed: exit code %d" % run.returncode)
    found = set()
    for folder, _, files in os.walk(scratch):
        for name in files:
            found.add(os.path.relpath(os.path.join(folder, name), scratch).replace(os.sep, "/"))

    for name in sorted(expected - found):
        problems.append("missing from the package: " + name)
    for name in sorted(found - expected):
        problems.append("not meant for the package: " + name)
    for name in SOURCE_ONLY:
        if name in found:
            problems.append("a source-tree page in the package: " + name)
        if not os.path.exists(os.path.join(source, name)):
            problems.append("source-tree page missing: " + name)

    readme = open(os.path.join(source, "README.md"), encoding="utf-8").read()
    if "stay in the source tree" not in readme:
        problems.append("README does not say which pages stay in the source tree")

    # Links ](target) and images; a link to a web address or an anchor of
    # the same page is not a file.
    link = re.compile(r"\]\(([^)\s]+)\)")
    for page in sorted(n for n in found if n.endswith(".md")):
        text = open(os.path.join(scratch, page), encoding="utf-8").read()
        here = os.path.dirname(page)
        for target in link.findall(text):
            if re.match(r"[a-z]+:", target) or target.startswith("#"):
                continue
            path = os.path.normpath(os.path.join(here, target.split("#")[0])).replace(os.sep, "/")
            if path in found:
                continue
            if path in SOURCE_ONLY:
                continue
            problems.append("%s links to %s, which the package does not hold" % (page, target))
finally:
    shutil.rmtree(scratch, ignore_errors=True)

for problem in problems:
    print(problem)
if problems:
    sys.exit(1)
print("package holds %d files, every link of its pages resolves" % len(found))
