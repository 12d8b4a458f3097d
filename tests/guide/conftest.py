"""Options of the guide's test (test_hosted_app_guide.py).

    python3 -m pytest tests/guide --build BUILD_DIR [--work WORK_DIR]

--build names the build folder (the page API package in BUILD_DIR/page-api,
the shell that tools/dev.sh starts); --work the folder of the guide's
project (BUILD_DIR/guide when absent), which keeps TypeScript between runs.
"""

from pathlib import Path


def pytest_addoption(parser):
    parser.addoption("--build", default="build", help="the build folder")
    parser.addoption("--work", default=None, help="the folder of the guide's project")


def pytest_configure(config):
    config.build_dir = Path(config.getoption("--build")).resolve()
    work = config.getoption("--work")
    config.work_dir = Path(work).resolve() if work else config.build_dir / "guide"
