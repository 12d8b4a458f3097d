from pathlib import Path


def pytest_addoption(parser):
    parser.addoption("--build", default=str(Path(__file__).resolve().parents[2] / "build"),
                     help="the build folder whose packages are checked (default: build)")
