#!/usr/bin/env python3
"""Floods a UDP port on the loopback address with junk datagrams, on the Unix side.

    udp-flood.py PORT-FILE

Under Wine each sendto is a round trip to the wineserver, which holds a sender inside Wine to a
few thousand datagrams a second; this one sends natively. It listens for commands on a
loopback port of its own, written to PORT-FILE once it listens:

    start TO-PORT FROM RATE   flood 127.0.0.1:TO-PORT at RATE datagrams a second, FROM being
                              "other" (127.0.0.2, a port of its own) or a port of 127.0.0.1 that
                              another socket holds too (it shares it, and never receives there)
    stop                      answers "sent N SECONDS" and stops
    send TO-PORT FROM TEXT    sends TEXT once to 127.0.0.1:TO-PORT from the address FROM (a port
                              of its own), and answers "sent" (the tests' sender of a datagram
                              that must arrive: under Wine one sent from an interface's address
                              goes out of that interface, never to 127.0.0.1)

Each command is answered on the socket it came from. It ends when its parent does.
"""
import os
import select
import socket
import struct
import sys
import time

# The bad datagrams in turn: every one is dropped by its header or length, or carries no value
# in range. From another address a reply that would move the forces joins them. No empty one:
# the question whether more waits says no to it, which would end each drain early and spare it
# the worst of the flood.
NAN = struct.pack("<f", float("nan"))
JUNK = [
    b"RRE",
    b"DREF," + struct.pack("<if", 1, 0.0),
    b"RREF," + struct.pack("<if", 1, 40.0) + b"\0\0\0",
    b"RREF," + struct.pack("<i", 1) + NAN + struct.pack("<i", 3) + NAN,
    b"RREF," + struct.pack("<ifif", 1, 5000.0, 2, 0.5) + struct.pack("<if", 3, -1.0),
    b"RREF," + struct.pack("<if", 77, 40.0),
]
MOVING = b"RREF," + struct.pack("<ifif", 1, 0.0, 3, 1.0)
BATCH = 256  # the most sent between two looks at the commands


def sender(source):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    if source == "other":
        s.bind(("127.0.0.2", 0))
        return s, JUNK + [MOVING]
    # The port's owner keeps what is sent to it: connected elsewhere, this socket receives
    # nothing from the program, and may still send to it.
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", int(source)))
    s.connect(("127.0.0.1", 9))
    return s, JUNK


def once(words, control, peer):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    try:
        s.bind((words[2].decode("ascii"), 0))
        s.sendto(words[3], ("127.0.0.1", int(words[1])))
        control.sendto(b"sent", peer)
    except (OSError, ValueError, UnicodeDecodeError) as e:
        control.sendto(b"error " + str(e).encode("ascii", "replace")[:64], peer)
    finally:
        s.close()


def main():
    control = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    control.bind(("127.0.0.1", 0))
    with open(sys.argv[1] + ".new", "w") as f:
        f.write("%d\n" % control.getsockname()[1])
    os.replace(sys.argv[1] + ".new", sys.argv[1])
    parent = os.getppid()
    flood = None  # [socket, datagrams, target, rate, start, tried, sent]
    while os.getppid() == parent:
        readable, _, _ = select.select([control], [], [], 0.0005 if flood else 1.0)
        if readable:
            command, peer = control.recvfrom(256)
            words = command.decode("ascii", "replace").split()
            if words[:1] == ["send"] and len(words) >= 4:
                once(command.split(None, 3), control, peer)
            elif words[:1] == ["start"] and len(words) == 4:
                if flood:
                    flood[0].close()
                s, datagrams = sender(words[2])
                flood = [s, datagrams, ("127.0.0.1", int(words[1])), int(words[3]),
                         time.monotonic(), 0, 0]
                control.sendto(b"ok", peer)
            elif words == ["stop"] and flood:
                seconds = time.monotonic() - flood[4]
                control.sendto(b"sent %d %.3f" % (flood[6], seconds), peer)
                flood[0].close()
                flood = None
            else:
                control.sendto(b"error " + command[:64], peer)
        if flood:
            s, datagrams, target, rate, start, tried = flood[:6]
            due = min(int((time.monotonic() - start) * rate), tried + BATCH)
            for n in range(tried, due):
                try:
                    s.sendto(datagrams[n % len(datagrams)], target)
                    flood[6] += 1
                except OSError:
                    pass  # refused, or the system's buffers were full: not counted as sent
            flood[5] = due


if __name__ == "__main__":
    main()
