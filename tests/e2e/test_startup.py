"""The real executable: how it opens and how it ends."""
import os
import struct
import subprocess
import time
import unittest

import harness

FOLDER_TITLE = "Please select a folder"
FOLDER_PROMPT = "Plseas select a folder from the list:"


class StartupTest(unittest.TestCase):
    def start(self):
        cwd = harness.temp_dir(self)
        app = harness.Installer(cwd)
        self.addCleanup(app.kill)
        return app, cwd

    def test_opens_on_its_working_directory_and_cancel_ends_the_process(self):
        app, cwd = self.start()
        self.assertEqual(harness.windows_path(cwd), app.text(f"{harness.IDC_INSTALL_DIR}/12345"))
        self.assertEqual("", app.text(harness.IDC_STATUS))
        self.assertEqual(0, app.check_state(harness.IDC_OPEN_MANUAL))
        self.assertEqual(harness.IDOK, app.focus())
        harness.screenshot("dialog-at-start")
        app.click(harness.IDCANCEL)
        self.assertEqual(0, app.wait_exit(30), "the process ends with the dialog")
        self.assertFalse(app.is_open())

    def test_browse_button_opens_the_folder_dialog(self):
        """The updater's own browse button opens the shell's folder dialog with
        the update dialog's title and prompt; cancelling it keeps the path."""
        app, cwd = self.start()
        left, top, right, bottom = app.rect(harness.IDC_INSTALL_DIR)
        app.click(harness.IDC_INSTALL_DIR, dx=right - left - 13)  # the browse button at the right end
        self.assertEqual(0, harness.inspect("wait", FOLDER_TITLE, 30000, check=False).returncode,
                         "a window titled " + FOLDER_TITLE)
        time.sleep(1)  # let it finish painting for the picture
        self.assertEqual(0, harness.inspect("find", FOLDER_TITLE, "Static", FOLDER_PROMPT, check=False).returncode,
                         "the prompt above the tree")
        harness.screenshot("updater-folder-dialog")
        app.key("Escape")
        self.assertEqual(0, harness.inspect("gone", FOLDER_TITLE, 30000, check=False).returncode)
        self.assertTrue(app.is_open())
        self.assertEqual(harness.windows_path(cwd), app.text(f"{harness.IDC_INSTALL_DIR}/12345"))
        app.click(harness.IDCANCEL)
        self.assertEqual(0, app.wait_exit(30))

    def test_nothing_is_written_under_the_registry_key(self):
        app, cwd = self.start()
        app.click(harness.IDCANCEL)
        app.wait_exit(30)
        out = harness.wine("reg", "query", r"HKCU\Software\Local AppWizard-Generated Applications", check=False)
        self.assertNotEqual(0, out.returncode, out.stdout)


class ExecutableTest(unittest.TestCase):
    """The exe as built: a 32-bit GUI program that needs only system DLLs."""

    SYSTEM_DLLS = {"comctl32.dll", "comdlg32.dll", "gdi32.dll", "kernel32.dll", "msvcrt.dll",
                   "shell32.dll", "user32.dll", "ole32.dll", "wininet.dll", "advapi32.dll", "ws2_32.dll"}

    def test_pe32_gui_i386_with_system_imports_only(self):
        with open(harness.EXE, "rb") as f:
            data = f.read()
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        self.assertEqual(b"PE\0\0", data[pe:pe + 4])
        machine = struct.unpack_from("<H", data, pe + 4)[0]
        magic, = struct.unpack_from("<H", data, pe + 24)
        subsystem, = struct.unpack_from("<H", data, pe + 24 + 68)
        self.assertEqual(0x14C, machine, "i386")
        self.assertEqual(0x10B, magic, "PE32")
        self.assertEqual(2, subsystem, "Windows GUI")
        objdump = subprocess.run(["i686-w64-mingw32-objdump", "-p", harness.EXE],
                                 capture_output=True, text=True, check=True).stdout
        dlls = {line.split()[-1].lower() for line in objdump.splitlines() if "DLL Name:" in line}
        self.assertTrue(dlls, objdump)
        self.assertLessEqual(dlls, self.SYSTEM_DLLS)


if __name__ == "__main__":
    unittest.main()
