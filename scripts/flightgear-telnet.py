#!/usr/bin/env python3
"""Sends FlightGear's telnet property server at 127.0.0.1:PORT commands, one an argument, and
prints each 'get' answer on a line of its own. Fails, saying which command went unanswered,
when an answer does not come within 5 s.

    flightgear-telnet.py PORT 'get /sim/aircraft' 'set /sim/freeze/clock 1' 'run pause'
"""
import socket
import sys

port = int(sys.argv[1])
with socket.create_connection(("127.0.0.1", port), timeout=5) as s:
    # Data mode: plain values, no prompts.
    s.sendall(b"data\r\n")
    pending = b""
    for command in sys.argv[2:]:
        s.sendall(command.encode() + b"\r\n")
        if not command.startswith("get "):
            continue
        while b"\n" not in pending:
            try:
                chunk = s.recv(4096)
            except socket.timeout:
                chunk = b""
            if not chunk:
                sys.exit(f"flightgear-telnet: no answer to '{command}'")
            pending += chunk
        line, pending = pending.split(b"\n", 1)
        print(line.decode(errors="replace").strip())
    s.sendall(b"quit\r\n")
