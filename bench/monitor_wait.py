#!/usr/bin/env python3
"""How long after a start or a request a sink is heard to sound, or to go silent.

    monitor_wait.py sound|silence MONITOR_SOURCE DIR [LIMIT_SECONDS [SOCKET WORD]]

Used by bench/server.sh. Records MONITOR_SOURCE (a sink's monitor, on the server
PULSE_SERVER names) with parec in 5 ms blocks, each stamped when it arrives; with
MONITOR_RECORDER=pw-record in the environment, with PipeWire's pw-record instead, which
takes every cycle of the graph as it is made without asking for a shorter one (on
PipeWire a recording's latency is a request for the whole graph: a 5 ms parec would run
the player measured at 5 ms too). Once the sink has been in the opposite state for
100 ms (silent, for "sound"; sounding, for "silence") it creates DIR/ready; the caller
then takes the time (bash's $EPOCHREALTIME), starts the player or makes the
request, and writes that time into DIR/start. The ms from then to the first block that
arrived later with a sample above 1e-3 (-60 dBFS; "sound"), or with none ("silence"),
go into DIR/result, or "-" when none came within LIMIT_SECONDS (default 20), and the
recording ends, so it does not hold the server at a 5 ms period while the caller
measures CPU. With SOCKET and WORD it makes the request itself instead: once ready it
sends WORD and a line feed to the Unix socket SOCKET (Hushwell's toggle request, the
one a second start sends) and times from the send; the answer must be "OK".
The figure is an upper bound: it includes the monitor's own latency (5 ms, or one
graph cycle) and up to one block.
"""
import array
import os
import socket
import subprocess
import sys
import time

RATE = 44100
BLOCK_BYTES = RATE // 200 * 2 * 4  # 5 ms of float stereo
THRESHOLD = 1e-3


def write(path, text):
    with open(path + ".tmp", "w") as f:
        f.write(text + "\n")
    os.replace(path + ".tmp", path)


def peak(block):
    samples = array.array("f")
    samples.frombytes(block)
    return max(max(samples), -min(samples))


def send(path, word):
    """Sends one request; the time it went, or None when it was not answered OK."""
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as connection:
        connection.settimeout(5)
        try:
            connection.connect(path)
            sent = time.time()
            connection.sendall(word.encode() + b"\n")
            answer = connection.recv(8)
        except OSError:
            return None
    return sent if answer == b"OK\n" else None


def read_block(fd):
    data = b""
    while len(data) < BLOCK_BYTES:
        chunk = os.read(fd, BLOCK_BYTES - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def main():
    mode, source, folder = sys.argv[1], sys.argv[2], sys.argv[3]
    limit = float(sys.argv[4]) if len(sys.argv) > 4 else 20.0
    want_sound = mode == "sound"
    request = sys.argv[5:7] if len(sys.argv) > 6 else None
    if os.environ.get("MONITOR_RECORDER") == "pw-record":
        sink = source[:-len(".monitor")] if source.endswith(".monitor") else source
        command = ["pw-record", "--target", sink, "-P", "{ stream.capture.sink = true }", "--latency", "100ms",
                   f"--rate={RATE}", "--format=f32", "--channels=2", "-"]
    else:
        command = ["parec", "--raw", "--format=float32le", "--channels=2", f"--rate={RATE}", "--latency-msec=5",
                   "-d", source]
    recorder = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    fd = recorder.stdout.fileno()
    start = None
    pending = []  # (arrival, loud) of the blocks before the start time was known
    result = "-"
    try:
        # The opposite state first, for 100 ms: silence when waiting for sound (the tail
        # of a player just ended must not count), sound when waiting for silence (a
        # recording begins with silence until its link to the sink is made). Gives up
        # (no "ready") after 10 s.
        settled_blocks = 0
        began = time.time()
        while True:
            block = read_block(fd)
            if block is None or time.time() - began > 10:
                return 1
            settled_blocks = settled_blocks + 1 if (peak(block) > THRESHOLD) != want_sound else 0
            if settled_blocks >= 20:
                break
        write(os.path.join(folder, "ready"), "")
        ready = time.time()
        if request:
            start = send(*request)
            if start is None:
                result = "?"
                return 1
        start_file = os.path.join(folder, "start")
        while True:
            block = read_block(fd)
            if block is None:
                break
            arrived = time.time()
            loud = peak(block) > THRESHOLD
            if start is None:
                pending.append((arrived, loud))
                if not os.path.exists(start_file):
                    if arrived - ready > limit + 60:
                        break
                    continue
                with open(start_file) as f:
                    # $EPOCHREALTIME is written with the locale's decimal mark.
                    start = float(f.read().strip().replace(",", "."))
            else:
                pending = [(arrived, loud)]
            heard = next((at for at, was_loud in pending if was_loud == want_sound and at > start), None)
            if heard is not None:
                result = f"{(heard - start) * 1000:.0f}"
                break
            if arrived - start > limit:
                break
    finally:
        recorder.kill()
        recorder.wait()
        write(os.path.join(folder, "result"), result)
    return 0


if __name__ == "__main__":
    sys.exit(main())
