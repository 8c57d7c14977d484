#!/usr/bin/env python3
"""Records one real flight's lines of Quelna's FlightGear protocol, with the time each came in:
the start, a while in the air, a pause, the take-off roll and the end. FlightGear runs in the
environment of scripts/flightgear-env.sh under DIR; OUT gets one line a datagram,
'<seconds since the first> <datagram>', after a comment that says how it was flown.

    flightgear-record.py DIR OUT
"""
import signal
import socket
import subprocess
import sys
import threading
import time
from pathlib import Path

here = Path(__file__).resolve().parent
env_dir, out = sys.argv[1], Path(sys.argv[2])

listener = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
listener.bind(("127.0.0.1", 0))
port = listener.getsockname()[1]
probe = socket.socket()
probe.bind(("127.0.0.1", 0))
telnet = probe.getsockname()[1]
probe.close()

received = []  # (receive time, datagram)
stop = threading.Event()


def receive():
    listener.settimeout(0.2)
    while not stop.is_set():
        try:
            data = listener.recv(2048)
        except socket.timeout:
            continue
        received.append((time.monotonic(), data.decode("ascii", "replace").strip()))


def tell(*commands):
    answer = subprocess.run(
        [sys.executable, str(here / "flightgear-telnet.py"), str(telnet), *commands],
        check=True, capture_output=True, text=True, timeout=20)
    return answer.stdout.split("\n")


def wait_until(what, seconds, done):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if done():
            return
        time.sleep(0.2)
    sys.exit(f"flightgear-record: no {what} within {seconds} s")


def ias():
    return float(tell("get /velocities/airspeed-kt")[0])


def fly():
    subprocess.run([str(here / "flightgear-env.sh"), "start", env_dir, str(port), str(telnet),
                    "--altitude=3000", "--vc=90", "--heading=80"], check=True, timeout=240)
    # Flaps up and cruise power: the state of the start lowers full flaps after 5 s.
    tell("set /controls/flight/flaps 0", "set /controls/engines/current-engine/throttle 0.8")
    time.sleep(8)
    tell("run pause")
    time.sleep(3)
    tell("run pause")
    time.sleep(2)
    # To the runway, as the launcher's new location does it, then the engine's own start.
    tell("set /sim/presets/airport-id PHTO", "set /sim/presets/runway 26",
         "set /sim/presets/runway-requested true", "set /sim/presets/onground true",
         "set /sim/presets/airspeed-kt 0", "set /sim/presets/altitude-ft -9999",
         "run reposition")
    wait_until("aircraft on the runway", 60,
               lambda: tell("get /gear/gear/wow", "get /sim/fdm-initialized") == ["true", "true", ""])
    # The reposition leaves the aircraft held as for a repair until a timer that never comes.
    tell("set /fdm/jsbsim/damage/repairing false", "run nasal script=c172p.autostart(0);")
    wait_until("engine running", 30, lambda: tell("get /engines/engine/running")[0] == "true")
    time.sleep(5)  # full throttle while the autostart cranks stops the engine
    tell("set /controls/gear/brake-parking 0", "set /controls/engines/current-engine/throttle 1")
    wait_until("roll to 40 kt", 60, lambda: ias() > 40)


# A TERM ends FlightGear too, as Ctrl+C does.
signal.signal(signal.SIGTERM, lambda *_: sys.exit("flightgear-record: stopped"))
thread = threading.Thread(target=receive)
thread.start()
try:
    fly()
finally:
    subprocess.run([str(here / "flightgear-env.sh"), "stop", env_dir], timeout=60)
    time.sleep(1)
    stop.set()
    thread.join()

if not received:
    sys.exit("flightgear-record: no datagram came")
first = received[0][0]
with out.open("w") as f:
    f.write("# FlightGear 2020.3, JSBSim c172p from PHTO: 3000 ft and 90 kt, flaps up, 8 s,\n"
            "# paused 3 s, 2 s more, moved to runway 26, engine started, the take-off roll to\n"
            "# 40 kt, FlightGear ended. Each line: seconds since the first datagram, the datagram.\n")
    for at, line in received:
        f.write(f"{at - first:.3f} {line}\n")
print(f"flightgear-record: {len(received)} datagrams in {out}")
