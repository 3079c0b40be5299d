"""The recorder as a child process for the Python end-to-end tests: a private
root with its own name.dat and option.dat (PORT= a free port), started and
stopped by pid."""
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Xvfb:
    """A private X server; it picks a free display number itself."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x16", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as f:
            while not number.endswith(b"\n"):
                chunk = f.read(1)
                if not chunk:
                    break
                number += chunk
        if not number.strip():
            self.stop()
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number.decode().strip()

    def stop(self):
        if self.proc.poll() is None:
            os.kill(self.proc.pid, signal.SIGTERM)
            try:
                self.proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                os.kill(self.proc.pid, signal.SIGKILL)
                self.proc.wait()


class Recorder:
    """The program in a private root, stopped by pid; with screen=True it
    runs on a private Xvfb, otherwise without any DISPLAY."""

    def __init__(self, binary, prefix="xx57_pyvisa_", screen=False):
        self.xvfb = Xvfb() if screen else None
        self.base = tempfile.mkdtemp(prefix=prefix)
        self.root = os.path.join(self.base, "root")
        self.prog = os.path.join(self.base, "prog")
        os.makedirs(self.root)
        os.makedirs(self.prog)
        self.port = free_port()
        with open(os.path.join(self.prog, "name.dat"), "w") as f:
            f.write("Test owner\n5710\nChart title\ncontact@example.org\n")
        with open(os.path.join(self.prog, "option.dat"), "w") as f:
            f.write("PORT=%d\n" % self.port)
        env = dict(os.environ)
        env["XX57_ROOT"] = self.root
        env.pop("DISPLAY", None)
        if self.xvfb:
            env["DISPLAY"] = self.xvfb.display
        self.log = open(os.path.join(self.base, "output.txt"), "w")
        self.proc = subprocess.Popen([binary, "A"], cwd=self.prog, env=env,
                                     stdout=self.log, stderr=subprocess.STDOUT)
        deadline = time.time() + 15
        while time.time() < deadline:
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=0.2):
                    break
            except OSError:
                time.sleep(0.05)
        else:
            self.stop()
            raise RuntimeError("the recorder did not open its port")

    def stop(self):
        if self.proc.poll() is None:
            os.kill(self.proc.pid, signal.SIGTERM)
            try:
                self.proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                os.kill(self.proc.pid, signal.SIGKILL)
                self.proc.wait()
        self.log.close()
        shutil.rmtree(self.base, ignore_errors=True)
        if self.xvfb:
            self.xvfb.stop()
        return self.proc.returncode
