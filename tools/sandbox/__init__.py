"""Test and demo harness: the shell in a private namespace, facing a fixture site."""

from .launch import (ShellLauncher, ShellProcess, start_webdriver, wait_hosted_page, wait_page_settled,
                     webdriver_session)
from .sandbox import (ALT_HTTPS_PORT, BACKENDS, HOSTED_URL, HTTP_PORT, HTTPS_PORT, ROOT, TEST_NAMES,
                      WEBAPP, ProcessGroup, Sandbox, SandboxError, descendants, free_port, start_sway,
                      start_weston)
from .site import FixtureSite, Request, Response
from .user_input import WaylandInput, XInput, input_for
from .xwindow import XWindow, painted, screenshot, toplevels_of, wait_for_toplevel

__all__ = [
    "ALT_HTTPS_PORT", "BACKENDS", "HOSTED_URL", "HTTP_PORT", "HTTPS_PORT", "ROOT", "TEST_NAMES", "WEBAPP",
    "FixtureSite", "ProcessGroup", "Request", "Response", "Sandbox", "SandboxError",
    "ShellLauncher", "ShellProcess", "XWindow", "descendants", "free_port", "painted", "screenshot", "start_webdriver",
    "start_sway", "start_weston", "toplevels_of", "wait_for_toplevel", "wait_hosted_page", "wait_page_settled",
    "webdriver_session", "input_for", "WaylandInput", "XInput",
]
